// The viewer as a child process: this test program again, running only
// TerminationChild.RunsUntilSignalled (Termination_test.cpp), which builds
// the window as the entry does and runs it until a signal ends it. The
// parent plays the tracker, reads the child's marks and checks what it left.
#pragma once

#include "tests/support/PtyTracker.h"
#include "tests/support/TempDir.h"
#include "tests/support/Wait.h"
#include "tests/viewer/AcquisitionSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// What the parent tells the child.
inline constexpr const char* CHILD_DIR = "Q7300_TERMINATION_DIR";      // working directory, where data.out goes
inline constexpr const char* CHILD_PORT = "Q7300_TERMINATION_PORT";    // the pty to connect to
inline constexpr const char* CHILD_MODE = "Q7300_TERMINATION_MODE";    // "Stream" or "On Demand"
inline constexpr const char* CHILD_LAST = "Q7300_TERMINATION_LAST";    // Stream: the number of the sample awaited
inline constexpr const char* CHILD_CLOSE = "Q7300_TERMINATION_CLOSE";  // set: close the window once acquiring
// How that close finds viewer.ini (the value of CHILD_CLOSE); writing it fails either way.
inline constexpr const char* CLOSE_BLOCKED = "blocked";  // a directory in its place
inline constexpr const char* CLOSE_AS_IS = "as is";      // as the parent left it, with no room to write it

// The child marks its progress with files in its working directory.
inline constexpr const char* READY = "ready";    // acquiring
inline constexpr const char* SHOWN = "shown";    // the sample awaited is shown (Stream)
inline constexpr const char* DIALOG = "dialog";  // the close failed and its exception dialog is open

// Checks that the log holds nothing but whole lines of numbered samples, in
// the order they were numbered, and returns the number of the last one (-1
// for an empty or faulty log).
inline long LastOfNumberedLog(const std::string& log)
{
    using testsupport::NumberedGaze;
    const auto lines = ParseLog(log);
    if (!lines) {
        ADD_FAILURE() << "not only whole lines:\n" << log;
        return -1;
    }
    long previous = -1;
    for (const auto& values : *lines) {
        const auto n = static_cast<std::uint32_t>(values[1] << 16 | values[0]);
        EXPECT_GT(static_cast<long>(n), previous) << "in the order numbered";
        EXPECT_EQ(values, (std::array<unsigned long, 4>{NumberedGaze(n).pupil, NumberedGaze(n).plane, NumberedGaze(n).x,
                                                        NumberedGaze(n).y}));
        previous = n;
    }
    return previous;
}

// The viewer as a child process and what it leaves.
class ViewerChild : public ::testing::Test {
protected:
    using Bytes = std::vector<std::uint8_t>;

    // Starts this program again as the viewer child; its output goes to
    // child.log in the directory. The child starts as from a shell: with
    // SIGXFSZ at its default action (this program ignores it, and an ignored
    // signal stays ignored across exec), and with `fileSizeLimit` as its
    // RLIMIT_FSIZE when set.
    pid_t StartChild(const std::vector<std::string>& settings)
    {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        env.insert(env.end(), settings.begin(), settings.end());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=TerminationChild.*";
        char* argv[] = {self.data(), filter.data(), nullptr};
        const std::string log = dir.File("child.log");
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigemptyset(&byDefault.sa_mask);
        const std::optional<rlimit> limit =
            fileSizeLimit ? std::optional<rlimit>(rlimit{*fileSizeLimit, *fileSizeLimit}) : std::nullopt;

        const pid_t pid = fork();
        if (pid == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(out, 2);
            sigaction(SIGXFSZ, &byDefault, nullptr);
            if (limit && setrlimit(RLIMIT_FSIZE, &*limit) != 0) _exit(126);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
        FChild = pid;
        return pid;
    }

    // Waits for the child's mark; fails at once when the child ended first,
    // saying how.
    ::testing::AssertionResult WaitForFile(const char* name)
    {
        const auto marked = [&] { return std::filesystem::exists(dir.Path() / name); };
        siginfo_t end{};
        // Looked at, not reaped: EndsCleanly still waits for it.
        const auto ended = [&] {
            end.si_pid = 0;
            return waitid(P_PID, static_cast<id_t>(FChild), &end, WEXITED | WNOHANG | WNOWAIT) == 0
                   && end.si_pid == FChild;
        };
        WaitUntil([&] { return marked() || ended(); }, std::chrono::seconds(30));
        if (marked()) return ::testing::AssertionSuccess();
        if (end.si_pid != FChild) return ::testing::AssertionFailure() << "no mark \"" << name << "\" within 30 s; ";
        return ::testing::AssertionFailure()
               << "the child ended before the mark \"" << name << "\", "
               << (end.si_code == CLD_EXITED ? "with status " : "by signal ") << end.si_status << "; ";
    }

    // Starts the child in Stream mode, waiting for sample `awaited`; `close`
    // (CLOSE_BLOCKED, CLOSE_AS_IS) then closes the window.
    pid_t StartStreamChild(const PtyTracker& tracker, std::uint32_t awaited, const char* close = nullptr)
    {
        std::vector<std::string> settings{
            std::string(CHILD_DIR) + "=" + dir.Path().string(), std::string(CHILD_PORT) + "=" + tracker.SlavePath(),
            std::string(CHILD_MODE) + "=Stream", std::string(CHILD_LAST) + "=" + std::to_string(awaited)};
        if (close) settings.push_back(std::string(CHILD_CLOSE) + "=" + close);
        return StartChild(settings);
    }

    // Numbered samples 0..last at `perSecond`, the last one ended by the
    // start of another packet.
    static void Feed(PtyTracker& tracker, std::uint32_t last, double perSecond)
    {
        std::vector<Bytes> packets;
        for (std::uint32_t n = 0; n <= last; ++n)
            packets.push_back(testsupport::GazePacket(testsupport::NumberedGaze(n)));
        packets.push_back({START_MARK | ptNormal});
        PtyStreamOptions pace;
        pace.packetsPerSecond = perSecond;
        tracker.StartStream(packets, pace);
    }

    // Sends the signal and waits for the child; true when it ended of its own
    // accord with status 0 (not killed by the signal) within `bound`.
    ::testing::AssertionResult EndsCleanly(pid_t child, int signal,
                                           std::chrono::milliseconds bound = std::chrono::seconds(30))
    {
        kill(child, signal);
        int status = 0;
        const bool ended = WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, bound);
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return ::testing::AssertionFailure() << "the child did not end; its output:\n" << ReadChildLog();
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "status " << status << "; the child's output:\n" << ReadChildLog();
    }

    std::string ReadFile(const char* name) const
    {
        std::ifstream in(dir.File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string ReadChildLog() const { return ReadFile("child.log"); }
    std::string DataOut() const { return ReadFile("data.out"); }

    TempDir dir{"termination-test"};
    // The largest file the child may write; none: no limit.
    std::optional<rlim_t> fileSizeLimit;

private:
    pid_t FChild = -1;
};

// The tracker end as a tool, run as the operator would: the name it prints
// opens as a port, and what comes through it is the numbered sequence, in
// order; Ctrl-C ends it cleanly.
#include "serial/COM.h"
#include "tests/support/Packer.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The parent's environment, passed to posix_spawn so the tool starts with the same variables as
// the test.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using namespace testsupport;
using Bytes = std::vector<std::uint8_t>;

// The tool as a child process whose first line of output is read.
class Tool {
public:
    explicit Tool(std::vector<std::string> args)
    {
        // The tool's path becomes argv[0]; posix_spawn also uses it as the program to run, with no
        // PATH search.
        args.insert(args.begin(), Q7300_TRACKER_SIM);
        std::vector<char*> argv;
        // The pointers point into the by-value `args`, which lives until the spawn below has
        // copied them.
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        // If the pipe fails, FPid stays -1 and FOut null: Line then returns an empty string and
        // the destructor does nothing.
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, stdout becomes the pipe's write end and the read end is closed, so only
        // the parent reads the tool's output.
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ) != 0) FPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its own write end, so once the child exits, fgets sees end of file
        // rather than waiting forever.
        close(out[1]);
        FOut = fdopen(out[0], "r");
    }
    ~Tool()
    {
        if (FPid > 0) End();
        if (FOut) std::fclose(FOut);
    }

    std::string Line()
    {
        char line[256] = {};
        // An empty string stands for end of file, a failed spawn or no stream; lines longer than
        // 255 characters come back in pieces.
        if (!FOut || !std::fgets(line, sizeof line, FOut)) return {};
        std::string text = line;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Ctrl-C; the exit status.
    int End()
    {
        kill(FPid, SIGINT);
        int status = 0;
        waitpid(FPid, &status, 0);
        FPid = -1;
        // A child ended by the signal itself, rather than by exiting, gives -1, so a test
        // expecting 0 needs the tool to handle SIGINT and exit normally.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t FPid = -1;
    FILE* FOut = nullptr;
};

struct SimCase {
    const char* name;
    std::vector<std::string> args;
    bool onDemand;
};

class TrackerSim : public ::testing::TestWithParam<SimCase> {};

TEST_P(TrackerSim, PrintsAPortThatCarriesTheNumberedSequence)
{
    Tool tool(GetParam().args);
    const std::string first = tool.Line();
    // rfind at position 0 matches only a prefix, so the line must begin with "port: "; the port
    // name is the rest after those 6 characters.
    ASSERT_EQ(first.rfind("port: ", 0), 0u) << first;
    TCOM com{nullptr};
    ASSERT_TRUE(com.Open(first.substr(6), 115200));

    Bytes expected;
    for (std::uint32_t n = 0; n < 20; ++n) {
        const Bytes record = GazeRecord(NumberedGaze(n));
        // In on-demand mode each reply is a bare record; in streaming mode each record comes
        // wrapped by PackStreamPacket.
        const Bytes wire = GetParam().onDemand ? record : PackStreamPacket(record);
        expected.insert(expected.end(), wire.begin(), wire.end());
    }
    Bytes got;
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Each poll asks once more, so more requests can go out than records are counted.
            if (GetParam().onDemand) {
                const BYTE request = 0;
                com.WriteByte(&request);
            }
            std::uint8_t chunk[64];
            DWORD count = 0;
            if (com.Read(chunk, sizeof chunk, &count)) got.insert(got.end(), chunk, chunk + count);
            return got.size() >= expected.size();
        },
        10s));
    // Replies to the extra requests may already have arrived; only the first expected.size() bytes
    // are compared.
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    com.Close();
    EXPECT_EQ(tool.End(), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TrackerSim,
                         ::testing::Values(SimCase{"Stream", {"--stream", "2000"}, false},
                                           SimCase{"FullSpeed", {"--stream", "0"}, false},
                                           SimCase{"OnDemand", {"--on-demand"}, true},
                                           SimCase{"OnDemandInParts", {"--on-demand", "--split", "2"}, true}),
                         [](const ::testing::TestParamInfo<SimCase>& info) { return std::string(info.param.name); });

}  // namespace

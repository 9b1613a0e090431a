// q7300-tracker-sim: the tests' tracker end as a tool, to watch the viewer
// take live data without a tracker. It makes a pseudo-terminal, prints the
// name to type into the viewer's port box, and then either streams
// numbered packets at a chosen rate or answers each request byte with the
// next numbered record, until Ctrl-C.
#include "tests/support/Packer.h"
#include "tests/support/PtyTracker.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

using namespace testsupport;
using Bytes = PtyTracker::Bytes;

const char* const kUsage =
    "usage: q7300-tracker-sim [--stream RATE] [--mix] | --on-demand [--split MS] [--mix] | --help\n"
    "\n"
    "Makes a pseudo-terminal and prints its name: type it into the viewer's\n"
    "port box and click \"Connect\" (any baud rate).\n"
    "\n"
    "  --stream RATE  stream packets unasked, RATE per second (default 1152,\n"
    "                 a line of 115200 baud full of gaze samples; 0: as fast\n"
    "                 as the viewer takes them). Choose \"Stream\" in the viewer.\n"
    "  --on-demand    answer every request byte at once with the next record.\n"
    "                 Choose \"On Demand\" in the viewer.\n"
    "  --split MS     with --on-demand: every reply in two parts, MS milliseconds\n"
    "                 (a fraction too) apart, cut after 1 byte, 2, ... in turn,\n"
    "                 as a USB serial adapter passes bytes on in bursts.\n"
    "  --mix          packets 4, 14, 24, ... are uncalibrated samples and\n"
    "                 9, 19, 29, ... target points; the others gaze samples.\n"
    "\n"
    "Gaze sample n has pupil diameter n mod 65536, scene plane n / 65536 mod 256,\n"
    "horizontal position n mod 262 and vertical position n mod 242, so gaps\n"
    "and order can be read off the viewer's list and data.out. Ctrl-C ends.\n";

struct Options {
    bool help = false;
    bool onDemand = false;
    bool mix = false;
    double rate = 1152;
    double splitMs = -1;  // < 0: each reply in one part
};

// Returns nullopt for an unknown argument, for --split or --stream given as the last argument with
// no value (it falls through to the final else), for a value strtod does not consume in full or
// that is negative, and for --split without --on-demand. A repeated option keeps its last value.
// For example, "--stream 12x" leaves end at 'x' and fails, while "--stream 0" is accepted and
// means full speed.
std::optional<Options> Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--on-demand") {
            options.onDemand = true;
        } else if (arg == "--mix") {
            options.mix = true;
        } else if (arg == "--split" && i + 1 < argc) {
            char* end = nullptr;
            options.splitMs = std::strtod(argv[++i], &end);
            if (*end != '\0' || options.splitMs < 0) return std::nullopt;
        } else if (arg == "--stream" && i + 1 < argc) {
            char* end = nullptr;
            options.rate = std::strtod(argv[++i], &end);
            if (*end != '\0' || options.rate < 0) return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Checked after the loop so that --split may come before or after --on-demand.
    if (options.splitMs >= 0 && !options.onDemand) return std::nullopt;
    return options;
}

// Record n of the sequence, as the tracker decodes it.
Bytes Record(std::uint32_t n, bool mix)
{
    // With mix, n = 14 gives 14 % 10 == 4, an uncalibrated record; n = 19 gives 9, a target point;
    // n = 0, 1, 20 and every other value give gaze samples.
    if (mix && n % 10 == 4) return NumberedUncalibratedRecord(n);
    if (mix && n % 10 == 9) return NumberedTargetRecord(n);
    return GazeRecord(NumberedGaze(n));
}

}  // namespace

int main(int argc, char** argv)
{
    const std::optional<Options> options = Parse(argc, argv);
    if (!options || options->help) {
        // A parse failure prints the usage to stderr and exits with 2; --help prints it to stdout
        // and exits with 0.
        std::fputs(kUsage, options ? stdout : stderr);
        return options ? 0 : 2;
    }

    // Ctrl-C and termination are taken by the main thread below, so the
    // worker threads must not see them.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    // The mask is set before the PtyTracker exists and starts its workers, because a new thread
    // inherits its creator's signal mask. While blocked, the signals stay pending until
    // sigtimedwait takes them.
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    PtyTracker tracker;
    const bool mix = options->mix;
    if (options->onDemand) {
        const double splitMs = options->splitMs;
        tracker.StartAnsweringInParts([mix, splitMs](std::size_t n) {
            // n is cut to 32 bits, so the numbering wraps after 2^32 records.
            const Bytes record = Record(static_cast<std::uint32_t>(n), mix);
            if (splitMs < 0) return PtyReply{{record}};
            const auto pause = std::chrono::microseconds(static_cast<long long>(splitMs * 1000));
            // The cut point runs from 1 to size - 1, so neither part is empty. For an 8-byte
            // record it is n % 7 + 1: n = 0 cuts after 1 byte, n = 6 after 7, and n = 7 after 1
            // again. In stream mode, by contrast, each record is packed into a wire packet.
            return SplitReply(record, n % (record.size() - 1) + 1, pause);
        });
    } else {
        tracker.StartStream(
            [mix](std::size_t n) { return PackStreamPacket(Record(static_cast<std::uint32_t>(n), mix)); },
            {options->rate, std::nullopt});
    }
    std::printf("port: %s\n", tracker.SlavePath().c_str());
    if (options->onDemand) {
        std::printf("answering requests%s", mix ? ", mixed kinds" : "");
        if (options->splitMs >= 0) std::printf(", replies in two parts %g ms apart", options->splitMs);
        std::printf("; Ctrl-C ends\n");
    } else if (options->rate > 0) {
        std::printf("streaming %g packets/s%s; Ctrl-C ends\n", options->rate, mix ? ", mixed kinds" : "");
    } else {
        std::printf("streaming at full speed%s; Ctrl-C ends\n", mix ? ", mixed kinds" : "");
    }
    std::fflush(stdout);

    const timespec second{1, 0};
    // sigtimedwait returns -1 when the second passes with no signal, so the counters print once
    // per second. It returns the signal number, which is not negative, once SIGINT or SIGTERM is
    // pending, and that ends the loop.
    while (sigtimedwait(&ending, nullptr, &second) < 0) {
        if (options->onDemand) {
            std::printf("requests %zu, replies %zu\n", tracker.RequestsSeen(), tracker.PacketsWritten());
        } else {
            std::printf("packets written %zu\n", tracker.PacketsWritten());
        }
        std::fflush(stdout);
    }
    // The worker is stopped only after a signal has arrived, and the program then exits with 0, as
    // it does for --help.
    tracker.StopWorker();
    return 0;
}

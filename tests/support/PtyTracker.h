// The tracker's end of the cable for tests: the master side of a
// pseudo-terminal pair. The viewer opens SlavePath() as its serial port; the
// helper never opens the slave itself, so the port object can claim it
// exclusively. Bytes from Send arrive at the viewer unchanged (the line is
// raw from the start), and ReadWithin collects what the viewer wrote.
//
// Beside these calls from the test's own thread, the tracker end can work
// from a thread of its own: stream packets at a pace or at full speed, or
// answer each one-byte request with a scripted reply. One such worker runs
// at a time; while it runs, the test only reads its counters, stops it or
// closes the master side (which stops it first).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// How PtyTracker::StartStream writes.
struct PtyStreamOptions {
    // Packets per second on average, each packet written whole at its due
    // time (late packets catch up); 0: as fast as the line takes them.
    double packetsPerSecond = 0;
    // The tracker's end vanishes (its master side closes) once this many
    // bytes went out, in the middle of a packet if that is where it falls.
    std::optional<std::size_t> vanishAfterBytes;
};

// A reply written in parts, with a pause between two parts: a USB serial
// adapter passes bytes on in bursts.
struct PtyReply {
    std::vector<std::vector<std::uint8_t>> parts;  // none: no answer at all
    std::chrono::microseconds pause{0};
};

// `reply` in two parts, cut after `at` bytes (at 0 or at its size: one part).
PtyReply SplitReply(const std::vector<std::uint8_t>& reply, std::size_t at, std::chrono::microseconds pause);
// `reply` cut after each of `cuts` bytes, rising; cuts at 0 or at its size
// or beyond make no part.
PtyReply SplitReply(const std::vector<std::uint8_t>& reply, const std::vector<std::size_t>& cuts,
                    std::chrono::microseconds pause);

class PtyTracker {
public:
    using Bytes = std::vector<std::uint8_t>;
    // Packet `number` (0 first) of a stream; an empty packet ends the stream.
    using PacketSource = std::function<Bytes(std::size_t number)>;
    // The reply to request `number` (0 first); empty: no answer at all.
    using ReplySource = std::function<Bytes(std::size_t number)>;

    // The reply to request `number` in parts.
    using PartedReplySource = std::function<PtyReply(std::size_t number)>;

    using StreamOptions = PtyStreamOptions;

    // Throws std::system_error when no pseudo-terminal can be had.
    PtyTracker();
    ~PtyTracker();

    PtyTracker(const PtyTracker&) = delete;
    PtyTracker& operator=(const PtyTracker&) = delete;

    // The path the viewer opens, /dev/pts/N.
    const std::string& SlavePath() const { return FSlavePath; }
    int MasterFd() const { return FMaster; }
    bool MasterOpen() const { return FMaster >= 0; }

    // Writes the bytes as the tracker; false if they could not all be
    // written within a few seconds (the viewer does not read) or the end is
    // closed.
    bool Send(const std::vector<std::uint8_t>& bytes);
    bool Send(const void* bytes, std::size_t count);

    // What the viewer wrote: returns once `count` bytes came or `within`
    // passed, with those that came.
    std::vector<std::uint8_t> ReadWithin(std::size_t count, std::chrono::milliseconds within);

    // The tracker's end goes away, as an unplugged device: the viewer's
    // side is hung up. A running worker is stopped first.
    void CloseMaster();

    // The viewer side's line speed as the kernel holds it (any rate, also
    // one without a Bnnn code); nothing when it cannot be read.
    std::optional<unsigned> LineSpeed() const;

    // Puts the viewer side's line into the cooked state of a fresh
    // interactive terminal (echo, line editing, CR/LF translation, signal
    // and flow-control characters, output processing, hardware flow
    // control), so a test can see the port object's own settings undo it.
    void CookLine();

    // Streams packets from a worker thread until the source or list ends,
    // the end vanishes, a write fails or StopWorker. A pty slows its writer
    // when the reader lags, so the counters tell what was really written.
    void StartStream(PacketSource source, StreamOptions options = {});
    void StartStream(std::vector<Bytes> packets, StreamOptions options = {});

    // Answers from a worker thread: every byte the viewer writes is one
    // request, answered at once with its reply, in one write.
    void StartAnswering(ReplySource replies);
    // Request n gets packets[n]; requests beyond the list get no answer.
    void StartAnswering(std::vector<Bytes> replies);
    // As StartAnswering, each reply written part by part with its pause in
    // between; the next request is read only once the reply is out.
    void StartAnsweringInParts(PartedReplySource replies);

    // Stops the worker and waits for it; a packet under way is given up.
    void StopWorker();
    // The worker is done on its own: the stream ended, the end vanished or
    // a write failed. (An answering worker runs until stopped.)
    bool WorkerDone() const { return FWorkerDone; }
    // A write of the worker failed (not a vanishing it was told to do).
    bool WorkerFailed() const { return FWorkerFailed; }

    // Whole packets (stream) or whole replies (answering) written so far.
    std::size_t PacketsWritten() const { return FPacketsWritten; }
    // Every byte the worker wrote, parts of packets included.
    std::size_t BytesWritten() const { return FBytesWritten; }
    // Requests the answering worker read so far, and their bytes.
    std::size_t RequestsSeen() const { return FRequestsSeen; }
    Bytes RequestBytes() const;
    // CPU time the last worker used, known once it ended: a benchmark that
    // measures the whole process takes the tracker end's share out.
    std::chrono::nanoseconds WorkerCpuTime() const { return std::chrono::nanoseconds(FWorkerCpuNs.load()); }

private:
    void StartWorker(std::function<void()> body);
    void StreamLoop(PacketSource source, StreamOptions options);
    void AnswerLoop(PartedReplySource replies);
    // Sleeps in slices so that a stop is seen soon; false when told to stop.
    bool PauseFromWorker(std::chrono::microseconds pause);
    // Writes `count` bytes whole unless the worker is told to stop or the
    // end breaks; counts what went out, closes the end at `vanishAt`.
    // False when the packet did not go out whole.
    bool WriteFromWorker(const std::uint8_t* data, std::size_t count, std::optional<std::size_t> vanishAt);
    void CloseMasterNow();

    std::atomic<int> FMaster{-1};
    std::string FSlavePath;

    std::thread FWorker;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FWorkerDone{false};
    std::atomic<bool> FWorkerFailed{false};
    std::atomic<std::size_t> FPacketsWritten{0};
    std::atomic<std::size_t> FBytesWritten{0};
    std::atomic<std::size_t> FRequestsSeen{0};
    std::atomic<long long> FWorkerCpuNs{0};
    mutable std::mutex FRequestLock;
    Bytes FRequestBytes;
};

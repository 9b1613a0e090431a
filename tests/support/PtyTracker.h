// The tracker's end of the cable for tests: the master side of a
// pseudo-terminal pair. The viewer opens SlavePath() as its serial port; the
// helper never opens the slave itself, so the port object can claim it
// exclusively. Bytes from Send arrive at the viewer unchanged (the line is
// raw from the start), and ReadWithin collects what the viewer wrote.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PtyTracker {
public:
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
    // side is hung up.
    void CloseMaster();

    // The viewer side's line speed as the kernel holds it (any rate, also
    // one without a Bnnn code); nothing when it cannot be read.
    std::optional<unsigned> LineSpeed() const;

    // Puts the viewer side's line into the cooked state of a fresh
    // interactive terminal (echo, line editing, CR/LF translation, signal
    // and flow-control characters, output processing, hardware flow
    // control), so a test can see the port object's own settings undo it.
    void CookLine();

private:
    int FMaster = -1;
    std::string FSlavePath;
};

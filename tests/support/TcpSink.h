// The server end of the forwarding connection for tests and benchmarks: a
// TCP listener on 127.0.0.1 at an ephemeral port whose own thread accepts
// every connection and collects what arrives on each. It can stop reading
// (connections are still accepted, their bytes stay in the kernel), read
// again, and hang up.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TcpSink {
public:
    // `receiveBuffer` > 0 sets the accepted connections' receive buffer
    // (SO_RCVBUF), so that a stalled sink fills up after fewer bytes.
    // Throws std::system_error when it cannot listen.
    explicit TcpSink(int receiveBuffer = 0);
    ~TcpSink();

    TcpSink(const TcpSink&) = delete;
    TcpSink& operator=(const TcpSink&) = delete;

    std::uint16_t Port() const { return FPort; }
    std::string PortText() const { return std::to_string(FPort); }

    // Connections accepted so far.
    int Connections() const;
    // What arrived on a connection (in accept order), and on all of them.
    std::vector<std::uint8_t> Bytes(int connection) const;
    std::size_t TotalBytes() const;
    // Whether the client ended the connection (the sink read its end).
    bool Ended(int connection) const;

    // Each waits until the sink's thread has acted on it.
    // Stops reading: what the client sends stays in the kernel's buffers.
    void Stall();
    void Resume();
    // Closes every open connection, as a server that hangs up.
    void CloseConnections();

private:
    struct Connection {
        int fd = -1;
        std::vector<std::uint8_t> bytes;
        bool ended = false;
    };

    void Run();
    // Asks the thread to act on a changed flag and waits until it has.
    void Command(const std::function<void()>& change);

    int FListener = -1;
    int FWake[2] = {-1, -1};
    std::uint16_t FPort = 0;

    mutable std::mutex FLock;
    std::condition_variable FDone;
    std::vector<Connection> FConnections;
    bool FStalled = false;
    bool FCloseAll = false;
    bool FQuit = false;
    unsigned FCommands = 0;      // asked by Command
    unsigned FCommandsDone = 0;  // acted on by the thread
    std::thread FThread;
};

// A listener on 127.0.0.1 whose backlog is full and that never accepts: a
// connect to it neither succeeds nor fails, it hangs (the kernel drops its
// handshake and the client keeps retrying).
class FullListener {
public:
    FullListener();
    ~FullListener();

    FullListener(const FullListener&) = delete;
    FullListener& operator=(const FullListener&) = delete;

    std::uint16_t Port() const { return FPort; }
    std::string PortText() const { return std::to_string(FPort); }

private:
    void CloseAll();

    int FListener = -1;
    std::uint16_t FPort = 0;
    std::vector<int> FFillers;
};

// A port on 127.0.0.1 where nothing listens (one the kernel just gave out
// and took back), for connects that are refused.
std::uint16_t ClosedLoopbackPort();

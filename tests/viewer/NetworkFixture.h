// The network group of a fresh main window, and a TCP sink on 127.0.0.1 to
// connect it to. The forwarding state outlives the window, so each test
// leaves it as at start.
#pragma once

#include "forwarding/Connect.h"
#include "forwarding/Forwarding.h"
#include "tests/support/TcpSink.h"
#include "tests/support/Wait.h"
#include "tests/viewer/ViewerFixture.h"
#include "viewer/GazeSample.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

using Lines = std::vector<AnsiString>;
// Enabled states of "Connect", "Disconnect", "Start Transfer", "Stop Transfer".
using NetButtons = std::array<bool, 4>;
constexpr NetButtons NOT_CONNECTED = {true, false, false, false};
constexpr NetButtons CONNECTED = {false, true, true, false};
constexpr NetButtons TRANSFERRING = {false, true, false, true};

inline std::string RecordOf(int x, int y)
{
    std::string text = std::to_string(x) + "  " + std::to_string(y) + "\n";
    return text + std::string(NET_RECORD_SIZE - text.size(), '\0');
}

class NetworkTest : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        form = Start();
    }

    void TearDown() override
    {
        // The forwarding state outlives the window: put it back for the next test.
        if (form->Button3->Enabled()) form->Button3->Click();
        ResetForwardingState();
        ViewerTest::TearDown();
    }

    void Connect(const AnsiString& port, const AnsiString& address = "127.0.0.1")
    {
        form->Edit1->SetText(address);
        form->Edit2->SetText(port);
        form->Button1->Click();
    }

    Lines Status() const
    {
        Lines lines;
        TListItems* rows = form->ListView4->Items();
        for (int i = 0; i < rows->Count(); ++i) lines.push_back(rows->Item(i)->Caption());
        return lines;
    }

    // The newest n lines (all when fewer).
    Lines Last(std::size_t n) const
    {
        const Lines lines = Status();
        return Lines(lines.end() - static_cast<std::ptrdiff_t>(std::min(n, lines.size())), lines.end());
    }

    NetButtons Buttons() const
    {
        return {form->Button1->Enabled(), form->Button3->Enabled(), form->Button2->Enabled(), form->Button4->Enabled()};
    }

    // Shows a decoded packet as the hand-off and the on-demand request do.
    void Show(const std::vector<std::uint8_t>& packet)
    {
        std::copy(packet.begin(), packet.end(), form->FPacket);
        form->FPacketLength = static_cast<int>(packet.size());
        form->ShowPacket();
    }

    // Connects to the sink and starts the transfer.
    void StartTransfer(const TcpSink& sink)
    {
        Connect(sink.PortText());
        ASSERT_EQ(Buttons(), CONNECTED) << Status().back();
        form->Button2->Click();
    }

    // A gaze sample at a scene position; returns the record it should make.
    std::string ShowGaze(int h, int v)
    {
        Show({0, 0, 40, 1, std::uint8_t(h >> 8), std::uint8_t(h), std::uint8_t(v >> 8), std::uint8_t(v)});
        return RecordOf(EyePosX, EyePosY);
    }

    static std::string Received(const TcpSink& sink, int connection)
    {
        const std::vector<std::uint8_t> bytes = sink.Bytes(connection);
        return std::string(bytes.begin(), bytes.end());
    }

    TTestForm* form = nullptr;
};

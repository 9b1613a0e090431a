// The network group: connect to the server, switch transfer on and off,
// disconnect, the network status list, and the record of each gaze sample.
#include "viewer/Viewer.h"

#include "forwarding/Connect.h"
#include "forwarding/ConnectTexts.h"
#include "forwarding/Forwarding.h"
#include "forwarding/NetStatus.h"
#include "forwarding/RecordSender.h"
#include "forwarding/ServerAddress.h"
#include "platform/Winsock.h"
#include "viewer/GazeSample.h"
#include "viewer/SampleLog.h"

namespace {

// Only "Connect" can be pressed.
void ShowNotConnected(TTestForm* form)
{
    form->Button1->SetEnabled(true);
    form->Button3->SetEnabled(false);
    form->Button2->SetEnabled(false);
    form->Button4->SetEnabled(false);
}

}  // namespace

void TTestForm::AddNetStatus(const AnsiString& Text)
{
    AddStatusLine(*ListView4->Items(), Text);
}

void TTestForm::Button1Click(TObject* /*Sender*/)
{
    Button1->SetEnabled(false);
    Button2->SetEnabled(true);
    Button3->SetEnabled(true);

    const AnsiString addrText = Edit1->Text();
    const AnsiString portText = Edit2->Text();
    ConnectText addr;
    ConnectText port;
    CopyConnectText(addr, addrText);
    CopyConnectText(port, portText);
    const int portNumber = DecimalValue(port);

    AddNetStatus("Connect");
    WSADATA wsaData;
    AddNetStatus(IntToStr(WSAStartup(MAKEWORD(2, 0), &wsaData)));

    ServerSocket = MakeServerSocket();
    if (ServerSocket < 0) {
        const int error = WSAGetLastError();
        AddNetStatus("socket error - initialization falure");
        AddNetStatus(IntToStr(ServerSocket));
        AddNetStatus("Error number " + IntToStr(error));
        ShowNotConnected(this);
        return;
    }
    AddNetStatus("Socket Initialized");
    AddNetStatus(IntToStr(ServerSocket));

    ServerAddr = ServerAddress(addr, PortOf(portNumber));

    // The connect blocks this thread for up to its time-out, and with it the
    // log's timer: what is shown goes to data.out first.
    LogFile.Flush();
    if (ConnectServer(ServerSocket, ServerAddr) < 0) {
        AddNetStatus("socket error - connection falure ");
        AddNetStatus("Check server's IP address and Port number ");
        ShowNotConnected(this);
        // A failed attempt's socket is of no further use; every "Connect"
        // makes a new one.
        closesocket(ServerSocket);
        return;
    }
    AddNetStatus("Socket sucsessfully connected");
    AddNetStatus("Connected to server " + addrText + "; Port number " + portText);
}

void TTestForm::Button2Click(TObject* /*Sender*/)
{
    Button4->SetEnabled(true);
    Button2->SetEnabled(false);
    AddNetStatus("Start Transfer");
    TransferOn = true;
}

void TTestForm::Button3Click(TObject* /*Sender*/)
{
    ShowNotConnected(this);
    AddNetStatus("Disconnect");
    TransferOn = false;
    CloseServer(ServerSocket);
}

void TTestForm::Button4Click(TObject* /*Sender*/)
{
    Button2->SetEnabled(true);
    Button4->SetEnabled(false);
    AddNetStatus("Stop Transfer");
    TransferOn = false;
}

void TTestForm::ForwardEyePosition()
{
    WriteNetRecord(NetRecord, EyePosX, EyePosY);
    if (TransferOn) AddNetStatus(IntToStr(SendRecord(ServerSocket, NetRecord)));
}

// The main window of the viewer: its controls, the acquisition state, the
// packet buffers and the objects it shares with the serial port and the
// receive thread.
#pragma once

#include "platform/NamedMutex.h"
#include "tracker/Decode.h"
#include "tracker/Request.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/IniFiles.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

#include <cstdint>

class TCOM;
class TReceiveThr;

enum TAcquisitionMode : std::uint8_t {
    amStopped = 0,
    amSingle = 1,
    amContinuous = 2,
};

// The settings file, in the working directory, and its name in messages.
inline constexpr const char* SETTINGS_FILE = "./viewer.ini";

class TTestForm : public TForm {
public:
    explicit TTestForm(TComponent* Owner);
    // Frees what the constructor created: the receive thread once it is
    // joined, the settings object and the mutex. The port object belongs to
    // the application object.
    ~TTestForm() override;

    // Controls, as the form resource builds them.
    // Port group (lower left).
    TLabel* Label1;         // "COM port"
    TComboBox* BoxCOM;      // port name, typed or COM1 to COM4
    TLabel* Label2;         // "Baud rate"
    TComboBox* BoxRate;     // baud rate, typed or from the list
    TButton* BtnConn;       // the port's "Connect"
    TStatusBar* StatusBar;  // record kind or port state, byte count, record errors
    // Acquisition.
    TButton* BtnStart;              // "Continuous"
    TButton* BtnSingle;             // "Single"
    TButton* BtnStop;               // "Stop"
    TButton* ClearBTN;              // "Clear": empties the list of the tab on show
    TRadioGroup* ProtocolSelectRG;  // "Stream" or "On Demand"
    // The data lists on their tabs.
    TPageControl* PageControl1;
    TTabSheet* Normal;
    TListView* ListView1;  // every tenth gaze sample, newest last, 18 rows kept
    TTabSheet* Uncalibrated;
    TListView* ListView2;  // uncalibrated samples, newest first
    TTabSheet* TargetPoints;
    TListView* ListView3;  // target points, newest first
    // Network group.
    TListView* ListView4;  // network status list: the last 6 lines
    TPanel* Panel1;        // frames ListView4
    TLabel* Label3;        // "Eye Tracker-Tavrel Integration"
    TLabel* Label4;        // "Server's IP:"
    TLabel* Label5;        // "Server's port:"
    TEdit* Edit1;          // server address, dotted decimal
    TEdit* Edit2;          // server port
    TButton* Button1;      // network "Connect"
    TButton* Button2;      // "Start Transfer"
    TButton* Button3;      // "Disconnect"
    TButton* Button4;      // "Stop Transfer"
    // Frame status panel: the video frame and the eye position in it.
    TPanel* Panel2;
    TLabel* Label6;    // "Frame Status Panel:"
    TLabel* Label7;    // "Video Frame Coordinates in the Scene Window:"
    TLabel* Label8;    // "Top Left Corner:"
    TLabel* Label9;    // "Buttom Right Corner:"
    TLabel* Label10;   // the top-left corner, "x, y"
    TLabel* Label11;   // the bottom-right corner, "x, y"
    TLabel* Label12;   // "Video Frame Width:"
    TLabel* Label13;   // "Video Frame Height:"
    TLabel* Label14;   // the frame's width as "Activate" set it
    TLabel* Label15;   // the frame's height as "Activate" set it
    TLabel* Label16;   // "X Eye Position in Frame:"
    TLabel* Label17;   // horizontal eye position, percent of the frame
    TLabel* Label18;   // "Y Eye Position in Frame:"
    TLabel* Label19;   // vertical eye position, percent of the frame
    TButton* Button5;  // "Get Top Left"
    TButton* Button6;  // "Get Buttom Right "
    TButton* Button7;  // "Activate"

    // Handlers bound by the form resource.
    void FormClose(TObject* Sender, TCloseAction& Action);
    void OnProtocolSelect(TObject* Sender);
    // Port controls.
    void BoxCOMChange(TObject* Sender);
    void BoxRateChange(TObject* Sender);
    void BtnConnClick(TObject* Sender);
    // Acquisition.
    void BtnSingleClick(TObject* Sender);
    void BtnStartClick(TObject* Sender);
    void BtnStopClick(TObject* Sender);
    void ClearBTNClick(TObject* Sender);
    // Calibration.
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void Button7Click(TObject* Sender);
    // Network: "Connect", "Start Transfer", "Disconnect", "Stop Transfer".
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);

    // The window procedure: takes the receive thread's posted packets in
    // Stream mode while acquiring; every other message goes on to TForm's.
    void WndProc(TMessage& Message) override { HandlePacketMessage(Message); }
    void HandlePacketMessage(TMessage& Message);
    // One on-demand request into FPacket and FPacketLength; its reply is
    // whole when there is a new packet to show. While the line settles
    // after a reply that was not whole, nothing is asked and the reply says
    // how soon to try again (tracker/Request.h).
    TReply RequestPacket();

    // Adds a line to the network status list, which keeps the last 6.
    void AddNetStatus(const AnsiString& Text);

    // The display of one decoded packet and the status bar.
    void ShowPacket();
    void ShowStatus(const AnsiString& Text);
    void ShowByteCount(int Count);
    void ShowError(const AnsiString& Text);

    // Acquisition state.
    bool FOnDemand = false;
    TAcquisitionMode FMode = amStopped;
    bool FAcquiring = false;

    // Packet buffers: the decoded packet, type first, and the window's copy
    // of a posted receive buffer.
    std::uint8_t FPacket[PACKET_BUFFER_SIZE] = {};
    std::uint8_t FRawPacket[PACKET_BUFFER_SIZE] = {};
    int FPacketLength = 0;

    TCOM* FCom = nullptr;
    // The on-demand requests on the port, one after the other.
    TRequestLine FRequestLine;
    TReceiveThr* FReceiver = nullptr;
    TIniFile* FIni = nullptr;
    HANDLE FMutex = nullptr;

private:
    // The form resource: every control with its texts, places, fonts,
    // hints and handler bindings.
    void CreateControls();

    void ShowGazeSample();
    // The record of the gaze sample just shown: written for every sample,
    // sent while transfer is on.
    void ForwardEyePosition();
    void ShowTargetPoint();
    void ShowUncalibrated();
};

// From now on SIGINT and SIGTERM end the program as "Stop" and a close do:
// the log is flushed and closed, acquisition ends (a running request loop
// included) and the application ends, an open exception dialog with it,
// all on the window's thread. The settings are not written again.
void StopOnTerminationSignal(TTestForm& form);

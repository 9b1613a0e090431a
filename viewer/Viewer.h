// The main window of the viewer: its controls, the acquisition state, the
// packet buffers and the objects it shares with the serial port and the
// receive thread.
#pragma once

#include "platform/NamedMutex.h"
#include "tracker/Decode.h"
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

    // Controls, as the form resource builds them.
    TLabel* Label1;
    TComboBox* BoxCOM;
    TLabel* Label2;
    TComboBox* BoxRate;
    TButton* BtnConn;
    TStatusBar* StatusBar;
    TButton* BtnStart;
    TButton* BtnSingle;
    TButton* BtnStop;
    TButton* ClearBTN;
    TRadioGroup* ProtocolSelectRG;
    TPageControl* PageControl1;
    TTabSheet* Normal;
    TListView* ListView1;
    TTabSheet* Uncalibrated;
    TListView* ListView2;
    TTabSheet* TargetPoints;
    TListView* ListView3;
    TListView* ListView4;
    TPanel* Panel1;
    TLabel* Label3;
    TLabel* Label4;
    TLabel* Label5;
    TEdit* Edit1;
    TEdit* Edit2;
    TButton* Button1;
    TButton* Button2;
    TButton* Button3;
    TButton* Button4;
    TPanel* Panel2;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TLabel* Label9;
    TLabel* Label10;
    TLabel* Label11;
    TLabel* Label12;
    TLabel* Label13;
    TLabel* Label14;
    TLabel* Label15;
    TLabel* Label16;
    TLabel* Label17;
    TLabel* Label18;
    TLabel* Label19;
    TButton* Button5;
    TButton* Button6;
    TButton* Button7;

    // Handlers bound by the form resource.
    void FormClose(TObject* Sender, TCloseAction& Action);
    void OnProtocolSelect(TObject* Sender);
    void Button5Click(TObject* Sender);
    void Button6Click(TObject* Sender);
    void Button7Click(TObject* Sender);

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
    TReceiveThr* FReceiver = nullptr;
    TIniFile* FIni = nullptr;
    SECURITY_ATTRIBUTES FMutexAttr = {};
    HANDLE FMutex = nullptr;

private:
    // The form resource: every control with its texts, places, fonts,
    // hints and handler bindings.
    void CreateControls();

    void ShowGazeSample();
    void ShowTargetPoint();
    void ShowUncalibrated();
};

// The form resource of the main window: every control with its texts,
// places, sizes, fonts, hints, tab order and handler bindings. Properties are
// set before handlers are bound, so building the form runs no handler.
#include "viewer/Viewer.h"

#include <initializer_list>

namespace {

const TFontSpec HEADING_FONT{"MS Sans Serif", 19, true};
const TFontSpec BOLD_FONT{"MS Sans Serif", 13, true};

template <class T>
T* Place(T* control, TWinControl* parent, int left, int top, int width, int height)
{
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

TLabel* NewLabel(TComponent* owner, TWinControl* parent, const char* caption, int left, int top, int width,
                 int height)
{
    auto* label = Place(new TLabel(owner), parent, left, top, width, height);
    label->SetCaption(caption);
    return label;
}

TButton* NewButton(TComponent* owner, TWinControl* parent, const char* caption, int left, int top, int width,
                   int height, int tabOrder)
{
    auto* button = Place(new TButton(owner), parent, left, top, width, height);
    button->SetCaption(caption);
    button->SetTabOrder(tabOrder);
    return button;
}

void GiveHint(TControl* control, const char* hint)
{
    control->SetHint(hint);
    control->SetShowHint(true);
}

void AddItems(TStrings* items, std::initializer_list<const char*> texts)
{
    for (const char* text : texts) items->Add(text);
}

struct Column {
    const char* caption;
    int width;
};

TListView* NewReportList(TComponent* owner, TWinControl* parent, std::initializer_list<Column> columns,
                         bool readOnly)
{
    auto* list = new TListView(owner);
    list->SetParent(parent);
    list->SetAlign(alClient);
    for (const Column& c : columns) {
        TListColumn* column = list->Columns()->Add();
        column->SetCaption(c.caption);
        column->SetWidth(c.width);
    }
    list->SetReadOnly(readOnly);
    list->SetColumnClick(false);
    return list;
}

TTabSheet* NewTab(TComponent* owner, TPageControl* pages, const char* caption)
{
    auto* sheet = new TTabSheet(owner);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
    return sheet;
}

} // namespace

void TTestForm::CreateControls()
{
    SetCaption("Q7300 Serial data output viewer");
    SetFont(TFontSpec{"MS Sans Serif", 11, false});
    SetColor(clBtnFace);
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetPosition(poScreenCenter);
    SetClientSize(748, 520);

    // Port controls.
    Label1 = NewLabel(this, this, "COM port", 4, 444, 45, 13);
    BoxCOM = Place(new TComboBox(this), this, 56, 440, 68, 21);
    AddItems(BoxCOM->Items(), {"COM1", "COM2", "COM3", "COM4"});
    GiveHint(BoxCOM, "seting  COM port");
    BoxCOM->SetTabOrder(0);
    Label2 = NewLabel(this, this, "Baud rate", 140, 444, 46, 13);
    BoxRate = Place(new TComboBox(this), this, 196, 440, 65, 21);
    AddItems(BoxRate->Items(), {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    BoxRate->SetText("BoxRate");
    GiveHint(BoxRate, "seting baud rate");
    BoxRate->SetTabOrder(1);
    BtnConn = NewButton(this, this, "Connect", 340, 440, 73, 21, 2);
    GiveHint(BtnConn, "initializition of port");

    StatusBar = Place(new TStatusBar(this), this, 0, 502, 748, 18);
    StatusBar->SetAlign(alBottom);
    StatusBar->SetSimplePanel(false);
    StatusBar->SetSizeGrip(false);
    const struct {
        const char* text;
        int width;
    } panels[] = {{"COM not initializited", 100}, {"BytesInPacket", 80}, {"Error", 200}};
    for (const auto& p : panels) {
        TStatusPanel* panel = StatusBar->Panels()->Add();
        panel->SetText(p.text);
        panel->SetWidth(p.width);
    }

    // Acquisition controls.
    BtnStart = NewButton(this, this, "Continuous", 82, 472, 73, 21, 4);
    GiveHint(BtnStart, "continuously send");
    BtnSingle = NewButton(this, this, "Single", 5, 472, 73, 21, 5);
    GiveHint(BtnSingle, "single send");
    BtnStop = NewButton(this, this, "Stop", 158, 472, 73, 21, 6);
    GiveHint(BtnStop, "end of send");
    ClearBTN = NewButton(this, this, "Clear", 340, 472, 73, 21, 7);
    ProtocolSelectRG = Place(new TRadioGroup(this), this, 8, 392, 245, 33);
    ProtocolSelectRG->SetColumns(2);
    AddItems(ProtocolSelectRG->Items(), {"Stream", "On Demand"});
    ProtocolSelectRG->SetItemIndex(1);
    ProtocolSelectRG->SetTabOrder(8);

    // The data lists.
    PageControl1 = Place(new TPageControl(this), this, 4, 60, 413, 325);
    PageControl1->SetTabOrder(9);
    Normal = NewTab(this, PageControl1, "Normal");
    ListView1 = NewReportList(
        this, Normal,
        {{"Pupil Diameter", 100}, {"Scene Plane", 100}, {"Horizontal Position", 100}, {"Vertical Position", 100}},
        true);
    Uncalibrated = NewTab(this, PageControl1, "Uncalibrated");
    ListView2 = NewReportList(this, Uncalibrated,
                              {{"Pupil Diam.", 166},
                               {"plane #", 170},
                               {"H. pos", 170},
                               {"V.pos", 166},
                               {"Raw H. pos", 170},
                               {"Raw V. pos", 170},
                               {"XDat", 100}},
                              true);
    ListView2->SetAllocBy(20);
    ListView2->Items()->Add();  // the designed empty first row
    TargetPoints = NewTab(this, PageControl1, "Target Points");
    ListView3 = NewReportList(this, TargetPoints,
                              {{"Position", 100}, {"Hor. position", 100}, {"Vert. position", 100}}, false);
    PageControl1->SetActivePage(Normal);

    // The network group.
    Panel1 = Place(new TPanel(this), this, 432, 80, 313, 137);
    Panel1->SetBevelInner(bvLowered);
    Panel1->SetBevelOuter(bvLowered);
    Panel1->SetColor(clHighlightText);
    Panel1->SetTabOrder(10);
    ListView4 = NewReportList(this, Panel1, {{"Network Connection Status", 300}}, true);
    Label3 = NewLabel(this, this, "Eye Tracker-Tavrel Integration", 8, 16, 332, 24);
    Label3->SetFont(HEADING_FONT);
    Label4 = NewLabel(this, this, "Server's IP:", 432, 240, 54, 13);
    Label5 = NewLabel(this, this, "Server's port:", 632, 240, 62, 13);
    Edit1 = Place(new TEdit(this), this, 496, 232, 81, 21);
    Edit1->SetText("127.0.0.1");
    Edit1->SetTabOrder(11);
    Edit2 = Place(new TEdit(this), this, 704, 232, 33, 21);
    Edit2->SetText("5501");
    Edit2->SetTabOrder(12);
    Button1 = NewButton(this, this, "Connect", 440, 264, 57, 25, 13);
    Button2 = NewButton(this, this, "Start Transfer", 592, 264, 73, 25, 14);
    Button2->SetEnabled(false);
    Button3 = NewButton(this, this, "Disconnect", 504, 264, 65, 25, 15);
    Button3->SetEnabled(false);
    Button4 = NewButton(this, this, "Stop Transfer", 672, 264, 73, 25, 16);
    Button4->SetEnabled(false);

    // The frame status panel.
    Panel2 = Place(new TPanel(this), this, 440, 312, 305, 177);
    Panel2->SetTabOrder(17);
    Label6 = NewLabel(this, Panel2, "Frame Status Panel:", 80, 8, 140, 16);
    Label6->SetFont(BOLD_FONT);
    Label6->SetColor(clSilver);
    Label7 = NewLabel(this, Panel2, "Video Frame Coordinates in the Scene Window:", 8, 32, 226, 13);
    Label8 = NewLabel(this, Panel2, "Top Left Corner:", 8, 48, 77, 13);
    Label9 = NewLabel(this, Panel2, "Buttom Right Corner:", 8, 64, 98, 13);
    Label10 = NewLabel(this, Panel2, "0, 0", 112, 48, 25, 16);
    Label11 = NewLabel(this, Panel2, "261, 241", 112, 64, 57, 16);
    Label12 = NewLabel(this, Panel2, "Video Frame Width:", 176, 48, 93, 13);
    Label13 = NewLabel(this, Panel2, "Video Frame Height:", 176, 64, 96, 13);
    Label14 = NewLabel(this, Panel2, "261", 275, 48, 25, 16);
    Label15 = NewLabel(this, Panel2, "241", 275, 64, 25, 16);
    Label16 = NewLabel(this, Panel2, "X Eye Position in Frame:", 80, 128, 114, 13);
    Label17 = NewLabel(this, Panel2, "50", 200, 128, 17, 16);
    Label18 = NewLabel(this, Panel2, "Y Eye Position in Frame:", 80, 144, 114, 13);
    Label19 = NewLabel(this, Panel2, "50", 200, 144, 17, 16);
    for (TLabel* bold : {Label10, Label11, Label14, Label15, Label17, Label19}) bold->SetFont(BOLD_FONT);
    Button5 = NewButton(this, Panel2, "Get Top Left", 8, 88, 89, 25, 0);
    Button6 = NewButton(this, Panel2, "Get Buttom Right ", 112, 88, 97, 25, 1);
    Button7 = NewButton(this, Panel2, "Activate", 224, 88, 73, 25, 2);

    // Handlers, bound last.
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    ProtocolSelectRG->OnClick = [this](TObject* sender) { OnProtocolSelect(sender); };
    Button5->OnClick = [this](TObject* sender) { Button5Click(sender); };
    Button6->OnClick = [this](TObject* sender) { Button6Click(sender); };
    Button7->OnClick = [this](TObject* sender) { Button7Click(sender); };
    BoxCOM->OnChange = [this](TObject* sender) { BoxCOMChange(sender); };
    BoxRate->OnChange = [this](TObject* sender) { BoxRateChange(sender); };
    BtnConn->OnClick = [this](TObject* sender) { BtnConnClick(sender); };
    BtnSingle->OnClick = [this](TObject* sender) { BtnSingleClick(sender); };
    BtnStart->OnClick = [this](TObject* sender) { BtnStartClick(sender); };
    BtnStop->OnClick = [this](TObject* sender) { BtnStopClick(sender); };
    ClearBTN->OnClick = [this](TObject* sender) { ClearBTNClick(sender); };
    Button1->OnClick = [this](TObject* sender) { Button1Click(sender); };
    Button2->OnClick = [this](TObject* sender) { Button2Click(sender); };
    Button3->OnClick = [this](TObject* sender) { Button3Click(sender); };
    Button4->OnClick = [this](TObject* sender) { Button4Click(sender); };
}

// The form resource of the main window: every control with its texts,
// places, sizes, fonts, hints, tab order and handler bindings, one function
// per group of controls. Properties are set before handlers are bound, so
// building the form runs no handler.
#include "viewer/Viewer.h"

#include "viewer/Calibration.h"

#include <initializer_list>

namespace {

const TFontSpec HEADING_FONT{"MS Sans Serif", 19, true};
const TFontSpec BOLD_FONT{"MS Sans Serif", 13, true};

// Returns the same pointer typed as the caller's control, so that type-specific setters can follow
// the call directly; parent and bounds are set together for every placed control.
template <class T>
T* Place(T* control, TWinControl* parent, int left, int top, int width, int height)
{
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The owner is the form in every call and frees the label with itself; the parent, the form or a
// panel, is where the label shows.
TLabel* NewLabel(TComponent* owner, TWinControl* parent, const AnsiString& caption, int left, int top, int width,
                 int height)
{
    auto* label = Place(new TLabel(owner), parent, left, top, width, height);
    label->SetCaption(caption);
    return label;
}

// Tab order counts only among controls of the same parent, so the buttons on Panel2 can take 0 to
// 2 while BoxCOM also holds 0 on the form.
TButton* NewButton(TComponent* owner, TWinControl* parent, const char* caption, int left, int top, int width,
                   int height, int tabOrder)
{
    auto* button = Place(new TButton(owner), parent, left, top, width, height);
    button->SetCaption(caption);
    button->SetTabOrder(tabOrder);
    return button;
}

// The hint shows only because ShowHint is switched on as well.
void GiveHint(TControl* control, const char* hint)
{
    control->SetHint(hint);
    control->SetShowHint(true);
}

// Items keep the order given, so each text's index is its position in the list; OnProtocolSelect
// and FormClose rely on "Stream" being 0 and "On Demand" being 1.
void AddItems(TStrings* items, std::initializer_list<const char*> texts)
{
    for (const char* text : texts) items->Add(text);
}

struct Column {
    const char* caption;
    int width;
};

// The list fills its parent through alClient, and its columns appear left to right in the order
// given. When readOnly is true, no caption can be edited; column clicks are off for every list.
TListView* NewReportList(TComponent* owner, TWinControl* parent, std::initializer_list<Column> columns, bool readOnly)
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

// Tabs appear in the order they are created, so "Normal", "Uncalibrated" and "Target Points" are
// pages 0, 1 and 2.
TTabSheet* NewTab(TComponent* owner, TPageControl* pages, const char* caption)
{
    auto* sheet = new TTabSheet(owner);
    sheet->SetPageControl(pages);
    sheet->SetCaption(caption);
    return sheet;
}

// Lower left: the port box, the rate box, the port's "Connect" and the
// status bar beneath.
void CreatePortGroup(TTestForm& form)
{
    form.Label1 = NewLabel(&form, &form, "COM port", 4, 444, 45, 13);
    form.BoxCOM = Place(new TComboBox(&form), &form, 56, 440, 68, 21);
    AddItems(form.BoxCOM->Items(), {"COM1", "COM2", "COM3", "COM4"});
    GiveHint(form.BoxCOM, "seting  COM port");
    form.BoxCOM->SetTabOrder(0);
    form.Label2 = NewLabel(&form, &form, "Baud rate", 140, 444, 46, 13);
    form.BoxRate = Place(new TComboBox(&form), &form, 196, 440, 65, 21);
    AddItems(form.BoxRate->Items(),
             {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    // This is the box's text until an item is selected; the constructor selects the stored rate.
    form.BoxRate->SetText("BoxRate");
    GiveHint(form.BoxRate, "seting baud rate");
    form.BoxRate->SetTabOrder(1);
    form.BtnConn = NewButton(&form, &form, "Connect", 340, 440, 73, 21, 2);
    GiveHint(form.BtnConn, "initializition of port");

    // The bar spans the whole client width: 502 + 18 = 520, the client height set in
    // CreateControls.
    form.StatusBar = Place(new TStatusBar(&form), &form, 0, 502, 748, 18);
    form.StatusBar->SetAlign(alBottom);
    form.StatusBar->SetSimplePanel(false);
    form.StatusBar->SetSizeGrip(false);
    const struct {
        const char* text;
        int width;
    } panels[] = {{"COM not initializited", 100}, {"BytesInPacket", 80}, {"Error", 200}};
    for (const auto& p : panels) {
        TStatusPanel* panel = form.StatusBar->Panels()->Add();
        panel->SetText(p.text);
        panel->SetWidth(p.width);
    }
}

// "Continuous", "Single", "Stop", "Clear" and the protocol choice.
void CreateAcquisitionControls(TTestForm& form)
{
    form.BtnStart = NewButton(&form, &form, "Continuous", 82, 472, 73, 21, 4);
    GiveHint(form.BtnStart, "continuously send");
    form.BtnSingle = NewButton(&form, &form, "Single", 5, 472, 73, 21, 5);
    GiveHint(form.BtnSingle, "single send");
    form.BtnStop = NewButton(&form, &form, "Stop", 158, 472, 73, 21, 6);
    GiveHint(form.BtnStop, "end of send");
    form.ClearBTN = NewButton(&form, &form, "Clear", 340, 472, 73, 21, 7);
    form.ProtocolSelectRG = Place(new TRadioGroup(&form), &form, 8, 392, 245, 33);
    form.ProtocolSelectRG->SetColumns(2);
    AddItems(form.ProtocolSelectRG->Items(), {"Stream", "On Demand"});
    // "On Demand" is checked before any handler is bound, so OnProtocolSelect does not run here.
    // It could not run safely anyway, because FReceiver is created only after CreateControls
    // returns. The constructor later sets the stored choice.
    form.ProtocolSelectRG->SetItemIndex(1);
    form.ProtocolSelectRG->SetTabOrder(8);
}

// The three data lists, one tab each.
void CreateDataLists(TTestForm& form)
{
    form.PageControl1 = Place(new TPageControl(&form), &form, 4, 60, 413, 325);
    form.PageControl1->SetTabOrder(9);
    form.Normal = NewTab(&form, form.PageControl1, "Normal");
    form.ListView1 = NewReportList(
        &form, form.Normal,
        {{"Pupil Diameter", 100}, {"Scene Plane", 100}, {"Horizontal Position", 100}, {"Vertical Position", 100}},
        true);
    form.Uncalibrated = NewTab(&form, form.PageControl1, "Uncalibrated");
    form.ListView2 = NewReportList(&form, form.Uncalibrated,
                                   {{"Pupil Diam.", 166},
                                    {"plane #", 170},
                                    {"H. pos", 170},
                                    {"V.pos", 166},
                                    {"Raw H. pos", 170},
                                    {"Raw V. pos", 170},
                                    {"XDat", 100}},
                                   true);
    // The list's item storage grows 20 items at a time.
    form.ListView2->SetAllocBy(20);
    form.ListView2->Items()->Add();  // the designed empty first row
    form.TargetPoints = NewTab(&form, form.PageControl1, "Target Points");
    // This is the only data list created with false, so its captions can be edited.
    form.ListView3 = NewReportList(&form, form.TargetPoints,
                                   {{"Position", 100}, {"Hor. position", 100}, {"Vert. position", 100}}, false);
    // The first tab is shown at start whatever page was added last.
    form.PageControl1->SetActivePage(form.Normal);
}

// The network status list, the heading, the server's address and port and
// the four network buttons.
void CreateNetworkGroup(TTestForm& form)
{
    // ListView4 fills this panel, and the panel's lowered bevels frame it.
    form.Panel1 = Place(new TPanel(&form), &form, 432, 80, 313, 137);
    form.Panel1->SetBevelInner(bvLowered);
    form.Panel1->SetBevelOuter(bvLowered);
    form.Panel1->SetColor(clHighlightText);
    form.Panel1->SetTabOrder(10);
    form.ListView4 = NewReportList(&form, form.Panel1, {{"Network Connection Status", 300}}, true);
    form.Label3 = NewLabel(&form, &form, "Eye Tracker-Tavrel Integration", 8, 16, 332, 24);
    form.Label3->SetFont(HEADING_FONT);
    form.Label4 = NewLabel(&form, &form, "Server's IP:", 432, 240, 54, 13);
    form.Label5 = NewLabel(&form, &form, "Server's port:", 632, 240, 62, 13);
    form.Edit1 = Place(new TEdit(&form), &form, 496, 232, 81, 21);
    // These are the address and port shown at start. The three network buttons below stay disabled
    // until a handler enables them.
    form.Edit1->SetText("127.0.0.1");
    form.Edit1->SetTabOrder(11);
    form.Edit2 = Place(new TEdit(&form), &form, 704, 232, 33, 21);
    form.Edit2->SetText("5501");
    form.Edit2->SetTabOrder(12);
    form.Button1 = NewButton(&form, &form, "Connect", 440, 264, 57, 25, 13);
    form.Button2 = NewButton(&form, &form, "Start Transfer", 592, 264, 73, 25, 14);
    form.Button2->SetEnabled(false);
    form.Button3 = NewButton(&form, &form, "Disconnect", 504, 264, 65, 25, 15);
    form.Button3->SetEnabled(false);
    form.Button4 = NewButton(&form, &form, "Stop Transfer", 672, 264, 73, 25, 16);
    form.Button4->SetEnabled(false);
}

// The video frame in the scene, the eye position in it and the three
// calibration buttons. At start the frame is the whole scene.
void CreateFrameStatusPanel(TTestForm& form)
{
    // At start the frame is the whole scene. For example, the bottom-right label reads
    // SCENE_WIDTH, SCENE_HEIGHT and the size labels repeat the same two numbers, while the
    // top-left corner reads 0, 0.
    const AnsiString width = IntToStr(SCENE_WIDTH);
    const AnsiString height = IntToStr(SCENE_HEIGHT);
    form.Panel2 = Place(new TPanel(&form), &form, 440, 312, 305, 177);
    form.Panel2->SetTabOrder(17);
    TPanel* panel = form.Panel2;
    form.Label6 = NewLabel(&form, panel, "Frame Status Panel:", 80, 8, 140, 16);
    form.Label6->SetFont(BOLD_FONT);
    form.Label6->SetColor(clSilver);
    form.Label7 = NewLabel(&form, panel, "Video Frame Coordinates in the Scene Window:", 8, 32, 226, 13);
    form.Label8 = NewLabel(&form, panel, "Top Left Corner:", 8, 48, 77, 13);
    form.Label9 = NewLabel(&form, panel, "Buttom Right Corner:", 8, 64, 98, 13);
    form.Label10 = NewLabel(&form, panel, "0, 0", 112, 48, 25, 16);
    form.Label11 = NewLabel(&form, panel, width + ", " + height, 112, 64, 57, 16);
    form.Label12 = NewLabel(&form, panel, "Video Frame Width:", 176, 48, 93, 13);
    form.Label13 = NewLabel(&form, panel, "Video Frame Height:", 176, 64, 96, 13);
    form.Label14 = NewLabel(&form, panel, width, 275, 48, 25, 16);
    form.Label15 = NewLabel(&form, panel, height, 275, 64, 25, 16);
    form.Label16 = NewLabel(&form, panel, "X Eye Position in Frame:", 80, 128, 114, 13);
    // The eye positions are percents of the frame, so 50 puts the eye in the middle on each axis.
    form.Label17 = NewLabel(&form, panel, "50", 200, 128, 17, 16);
    form.Label18 = NewLabel(&form, panel, "Y Eye Position in Frame:", 80, 144, 114, 13);
    form.Label19 = NewLabel(&form, panel, "50", 200, 144, 17, 16);
    // Only the value labels are bold, so they stand out from their captions.
    for (TLabel* bold : {form.Label10, form.Label11, form.Label14, form.Label15, form.Label17, form.Label19}) {
        bold->SetFont(BOLD_FONT);
    }
    form.Button5 = NewButton(&form, panel, "Get Top Left", 8, 88, 89, 25, 0);
    form.Button6 = NewButton(&form, panel, "Get Buttom Right ", 112, 88, 97, 25, 1);
    form.Button7 = NewButton(&form, panel, "Activate", 224, 88, 73, 25, 2);
}

// Bound after every property is set, so that building the form runs no
// handler.
void BindHandlers(TTestForm& form)
{
    // The lambdas capture the form by reference. The form owns every control, so no control
    // outlives the form its handler calls into.
    form.OnClose = [&form](TObject* sender, TCloseAction& action) { form.FormClose(sender, action); };
    form.ProtocolSelectRG->OnClick = [&form](TObject* sender) { form.OnProtocolSelect(sender); };
    form.Button5->OnClick = [&form](TObject* sender) { form.Button5Click(sender); };
    form.Button6->OnClick = [&form](TObject* sender) { form.Button6Click(sender); };
    form.Button7->OnClick = [&form](TObject* sender) { form.Button7Click(sender); };
    form.BoxCOM->OnChange = [&form](TObject* sender) { form.BoxCOMChange(sender); };
    form.BoxRate->OnChange = [&form](TObject* sender) { form.BoxRateChange(sender); };
    form.BtnConn->OnClick = [&form](TObject* sender) { form.BtnConnClick(sender); };
    form.BtnSingle->OnClick = [&form](TObject* sender) { form.BtnSingleClick(sender); };
    form.BtnStart->OnClick = [&form](TObject* sender) { form.BtnStartClick(sender); };
    form.BtnStop->OnClick = [&form](TObject* sender) { form.BtnStopClick(sender); };
    form.ClearBTN->OnClick = [&form](TObject* sender) { form.ClearBTNClick(sender); };
    form.Button1->OnClick = [&form](TObject* sender) { form.Button1Click(sender); };
    form.Button2->OnClick = [&form](TObject* sender) { form.Button2Click(sender); };
    form.Button3->OnClick = [&form](TObject* sender) { form.Button3Click(sender); };
    form.Button4->OnClick = [&form](TObject* sender) { form.Button4Click(sender); };
}

}  // namespace

// The form's properties are set first, then each control group, and the handlers last.
// BindHandlers must stay the final step, or setting a property such as ProtocolSelectRG's item
// index would run a handler before the constructor has created FCom and FReceiver.
void TTestForm::CreateControls()
{
    SetCaption("Q7300 Serial data output viewer");
    // This is the base font of every control that is given none of its own.
    SetFont(TFontSpec{"MS Sans Serif", 11, false});
    SetColor(clBtnFace);
    // With a single border and no maximize icon the window cannot be resized, so the fixed bounds
    // above keep their layout.
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu | biMinimize);
    SetPosition(poScreenCenter);
    SetClientSize(748, 520);

    CreatePortGroup(*this);
    CreateAcquisitionControls(*this);
    CreateDataLists(*this);
    CreateNetworkGroup(*this);
    CreateFrameStatusPanel(*this);
    BindHandlers(*this);
}

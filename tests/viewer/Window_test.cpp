// The window as a person sees it: its size and frame, every control where
// the form was designed to put it, and a screenshot written to the build
// tree (tests/viewer-window.png, with the designed places beside it in
// viewer-window.txt) for a person to look at.
#include "tests/viewer/ViewerFixture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <fstream>

namespace {

// One control as the form was designed: its name for messages and the text file, how to reach it
// on a form, and its designed place and size.
struct Designed {
    const char* name;
    // A captureless lambda converts to this plain function pointer, so each entry can name its own
    // form member while the table stays a constant array.
    TControl* (*control)(const TTestForm&);
    int left, top, width, height;
    bool autoSized;  // labels size themselves to their caption
};

// The designed places are compared with QWidget::geometry, which is relative to the parent widget,
// so a control inside a panel or page carries coordinates within it; the order of entries only
// sets the order of lines in viewer-window.txt.
const Designed DESIGNED[] = {
    {"Label1", [](const TTestForm& f) -> TControl* { return f.Label1; }, 4, 444, 45, 13, true},
    {"BoxCOM", [](const TTestForm& f) -> TControl* { return f.BoxCOM; }, 56, 440, 68, 21, false},
    {"Label2", [](const TTestForm& f) -> TControl* { return f.Label2; }, 140, 444, 46, 13, true},
    {"BoxRate", [](const TTestForm& f) -> TControl* { return f.BoxRate; }, 196, 440, 65, 21, false},
    {"BtnConn", [](const TTestForm& f) -> TControl* { return f.BtnConn; }, 340, 440, 73, 21, false},
    {"StatusBar", [](const TTestForm& f) -> TControl* { return f.StatusBar; }, 0, 502, 748, 18, false},
    {"BtnStart", [](const TTestForm& f) -> TControl* { return f.BtnStart; }, 82, 472, 73, 21, false},
    {"BtnSingle", [](const TTestForm& f) -> TControl* { return f.BtnSingle; }, 5, 472, 73, 21, false},
    {"BtnStop", [](const TTestForm& f) -> TControl* { return f.BtnStop; }, 158, 472, 73, 21, false},
    {"ClearBTN", [](const TTestForm& f) -> TControl* { return f.ClearBTN; }, 340, 472, 73, 21, false},
    {"ProtocolSelectRG", [](const TTestForm& f) -> TControl* { return f.ProtocolSelectRG; }, 8, 392, 245, 33, false},
    {"PageControl1", [](const TTestForm& f) -> TControl* { return f.PageControl1; }, 4, 60, 413, 325, false},
    {"Panel1", [](const TTestForm& f) -> TControl* { return f.Panel1; }, 432, 80, 313, 137, false},
    {"Label3", [](const TTestForm& f) -> TControl* { return f.Label3; }, 8, 16, 332, 24, true},
    {"Label4", [](const TTestForm& f) -> TControl* { return f.Label4; }, 432, 240, 54, 13, true},
    {"Label5", [](const TTestForm& f) -> TControl* { return f.Label5; }, 632, 240, 62, 13, true},
    {"Edit1", [](const TTestForm& f) -> TControl* { return f.Edit1; }, 496, 232, 81, 21, false},
    {"Edit2", [](const TTestForm& f) -> TControl* { return f.Edit2; }, 704, 232, 33, 21, false},
    {"Button1", [](const TTestForm& f) -> TControl* { return f.Button1; }, 440, 264, 57, 25, false},
    {"Button2", [](const TTestForm& f) -> TControl* { return f.Button2; }, 592, 264, 73, 25, false},
    {"Button3", [](const TTestForm& f) -> TControl* { return f.Button3; }, 504, 264, 65, 25, false},
    {"Button4", [](const TTestForm& f) -> TControl* { return f.Button4; }, 672, 264, 73, 25, false},
    {"Panel2", [](const TTestForm& f) -> TControl* { return f.Panel2; }, 440, 312, 305, 177, false},
    {"Label6", [](const TTestForm& f) -> TControl* { return f.Label6; }, 80, 8, 140, 16, true},
    {"Label10", [](const TTestForm& f) -> TControl* { return f.Label10; }, 112, 48, 25, 16, true},
    {"Label17", [](const TTestForm& f) -> TControl* { return f.Label17; }, 200, 128, 17, 16, true},
    {"Button5", [](const TTestForm& f) -> TControl* { return f.Button5; }, 8, 88, 89, 25, false},
    {"Button6", [](const TTestForm& f) -> TControl* { return f.Button6; }, 112, 88, 97, 25, false},
    {"Button7", [](const TTestForm& f) -> TControl* { return f.Button7; }, 224, 88, 73, 25, false},
};

// Shows the window and lets the event loop run until it is visible, then checks the window itself
// and every control, writing each control's designed and shown place to a text file and the whole
// window to a PNG.
TEST_F(ViewerTest, WindowShowsEveryControlWhereItWasDesigned)
{
    TTestForm* form = Start();
    form->Show();
    // Asserted rather than expected: until the window is visible, none of the geometry checks
    // below would mean anything.
    ASSERT_TRUE(ProcessMessagesUntil([&] { return form->Widget()->isVisible(); }));
    QWidget* window = form->Widget();

    // A fixed size is checked as a minimum equal to the maximum, with a minimize button but no
    // maximize button offered.
    EXPECT_EQ(window->size(), QSize(748, 520));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(window->windowTitle().toStdString(), "Q7300 Serial data output viewer");
    // availableGeometry leaves out taskbars and docks; QRect::center rounds, so a centred frame
    // and the screen may still differ by a pixel or so, hence the 2-pixel tolerance.
    const QRect screen = window->screen()->availableGeometry();
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - screen.center().x()), 2) << "centred";
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - screen.center().y()), 2);

    // Written where the test was started, not into the temporary working directory, which goes
    // away in TearDown.
    std::ofstream places(StartDir() / "viewer-window.txt");
    places << "control: designed left,top width x height | shown\n";
    for (const Designed& d : DESIGNED) {
        const QWidget* w = d.control(*form)->Widget();
        // A control with no widget stops the test here, since geometry() below would be called
        // through a null pointer.
        ASSERT_NE(w, nullptr) << d.name;
        const QRect shown = w->geometry();
        // The line is written before the checks, so a control that fails still shows its shown
        // place in the file.
        places << d.name << ": " << d.left << "," << d.top << " " << d.width << "x" << d.height << " | " << shown.x()
               << "," << shown.y() << " " << shown.width() << "x" << shown.height() << "\n";
        EXPECT_TRUE(w->isVisible()) << d.name;
        EXPECT_EQ(shown.topLeft(), QPoint(d.left, d.top)) << d.name;
        // Auto-sized labels fit themselves to their caption in the running font, so only their
        // top-left corner is held to the design.
        if (!d.autoSized) {
            EXPECT_EQ(shown.size(), QSize(d.width, d.height)) << d.name;
        }
    }
    // The screenshot sits beside the text file for a person to compare; a failed grab fails the
    // test without undoing the checks above.
    EXPECT_TRUE(form->GrabToFile((StartDir() / "viewer-window.png").string()));
}

// Compares texts, fonts, hints and initial states exactly as the form carries them, misspellings
// and trailing spaces included, so any change to a caption shows up here.
TEST_F(ViewerTest, ControlsCarryTheirDesignedTextsHintsAndStates)
{
    TTestForm* form = Start();
    EXPECT_EQ(form->Label3->Caption(), "Eye Tracker-Tavrel Integration");
    EXPECT_TRUE(form->Label3->Font().Bold);
    EXPECT_EQ(form->Label3->Font().Height, 19);
    EXPECT_EQ(form->BoxCOM->Hint(), "seting  COM port");
    EXPECT_EQ(form->BoxRate->Hint(), "seting baud rate");
    EXPECT_EQ(form->BtnConn->Hint(), "initializition of port");
    EXPECT_EQ(form->Button6->Caption(), "Get Buttom Right ");
    EXPECT_EQ(form->StatusBar->Panels()->Count(), 3);
    // Each status panel's text and width, in order: widths 100, 80 and 200.
    const std::pair<const char*, int> panels[] = {
        {"COM not initializited", 100}, {"BytesInPacket", 80}, {"Error", 200}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(form->StatusBar->Panels()->Items(i)->Text(), panels[i].first);
        EXPECT_EQ(form->StatusBar->Panels()->Items(i)->Width(), panels[i].second);
    }
    EXPECT_TRUE(form->Button1->Enabled());
    EXPECT_FALSE(form->Button2->Enabled());
    EXPECT_FALSE(form->Button3->Enabled());
    EXPECT_FALSE(form->Button4->Enabled());
    EXPECT_EQ(form->Edit2->Text(), "5501");
    // The page named Normal is the active one when the window opens.
    EXPECT_EQ(form->PageControl1->ActivePage(), form->Normal);
    EXPECT_EQ(form->ListView2->Columns()->Count(), 7);
    EXPECT_EQ(form->ListView2->Columns()->Items(6)->Caption(), "XDat");
    EXPECT_TRUE(form->ListView1->ReadOnly());
    EXPECT_FALSE(form->ListView3->ReadOnly()) << "target point captions may be edited in place";
    EXPECT_FALSE(form->ListView4->ColumnClick());
    EXPECT_EQ(form->ListView4->Columns()->Items(0)->Width(), 300);
}

}  // namespace

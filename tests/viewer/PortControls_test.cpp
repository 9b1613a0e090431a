// The port controls on a pseudo-terminal: the rate texts that "Connect" and
// the rate box take or refuse, the port box's reopening, the status texts
// of "Connect" and the receive thread it sets going.
#include "serial/COM.h"
#include "tests/platform/LineSettings.h"
#include "tests/support/PtyTracker.h"
#include "tests/viewer/ViewerFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <optional>
#include <string>

namespace {

class PortControls : public ViewerTest {
protected:
    void SetUp() override
    {
        ViewerTest::SetUp();
        form = Start();
        form->Show();
    }

    // Replaces the box's whole text as the operator does with one edit
    // (a paste, or deleting everything), which runs its change handler once.
    static void Edit(TComboBox* box, const std::string& text)
    {
        auto* q = static_cast<QComboBox*>(box->Widget());
        q->setFocus();
        q->lineEdit()->selectAll();
        if (text.empty()) {
            QTest::keyClick(q, Qt::Key_Backspace);
        } else {
            QApplication::clipboard()->setText(QString::fromStdString(text));
            QTest::keyClick(q, Qt::Key_V, Qt::ControlModifier);
        }
        ASSERT_EQ(box->Text(), text);
    }

    // True when nobody holds the port: a second port object can claim it.
    static bool Unclaimed(const PtyTracker& tracker)
    {
        TCOM other(nullptr);
        return other.Open(tracker.SlavePath(), 9600);
    }

    TTestForm* form = nullptr;
};

struct RateCase {
    const char* text;
    std::optional<unsigned> rate;  // none: refused
};

const RateCase RATE_CASES[] = {
    {"115200", 115200},  {"$1C200", 115200},        {"x1C200", 115200},     {"X1c200", 115200},
    {"0x1C200", 115200}, {"0X1c200", 115200},       {"   115200", 115200},  {"+115200", 115200},
    {"56000", 56000},    {"115200 ", std::nullopt}, {"-$10", std::nullopt}, {"2147483648", std::nullopt},
    {"", std::nullopt},  {"BoxRate", std::nullopt}, {" ", std::nullopt},    {"0x", std::nullopt},
};

TEST_F(PortControls, RateTextsAreTakenOrRefusedBeforeThePortIsTouched)
{
    PtyTracker tracker;
    for (const RateCase& c : RATE_CASES) {
        SCOPED_TRACE(std::string("rate text '") + c.text + "'");
        const std::string refusal = std::string("'") + c.text + "' is not a valid integer value.";

        // "Connect" with the text: a refused one leaves the open port, its
        // rate and the status bar as they were.
        Connect(form, tracker.SlavePath(), "9600");
        ASSERT_EQ(tracker.LineSpeed(), 9600u);
        form->StatusBar->Panels()->Items(0)->SetText("before");
        ShownExceptions().clear();
        form->BoxRate->SetText(c.text);
        form->BtnConn->Click();
        if (c.rate) {
            EXPECT_TRUE(ShownExceptions().empty());
            EXPECT_EQ(Panel(form, 0), "COM initializited");
            EXPECT_EQ(tracker.LineSpeed(), *c.rate);
        } else {
            EXPECT_EQ(ShownExceptions(), std::vector<std::string>{refusal});
            EXPECT_EQ(Panel(form, 0), "before");
            EXPECT_EQ(tracker.LineSpeed(), 9600u);
        }

        // The rate box's change applies the rate to the open port at once.
        Connect(form, tracker.SlavePath(), "9600");
        ShownExceptions().clear();
        Edit(form->BoxRate, c.text);
        if (c.rate) {
            EXPECT_TRUE(ShownExceptions().empty());
            EXPECT_EQ(tracker.LineSpeed(), *c.rate);
        } else {
            EXPECT_EQ(ShownExceptions(), std::vector<std::string>{refusal});
            EXPECT_EQ(tracker.LineSpeed(), 9600u);
        }
        EXPECT_FALSE(Unclaimed(tracker)) << "the port stays open";
    }
}

TEST_F(PortControls, ConnectReportsInTheStatusBar)
{
    PtyTracker tracker;
    PtyTracker claimed;
    TCOM other(nullptr);
    ASSERT_TRUE(other.Open(claimed.SlavePath(), 9600));

    const struct {
        const char* name;
        std::string port;
        const char* rate;
        bool opens;
    } cases[] = {
        {"pty", tracker.SlavePath(), "115200", true},
        {"empty name", "", "115200", false},
        {"no such device", "/dev/q7300-no-such-port", "115200", false},
        {"claimed by another", claimed.SlavePath(), "115200", false},
        {"rate 0", tracker.SlavePath(), "0", false},
        {"negative rate", tracker.SlavePath(), "-9600", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 3; ++i) form->StatusBar->Panels()->Items(i)->SetText("before");
        Connect(form, c.port, c.rate);
        EXPECT_TRUE(ShownExceptions().empty());
        if (c.opens) {
            EXPECT_EQ(Panel(form, 0), "COM initializited");
            EXPECT_EQ(Panel(form, 1), "Bytes: 0");
            EXPECT_EQ(Panel(form, 2), "");
        } else {
            EXPECT_EQ(Panel(form, 0), "error of port initialization");
            EXPECT_EQ(Panel(form, 1), "before");
            EXPECT_EQ(Panel(form, 2), "before");
        }
        // A failed open leaves no port open, the one before included.
        EXPECT_EQ(Unclaimed(tracker), !c.opens || c.port != tracker.SlavePath());
    }
}

TEST_F(PortControls, PortBoxChangeReopensByNameAtTheHeldRateAndShowsNothing)
{
    PtyTracker first;
    PtyTracker second;

    // Before any rate was given the port object holds 0, which no port takes.
    Edit(form->BoxCOM, second.SlavePath());
    EXPECT_TRUE(Unclaimed(second));

    Connect(form, first.SlavePath(), "19200");
    Edit(form->BoxCOM, second.SlavePath());
    EXPECT_TRUE(Unclaimed(first));
    EXPECT_FALSE(Unclaimed(second));
    EXPECT_EQ(second.LineSpeed(), 19200u);
    EXPECT_EQ(Panel(form, 0), "COM initializited") << "the change shows nothing";

    // A name no port has: the open one is closed all the same.
    Edit(form->BoxCOM, "/dev/q7300-no-such-port");
    EXPECT_TRUE(Unclaimed(second));
    EXPECT_TRUE(ShownExceptions().empty());
}

// A name typed letter by letter passes through other names, and some of them
// are terminals in use: each is opened at the held rate and closed again at
// the next letter, and must be left exactly as it was.
TEST_F(PortControls, ATerminalPassedOnTheWayToAnotherNameIsLeftAsItWas)
{
    PtyTracker connected;
    PtyTracker passed;
    ASSERT_TRUE(CookLineAt(passed.MasterFd(), B38400, 38400));
    const std::optional<LineSettings> connectedBefore = ReadLineSettings(connected.MasterFd());
    const std::optional<LineSettings> passedBefore = ReadLineSettings(passed.MasterFd());
    ASSERT_TRUE(connectedBefore && passedBefore);

    Connect(form, connected.SlavePath(), "115200");
    ASSERT_EQ(Panel(form, 0), "COM initializited");

    // The box already holds all but the name's last character (set, not
    // typed: the shorter names on the way may be live terminals of this
    // machine); the operator types that character and one more letter.
    const std::string name = passed.SlavePath();
    form->BoxCOM->SetText(name.substr(0, name.size() - 1));
    auto* box = static_cast<QComboBox*>(form->BoxCOM->Widget());
    box->setFocus();
    box->lineEdit()->end(false);
    QTest::keyClicks(box, QString::fromStdString(name.substr(name.size() - 1)));
    ASSERT_EQ(passed.LineSpeed(), 115200u) << "the passed name was opened at the held rate";
    QTest::keyClicks(box, "x");
    ASSERT_EQ(box->currentText().toStdString(), name + "x");

    EXPECT_EQ(ReadLineSettings(passed.MasterFd()), passedBefore);
    EXPECT_EQ(ReadLineSettings(connected.MasterFd()), connectedBefore) << "the port Connect opened";
    EXPECT_TRUE(Unclaimed(passed));
    EXPECT_EQ(ReadLineSettings(passed.MasterFd()), passedBefore);
    Connect(form, name, "9600");
    EXPECT_EQ(Panel(form, 0), "COM initializited");
    EXPECT_TRUE(ShownExceptions().empty());
}

TEST_F(ViewerTest, ConnectInStreamResumesASuspendedThreadOnly)
{
    // With no protocol selected "On Demand" adds a second suspension and
    // "Stream" takes one away: the thread stays suspended until "Connect".
    WriteSettings("[PROTOCOL]\r\nType=Nonsense\r\n");
    TTestForm* form = Start();
    PtyTracker tracker;

    form->ProtocolSelectRG->SetItemIndex(1);
    Connect(form, tracker.SlavePath());
    EXPECT_TRUE(form->FReceiver->Suspended()) << "On Demand leaves the thread alone";

    form->ProtocolSelectRG->SetItemIndex(0);
    ASSERT_TRUE(form->FReceiver->Suspended());
    Connect(form, tracker.SlavePath());
    EXPECT_FALSE(form->FReceiver->Suspended());

    Connect(form, tracker.SlavePath());
    EXPECT_FALSE(form->FReceiver->Suspended()) << "a running thread is not resumed again";
    form->ProtocolSelectRG->SetItemIndex(1);
    EXPECT_TRUE(form->FReceiver->Suspended()) << "one suspension is enough again";
}

}  // namespace

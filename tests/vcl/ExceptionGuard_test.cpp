// The exception guard around every handler: what the exception dialog is
// given, and that processing goes on.
#include "tests/support/GuiTestSupport.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The title set here is what the exception dialog must use as its caption. Clicking the working
// button after a failing one shows that event processing goes on.
class ExceptionGuardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Application->SetTitle("Q7300 Serial data output viewer");
        form = new TForm(Application);
        failing = new TButton(form);
        failing->SetParent(form);
        working = new TButton(form);
        working->SetParent(form);
        working->OnClick = [this](TObject*) { ++worked; };
    }

    TForm* form = nullptr;
    TButton* failing = nullptr;
    TButton* working = nullptr;
    int worked = 0;
};

TEST_F(ExceptionGuardTest, MessageGetsAFullStopWhenItsLastCharacterSortsAfterIt)
{
    // A full stop is added only when the last byte sorts after '.', taking bytes as unsigned. For
    // example '-' is 45 and '.' is 46, so "a-" is left as it is. An empty message stays empty.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "abc."},
        {"abc.", "abc."},
        {"abc!", "abc!"},  // '!' sorts before '.'
        {"", ""},
        {"x'", "x'"},
        {"a-", "a-"},
        {"a/", "a/."},  // '/' is the first character after '.'
        {"7", "7."},
        {"line\n", "line\n"},
        {"'12x' is not a valid integer value", "'12x' is not a valid integer value."},
        {"Unable to write to .\\viewer.ini", "Unable to write to .\\viewer.ini."},
        {"caf\xc3\xa9", "caf\xc3\xa9."},  // 8-bit characters sort after '.'
    };
    for (const auto& [message, shown] : cases) {
        // Each case's message is copied into its own handler. The guard catches the throw inside
        // Click().
        failing->OnClick = [message = message](TObject*) { throw EConvertError(message); };
        failing->Click();
        working->Click();
    }
    // Every failing click adds exactly one shown message, in the order of the cases.
    ASSERT_EQ(ShownExceptions().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(ShownExceptions()[i], cases[i].second) << "message: " << cases[i].first;
        EXPECT_EQ(ShownExceptionCaptions()[i], "Q7300 Serial data output viewer");
    }
    EXPECT_EQ(worked, static_cast<int>(cases.size()));
}

TEST_F(ExceptionGuardTest, ExceptionSkipsTheRestOfTheHandlerOnly)
{
    int reached = 0;
    // The increment after the throw never runs, so reached stays 0. An exception from outside the
    // Exception family is still shown, with a full stop added to its what() text.
    failing->OnClick = [&](TObject*) {
        throw std::runtime_error("not of the family");
        ++reached;
    };
    failing->Click();
    working->Click();
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(worked, 1);
    EXPECT_EQ(ShownExceptions(), std::vector<std::string>{"not of the family."});
}

TEST_F(ExceptionGuardTest, EveryKindOfHandlerIsGuarded)
{
    // Probe throws from WndProc on WM_USER, so the message path is checked alongside the OnChange
    // and OnClose handlers.
    struct Probe : TForm {
        using TForm::TForm;
        void WndProc(TMessage& message) override
        {
            if (message.Msg == WM_USER) throw Exception("in WndProc");
            TForm::WndProc(message);
        }
    };
    auto* probe = new Probe(Application);
    auto* box = new TComboBox(probe);
    box->SetParent(probe);
    box->OnChange = [](TObject*) { throw Exception("in OnChange"); };
    probe->OnClose = [](TObject*, TCloseAction&) { throw Exception("in OnClose"); };
    probe->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(probe->Widget()));

    // PostMessage only queues the message. The test waits for the first exception to be shown
    // before going on.
    ASSERT_TRUE(PostMessage(probe->Handle(), WM_USER, 0, 0));
    ASSERT_TRUE(ProcessMessagesUntil([] { return ShownExceptions().size() == 1; }));
    // The keystroke edits the combo box text, so its OnChange runs and throws. Close() then runs
    // OnClose, which throws too.
    QTest::keyClick(box->Widget(), Qt::Key_A);
    probe->Close();
    working->Click();

    EXPECT_EQ(ShownExceptions(), (std::vector<std::string>{"in WndProc.", "in OnChange.", "in OnClose."}));
    EXPECT_EQ(worked, 1);
}

TEST_F(ExceptionGuardTest, ShowExceptionAndHandleExceptionUseTheSamePresenter)
{
    Application->ShowException(Exception("direct"));
    try {
        throw EConvertError("caught");
    } catch (...) {
        // HandleException is called inside a catch block, with a null sender.
        Application->HandleException(nullptr);
    }
    EXPECT_EQ(ShownExceptions(), (std::vector<std::string>{"direct.", "caught."}));

    // The presenter is replaceable and the previous one comes back.
    std::string seen;
    // SetExceptionPresenter returns the presenter it replaces.
    TExceptionPresenter previous =
        TApplication::SetExceptionPresenter([&](const AnsiString&, const AnsiString& message) { seen = message; });
    Application->ShowException(Exception("elsewhere"));
    // The recording presenter is put back before the checks, so later reports reach
    // ShownExceptions again.
    TApplication::SetExceptionPresenter(previous);
    EXPECT_EQ(seen, "elsewhere.");
    // "elsewhere." went only to the replacement, so the recorded count stays at two.
    EXPECT_EQ(ShownExceptions().size(), 2u);
}

}  // namespace

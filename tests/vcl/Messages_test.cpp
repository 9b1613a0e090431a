// PostMessage: delivery from other threads, order, and what happens to
// messages whose window is gone.
#include "tests/support/GuiTestSupport.h"
#include "vcl/Forms.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

constexpr UINT WM_NUMBERED = WM_USER + 1;

// Records each WM_NUMBERED's parameters in arrival order and notes whether any arrived off the
// thread that made the form; every other message goes to TForm's handling.
class RecordingForm : public TForm {
public:
    using TForm::TForm;

    void WndProc(TMessage& message) override
    {
        if (message.Msg != WM_NUMBERED) {
            TForm::WndProc(message);
            return;
        }
        numbers.push_back(message.WParam);
        lParams.push_back(message.LParam);
        if (QThread::currentThread() != mainThread) offThread = true;
    }

    // Set when the form is constructed, which each test does on the main thread, so it names the
    // thread the form belongs to.
    QThread* mainThread = QThread::currentThread();
    std::vector<WPARAM> numbers;
    std::vector<LPARAM> lParams;
    bool offThread = false;
};

TEST(PostMessage, ThousandMessagesFromAnotherThreadArriveInOrderOnTheWindowsThread)
{
    auto* form = new RecordingForm(Application);
    const HWND handle = form->Handle();
    std::atomic<int> refused{0};
    std::thread sender([&] {
        for (WPARAM i = 0; i < 1000; ++i) {
            // The negated LParam checks that both parameters arrive intact, sign included.
            if (!PostMessage(handle, WM_NUMBERED, i, -static_cast<LPARAM>(i))) ++refused;
        }
    });
    // Messages arrive while the sender is still posting, too.
    ASSERT_TRUE(ProcessMessagesUntil([&] { return form->numbers.size() == 1000; }));
    sender.join();

    EXPECT_EQ(refused, 0);
    EXPECT_FALSE(form->offThread);
    for (WPARAM i = 0; i < 1000; ++i) {
        ASSERT_EQ(form->numbers[i], i);
        ASSERT_EQ(form->lParams[i], -static_cast<LPARAM>(i));
    }
}

TEST(PostMessage, UnknownMessagesReachTheDefaultHandlingAndAreIgnored)
{
    auto* form = new RecordingForm(Application);
    EXPECT_TRUE(PostMessage(form->Handle(), WM_USER + 99, 1, 2));
    EXPECT_TRUE(PostMessage(form->Handle(), WM_NUMBERED, 7, 0));
    ASSERT_TRUE(ProcessMessagesUntil([&] { return !form->numbers.empty(); }));
    // Only 7 is recorded: the other message went to TForm's handling, and it must not have raised
    // anything shown.
    EXPECT_EQ(form->numbers, std::vector<WPARAM>{7});
    EXPECT_TRUE(ShownExceptions().empty());
}

TEST(PostMessage, MessagesPendingForADestroyedFormAreDroppedAndItsHandleRefused)
{
    auto* form = new RecordingForm(Application);
    const HWND handle = form->Handle();
    for (WPARAM i = 0; i < 100; ++i) ASSERT_TRUE(PostMessage(handle, WM_NUMBERED, i, 0));
    // WndProc would record into freed memory if one were still delivered.
    delete form;
    Application->ProcessMessages();

    // The handle of a deleted form is refused, as is a null handle.
    EXPECT_FALSE(PostMessage(handle, WM_NUMBERED, 0, 0));
    EXPECT_FALSE(PostMessage(nullptr, WM_NUMBERED, 0, 0));

    // A new form never gets an old handle.
    auto* next = new RecordingForm(Application);
    EXPECT_NE(next->Handle(), handle);
}

TEST(PostMessage, FormDestroyedWhileAnotherThreadKeepsPosting)
{
    auto* form = new RecordingForm(Application);
    const HWND handle = form->Handle();
    std::atomic<int> posted{0};
    // The sender posts until a post is refused, which happens only once the form is deleted.
    std::thread sender([&] {
        while (PostMessage(handle, WM_NUMBERED, 0, 0)) ++posted;
    });
    ASSERT_TRUE(ProcessMessagesUntil([&] { return form->numbers.size() >= 100; }));
    delete form;  // the sender's next post is refused
    sender.join();
    Application->ProcessMessages();
    // At least the 100 messages the form recorded were posted before the deletion.
    EXPECT_GE(posted, 100);
}

}  // namespace

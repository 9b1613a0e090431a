// The main of the GUI test programs; see GuiTestSupport.h.
#include "tests/support/GuiTestSupport.h"

#include "tests/support/Wait.h"
#include "vcl/Forms.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

std::vector<std::string>& ShownExceptions()
{
    // Built on first use and shared by every test; each test start clears it.
    static std::vector<std::string> messages;
    return messages;
}

std::vector<std::string>& ShownExceptionCaptions()
{
    static std::vector<std::string> captions;
    return captions;
}

void PumpMessages::operator()() const
{
    // Application is re-read on each call, so after OnTestEnd replaces it the pump uses the new
    // one.
    Application->ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool ProcessMessagesUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return WaitUntil(condition, timeout, PumpMessages{});
}

namespace {

class FreshApplicationPerTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        ShownExceptions().clear();
        ShownExceptionCaptions().clear();
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        // Every test gets a fresh TApplication, so no state carries over into the next; main
        // deletes the last one.
        delete Application;
        new TApplication();
    }
};

}  // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the program without the test's environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication qt(argc, argv);

    // Exceptions are recorded instead of shown, caption and message pushed together so index i of
    // both vectors belongs to one exception.
    TApplication::SetExceptionPresenter([](const AnsiString& caption, const AnsiString& message) {
        ShownExceptionCaptions().push_back(caption);
        ShownExceptions().push_back(message);
    });
    new TApplication();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshApplicationPerTest);

    const int result = RUN_ALL_TESTS();
    delete Application;
    return result;
}

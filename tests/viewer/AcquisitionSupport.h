// What the acquisition tests share: acting from inside a running request
// loop, and the log lines of the tracker end's gaze samples.
#pragma once

#include "tests/support/Packer.h"
#include "tests/support/Wait.h"
#include "viewer/Viewer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// Runs `action` once `condition` holds, checked every millisecond from the
// window's message processing (the request loop's included). A condition
// that never holds within the hang guard fails the test and clicks "Stop",
// so that a loop under test ends.
inline void WhenTrue(TTestForm* form, std::function<bool()> condition, std::function<void()> action,
                     std::chrono::milliseconds guard = std::chrono::seconds(10))
{
    auto* timer = new QTimer(QCoreApplication::instance());
    const auto deadline = std::chrono::steady_clock::now() + guard;
    QObject::connect(timer, &QTimer::timeout, [=] {
        const bool due = condition();
        if (!due && std::chrono::steady_clock::now() < deadline) return;
        // Before the action, which may process messages itself.
        timer->stop();
        timer->deleteLater();
        if (due) {
            action();
        } else {
            ADD_FAILURE() << "condition not met within the hang guard";
            form->BtnStop->Click();
        }
    });
    timer->start(1);
}

// A pump for WaitUntil that runs the window's event loop as the program
// does, sleeping only while no event is due: the window takes posted
// packets as fast as they come, which a pump with a fixed sleep would pace.
struct RunEventLoop {
    void operator()() const
    {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

inline bool RunEventsUntil(const std::function<bool()>& condition,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10))
{
    return WaitUntil(condition, timeout, RunEventLoop{});
}

// The log line of a gaze sample whose positions lie in the scene.
inline std::string GazeLine(const testsupport::GazeSample& s)
{
    return std::to_string(s.pupil) + "  " + std::to_string(s.plane) + "  " + std::to_string(s.x) + "  " +
           std::to_string(s.y) + "\r\n";
}

// The log lines of numbered gaze samples first..last.
inline std::string NumberedLines(std::uint32_t first, std::uint32_t last)
{
    std::string lines;
    for (std::uint32_t n = first; n <= last; ++n) lines += GazeLine(testsupport::NumberedGaze(n));
    return lines;
}

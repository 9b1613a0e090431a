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

#include <array>
#include <chrono>
#include <functional>
#include <optional>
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
    return std::to_string(s.pupil) + "  " + std::to_string(s.plane) + "  " + std::to_string(s.x) + "  "
           + std::to_string(s.y) + "\r\n";
}

// The log lines of numbered gaze samples first..last.
inline std::string NumberedLines(std::uint32_t first, std::uint32_t last)
{
    std::string lines;
    for (std::uint32_t n = first; n <= last; ++n) lines += GazeLine(testsupport::NumberedGaze(n));
    return lines;
}

// The lines of a log, each read as its four decimal numbers; nothing when
// any line is not four numbers separated by two blanks and ended by CR LF.
inline std::optional<std::vector<std::array<unsigned long, 4>>> ParseLog(const std::string& log)
{
    std::vector<std::array<unsigned long, 4>> lines;
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find("\r\n", at);
        if (end == std::string::npos) return std::nullopt;
        const std::string line = log.substr(at, end - at);
        std::array<unsigned long, 4> values{};
        std::size_t pos = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0) {
                if (line.compare(pos, 2, "  ") != 0) return std::nullopt;
                pos += 2;
            }
            const std::size_t digits = line.find_first_not_of("0123456789", pos);
            const std::size_t stop = digits == std::string::npos ? line.size() : digits;
            if (stop == pos || stop - pos > 9) return std::nullopt;
            values[i] = std::stoul(line.substr(pos, stop - pos));
            pos = stop;
        }
        if (pos != line.size()) return std::nullopt;
        lines.push_back(values);
        at = end + 2;
    }
    return lines;
}

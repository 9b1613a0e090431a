// Support for GUI test programs (tests/vcl, tests/tracker, tests/viewer).
//
// Their main is tests/support/gui_main.cpp. It
// - runs on Qt's offscreen platform (QT_QPA_PLATFORM=offscreen unless the
//   environment says otherwise) with a real QApplication;
// - gives every test a fresh global `Application` (a TApplication): made
//   before the test, destroyed after it, so whatever a test creates with
//   `Application` as owner (forms included) is destroyed when the test ends,
//   after TThread::ShutdownAll. Objects a test suite keeps across tests must
//   not be owned by `Application`;
// - replaces the exception dialog: each exception shown through the
//   application's exception guard is recorded below (cleared before every
//   test) instead of opening a modal message box.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The messages shown in the exception dialog since the test began, full stop
// rule applied, oldest first.
std::vector<std::string>& ShownExceptions();
// Their dialog captions (the application's title at the time), in step.
std::vector<std::string>& ShownExceptionCaptions();

// The pump for WaitUntil (tests/support/Wait.h) in GUI tests: processes the
// window's pending messages (Application->ProcessMessages), then sleeps 1 ms.
struct PumpMessages {
    void operator()() const;
};

// WaitUntil with the messages pumped; returns the condition's last value.
bool ProcessMessagesUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A fresh main window in a temporary working directory, so that each test
// has its own viewer.ini; the receive thread is ended and freed afterwards.
#pragma once

#include "platform/Comm.h"
#include "tests/support/GuiTestSupport.h"
#include "tracker/ReceiveThr.h"
#include "viewer/Calibration.h"
#include "viewer/Viewer.h"
#include "vcl/Thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FStartDir = std::filesystem::current_path();
        FDir = std::filesystem::temp_directory_path() /
               ("viewer-test-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter()));
        std::filesystem::remove_all(FDir);
        std::filesystem::create_directories(FDir);
        std::filesystem::current_path(FDir);
        ResetCalibrationState();
    }

    void TearDown() override
    {
        TThread::ShutdownAll();
        // The window keeps these for the life of the process; a test frees
        // them itself.
        if (Form) {
            delete Form->FReceiver;
            Form->FReceiver = nullptr;
            delete Form->FIni;
            Form->FIni = nullptr;
            CloseHandle(Form->FMutex);
            Form->FMutex = nullptr;
        }
        std::filesystem::current_path(FStartDir);
        std::filesystem::remove_all(FDir);
    }

    // Builds the main window as the entry does.
    TTestForm* Start()
    {
        Application->CreateForm(Form);
        return Form;
    }

    static void WriteSettings(const std::string& text) { std::ofstream("viewer.ini", std::ios::binary) << text; }

    static std::string Settings()
    {
        std::ifstream in("viewer.ini", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static AnsiString Panel(TTestForm* form, int index) { return form->StatusBar->Panels()->Items(index)->Text(); }

    const std::filesystem::path& StartDir() const { return FStartDir; }

    TTestForm* Form = nullptr;

private:
    static int& Counter()
    {
        static int counter = 0;
        return counter;
    }

    std::filesystem::path FStartDir;
    std::filesystem::path FDir;
};

// A fresh main window in a temporary working directory, so that each test
// has its own viewer.ini and data.out; the window goes as at exit afterwards.
#pragma once

#include "platform/Comm.h"
#include "tests/support/GuiTestSupport.h"
#include "tests/support/TempDir.h"
#include "tracker/ReceiveThr.h"
#include "vcl/Thread.h"
#include "viewer/Calibration.h"
#include "viewer/GazeSample.h"
#include "viewer/Viewer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class ViewerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FStartDir = std::filesystem::current_path();
        FDir = std::make_unique<TempDir>("viewer-test");
        FCwd = std::make_unique<WorkingDirectory>(FDir->Path());
        ResetCalibrationState();
        ResetGazeCounters();
    }

    void TearDown() override
    {
        // As at exit: the receive thread ends, then the window and what it
        // made go, while the test's working directory is still there.
        Application->Shutdown();
        Form = nullptr;
        FCwd.reset();
        FDir.reset();
    }

    // Builds the main window as the entry does.
    TTestForm* Start()
    {
        Application->CreateForm(Form);
        return Form;
    }

    static void WriteSettings(const std::string& text) { std::ofstream("viewer.ini", std::ios::binary) << text; }

    static std::string Settings() { return ReadFile("viewer.ini"); }

    static std::string ReadFile(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Opens the port as the operator does: names it, gives the rate and
    // clicks "Connect".
    static void Connect(TTestForm* form, const std::string& port, const char* rate = "115200")
    {
        form->BoxCOM->SetText(port);
        form->BoxRate->SetText(rate);
        form->BtnConn->Click();
    }

    static AnsiString Panel(TTestForm* form, int index) { return form->StatusBar->Panels()->Items(index)->Text(); }

    const std::filesystem::path& StartDir() const { return FStartDir; }

    TTestForm* Form = nullptr;

private:
    std::filesystem::path FStartDir;
    std::unique_ptr<TempDir> FDir;
    std::unique_ptr<WorkingDirectory> FCwd;
};

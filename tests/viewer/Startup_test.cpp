/*
 * Checks how the viewer starts from its settings file viewer.ini in the working directory and
 * writes it back on close. Each test writes a file or none, starts the form and checks what the
 * port, rate and protocol controls select and whether the receive thread runs. It then closes the
 * form and reads the three keys back through TIniFile. A close that cannot write shows one
 * exception and keeps the window open for a later close to retry, while a close that writes ends
 * the application.
 */
#include "tests/viewer/ViewerFixture.h"

#include "serial/COM.h"

namespace {

// Value of a key as the settings file holds it, read back through the same
// class the window uses.
AnsiString Stored(const char* section, const char* key)
{
    // The default "<missing>" is no value a close writes, so an absent key is told apart from one
    // written empty, as in the PortOfNoItem case.
    return TIniFile("./viewer.ini").ReadString(section, key, "<missing>");
}

TEST_F(ViewerTest, StartsWithDefaultsAndCloseWritesThem)
{
    TTestForm* form = Start();
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_EQ(form->Caption(), "Q7300 Serial data output viewer");
    EXPECT_EQ(form->BoxCOM->Text(), "COM2");
    EXPECT_EQ(form->BoxRate->Text(), "57600");
    EXPECT_EQ(form->ProtocolSelectRG->ItemIndex(), 1);
    EXPECT_TRUE(form->FOnDemand);
    EXPECT_EQ(form->FMode, amStopped);
    EXPECT_FALSE(form->FAcquiring);
    EXPECT_TRUE(form->FReceiver->Suspended());
    EXPECT_EQ(form->ListView2->Items()->Count(), 1) << "the designed empty row";
    EXPECT_EQ(form->ListView2->Items()->Item(0)->Caption(), "");
    EXPECT_EQ(form->ListView2->Items()->Item(0)->SubItems()->Count(), 0);
    EXPECT_FALSE(std::filesystem::exists("viewer.ini")) << "start-up reads only";

    form->Close();
    EXPECT_TRUE(ShownExceptions().empty());
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Stored("PORT", "COM"), "COM2");
    EXPECT_EQ(Stored("PORT", "BaudRate"), "57600");
    EXPECT_EQ(Stored("PROTOCOL", "Type"), "On Demand");
    // Sections and keys in the order of the writes.
    const std::string text = Settings();
    // find gives npos for an absent key, which is above every position, so these checks alone pass
    // when a later key is missing; the Stored checks above catch that.
    EXPECT_LT(text.find("[PORT]"), text.find("COM="));
    EXPECT_LT(text.find("COM="), text.find("BaudRate="));
    EXPECT_LT(text.find("BaudRate="), text.find("[PROTOCOL]"));
    EXPECT_LT(text.find("[PROTOCOL]"), text.find("Type="));
    EXPECT_FALSE(form->FReceiver->Terminated()) << "a suspended thread is not asked to end";
}

// One table row: com, rate and protocol go into the file as they are, and an index of -1 means the
// stored text selected no item.
struct StoredCase {
    const char* name;
    const char* com;
    const char* rate;
    const char* protocol;
    // What the window shows.
    const char* comText;
    int comIndex;
    const char* rateText;
    int protocolIndex;
    bool onDemand;
    bool threadRuns;
    int uncalibratedRows;
    // What the next close writes.
    const char* writtenCom;
    const char* writtenRate;
    const char* writtenProtocol;
};

void PrintTo(const StoredCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoredSettings : public ViewerTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredSettings, AreSelectedAtStartAndWrittenBackAtClose)
{
    const StoredCase& c = GetParam();
    WriteSettings(std::string("[PORT]\r\nCOM=") + c.com + "\r\nBaudRate=" + c.rate
                  + "\r\n[PROTOCOL]\r\nType=" + c.protocol + "\r\n");
    TTestForm* form = Start();
    EXPECT_EQ(form->BoxCOM->Text(), c.comText);
    EXPECT_EQ(form->BoxCOM->ItemIndex(), c.comIndex);
    EXPECT_EQ(form->BoxRate->Text(), c.rateText);
    EXPECT_EQ(form->ProtocolSelectRG->ItemIndex(), c.protocolIndex);
    EXPECT_EQ(form->FOnDemand, c.onDemand);
    // Only the mixed-case "sTrEaM" row runs the receiver; every On Demand row leaves it suspended
    // from creation.
    EXPECT_EQ(!form->FReceiver->Suspended(), c.threadRuns);
    EXPECT_EQ(form->ListView2->Items()->Count(), c.uncalibratedRows);
    BYTE byte = 0;
    DWORD count = 0;
    EXPECT_FALSE(form->FCom->Read(&byte, 1, &count)) << "start-up never opens the port";

    form->Close();
    EXPECT_TRUE(ShownExceptions().empty());
    EXPECT_EQ(Stored("PORT", "COM"), c.writtenCom);
    EXPECT_EQ(Stored("PORT", "BaudRate"), c.writtenRate);
    EXPECT_EQ(Stored("PROTOCOL", "Type"), c.writtenProtocol);
    EXPECT_EQ(form->FReceiver->Terminated(), c.threadRuns) << "only a running thread is asked to end";
}

// Traces: "com3" selects item 2, shown and written back as "COM3"; "Serial" selects no radio item
// (index -1), yet FOnDemand stays true and the close writes "On Demand"; "sTrEaM" selects item 0
// and the close writes "Stream".
INSTANTIATE_TEST_SUITE_P(Table, StoredSettings,
                         ::testing::Values(StoredCase{"PortInSmallLetters", "com3", "115200", "On Demand", "COM3", 2,
                                                      "115200", 1, true, false, 1, "COM3", "115200", "On Demand"},
                                           StoredCase{"PortOfNoItem", "/dev/ttyUSB0", "9600", "On Demand", "", -1,
                                                      "9600", 1, true, false, 1, "", "9600", "On Demand"},
                                           StoredCase{"EmptyPort", "", "300", "on demand", "", -1, "300", 1, true,
                                                      false, 1, "", "300", "On Demand"},
                                           StoredCase{"RateOfNoItem", "COM1", "56000", "On Demand", "COM1", 0,
                                                      "BoxRate", 1, true, false, 1, "COM1", "BoxRate", "On Demand"},
                                           StoredCase{"ProtocolOfNoItem", "COM4", "57600", "Serial", "COM4", 3, "57600",
                                                      -1, true, false, 1, "COM4", "57600", "On Demand"},
                                           StoredCase{"StreamInMixedCase", "COM2", "57600", "sTrEaM", "COM2", 1,
                                                      "57600", 0, false, true, 0, "COM2", "57600", "Stream"}),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

TEST_F(ViewerTest, UnwritableSettingsKeepTheWindowAndTheNextCloseTriesAgain)
{
    // Stream in the file starts the receiver, so the failed closes below can be seen to leave a
    // running thread alone.
    WriteSettings("[PROTOCOL]\r\nType=Stream\r\n");
    TTestForm* form = Start();
    ASSERT_FALSE(form->FReceiver->Suspended());
    // A directory in place of the file: every write fails.
    std::filesystem::remove("viewer.ini");
    std::filesystem::create_directory("viewer.ini");

    form->Close();
    ASSERT_EQ(ShownExceptions(), std::vector<std::string>{"Unable to write to ./viewer.ini."});
    EXPECT_EQ(ShownExceptionCaptions().at(0), Application->Title());
    EXPECT_FALSE(Application->Terminated()) << "the window stays open";
    EXPECT_FALSE(form->FReceiver->Suspended());
    EXPECT_FALSE(form->FReceiver->Terminated()) << "port and thread untouched";

    form->Close();
    EXPECT_EQ(ShownExceptions().size(), 2u) << "every close tries again";

    // With the directory gone the third close writes, adding no exception; COM and rate come out
    // as defaults because the file held only PROTOCOL.
    std::filesystem::remove("viewer.ini");
    form->Close();
    EXPECT_EQ(ShownExceptions().size(), 2u);
    EXPECT_EQ(Stored("PORT", "COM"), "COM2");
    EXPECT_EQ(Stored("PORT", "BaudRate"), "57600");
    EXPECT_EQ(Stored("PROTOCOL", "Type"), "Stream");
    EXPECT_TRUE(Application->Terminated());
    // Only the close that writes asks the receiver to end; the two failed ones left it running.
    EXPECT_TRUE(form->FReceiver->Terminated());
}

TEST_F(ViewerTest, ProtocolChoiceEmptiesTheListsAndCountsSuspensions)
{
    // "neither" selects no protocol item, as "Serial" does in the table, so selecting item 1 below
    // is a change from no selection.
    WriteSettings("[PROTOCOL]\r\nType=neither\r\n");
    TTestForm* form = Start();
    // One row in each of three lists, to show which of them the protocol choice empties.
    form->ListView1->Items()->Add()->SetCaption("1");
    form->ListView3->Items()->Add()->SetCaption("3");
    form->ListView4->Items()->Add()->SetCaption("network");

    // Created suspended, suspended again by "On Demand": one "Stream" is not
    // enough to run it.
    form->ProtocolSelectRG->SetItemIndex(1);
    EXPECT_TRUE(form->FOnDemand);
    EXPECT_EQ(form->ListView1->Items()->Count(), 0);
    EXPECT_EQ(form->ListView2->Items()->Count(), 0);
    EXPECT_EQ(form->ListView3->Items()->Count(), 0);
    EXPECT_EQ(form->ListView4->Items()->Count(), 1) << "the network list is not a data list";

    form->ProtocolSelectRG->SetItemIndex(0);
    EXPECT_FALSE(form->FOnDemand);
    EXPECT_TRUE(form->FReceiver->Suspended());
    form->FReceiver->Resume();
    EXPECT_FALSE(form->FReceiver->Suspended());

    // One suspension is enough here, since the explicit Resume above had set the receiver running.
    form->ProtocolSelectRG->SetItemIndex(1);
    EXPECT_TRUE(form->FReceiver->Suspended());
    EXPECT_EQ(form->FMode, amStopped) << "the choice leaves the acquisition state alone";
}

}  // namespace

// The editable drop-down combo box: when OnChange runs, the items' look-up,
// the ItemIndex setter.
#include "tests/support/GuiTestSupport.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

class ComboBoxTest : public ::testing::Test {
protected:
    void SetUp() override { Build(); }

    void Build()
    {
        changes.clear();
        form = new TForm(Application);
        form->SetClientSize(300, 200);
        box = new TComboBox(form);
        // The handler is bound before the box is built, so a change run
        // while building would count.
        box->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, box);
            changes.push_back(box->Text());
        };
        box->SetParent(form);
        box->SetBounds(56, 40, 68, 21);
        for (const char* port : {"COM1", "COM2", "COM3", "COM4"}) box->Items()->Add(port);
        box->SetText("BoxRate");
    }

    QComboBox* Qt() const { return static_cast<QComboBox*>(box->Widget()); }

    void ShowAndFocus()
    {
        form->Show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
        Qt()->setFocus();
    }

    // Picks an item from the open list with the keyboard, as the operator
    // may.
    void PickFromList(int index)
    {
        Qt()->showPopup();
        QAbstractItemView* list = Qt()->view();
        ASSERT_TRUE(ProcessMessagesUntil([&] { return list->isVisible(); }));
        QTest::keyClick(list, Qt::Key_Home);
        for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Return);
        ASSERT_TRUE(ProcessMessagesUntil([&] { return !list->isVisible(); }));
    }

    TForm* form = nullptr;
    TComboBox* box = nullptr;
    std::vector<std::string> changes;  // Text() at each run of OnChange
};

TEST_F(ComboBoxTest, BuildingAndProgramChangesRunNoHandler)
{
    box->SetItemIndex(2);
    box->SetItemIndex(-1);
    box->SetText("COM7");
    box->Items()->Add("COM5");
    form->Show();
    Application->ProcessMessages();
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(box->Text(), "COM7");
}

TEST_F(ComboBoxTest, AddingItemsKeepsTextAndSelection)
{
    // Qt would select the first item added to an empty box.
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "BoxRate");
    EXPECT_EQ(box->Items()->Count(), 4);
    EXPECT_EQ(box->Items()->Strings(3), "COM4");
    EXPECT_THROW(box->Items()->Strings(4), EStringListError);
}

struct OperatorCase {
    const char* name;
    std::function<void(QComboBox*)> act;
    std::vector<std::string> expected;  // Text() at each OnChange
    const char* finalText;
};

TEST_F(ComboBoxTest, EveryOperatorEditRunsOnChangeOnce)
{
    const std::vector<OperatorCase> cases = {
        {"typing",
         [](QComboBox* q) {
             q->lineEdit()->clear();
             QTest::keyClicks(q, "COM9");
         },
         {"C", "CO", "COM", "COM9"},
         "COM9"},
        {"deleting",
         [](QComboBox* q) {
             q->lineEdit()->end(false);
             QTest::keyClick(q, Qt::Key_Backspace);
         },
         {"BoxRat"},
         "BoxRat"},
        // Return and leaving the box must not turn a typed item text into a
        // second change (Qt would select the matching item there).
        {"typing an item's text, Return, leaving",
         [](QComboBox* q) {
             q->lineEdit()->clear();
             QTest::keyClicks(q, "COM3");
             QTest::keyClick(q, Qt::Key_Return);
             q->clearFocus();
         },
         {"C", "CO", "COM", "COM3"},
         "COM3"},
        {"pasting",
         [](QComboBox* q) {
             QApplication::clipboard()->setText("COM12");
             q->lineEdit()->selectAll();
             QTest::keyClick(q, Qt::Key_V, Qt::ControlModifier);
         },
         {"COM12"},
         "COM12"},
    };
    for (const OperatorCase& c : cases) {
        SCOPED_TRACE(c.name);
        delete form;
        Build();
        ShowAndFocus();
        c.act(Qt());
        EXPECT_EQ(changes, c.expected);
        EXPECT_EQ(box->Text(), c.finalText);
        EXPECT_EQ(box->ItemIndex(), -1);
    }
}

TEST_F(ComboBoxTest, PickingAnItemRunsOnChangeOnceWithTheItemsText)
{
    ShowAndFocus();
    PickFromList(2);
    EXPECT_EQ(changes, std::vector<std::string>{"COM3"});
    EXPECT_EQ(box->ItemIndex(), 2);

    // The arrow key in the closed box picks the next item.
    changes.clear();
    QTest::keyClick(Qt(), Qt::Key_Down);
    EXPECT_EQ(changes, std::vector<std::string>{"COM4"});
    EXPECT_EQ(box->ItemIndex(), 3);

    // A pick after typing shows the item again.
    changes.clear();
    QTest::keyClicks(Qt(), "x");
    PickFromList(0);
    EXPECT_EQ(changes, (std::vector<std::string>{"COM4x", "COM1"}));
}

TEST_F(ComboBoxTest, ItemsLookUpIgnoresCase)
{
    box->Items()->Add("com1");  // a later duplicate never wins
    const std::vector<std::pair<const char*, int>> cases = {
        {"COM3", 2}, {"com3", 2}, {"cOm1", 0}, {"COM4", 3}, {"COM", -1}, {"COM33", -1}, {" COM3", -1}, {"", -1},
    };
    for (const auto& [text, index] : cases) EXPECT_EQ(box->Items()->IndexOf(text), index) << text;
}

TEST_F(ComboBoxTest, SettingItemIndexShowsTheItemAndIgnoresTheCurrentIndex)
{
    // A stored name differing in case shows the item's own text.
    box->SetItemIndex(box->Items()->IndexOf("com3"));
    EXPECT_EQ(box->ItemIndex(), 2);
    EXPECT_EQ(box->Text(), "COM3");

    // The current index again: nothing, the operator's text stays.
    box->SetText("typed");
    box->SetItemIndex(2);
    EXPECT_EQ(box->Text(), "typed");

    box->SetItemIndex(-1);
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(box->Text(), "");

    // -1 when nothing is selected keeps the text.
    box->SetText("BoxRate");
    box->SetItemIndex(-1);
    EXPECT_EQ(box->Text(), "BoxRate");

    box->SetItemIndex(9);
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_TRUE(changes.empty());
}

}  // namespace

// The radio group: when OnClick runs, for the setter and for the operator.
#include "tests/support/GuiTestSupport.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"

#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Every test starts from a shown-or-hidden form holding a two-column group of two items, with item
// 1 checked before OnClick is assigned, so building the fixture records no click.
class RadioGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = new TForm(Application);
        form->SetClientSize(300, 100);
        group = new TRadioGroup(form);
        group->SetParent(form);
        group->SetBounds(8, 8, 245, 33);
        group->SetColumns(2);
        group->Items()->Add("Stream");
        group->Items()->Add("On Demand");
        // As the form resource does: the index first, then the handler.
        group->SetItemIndex(1);
        // The handler checks that the sender is the group and records the ItemIndex it sees, so a
        // test can tell whether OnClick ran after the index changed or before.
        group->OnClick = [this](TObject* sender) {
            EXPECT_EQ(sender, group);
            clicks.push_back(group->ItemIndex());
        };
    }

    // The index must be 0 or 1, as the group holds two items, and the buttons are taken to come in
    // item order.
    QRadioButton* Button(int index) const { return group->Widget()->findChildren<QRadioButton*>().at(index); }

    std::vector<bool> Checked() const { return {Button(0)->isChecked(), Button(1)->isChecked()}; }

    void ShowForm()
    {
        form->Show();
        // A failed ASSERT here ends only this helper, not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->Widget()));
    }

    void ClickButton(int index)
    {
        QRadioButton* button = Button(index);
        // The point 8 pixels in from the left at half the height lies inside the button, so the
        // press lands on it and not on its neighbour.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    TForm* form = nullptr;
    TRadioGroup* group = nullptr;
    std::vector<int> clicks;  // ItemIndex() seen by each OnClick
};

TEST_F(RadioGroupTest, SetterChecksAndRunsOnClickAtOnce)
{
    // Each case gives the starting index, the index set, the indexes OnClick saw, the ItemIndex
    // afterwards and both buttons' checked states. For example, {0, 7, ...} starts at 0, is held
    // to the last index 1, and records one click with 1. {1, 7} is also held to 1, but 1 is the
    // current index, so nothing runs.
    struct Case {
        int start, set;
        std::vector<int> clicks;
        int index;
        std::vector<bool> checked;
    };
    const std::vector<Case> cases = {
        {1, 1, {}, 1, {false, true}},     // the current index: nothing
        {1, 0, {0}, 0, {true, false}},    // OnClick sees the new index
        {1, -1, {}, -1, {false, false}},  // unchecking runs nothing
        {-1, -1, {}, -1, {false, false}}, {-1, 1, {1}, 1, {false, true}},
        {0, 7, {1}, 1, {false, true}},  // held within the last index
        {1, 7, {}, 1, {false, true}},     {0, -5, {}, -1, {false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.set);
        // The handler is taken out while the starting index is set, so that setup records nothing,
        // and is put back before the call under test.
        auto handler = std::move(group->OnClick);
        group->SetItemIndex(c.start);
        group->OnClick = std::move(handler);
        clicks.clear();

        group->SetItemIndex(c.set);
        EXPECT_EQ(clicks, c.clicks);
        EXPECT_EQ(group->ItemIndex(), c.index);
        EXPECT_EQ(Checked(), c.checked);
    }
}

TEST_F(RadioGroupTest, ExceptionInOnClickReachesTheSettersCaller)
{
    group->OnClick = [](TObject*) { throw Exception("from the handler"); };
    // The exception leaves the setter, yet the index has already changed to 0.
    EXPECT_THROW(group->SetItemIndex(0), Exception);
    EXPECT_EQ(group->ItemIndex(), 0);
    // An exception that reaches the setter's caller is not also shown by the application.
    EXPECT_TRUE(ShownExceptions().empty());
}

TEST_F(RadioGroupTest, OperatorClickRunsOnClickOnlyForAnotherButton)
{
    ShowForm();
    // Button 1 is checked from the fixture, so clicking it runs no OnClick.
    ClickButton(1);  // already checked
    EXPECT_TRUE(clicks.empty());

    ClickButton(0);
    EXPECT_EQ(clicks, std::vector<int>{0});
    EXPECT_EQ(Checked(), (std::vector<bool>{true, false}));

    ClickButton(0);
    EXPECT_EQ(clicks, std::vector<int>{0});

    // The arrow key checks the neighbour, as a click does.
    Button(0)->setFocus();
    // Right arrow moves the check to button 1 and runs OnClick once, with the new index.
    QTest::keyClick(Button(0), Qt::Key_Right);
    EXPECT_EQ(clicks, (std::vector<int>{0, 1}));
    EXPECT_EQ(group->ItemIndex(), 1);
}

TEST_F(RadioGroupTest, OperatorClickWithNothingCheckedAndAFailingHandler)
{
    // Unchecking runs nothing, so the fixture's handler records no click here before it is
    // replaced.
    group->SetItemIndex(-1);
    group->OnClick = [](TObject*) { throw Exception("no port"); };
    ShowForm();
    ClickButton(1);
    EXPECT_EQ(group->ItemIndex(), 1);
    // For an operator click, the handler's exception is shown instead of escaping, with a full
    // stop added to the text, and the index still changes.
    EXPECT_EQ(ShownExceptions(), std::vector<std::string>{"no port."});
}

TEST_F(RadioGroupTest, TwoColumnsStandSideBySide)
{
    ShowForm();
    // The same top edge and a gap between them mean the two buttons sit side by side without
    // overlap.
    EXPECT_EQ(Button(0)->y(), Button(1)->y());
    EXPECT_LT(Button(0)->geometry().right(), Button(1)->x());
    // IndexOf matches regardless of case, while Strings returns the text as it was added.
    EXPECT_EQ(group->Items()->IndexOf("on demand"), 1);
    EXPECT_EQ(group->Items()->Strings(0), "Stream");
}

}  // namespace

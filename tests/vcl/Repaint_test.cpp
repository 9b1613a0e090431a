// A window whose texts change faster than the screen shows them repaints at
// most once a frame, and its last texts still reach the screen.
#include "tests/support/GuiTestSupport.h"
#include "vcl/Forms.h"
#include "vcl/RepaintPacer.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// Records the text a label shows each time it is painted.
class PaintLog : public QObject {
public:
    explicit PaintLog(QLabel* label) : FLabel(label) { label->installEventFilter(this); }
    std::vector<QString> painted;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FLabel && event->type() == QEvent::Paint) painted.push_back(FLabel->text());
        return false;
    }

private:
    QLabel* FLabel;
};

TEST(Repaint, BurstOfCaptionsPaintsAtFrameRateAndEndsWithTheLastText)
{
    auto* form = new TForm(Application);
    form->SetClientSize(200, 100);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetBounds(10, 10, 40, 16);
    label->SetCaption("start");
    form->Show();
    PaintLog log(label->WidgetAs<QLabel>());
    ASSERT_TRUE(ProcessMessagesUntil([&] { return !log.painted.empty() && log.painted.back() == "start"; }));
    log.painted.clear();

    // Every change followed by the message loop, as data arriving one
    // message at a time are shown.
    constexpr int CHANGES = 3000;
    QElapsedTimer burst;
    burst.start();
    for (int i = 1; i <= CHANGES; ++i) {
        label->SetCaption(IntToStr(i));
        Application->ProcessMessages();
    }
    const qint64 elapsed = burst.elapsed();

    // No further event comes: the held-back repaint still happens.
    EXPECT_TRUE(ProcessMessagesUntil([&] { return !log.painted.empty() && log.painted.back() == "3000"; }))
        << (log.painted.empty() ? "no paint" : log.painted.back().toStdString());
    const qint64 frames = elapsed / vcl_qt::RepaintPacer::FRAME_MS;
    EXPECT_LE(static_cast<qint64>(log.painted.size()), frames + 3) << "over " << elapsed << " ms";
    EXPECT_LT(log.painted.size(), static_cast<std::size_t>(CHANGES / 10));
}

}  // namespace

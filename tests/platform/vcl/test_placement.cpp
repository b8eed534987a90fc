// Window placement by rule: the rule's place holds from the show on, over a
// position set in between, and it sees the window's outer size and the
// screen's work area. The offscreen platform gives its windows a thin frame
// only once they are shown, as a window manager does, so the rule runs
// again with it. (Placement under a real window manager is checked by
// scripts/check-placement.sh.)
#include "vcl/Placement.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>

#include <gtest/gtest.h>

namespace {

TEST(Placement, TheRuleHoldsFromTheShowOn) {
    QDialog w;
    w.resize(243, 378);
    std::vector<std::pair<QSize, QRect>> asked;
    PlaceWindow(&w, [&](const QSize& frame, const QRect& area) {
        asked.emplace_back(frame, area);
        return QPoint(area.right() - frame.width() - 8, area.bottom() - frame.height() - 8);
    });
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QSize(243, 378));
    EXPECT_EQ(asked[0].second, area);
    EXPECT_EQ(w.pos(), QPoint(area.right() - 243 - 8, area.bottom() - 378 - 8));

    // The opener puts it elsewhere and it grows before it shows: the rule
    // places it again, with the size it shows at.
    w.move(100, 100);
    w.resize(300, 400);
    w.show();
    QApplication::processEvents();
    const QRect frame = w.frameGeometry();
    EXPECT_EQ(asked.back().first, frame.size());
    EXPECT_EQ(frame.topLeft(), QPoint(area.right() - frame.width() - 8, area.bottom() - frame.height() - 8));
    EXPECT_EQ(w.size(), QSize(300, 400));
}

TEST(Placement, CentredFrameOnAnOffsetArea) {
    // A work area that starts past a panel: the frame centres in it.
    EXPECT_EQ(CentredFrame(QSize(245, 403), QRect(0, 30, 1280, 994)), QPoint(517, 325));
}

}  // namespace

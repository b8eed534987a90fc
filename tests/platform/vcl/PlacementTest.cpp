// Window placement by rule: the rule sees the window's outer size (the
// size it will show at) and the screen's work area. The offscreen platform
// gives its windows a thin frame only once they are shown, as a window
// manager does, so the rule runs again with it. (Placement under a real window manager is checked by
// scripts/check-placement.sh.)
#include "vcl/Placement.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

TEST(Placement, ByTheShownSizeThenByTheRealFrame) {
    // A window never sized shows at its layout's size: the rule gets that.
    QDialog w;
    auto* layout = new QVBoxLayout(&w);
    auto* filler = new QWidget;
    filler->setFixedSize(300, 400);
    layout->addWidget(filler);
    std::vector<std::pair<QSize, QRect>> asked;
    PlaceWindow(&w, [&](const QSize& frame, const QRect& area) {
        asked.emplace_back(frame, area);
        return QPoint(area.right() - frame.width() - 8, area.bottom() - frame.height() - 8);
    });
    EXPECT_TRUE(IsPlacedByRule(&w));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, w.sizeHint());
    EXPECT_EQ(asked[0].second, area);
    EXPECT_EQ(w.pos(), QPoint(area.right() - w.sizeHint().width() - 8, area.bottom() - w.sizeHint().height() - 8));

    // Shown, the window gets a frame: the rule runs again with it.
    w.show();
    QApplication::processEvents();
    const QRect frame = w.frameGeometry();
    ASSERT_NE(frame.size(), w.size());
    EXPECT_EQ(asked.back().first, frame.size());
    EXPECT_EQ(frame.topLeft(), QPoint(area.right() - frame.width() - 8, area.bottom() - frame.height() - 8));

    QDialog other;
    EXPECT_FALSE(IsPlacedByRule(&other));
}

TEST(Placement, CentredFrameOnAnOffsetArea) {
    // A work area that starts past a panel: the frame centres in it.
    EXPECT_EQ(CentredFrame(QSize(245, 403), QRect(0, 30, 1280, 994)), QPoint(517, 325));
}

}  // namespace

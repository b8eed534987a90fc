// The box's own controls: the filtering edit, the draggable panel with and
// without its rubber band, and the embossed label's painting.
#include "Mobipanl.h"
#include "T3DLabel.h"
#include "TEditc.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

// Every style gets the same seven keystrokes, so the expected text is simply what its filter lets
// through. edWord keeps digits and the space, edInteger adds the signs, edFloat adds the dot as
// well. Under edValidate with "az" the space passes although it isn't in the set, and an empty set
// filters nothing.
TEST(ZvEdit, StyleTable) {
    struct Case {
        TEditStyle style;
        const char* valid;
        const char* expected;
    };
    const Case cases[] = {
        {TEditStyle::edText, "", "a-1.+ z"},   {TEditStyle::edWord, "", "1 "},
        {TEditStyle::edInteger, "", "-1+ "},   {TEditStyle::edFloat, "", "-1.+ "},
        {TEditStyle::edValidate, "az", "a z"}, {TEditStyle::edValidate, "", "a-1.+ z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        TZvEdit e;
        e.SetEditStyle(c.style);
        // The style has to be set first: given before it, the set "az" would be dropped and the
        // row would no longer test a set at all.
        e.SetValidString(c.valid);
        e.show();
        QTest::keyClicks(e.Editor(), "a-1.+ z");
        EXPECT_EQ(e.Text(), c.expected);
    }
    // Control characters always pass: Backspace deletes under a digit style.
    TZvEdit e;
    e.SetEditStyle(TEditStyle::edWord);
    e.show();
    // The x is refused, so the text is "12" and Backspace leaves "1". Had the x got in, Backspace
    // would only have removed it and left "12".
    QTest::keyClicks(e.Editor(), "12x");
    QTest::keyClick(e.Editor(), Qt::Key_Backspace);
    EXPECT_EQ(e.Text(), "1");
    // The valid set only changes while the style is edValidate.
    TZvEdit v;
    v.SetValidString("abc");
    EXPECT_EQ(v.ValidString(), "");
}

// Return has to reach the linked button as one click and must leave the typed text as it was.
TEST(ZvEdit, EnterGoesToItsButton) {
    QWidget form;
    auto* e = new TZvEdit(&form);
    auto* b = new QPushButton("OK", &form);
    int clicks = 0;
    QObject::connect(b, &QPushButton::clicked, [&] { ++clicks; });
    e->SendEnterTo = b;
    form.show();
    QTest::keyClicks(e->Editor(), "ab");
    QTest::keyClick(e->Editor(), Qt::Key_Return);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(e->Text(), "ab");
}

TEST(ZvEdit, MultiLineRecreatesTheEditor) {
    TZvEdit e;
    e.SetText("first");
    // Editor() has to be asked for again after SetMultiLine: the line edit it gave before is
    // replaced by a QPlainTextEdit, while the text is carried over and AutoSize goes off.
    EXPECT_TRUE(qobject_cast<QLineEdit*>(e.Editor()));
    e.SetMultiLine(true);
    EXPECT_TRUE(qobject_cast<QPlainTextEdit*>(e.Editor()));
    EXPECT_FALSE(e.AutoSize);
    EXPECT_EQ(e.Text(), "first");
    e.show();
    // Ctrl+End puts the cursor behind "first", so that the line break and "second" are appended
    // wherever the new editor's cursor stood.
    QTest::keyClick(e.Editor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(e.Editor(), Qt::Key_Return);
    QTest::keyClicks(e.Editor(), "second");
    EXPECT_EQ(e.Text(), "first\nsecond");
}

namespace {

// A shown parent with one panel at (50, 60), recording what OnMoved reports. The callback holds
// this, so a host must stay where it was built and not be copied. The panel belongs to its Qt
// parent and goes with it. The -1 in top and left means that no move has been reported yet.
struct DragHost {
    QWidget parent;
    TMobilePanel* panel;
    int moves = 0, top = -1, left = -1;
    DragHost() {
        parent.resize(400, 300);
        panel = new TMobilePanel(&parent);
        panel->setGeometry(50, 60, 100, 80);
        // OnMoved passes the top before the left, the reverse of the x, y order of QPoint.
        panel->OnMoved = [this](QObject* sender, int t, int l) {
            EXPECT_EQ(sender, panel);
            ++moves;
            top = t;
            left = l;
        };
        parent.show();
    }
    // Both points are in the panel's own coordinates. The move event is built by hand to say that
    // the left button is held, and its global position is worked out before the panel can move.
    // Without release the drag stays open, so a test can look at the state in the middle.
    void Drag(QPoint from, QPoint to, bool release = true) {
        QTest::mousePress(panel, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, QPointF(to), panel->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
        // Without a rubber band the panel has already moved, so the same local point now lies
        // further away on screen. The release is still expected to move nothing more.
        if (release) QTest::mouseRelease(panel, Qt::LeftButton, {}, to);
    }
};

}  // namespace

TEST(MobilePanel, FixedPanelStays) {
    DragHost h;
    h.panel->Fixed = true;
    h.Drag({10, 10}, {40, 30});
    EXPECT_EQ(h.panel->pos(), QPoint(50, 60));
    EXPECT_EQ(h.moves, 0);
}

TEST(MobilePanel, FollowsTheMouseWithoutRubberBand) {
    DragHost h;
    h.Drag({10, 10}, {40, 30});
    // The mouse goes (30, 20), so (50, 60) becomes (80, 80), reported once for the whole drag. Top
    // and left are equal here; the rubber band test, which ends at (85, 70), tells the two
    // arguments apart.
    EXPECT_EQ(h.panel->pos(), QPoint(80, 80));
    EXPECT_EQ(h.moves, 1);
    EXPECT_EQ(h.top, 80);
    EXPECT_EQ(h.left, 80);
}

TEST(MobilePanel, RubberBandMovesOnRelease) {
    DragHost h;
    h.panel->SetRubberBand(true);
    h.Drag({10, 10}, {40, 30}, false);
    // While dragging only the outline moves, shifted by the mouse's way.
    EXPECT_EQ(h.panel->pos(), QPoint(50, 60));
    EXPECT_TRUE(h.panel->OutlineShown());
    EXPECT_EQ(h.panel->OutlineRect(), QRect(80, 80, 100, 80));
    // The point (85, 85) lies inside both the outline and the panel, which hasn't moved yet.
    EXPECT_EQ(h.parent.childAt(85, 85), h.panel);  // the overlay lets the mouse through
    // The release point counts, not the last move: from (10, 10) to (45, 20) is (35, 10), which
    // takes (50, 60) to (85, 70).
    QTest::mouseRelease(h.panel, Qt::LeftButton, {}, QPoint(45, 20));
    EXPECT_FALSE(h.panel->OutlineShown());
    EXPECT_EQ(h.panel->pos(), QPoint(85, 70));
    EXPECT_EQ(h.moves, 1);
    EXPECT_EQ(h.top, 70);
    EXPECT_EQ(h.left, 85);
    EXPECT_FALSE(h.panel->Dragging());
}

TEST(MobilePanel, OutlineIsDrawnOverTheParent) {
    DragHost h;
    auto* sibling = new QWidget(&h.parent);
    sibling->setGeometry(0, 0, 400, 300);
    sibling->setAutoFillBackground(true);
    sibling->setPalette(QPalette(Qt::white));
    // The parent is already visible, so a child added now has to be shown explicitly. It covers
    // the whole parent, hence the raise of the panel afterwards.
    sibling->show();
    h.panel->raise();
    h.panel->SetRubberBand(true);
    // A way of (100, 100) puts the outline at (150, 160), clear of the panel, which still ends at
    // x = 149 and y = 139.
    h.Drag({10, 10}, {110, 110}, false);
    QImage img = h.parent.grab().toImage();
    // The outline's top edge runs at y = 160 from x = 150 to 249, over the
    // white sibling, with dark dots.
    int dark = 0;
    for (int x = 150; x < 250; ++x) dark += qGray(img.pixel(x, 160)) < 64;
    EXPECT_GT(dark, 20);
    EXPECT_EQ(img.pixelColor(200, 200), QColor(Qt::white));  // inside: untouched
}

TEST(MobilePanel, AutoSizeFollowsTheCaption) {
    QWidget parent;
    auto* p = new TMobilePanel(&parent);
    p->setGeometry(0, 0, 300, 100);
    p->SetCaption("Some caption");
    EXPECT_EQ(p->size(), QSize(300, 100));
    // The size changes within the call itself: the parent is never shown and no event loop runs.
    p->SetAutoSize(true);
    QFontMetrics fm(p->font());
    EXPECT_NEAR(p->width(), fm.horizontalAdvance("Some caption") + 4, 1);
    EXPECT_EQ(p->height(), fm.height() + 2);
}

// Hilite red, shadow blue, emboss width 3: which copy sticks out on which
// side of the face.
TEST(Label3D, EmbossingPaintsBothOffsets) {
    // The start values lie outside the 60 pixel image on the losing side of max and min, so a
    // right edge of -1 means that the colour was not found.
    struct Extent {
        int redRight = -1, blueRight = -1, redLeft = 1000, blueLeft = 1000;
    };
    auto render = [](TTextStyle style) {
        TLabel3D l;
        l.resize(60, 60);
        QFont f("Arial");
        f.setPixelSize(40);
        f.setBold(true);
        l.setFont(f);
        l.SetCaption("I");
        l.Color = Qt::black;
        l.SetEmbossed(style);
        l.SetEmbossWidth(3);
        l.SetHiliteColour(QColor(255, 0, 0));
        l.SetShadowColour(QColor(0, 0, 255));
        QImage img = l.grab().toImage();
        Extent e;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                QColor c = img.pixelColor(x, y);
                // Only the pure colours count; pixels blended at the glyph's edges are skipped.
                if (c == QColor(255, 0, 0)) e.redRight = std::max(e.redRight, x), e.redLeft = std::min(e.redLeft, x);
                if (c == QColor(0, 0, 255))
                    e.blueRight = std::max(e.blueRight, x), e.blueLeft = std::min(e.blueLeft, x);
            }
        return e;
    };
    Extent none = render(TTextStyle::embNone);
    EXPECT_EQ(none.redRight, -1);
    EXPECT_EQ(none.blueRight, -1);
    Extent raised = render(TTextStyle::embRaised);
    // Both colours must be present before the comparison, since a missing blue, at -1, would pass
    // it. For the lowered style the check on red is enough: blue has to lie beyond it.
    ASSERT_GE(raised.redRight, 0);
    ASSERT_GE(raised.blueRight, 0);
    EXPECT_GT(raised.redRight, raised.blueRight);  // hilite at +3
    EXPECT_LT(raised.blueLeft, raised.redLeft);    // shadow at -3
    Extent lowered = render(TTextStyle::embLowered);
    ASSERT_GE(lowered.redRight, 0);
    EXPECT_GT(lowered.blueRight, lowered.redRight);  // shadow at +3
    EXPECT_LT(lowered.redLeft, lowered.blueLeft);
}

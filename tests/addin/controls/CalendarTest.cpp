// The calendar drop-down: the day grid of months that start on each
// weekday, moving by keys, month buttons and the mouse, writing back to the
// spin edit or not, and where it opens.
#include "SpinFixture.h"

#include "Dtcalpop.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QtTest/QTest>

namespace {

using Calendar = SpinFixture;

// The grid has 42 cells, numbered from 1, in six rows of seven with Sunday first. The cell of the
// 1st therefore equals its weekday with Sunday as 1, and all other days follow from it. The eight
// months cover all seven possible first cells.
TEST_F(Calendar, DayGridOfMonthsStartingOnEachWeekday) {
    struct Case {
        int year, month;
        int firstCell, length;
    };
    // March 1997 starts in cell 7 and has 31 days, so it ends in cell 7 + 31 - 1 = 37, past the 35
    // cells of five rows. February 1997 starts in the same cell but ends in 34, so its sixth row
    // stays blank.
    const Case cases[] = {
        {1997, 6, 1, 30},  // Sunday
        {1997, 9, 2, 30},  // Monday
        {1997, 4, 3, 30},  // Tuesday
        {1997, 1, 4, 31},  // Wednesday
        {1996, 2, 5, 29},  // Thursday, leap February
        {1997, 8, 6, 31},  // Friday
        {1997, 3, 7, 31},  // Saturday: the month reaches the sixth row
        {1997, 2, 7, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month));
        TDateTimeSpin spin;
        spin.SetDateTime(DT(c.year, c.month, 1, 12, 0));
        TfrmDtCalPop cal(&spin);
        EXPECT_EQ(cal.FirstCell(), c.firstCell);
        EXPECT_EQ(cal.MonthLength(), c.length);
        // The spin edit holds the 1st of the month, so the selected cell and the first cell must
        // be the same.
        EXPECT_EQ(cal.SelectedCell(), c.firstCell);
        for (int cell = 1; cell <= 42; ++cell) {
            // For January 1997, whose first cell is 4, cell 3 gives day 0 and cell 35 gives day
            // 32. Both lie outside 1 to 31, so both must read as two spaces, not as an empty
            // string.
            int day = cell - c.firstCell + 1;
            std::string want = day >= 1 && day <= c.length ? std::to_string(day) : "  ";
            EXPECT_EQ(cal.DayText(cell), want) << "cell " << cell;
        }
    }
}

// All sizes derive from the font's metrics, so the expected numbers are computed from the
// calendar's own font and not fixed in pixels.
TEST_F(Calendar, GeometryFollowsTheFontAndCellsAreFoundByPoint) {
    TDateTimeSpin spin;
    spin.SetDateTime(DT(1997, 1, 31, 9, 15));
    TfrmDtCalPop cal(&spin);
    const int cw = cal.CellWidth(), ch = cal.CellHeight();
    const QFontMetrics fm(cal.font());
    EXPECT_EQ(cw, int(std::lround(fm.averageCharWidth() * 1.6)));
    EXPECT_EQ(ch, int(std::lround(fm.height() * 4.0 / 3.0)));
    // Seven columns of three cell widths make 21, and the other 8 pixels are 4 on either side of
    // the grid. In height, two rows lie above the six rows of days.
    EXPECT_EQ(cal.width(), 21 * cw + 8);
    EXPECT_EQ(cal.height(), 8 * ch + 2);
    for (int cell = 1; cell <= 42; ++cell) {
        const QRect r = cal.CellRect(cell);
        // Hit testing goes by place alone: cells 1 to 3 and 35 to 42 are blank in January 1997 and
        // are still found by their number.
        EXPECT_EQ(cal.CellAt(r.center().x(), r.center().y()), cell);
    }
    EXPECT_EQ(cal.CellRect(1), QRect(4, 2 * ch + 2, 3 * cw, ch));
    // x = 4 is the left column of cell 1's own rectangle, yet it does not count as a hit. The next
    // two points lie just below the last row and above the first one.
    EXPECT_EQ(cal.CellAt(4, 2 * ch + 10), -1);  // the grid's edge is outside
    EXPECT_EQ(cal.CellAt(30, 8 * ch + 2), -1);
    EXPECT_EQ(cal.CellAt(30, 5), -1);
}

// Page Up and Page Down move by a month's length in days, not to the same day of the next month.
// Home goes a year forward and End a year back.
TEST_F(Calendar, KeysMoveByDayWeekMonthAndYear) {
    struct Case {
        TDateTime start;
        std::vector<int> keys;
        const char* result;
    };
    // Page Down from 31 January adds January's 31 days and lands on 3 March. Page Up takes off the
    // length of the month before: 31 March less 28 is 3 March. Home from 29 February 1996 goes on
    // 366 days, to 1 March 1997. F1 and A must change nothing.
    const Case cases[] = {
        {DT(1997, 1, 31, 9, 15), {Qt::Key_PageDown}, "1997-03-03 09:15:00"},
        {DT(1997, 1, 15), {Qt::Key_PageUp}, "1996-12-15 00:00:00"},  // December's length
        {DT(1997, 3, 31), {Qt::Key_PageUp}, "1997-03-03 00:00:00"},  // February's length
        {DT(1995, 3, 15), {Qt::Key_Home}, "1996-03-15 00:00:00"},
        {DT(1996, 3, 15), {Qt::Key_End}, "1995-03-15 00:00:00"},
        {DT(1996, 2, 29), {Qt::Key_Home}, "1997-03-01 00:00:00"},
        {DT(1996, 1, 10), {Qt::Key_Home}, "1997-01-10 00:00:00"},
        {DT(1997, 1, 10), {Qt::Key_End}, "1996-01-10 00:00:00"},
        {DT(1997, 3, 31), {Qt::Key_Right}, "1997-04-01 00:00:00"},
        {DT(1997, 3, 1), {Qt::Key_Left}, "1997-02-28 00:00:00"},
        {DT(1997, 3, 3), {Qt::Key_Up, Qt::Key_Down, Qt::Key_Down}, "1997-03-10 00:00:00"},
        {DT(1997, 3, 3), {Qt::Key_F1, Qt::Key_A}, "1997-03-03 00:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.start));
        TDateTimeSpin spin;
        spin.SetDateTime(c.start);
        TfrmDtCalPop cal(&spin);
        for (int k : c.keys) QTest::keyClick(&cal, Qt::Key(k));
        EXPECT_EQ(Show(cal.Value()), c.result);
        uint16_t y, m, d;
        DecodeDate(cal.Value(), y, m, d);
        EXPECT_EQ(cal.SelectedCell(), cal.FirstCell() + d - 1);
        EXPECT_EQ(cal.DayText(cal.SelectedCell()), std::to_string(d));
        // A result of 0 means the calendar is still open; moving by keys must neither close it nor
        // touch the spin edit.
        EXPECT_EQ(cal.result(), 0);
        EXPECT_EQ(Show(spin.GetDateTime()), Show(c.start));  // nothing written yet
    }
}

// Moves stop at the spin edit's last and first days, 31 December 9999 and
// 1 January 1000, with the time of day kept; the calendar then paints
// without an error, and Enter writes the day it shows.
TEST_F(Calendar, MovesStopAtTheEndsOfTheCalendar) {
    struct Case {
        TDateTime start;
        int key;
        const char* result;
    };
    // A move that would overshoot lands on the limit instead of being refused: 27 December 9999
    // plus 7 days stops at the 31st. Day 0 is 30 December 1899, and in a Delphi date below it the
    // time still counts forward, so 29 December 06:00 is -1.25. Plain subtraction of 1 from 0.25
    // would give -0.75, which is 18:00 on the 30th.
    const Case cases[] = {
        {DT(9999, 12, 31, 9, 15), Qt::Key_Right, "9999-12-31 09:15:00"},
        {DT(9999, 12, 31, 9, 15), Qt::Key_Down, "9999-12-31 09:15:00"},
        {DT(9999, 12, 27, 9, 15), Qt::Key_Down, "9999-12-31 09:15:00"},
        {DT(9999, 12, 31, 9, 15), Qt::Key_PageDown, "9999-12-31 09:15:00"},
        {DT(9999, 12, 15, 9, 15), Qt::Key_PageDown, "9999-12-31 09:15:00"},
        {DT(9999, 12, 31, 9, 15), Qt::Key_Home, "9999-12-31 09:15:00"},
        {DT(9999, 3, 15, 9, 15), Qt::Key_Home, "9999-12-31 09:15:00"},
        {DT(9998, 12, 31, 9, 15), Qt::Key_Home, "9999-12-31 09:15:00"},  // still a whole year
        {DT(9999, 12, 31, 9, 15), Qt::Key_Left, "9999-12-30 09:15:00"},  // away from the end
        {DT(1000, 1, 1, 9, 15), Qt::Key_Left, "1000-01-01 09:15:00"},
        {DT(1000, 1, 1, 9, 15), Qt::Key_Up, "1000-01-01 09:15:00"},
        {DT(1000, 1, 5, 9, 15), Qt::Key_Up, "1000-01-01 09:15:00"},
        {DT(1000, 1, 15, 9, 15), Qt::Key_PageUp, "1000-01-01 09:15:00"},
        {DT(1000, 10, 15, 9, 15), Qt::Key_End, "1000-01-01 09:15:00"},
        {DT(1001, 1, 1, 9, 15), Qt::Key_End, "1000-01-01 09:15:00"},
        {DT(1000, 1, 1, 9, 15), Qt::Key_Right, "1000-01-02 09:15:00"},
        {DT(1899, 12, 30, 6, 0), Qt::Key_Left, "1899-12-29 06:00:00"},  // across day 0
        {DT(1899, 12, 29, 6, 0), Qt::Key_Right, "1899-12-30 06:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Show(c.start) + " key " + std::to_string(c.key));
        TDateTimeSpin spin;
        spin.SetDateTime(c.start);
        TfrmDtCalPop cal(&spin);
        cal.show();
        QTest::keyClick(&cal, Qt::Key(c.key));
        EXPECT_EQ(Show(cal.Value()), c.result);
        uint16_t y, m, d;
        DecodeDate(cal.Value(), y, m, d);
        EXPECT_EQ(cal.DayText(cal.SelectedCell()), std::to_string(d));
        QImage img(cal.size(), QImage::Format_RGB32);
        // Rendering into an image runs the paint code at once, with the limit date selected, so an
        // error in drawing the last or first month shows up in this pass.
        cal.render(&img);
        QTest::keyClick(&cal, Qt::Key_Enter);
        EXPECT_EQ(cal.result(), 1);
        EXPECT_EQ(Show(spin.GetDateTime()), c.result);
        EXPECT_EQ(spin.Text().size(), 16u);
        // The streamed front() is evaluated only when the expectation fails, that is when the list
        // has an entry, so an empty list is never read.
        EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
    }
}

// The result tells how the calendar ended: 1 after the day was written, -1 after it was dropped.
// Both halves press Down first, so a wrongly written day would show.
TEST_F(Calendar, EnterWritesAndEscLeavesTheSpinEdit) {
    TDateTimeSpin spin;
    spin.SetDateTime(DT(1997, 1, 31, 9, 15));
    {
        // The inner block destroys the first calendar before a second one is made for the same
        // spin edit.
        TfrmDtCalPop cal(&spin);
        // January 1997 starts in cell 4, so the 31st is in cell 4 + 31 - 1 = 34.
        EXPECT_EQ(cal.SelectedCell(), 34);
        cal.show();
        QTest::keyClick(&cal, Qt::Key_Down);
        QTest::keyClick(&cal, Qt::Key_Escape);
        EXPECT_EQ(cal.result(), -1);
        EXPECT_FALSE(cal.isVisible());
        EXPECT_EQ(Show(spin.GetDateTime()), "1997-01-31 09:15:00");
    }
    TfrmDtCalPop cal(&spin);
    cal.show();
    QTest::keyClick(&cal, Qt::Key_Down);
    QTest::keyClick(&cal, Qt::Key_Enter);
    EXPECT_EQ(cal.result(), 1);
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-02-07 09:15:00");
}

TEST_F(Calendar, MouseOnButtonsDaysAndBlankCells) {
    TDateTimeSpin spin;
    spin.SetDateTime(DT(1997, 1, 31, 9, 15));
    TfrmDtCalPop cal(&spin);
    cal.show();
    // Month buttons.
    QTest::mousePress(&cal, Qt::LeftButton, {}, QPoint(10, 10));
    // The button at the left end goes back by December's 31 days, from 31 January to 31 December.
    // The one at the right end adds the same 31 days and so returns to the start.
    QTest::mouseRelease(&cal, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Show(cal.Value()), "1996-12-31 09:15:00");
    const int cw = cal.CellWidth();
    QTest::mousePress(&cal, Qt::LeftButton, {}, QPoint(21 * cw - 4, 10));
    QTest::mouseRelease(&cal, Qt::LeftButton, {}, QPoint(21 * cw - 4, 10));
    EXPECT_EQ(Show(cal.Value()), "1997-01-31 09:15:00");
    EXPECT_EQ(cal.result(), 0);
    // A blank cell: no move, no close.
    QPoint blank = cal.CellRect(1).center();
    QTest::mousePress(&cal, Qt::LeftButton, {}, blank);
    // A press on a blank cell does not start tracking, so the release that follows has no day to
    // write and must not close the calendar.
    EXPECT_FALSE(cal.Tracking());
    QTest::mouseRelease(&cal, Qt::LeftButton, {}, blank);
    EXPECT_EQ(Show(cal.Value()), "1997-01-31 09:15:00");
    EXPECT_TRUE(cal.isVisible());
    // Press on one day, drag to another, release: that day is written
    // with the spin edit's time of day.
    QTest::mousePress(&cal, Qt::LeftButton, {}, cal.CellRect(10).center());
    EXPECT_TRUE(cal.Tracking());
    // The day moves on the press already: cell 10 is day 10 - 4 + 1 = 7. The spin edit is written
    // only on release.
    EXPECT_EQ(Show(cal.Value()), "1997-01-07 09:15:00");
    QTest::mouseMove(&cal, cal.CellRect(40).center());  // blank: ignored
    // The move is built by hand so that it reports the left button as held. The button that caused
    // the event is NoButton, as for any mouse move.
    QMouseEvent move(QEvent::MouseMove, QPointF(cal.CellRect(12).center()),
                     cal.mapToGlobal(QPointF(cal.CellRect(12).center())), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&cal, &move);
    EXPECT_EQ(Show(cal.Value()), "1997-01-09 09:15:00");
    QTest::mouseRelease(&cal, Qt::LeftButton, {}, cal.CellRect(12).center());
    EXPECT_EQ(cal.result(), 1);
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-01-09 09:15:00");
}

// An empty spin edit has the value 0, which the calendar replaces with the fixture's current date,
// 15 June 1997, at midnight and without the clock's time.
TEST_F(Calendar, EmptySpinEditOpensOnToday) {
    TDateTimeSpin spin;
    TfrmDtCalPop cal(&spin);
    EXPECT_EQ(Show(cal.Value()), "1997-06-15 00:00:00");
    EXPECT_EQ(cal.SelectedCell(), 1 + 14);  // June 1997 starts on a Sunday
}

TEST_F(Calendar, OpensBelowTheSpinEditOrAboveItNearTheScreenBottom) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget form;
    auto* spin = new TDateTimeSpin(&form);
    form.setGeometry(screen.x() + 50, screen.y() + 50, 300, 60);
    form.show();
    spin->move(10, 10);
    spin->SetDateTime(DT(1997, 1, 31, 9, 15));
    const QPoint tl = spin->mapToGlobal(QPoint(0, 0));
    {
        TfrmDtCalPop cal(spin);
        // The calendar opens one pixel right of the spin edit's left edge and one pixel below its
        // bottom.
        EXPECT_EQ(cal.pos(), QPoint(tl.x() + 1, tl.y() + spin->height() + 1));
    }
    // Near the bottom right corner there is room neither below nor to the right. The calendar then
    // ends where the spin edit's top begins, and it is pushed left until one pixel stays free at
    // the screen's edge.
    form.move(screen.right() - 100, screen.bottom() - 40);
    const QPoint tl2 = spin->mapToGlobal(QPoint(0, 0));
    TfrmDtCalPop cal(spin);
    EXPECT_EQ(cal.y(), tl2.y() - cal.height());
    EXPECT_EQ(cal.x(), screen.x() + screen.width() - cal.width() - 1);
}

TEST_F(Calendar, PaintsTheSelectedDaySunken) {
    TDateTimeSpin spin;
    spin.SetDateTime(DT(1997, 1, 31, 9, 15));
    TfrmDtCalPop cal(&spin);
    QImage img(cal.size(), QImage::Format_RGB32);
    cal.render(&img);
    const QRect r = cal.CellRect(34);
    // The sunken look comes from a dark top left and a white bottom right corner. Cell 34 holds
    // the selected 31st; its neighbour 33 must show the plain face colour in its corner.
    EXPECT_EQ(QColor(img.pixel(r.left(), r.top())), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(QColor(img.pixel(r.right(), r.bottom())), QColor(Qt::white));
    const QRect other = cal.CellRect(33);
    EXPECT_EQ(QColor(img.pixel(other.left(), other.top())), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(QColor(img.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(1, 5)), QColor(Qt::white));
}

}  // namespace

// The calendar drop-down. Cells are numbered 1 to 42 row by row; a move
// inside the displayed month repaints only the two cells it touches (so the
// title keeps the date of the last full paint), a move to another month
// repaints the whole form.
#include "Dtcalpop.h"

#include "DateTime.h"

#include "rtl/Ansi.h"
#include "vcl/Application.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

const QColor kSilver(0xC0, 0xC0, 0xC0);
const QColor kGray(0x80, 0x80, 0x80);

// A rectangle by its edges, right and bottom excluded.
QRect Edges(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// The edges are computed from left plus width because QRect::right() gives the last pixel inside,
// one less. The right and bottom edges count as outside.
bool Inside(const QRect& r, int x, int y) {
    return x >= r.left() && x < r.left() + r.width() && y >= r.top() && y < r.top() + r.height();
}

QFont CanvasFont() {
    QFont f("MS Sans Serif");
    f.setPointSize(6);
    return f;
}

}  // namespace

TfrmDtCalPop::TfrmDtCalPop(TDateTimeSpin* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::FramelessWindowHint), FSpinEdit(Owner) {
    setObjectName("frmDtCalPop");
    setModal(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kSilver);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(CanvasFont());
    QFontMetrics fm(font());
    // The form is sized from the font: seven columns of three FCw plus 4 pixels each side, and
    // eight rows of FCh (title, day names, six weeks) plus 2. An average width of 5 and a height
    // of 12 give FCw 8 and FCh 16, hence 176 by 130.
    FCw = static_cast<int>(std::lround(fm.averageCharWidth() * 1.6));
    FCh = static_cast<int>(std::lround(fm.height() * 4.0 / 3.0));
    const int h = 8 * FCh + 2, w = 21 * FCw + 8;
    setFixedSize(w, h);

    const QPoint tl = Owner->mapToGlobal(QPoint(0, 0));
    const QPoint br = Owner->mapToGlobal(QPoint(Owner->width(), Owner->height()));
    QScreen* screen = Owner->screen();
    const QRect sg = screen ? screen->geometry() : QRect(0, 0, 640, 480);
    const int sw = sg.x() + sg.width(), sh = sg.y() + sg.height();
    // The form opens just below the spin edit. It shifts left if it would pass the right edge of
    // the screen, and opens above the edit if it would pass the bottom.
    const int left = tl.x() + 1 + w <= sw ? tl.x() + 1 : sw - w - 1;
    const int top = br.y() + 1 + h <= sh ? br.y() + 1 : tl.y() - h;
    move(left, top);

    // An empty control starts the calendar at today. Other text is converted here, before anything
    // is shown, and a failed conversion leaves the constructor by its exception.
    if (Owner->Text() == Owner->EmptyText())
        FValue = Date();
    else
        FValue = StrToDateTime(Owner->Text());
    // The parts must be decoded first, since FirstCell and FillDays work from FYear and FMonth.
    DecodeDate(FValue, FYear, FMonth, FDay);
    FSelected = FirstCell() + FDay - 1;
    // 0 means that no cell was selected before, so DrawSelection has no old cell to repaint.
    FPrevious = 0;
    FillDays();
    FTracking = false;
}

// The cell of the 1st equals its day of the week, Sunday being 1. If the 1st is a Wednesday it
// lies in cell 4, and the 10th in cell 4 + 10 - 1 = 13.
int TfrmDtCalPop::FirstCell() const { return DayOfWeek(EncodeDate(FYear, FMonth, 1)); }

int TfrmDtCalPop::MonthLength() const { return MonthDays(FYear, FMonth); }

void TfrmDtCalPop::FillDays() {
    const int first = FirstCell(), last = first + MonthLength() - 1;
    for (int i = 1; i <= 42; ++i) FDays[i - 1] = i < first || i > last ? "  " : std::to_string(i - first + 1);
}

bool TfrmDtCalPop::HoldsDay(int Cell) const { return Cell >= FirstCell() && Cell < FirstCell() + MonthLength(); }

// Rounds up to find the row: cell 10 gives r = 16 / 7 = 2 and c = 10 - 7 = 3. Row 1 starts two
// cell heights down, below the title and the day names.
QRect TfrmDtCalPop::CellRect(int Cell) const {
    const int r = (Cell + 6) / 7, c = Cell - 7 * (r - 1);
    const int left = 4 + 3 * FCw * (c - 1), top = FCh * (r + 1) + 2;
    return Edges(left, top, left + 3 * FCw, FCh * (r + 2) + 2);
}

QRect TfrmDtCalPop::PrevButton() const { return Edges(4, 2, 20, 18); }

QRect TfrmDtCalPop::NextButton() const { return Edges(21 * FCw - 12, 2, 21 * FCw + 4, 18); }

// The bounds are strict on all sides, which keeps the row worked out in CellAt within 1 to 6.
bool TfrmDtCalPop::InGrid(int X, int Y) const {
    return X > 4 && X < 21 * FCw + 4 && Y > 2 * FCh + 2 && Y < 8 * FCh + 2;
}

// The inverse of CellRect, or -1 outside the grid, which HoldsDay rejects. With FCh 16, Y = 50
// gives 48 / 16 - 1 = row 2.
int TfrmDtCalPop::CellAt(int X, int Y) const {
    if (!InGrid(X, Y)) return -1;
    const int row = static_cast<int>(double(Y - 2) / FCh - 1);
    // The column ranges share their edges; the loop stops at the first match, so an X on a shared
    // edge goes to the left column.
    int column = 7;
    for (int k = 1; k <= 7; ++k)
        if (4 + 3 * FCw * (k - 1) <= X && X <= 4 + 3 * FCw * k) {
            column = k;
            break;
        }
    return 7 * (row - 1) + column;
}

// Every change of date goes through here. It keeps FValue, its parts and FSelected in step, and
// records the former cell and month so that callers can tell how much to repaint. It requests no
// repaint itself.
void TfrmDtCalPop::MoveBy(int Days) {
    FPrevious = FSelected;
    DecodeDate(FValue, FPrevYear, FPrevMonth, FPrevDay);
    // Moves stop at the first and the last day the spin edit holds: a day
    // beyond them could not be written back (nor, past 9999, drawn). The
    // time of day is kept, also across the calendar's day 0.
    const TDateTime day = std::clamp(std::trunc(FValue) + Days, SpinFirstDay(), SpinLastDay());
    // Before day 0 the fraction still counts forward from midnight although the number is
    // negative, so the time is taken as a magnitude and put back with the sign of the day. Moving
    // 1.25 by -2 gives -1.25, which is still 06:00.
    const TDateTime time = std::fabs(FValue - std::trunc(FValue));
    FValue = day < 0 ? day - time : day + time;
    DecodeDate(FValue, FYear, FMonth, FDay);
    FSelected = FirstCell() + FDay - 1;
    if (FMonth != FPrevMonth || FYear != FPrevYear) FillDays();
}

// Relies on FPrevious as MoveBy left it. Cell 42 can be excluded because a month never reaches it:
// 31 days starting in cell 7 end in cell 37.
void TfrmDtCalPop::DrawSelection(int Cell) {
    if (Cell <= 0 || Cell >= 42 || !HoldsDay(Cell)) return;
    if (FPrevious > 0 && FPrevious <= 42) update(CellRect(FPrevious));
    update(CellRect(Cell));
}

// A span that includes a 29 February needs 366 days. From 10 January 2024 the extra day is added
// first; from 10 March 2023, 365 days lead to 9 March 2024 and the last test adds one more. The
// tests read the parts that the preceding MoveBy updated, so their order matters.
void TfrmDtCalPop::NextYear() {
    if (IsLeapYear(FYear) && FMonth <= 2) MoveBy(1);
    MoveBy(365);
    if (IsLeapYear(FYear) && FMonth >= 3) MoveBy(1);
}

// Takes the extra day off before the long move when 29 February of the current year lies behind,
// or after it when the move lands in January or February of a leap year. 10 January 2025 less 365
// days is 11 January 2024, then 10 January.
void TfrmDtCalPop::PrevYear() {
    if (IsLeapYear(FYear) && FMonth >= 3) MoveBy(-1);
    MoveBy(-365);
    if (IsLeapYear(FYear) && FMonth <= 2) MoveBy(-1);
}

// Writes the value back before closing, including the time of day that MoveBy carried along.
void TfrmDtCalPop::Accept() {
    FSpinEdit->SetDateTime(FValue);
    done(1);
}

void TfrmDtCalPop::FormCancel() {
    FTracking = false;
    done(-1);
}

// Month and year moves repaint the whole form and return; the arrow keys break out to the test
// below the switch, which chooses between two cells and the whole form.
void TfrmDtCalPop::FormKeyDown(int Key) {
    switch (Key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Accept();
        return;
    case Qt::Key_Escape:
        FormCancel();
        return;
    case Qt::Key_PageUp:
        // Going back takes the length of the previous month: 10 March 2023 less 28 days is 10
        // February. For January that is December, whose length does not depend on the year passed.
        MoveBy(-MonthDays(FYear, FMonth == 1 ? 12 : FMonth - 1));
        update();
        return;
    case Qt::Key_PageDown:
        MoveBy(MonthLength());
        update();
        return;
    case Qt::Key_End:
        PrevYear();
        update();
        return;
    case Qt::Key_Home:
        NextYear();
        update();
        return;
    case Qt::Key_Left:
        MoveBy(-1);
        break;
    case Qt::Key_Right:
        MoveBy(1);
        break;
    case Qt::Key_Up:
        MoveBy(-7);
        break;
    case Qt::Key_Down:
        MoveBy(7);
        break;
    default:
        return;
    }
    if (FMonth == FPrevMonth && FYear == FPrevYear)
        DrawSelection(FSelected);
    else
        update();
}

void TfrmDtCalPop::FormMouseDown(int X, int Y) {
    if (Inside(PrevButton(), X, Y)) {
        // The month buttons reuse the key handling and leave FTracking unset, so releasing the
        // mouse after them does not accept a date.
        FormKeyDown(Qt::Key_PageUp);
    } else if (Inside(NextButton(), X, Y)) {
        FormKeyDown(Qt::Key_PageDown);
    } else if (InGrid(X, Y)) {
        FTracking = true;
        const int cell = CellAt(X, Y);
        if (HoldsDay(cell)) {
            // Both cells lie in the displayed month, so their difference is a number of days and
            // the month cannot change; repainting the two cells is enough.
            MoveBy(cell - FSelected);
            DrawSelection(FSelected);
        } else {
            FTracking = false;
        }
    }
}

// While dragging, the selection follows the pointer over cells that hold a day. Over blanks or
// outside the grid the last day stays selected, and a release there still accepts it.
void TfrmDtCalPop::FormMouseMove(int X, int Y) {
    if (!FTracking || !InGrid(X, Y)) return;
    const int cell = CellAt(X, Y);
    if (HoldsDay(cell) && cell != FSelected) {
        MoveBy(cell - FSelected);
        DrawSelection(FSelected);
    }
}

void TfrmDtCalPop::FormMouseUp(int, int) {
    // Ignores a release that does not end a press on a day, such as one after a press on a blank
    // cell.
    if (!FTracking) return;
    FTracking = false;
    Accept();
}

// QDialog's own handler is not called, so Enter and Esc act only through FormKeyDown. Accepting
// the event keeps the key from passing on to the parent.
void TfrmDtCalPop::keyPressEvent(QKeyEvent* event) {
    Guarded([&] { FormKeyDown(event->key()); });
    event->accept();
}

void TfrmDtCalPop::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Guarded([&] { FormMouseDown(p.x(), p.y()); });
}

void TfrmDtCalPop::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Guarded([&] { FormMouseMove(p.x(), p.y()); });
}

void TfrmDtCalPop::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    Guarded([&] { FormMouseUp(p.x(), p.y()); });
}

void TfrmDtCalPop::paintEvent(QPaintEvent*) {
    Guarded([this] { Paint(); });
}

// Draws the complete form each time; after DrawSelection, Qt clips the output to the cells marked
// for update.
void TfrmDtCalPop::Paint() {
    QPainter p(this);
    const int w = width(), h = height();
    QFont plain = font(), bold = font();
    bold.setBold(true);

    // Frame with a raised edge.
    p.setPen(Qt::black);
    // With a one-pixel pen drawRect covers one pixel more than the given size, hence the - 1 to
    // stay inside the form.
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(Qt::white);
    p.drawLine(1, 1, 1, h - 2);
    p.drawLine(1, 1, w - 2, 1);
    p.setPen(kGray);
    p.drawLine(w - 2, 1, w - 2, h - 2);
    p.drawLine(1, h - 2, w - 2, h - 2);

    // Title and day names, bold.
    p.setFont(bold);
    p.setPen(Qt::black);
    const QRect title = Edges(20, 2, w - 20, FCh);
    p.fillRect(title, kSilver);
    p.drawText(title, Qt::AlignCenter, AnsiToQString(FormatDateTime("mmmm d, yyyy", FValue)));
    static const char* const kNames[7] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    for (int k = 1; k <= 7; ++k)
        p.drawText(Edges(4 + 3 * FCw * (k - 1), FCh + 2, 4 + 3 * FCw * k, 2 * FCh + 2), Qt::AlignCenter, kNames[k - 1]);

    // The groove under the day names.
    p.setPen(kGray);
    p.drawLine(4, 2 * FCh - 1, 21 * FCw + 4, 2 * FCh - 1);
    p.setPen(Qt::white);
    p.drawLine(4, 2 * FCh, 21 * FCw + 4, 2 * FCh);

    // Day numbers, plain.
    p.setFont(plain);
    p.setPen(Qt::black);
    for (int i = 1; i <= 42; ++i) p.drawText(CellRect(i), Qt::AlignCenter, QString::fromStdString(FDays[i - 1]));

    // The two month buttons.
    auto button = [&](const QRect& r, bool previous) {
        // The edges rr and b lie just outside the button, so the lines below subtract from them to
        // stay within it.
        const int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
        p.setPen(Qt::black);
        p.setBrush(kSilver);
        p.drawRect(l, t, rr - l - 1, b - t - 1);
        p.setPen(Qt::white);
        p.drawLine(l + 1, t + 1, rr - 2, t + 1);
        p.drawLine(l + 1, t + 1, l + 1, b - 2);
        p.setPen(kGray);
        p.drawLine(rr - 2, t + 1, rr - 2, b - 2);
        p.drawLine(l + 1, b - 2, rr - 2, b - 2);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        QPoint tri[3];
        if (previous)
            tri[0] = {rr - 5, t + 3}, tri[1] = {rr - 5, b - 4}, tri[2] = {l + 3, t + 7};
        else
            tri[0] = {l + 4, t + 3}, tri[1] = {l + 4, b - 4}, tri[2] = {rr - 4, t + 7};
        p.drawPolygon(tri, 3);
        p.setBrush(Qt::NoBrush);
    };
    button(PrevButton(), true);
    button(NextButton(), false);

    // The selected day: bold, sunken.
    if (FSelected > 0 && FSelected < 42 && HoldsDay(FSelected)) {
        const QRect r = CellRect(FSelected);
        // Here rr and b are the last pixels inside the cell. The sunken edge thus stays within
        // CellRect, and repainting that rectangle removes it when the selection moves on.
        const int l = r.left(), t = r.top(), rr = r.left() + r.width() - 1, b = r.top() + r.height() - 1;
        p.setFont(bold);
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter, QString::fromStdString(FDays[FSelected - 1]));
        p.setPen(kGray);
        p.drawLine(l, t, rr, t);
        p.drawLine(l, t, l, b);
        p.setPen(Qt::white);
        p.drawLine(rr, t, rr, b);
        p.drawLine(l, b, rr, b);
    }
}

// The date and time spin edit. The text is the truth: every change of it is
// parsed back into the parts and the value, correcting out-of-range numbers
// on the way (hour 23, minute 59, month 12, day or month 0 to 1, the day to
// the month's length) and filling empty parts from the current date and
// time. Stepping changes the parts, writes them into the text and parses
// it again, which applies the same corrections.
#include "DateTime.h"

#include "Dtcalpop.h"
#include "StrUtils.h"

#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Spin.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

#include <cmath>
#include <tuple>

namespace {

// Keeps an edit field's masked text, its separate date and time parts and one TDateTime value in
// agreement. Typing, leaving the field, stepping and reading the value all pass through ParseText,
// while the part setters change the value first and then show it. FParsing keeps text written by
// the parser from starting another parse, and FTyping keeps the parser from rewriting text under
// the caret. The constructor fixes the order of the date parts, and the positions it stores are
// what the parser and the stepper use to find them.
const int kMonthDays[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                               {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

// Serves only to measure the field's width. It is 17 characters long, one more than the 16 of a
// displayed date and time.
const char kTemplate[] = "99/99/9999 99:999";

// Sets a flag for the length of a scope.
struct Typing {
    bool& flag;
    bool old;
    explicit Typing(bool& f) : flag(f), old(f) { flag = true; }
    // Restores the earlier value instead of false, so a nested scope does not clear the flag while
    // an outer one still needs it.
    ~Typing() { flag = old; }
};

}  // namespace

int MonthDays(uint16_t Year, uint16_t Month) {
    // A month outside 1 to 12 must not index the table; it gets the longest length, so no day is
    // cut for it.
    if (Month < 1 || Month > 12) return 31;
    return kMonthDays[IsLeapYear(Year) ? 1 : 0][Month - 1];
}

// Together with SpinLastDay this spans the years 1000 to 9999, the same limits StepField puts on a
// step.
TDateTime SpinFirstDay() { return EncodeDate(1000, 1, 1); }

TDateTime SpinLastDay() { return EncodeDate(9999, 12, 31); }

TDateTimeSpin::TDateTimeSpin(QWidget* parent) : TMaskEdit(parent) {
    setContextMenuPolicy(Qt::NoContextMenu);  // the right button opens the calendar
    setAcceptDrops(false);
    FButton = new TSpinButton(this);
    FButton->resize(15, height());
    FButton->SetFocusControl(this);
    FButton->OnUpClick = [this] { Guarded([this] { StepUp(); }); };
    FButton->OnDownClick = [this] { Guarded([this] { StepDown(); }); };
    FButton->show();

    const TFormatSettings& fs = FormatSettings();
    FDateOrder = 0;
    // The first of the letters m, y and d decides the order: "yyyy-mm-dd" gives 1, "dd.mm.yyyy"
    // gives 2, and month first stays 0. Setting bit 0x20 turns a capital letter into a small one.
    for (char c : fs.ShortDateFormat) {
        char l = static_cast<char>(c | 0x20);
        if (l == 'm') break;
        if (l == 'y') {
            FDateOrder = 1;
            break;
        }
        if (l == 'd') {
            FDateOrder = 2;
            break;
        }
    }
    const std::string ds(1, fs.DateSeparator), ts(1, fs.TimeSeparator);
    std::string mask;
    switch (FDateOrder) {
    case 1:
        FDisplayFormat = "yyyy" + ds + "mm" + ds + "dd hh" + ts + "nn";
        mask = "!9999" + ds + "99" + ds + "99 99" + ts + "99;1;_";
        // Positions count from 1. The date takes ten characters in all three orders, so the hour
        // is always at 12 and the minute at 15, and only these three positions vary.
        FYearPos = 1, FMonthPos = 6, FDayPos = 9;
        break;
    case 2:
        FDisplayFormat = "dd" + ds + "mm" + ds + "yyyy hh" + ts + "nn";
        mask = "!99" + ds + "99" + ds + "9999 99" + ts + "99;1;_";
        FYearPos = 7, FMonthPos = 4, FDayPos = 1;
        break;
    default:
        FDisplayFormat = "mm" + ds + "dd" + ds + "yyyy hh" + ts + "nn";
        mask = "!99" + ds + "99" + ds + "9999 99" + ts + "99;1;_";
        FYearPos = 7, FMonthPos = 1, FDayPos = 4;
    }
    // A separator that is itself a mask character must stay a literal.
    std::string escaped;
    // Stops before the closing ";1;_", which is the mask's own syntax: its semicolons must stay
    // unescaped even when a separator is a semicolon.
    for (size_t i = 0; i + 4 < mask.size(); ++i) {
        char c = mask[i];
        bool sep = (c == fs.DateSeparator || c == fs.TimeSeparator) && c != '9';
        if (sep && std::string("90#LlAaC\\;!<>").find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    escaped += mask.substr(mask.size() - 4);
    SetEditMask(escaped);
    resize(FButton->width() + TemplateWidth(), height());
}

int TDateTimeSpin::TemplateWidth() const { return QFontMetrics(font()).horizontalAdvance(kTemplate); }

int TDateTimeSpin::MinimumHeight() const {
    int h = QFontMetrics(font()).height();
    int sys = QFontMetrics(QApplication::font()).height();
    const int border = 1;
    // With a font height of 16 and a system font height of 20 this gives 16 + 4 + 4 = 24.
    return h + std::min(h, sys) / 4 + 4 * border;
}

void TDateTimeSpin::Loaded() {
    resize(FButton->width() + TemplateWidth() + 2, height());
    int top = logicalDpiY() == 120 ? FButton->y() : 1;
    FButton->setGeometry(width() - 19, top, 15, height() - 4);
}

// The right margin keeps the text from running underneath the spin button.
void TDateTimeSpin::FitEditRect() { setTextMargins(0, 0, FButton->width() + 2, 0); }

void TDateTimeSpin::resizeEvent(QResizeEvent* event) {
    Guarded([&] {
        TMaskEdit::resizeEvent(event);
        int minimum = MinimumHeight();
        if (height() < minimum) {
            // This resize brings an event of its own, in which the height is no longer too small,
            // so the button is placed then.
            resize(width(), minimum);
            return;
        }
        FButton->setGeometry(width() - FButton->width() - 5, 0, FButton->width(), height() - 5);
        FitEditRect();
    });
}

void TDateTimeSpin::focusInEvent(QFocusEvent* event) {
    Guarded([&] {
        TMaskEdit::focusInEvent(event);
        // While the left button is down the focus came from a click, and selecting everything
        // would override the caret it places.
        if (AutoSelect() && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) selectAll();
    });
}

void TDateTimeSpin::focusOutEvent(QFocusEvent* event) {
    Guarded([this] {
        // No typing scope is open here, so this parse may write the corrected text back, and it
        // does so before OnExit looks at the field.
        ParseText(false);
        if (OnExit) OnExit();
    });
    Guarded([&] { TMaskEdit::focusOutEvent(event); });
}

void TDateTimeSpin::keyPressEvent(QKeyEvent* event) {
    Guarded([&] {
        // Up and Down are used up as steps and never reach the mask edit.
        if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
            if (event->key() == Qt::Key_Up)
                StepUp();
            else
                StepDown();
            event->accept();
            return;
        }
        // Must be open before the base handler runs, because a change of text inside it can call
        // Change and so ParseText.
        Typing typing(FTyping);
        TMaskEdit::keyPressEvent(event);
    });
}

void TDateTimeSpin::inputMethodEvent(QInputMethodEvent* event) {
    Guarded([&] {
        Typing typing(FTyping);
        TMaskEdit::inputMethodEvent(event);
    });
}

void TDateTimeSpin::mousePressEvent(QMouseEvent* event) {
    Guarded([&] {
        if (event->button() == Qt::RightButton && !NoUpdate)
            DropCalendar();
        else
            TMaskEdit::mousePressEvent(event);
    });
}

void TDateTimeSpin::DropCalendar() {
    QPointer<TfrmDtCalPop> calendar = new TfrmDtCalPop(this);
    calendar->exec();
    delete calendar.data();  // nil when the calendar went with its owner
}

// Text that ParseText itself writes is ignored here; parsing it again would recurse.
void TDateTimeSpin::Change() {
    if (FParsing) return;
    ParseText(false);
}

// Reading has side effects: the text is parsed first, which can fill empty parts and, outside
// typing, rewrite the field.
TDateTime TDateTimeSpin::GetDateTime() {
    ParseText(false);
    return FValue;
}

void TDateTimeSpin::SetDateTime(TDateTime Value) {
    // Zero stands for no date at all, so it empties the field instead of showing a day.
    if (Value == 0) {
        ClearValue();
        return;
    }
    FValue = Value;
    DecodeAll();
    ShowValue();
    SetSelStart(0);
    SetSelLength(1);
}

void TDateTimeSpin::DecodeAll() { DecodeDateTime(FValue, FYear, FMonth, FDay, FHour, FMinute, FSecond, FMillisecond); }

// The parts must already form a real date; SetDay cuts the day to the month's length before
// calling this.
void TDateTimeSpin::EncodeValue() {
    FValue = EncodeDate(FYear, FMonth, FDay) + EncodeTime(FHour, FMinute, FSecond, FMillisecond);
}

void TDateTimeSpin::ShowValue() {
    // With NoUpdate set the value and parts still change, but the text keeps its old content.
    if (NoUpdate) return;
    bool readOnly = ReadOnly();
    // Read-only is meant for the user, so it is lifted for this write and put back afterwards.
    SetReadOnly(false);
    if (FMonth != 0 && FDay != 0)
        SetText(FormatDateTime(FDisplayFormat, FValue));
    else
        SetText(BlankText());
    SetReadOnly(readOnly);
}

void TDateTimeSpin::ClearValue() {
    FDay = FMonth = FYear = FHour = FMinute = FSecond = FMillisecond = 0;
    FValue = 0;
    ShowValue();
}

void TDateTimeSpin::SetToNow() {
    FValue = Now();
    DecodeAll();
    ShowValue();
}

// Zero empties the whole field, as it does in the other part setters, and does not mean midnight.
// Other values are capped, so 25 becomes 23, and trunc keeps the day while the time fraction is
// replaced.
void TDateTimeSpin::SetHour(uint16_t Value) {
    if (Value == 0) return ClearValue();
    FHour = std::min<uint16_t>(Value, 23);
    FValue = std::trunc(FValue) + EncodeTime(FHour, FMinute, FSecond, FMillisecond);
    ShowValue();
}

void TDateTimeSpin::SetMin(uint16_t Value) {
    if (Value == 0) return ClearValue();
    FMinute = std::min<uint16_t>(Value, 59);
    FValue = std::trunc(FValue) + EncodeTime(FHour, FMinute, FSecond, FMillisecond);
    ShowValue();
}

void TDateTimeSpin::SetDay(uint16_t Value) {
    if (Value == 0) return ClearValue();
    FDay = Value;
    // Until month and year are known the day is only stored, and neither value nor text changes.
    // Once they are, 31 in February 2023 becomes 28.
    if (FMonth != 0 && FYear != 0) {
        FDay = static_cast<uint16_t>(std::min<int>(FDay, MonthDays(FYear, FMonth)));
        EncodeValue();
        ShowValue();
    }
}

void TDateTimeSpin::SetMonth(uint16_t Value) {
    if (Value == 0) return ClearValue();
    FMonth = std::min<uint16_t>(Value, 12);
    // Going through SetDay fits the day to the new month: January 31 moved to month 2 becomes
    // February 28 or 29.
    if (FDay != 0 && FYear != 0) SetDay(FDay);
}

void TDateTimeSpin::SetYear(uint16_t Value) {
    if (Value == 0) return ClearValue();
    FYear = Value;
    // SetDay cuts the day again, so February 29, 2024 moved to 2023 becomes February 28.
    if (FDay != 0 && FMonth != 0) SetDay(FDay);
}

void TDateTimeSpin::SetStartupDate(bool Value) {
    FStartupDate = Value;
    if (Value)
        SetToNow();
    else
        ClearValue();
}

void TDateTimeSpin::StepUp() { StepField(1); }

void TDateTimeSpin::StepDown() { StepField(-1); }

// The caret picks the part to step. SelStart counts from 0 while the stored positions count from
// 1, which is why they are compared less one. The first parse brings the parts up to date with the
// text, and the last one writes the stepped parts out and reads them back.
void TDateTimeSpin::StepField(int Step) {
    if (NoUpdate) return;
    ParseText(false);
    // Taken before setFocus, which can select the whole text through focusInEvent, and restored at
    // the end so that repeated steps stay on the same part.
    int s = SelStart(), n = SelLength();
    setFocus();
    // A step past the last or the first day the text holds leaves the value
    // as it was: year 10000 could not be encoded, its fifth digit would
    // shift every part in the mask, and year 999 would read back as 1999.
    const auto before = std::make_tuple(FValue, FYear, FMonth, FDay, FHour, FMinute, FSecond, FMillisecond);
    // Moves the date by days in either direction and refreshes the date parts alone; the callers
    // set the hour and minute themselves.
    auto dayBack = [this](int days) {
        FValue += days;
        DecodeDate(FValue, FYear, FMonth, FDay);
    };
    if (s == 14 || s == 15) {
        int minute = FMinute, hour = FHour;
        // Borrows from the hour, and at midnight from the day: 00:00 stepped down becomes hour 23,
        // minute 60 on the day before, and then 23:59.
        if (minute == 0 && Step < 0) {
            minute = 60;
            if (hour == 0) {
                hour = 23;
                dayBack(-1);
            } else {
                --hour;
            }
        }
        minute += Step;
        // 23:59 stepped up gives minute 60, which turns into 00:00 on the next day.
        if (minute == 60) {
            minute = 0;
            if (++hour > 23) {
                hour = 0;
                dayBack(1);
            }
        }
        FMinute = static_cast<uint16_t>(minute), FHour = static_cast<uint16_t>(hour);
    }
    if (s == 11 || s == 12) {
        int hour = FHour;
        if (hour == 0 && Step == -1) {
            hour = 23;
            dayBack(-1);
        } else if ((hour += Step) > 23) {
            hour = 0;
            dayBack(1);
        }
        FHour = static_cast<uint16_t>(hour);
    }
    if (n == 16 || s == FDayPos - 1 || s == FDayPos) {
        // Adding to the value lets the decode carry into month and year, so January 31 steps to
        // February 1.
        FValue += Step;
        DecodeAll();
    }
    if (s == FMonthPos - 1 || s == FMonthPos) {
        int month = FMonth + Step;
        if (month == 0) {
            month = 12;
            --FYear;
        } else if (month == 13) {
            month = 1;
            ++FYear;
        }
        FMonth = static_cast<uint16_t>(month);
        // January 31 stepped up lands on the last day of February. FValue is not updated here;
        // ParseText derives it from the rendered parts.
        FDay = static_cast<uint16_t>(std::min<int>(FDay, MonthDays(FYear, FMonth)));
    }
    // February 29 may now fall in a year without one; ParseText then cuts the day to 28.
    if (s >= FYearPos - 1 && s <= FYearPos + 2) FYear = static_cast<uint16_t>(FYear + Step);
    if (FYear < 1000 || FYear > 9999)
        std::tie(FValue, FYear, FMonth, FDay, FHour, FMinute, FSecond, FMillisecond) = before;
    ParseText(true);
    SetSelStart(s);
    SetSelLength(n);
}

// With Render, the parts are first written into the text, so that stepped values get the same
// checks as typed ones. An empty field returns early and stays empty instead of being filled with
// the current time.
void TDateTimeSpin::ParseText(bool Render) {
    Typing busy(FParsing);
    const TFormatSettings& fs = FormatSettings();
    const std::string ds(1, fs.DateSeparator), ts(1, fs.TimeSeparator);
    if (Render) {
        if (FDateOrder == 1)
            SetText(Format("%04.4d/%02.2d/%02.2d %02.2d:%02.2d", {FYear, FMonth, FDay, FHour, FMinute}));
        else if (FDateOrder == 2)
            SetText(Format("%02.2d/%02.2d/%04.4d %02.2d:%02.2d", {FDay, FMonth, FYear, FHour, FMinute}));
        else
            SetText(Format("%02.2d/%02.2d/%04.4d %02.2d:%02.2d", {FMonth, FDay, FYear, FHour, FMinute}));
    }
    const std::string text = Text();
    // The empty template of the mask; in day-first and month-first order it
    // is "  /  /       :  ".
    if (TrimText(text) == TrimText(BlankText())) {
        FValue = 0;
        FDay = FMonth = FYear = FHour = FMinute = 0;
        return;
    }
    // Formatted like the field itself, so the same positions cut out the matching default part.
    const std::string defaults = FormatDateTime(FDisplayFormat, Now());
    auto cut = [](const std::string& t, int pos, int len) {
        // substr throws when the start lies beyond the end, so a text that is too short yields an
        // empty part here.
        return pos - 1 < int(t.size()) ? t.substr(size_t(pos - 1), size_t(len)) : std::string();
    };
    std::string hour = TrimText(cut(text, 12, 2)), minute = TrimText(cut(text, 15, 2));
    std::string year = TrimText(cut(text, FYearPos, 4)), month = TrimText(cut(text, FMonthPos, 2));
    std::string day = TrimText(cut(text, FDayPos, 2));

    if (hour.empty())
        hour = cut(defaults, 12, 2);
    else {
        int v = StrToInt(hour);
        hour = v >= 24 ? "23" : Format("%2.2d", {v});
    }
    if (minute.empty())
        minute = cut(defaults, 15, 2);
    else {
        int v = StrToInt(minute);
        minute = v >= 60 ? "59" : Format("%2.2d", {v});
    }
    if (year.empty())
        year = cut(defaults, FYearPos, 4);
    else {
        // The number is right-aligned in four places and its leading blanks are filled from the
        // current year: in 2031, "24" becomes "  24" and then "2024".
        year = Format("%4d", {StrToInt(year)});
        const std::string now = cut(defaults, FYearPos, 4);
        for (size_t i = 0; i < year.size() && i < now.size() && year[i] == ' '; ++i) year[i] = now[i];
    }
    if (month.empty())
        month = cut(defaults, FMonthPos, 2);
    else {
        int v = StrToInt(month);
        if (v == 0) v = 1;
        month = v >= 13 ? "12" : Format("%2.2d", {v});
    }
    if (day.empty())
        day = cut(defaults, FDayPos, 2);
    else {
        int v = StrToInt(day);
        if (v == 0) v = 1;
        day = Format("%2.2d", {v});
    }
    int y = StrToIntDef(year, 0), m = StrToIntDef(month, 1), d = StrToIntDef(day, 1);
    int length = MonthDays(static_cast<uint16_t>(y), static_cast<uint16_t>(m));
    // The day can be checked only once year and month are settled: "31" with month "02" of 2023
    // becomes "28".
    if (d > length) day = Format("%2.2d", {length});

    std::string date;
    if (FDateOrder == 1)
        date = year + ds + month + ds + day;
    else if (FDateOrder == 2)
        date = day + ds + month + ds + year;
    else
        date = month + ds + day + ds + year;
    // Uses the order and separators of the format settings, because TryStrToDateTime reads it with
    // those same settings.
    const std::string built = date + " " + hour + ts + minute;
    // While the user types, the corrected text is only read: rewriting it
    // under the caret would turn a day typed as "31" into "21" once the "3"
    // alone had been corrected. Leaving the field and stepping rewrite it.
    if (!FTyping) {
        // Saved because replacing the text can move the caret, which StepField relies on to find
        // the part.
        int selStart = SelStart(), selLength = SelLength();
        SetText(built);
        SetSelStart(selStart);
        SetSelLength(selLength);
    }

    TDateTime value;
    // If the text is refused, FValue keeps its last good value and DecodeAll sets the parts back
    // to it. The text carries no seconds, so after a successful parse 10:15:42 has become
    // 10:15:00.
    if (TryStrToDateTime(built, value, fs)) FValue = value;
    DecodeAll();
}

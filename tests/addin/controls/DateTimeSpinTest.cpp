// The date and time spin edit: masks and positions per date order, the
// empty control, typing with its corrections, stepping each part with keys
// and spin buttons (month ends, leap years, day and year roll-over), the
// property setters, and the calendar it drops down.
#include "SpinFixture.h"

#include "Dtcalpop.h"

#include "rtl/SysUtils.h"
#include "vcl/Spin.h"

#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

namespace {

using Spin = SpinFixture;

// Positions count from 0 in the text, so 6 with length 4 marks the year of mm/dd/yyyy. With length
// 0 the keys overwrite the places from the caret on, since the mask fixes the text's length.
void TypeAt(TDateTimeSpin& spin, int start, int length, const char* keys) {
    spin.setFocus();
    spin.SetSelStart(start);
    spin.SetSelLength(length);
    QTest::keyClicks(&spin, keys);
}

TEST_F(Spin, OrderMaskPositionsAndEmptyTextFollowTheShortDateFormat) {
    struct Case {
        LocaleCase locale;
        // 0 puts the month first, 1 the year and 2 the day.
        uint8_t order;
        const char* mask;
        const char* display;
        // These positions count from 1, unlike SelStart, which counts from 0.
        int year, month, day;
        const char* empty;
    };
    // Only the order and the separators come from the locale: d/M/yy still gives two-digit days
    // and months and a four-digit year. A format without any date letters, as in the last case,
    // falls back to month first. In the mask, the 1 keeps the separators in the text and the last
    // field is the blank character.
    const Case cases[] = {
        {kUS, 0, "!99/99/9999 99:99;1;_", "mm/dd/yyyy hh:nn", 7, 1, 4, "  /  /       :  "},
        {{"UK", "d/M/yy", '/', ':'}, 2, "!99/99/9999 99:99;1;_", "dd/mm/yyyy hh:nn", 7, 4, 1, "  /  /       :  "},
        {kGerman, 2, "!99.99.9999 99:99;1;_", "dd.mm.yyyy hh:nn", 7, 4, 1, "  .  .       :  "},
        {kIso, 1, "!9999-99-99 99:99;1;_", "yyyy-mm-dd hh:nn", 1, 6, 9, "    -  -     :  "},
        {{"none", "x", '/', '.'}, 0, "!99/99/9999 99.99;1;_", "mm/dd/yyyy hh.nn", 7, 1, 4, "  /  /       .  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.Name);
        // The locale must be in force before the spin edit is built, because the checks read the
        // mask and format right after construction.
        Use(c.locale);
        TDateTimeSpin spin;
        EXPECT_EQ(spin.DateOrder(), c.order);
        EXPECT_EQ(spin.EditMask(), c.mask);
        EXPECT_EQ(spin.DisplayFormat(), c.display);
        EXPECT_EQ(spin.YearPos(), c.year);
        EXPECT_EQ(spin.MonthPos(), c.month);
        EXPECT_EQ(spin.DayPos(), c.day);
        EXPECT_EQ(spin.Text(), c.empty);
        EXPECT_EQ(spin.GetDateTime(), 0);
        // Fixed places: the blanks show as the mask's blank character.
        std::string shown = c.empty;
        for (char& ch : shown)
            if (ch == ' ') ch = '_';
        // Index 10 is the space between date and time, a fixed character and not a place to type
        // in, so it is not shown as an underscore. The date takes ten characters in all orders, so
        // the index holds for each case.
        shown[10] = ' ';
        EXPECT_EQ(spin.displayText().toStdString(), shown);
    }
}

TEST_F(Spin, SetDateTimeShowsTheValueAndSelectsTheFirstCharacterZeroEmpties) {
    for (const LocaleCase& l : {kUS, kGerman, kIso}) {
        SCOPED_TRACE(l.Name);
        Use(l);
        TDateTimeSpin spin;
        // The 30 seconds have no place in the text, so they are lost when the value is read back.
        spin.SetDateTime(DT(1997, 2, 3, 4, 5) + EncodeTime(0, 0, 30, 0));
        const char* want = l.DateSeparator == '.'   ? "03.02.1997 04:05"
                           : l.DateSeparator == '-' ? "1997-02-03 04:05"
                                                    : "02/03/1997 04:05";
        EXPECT_EQ(spin.Text(), want);
        EXPECT_EQ(spin.SelStart(), 0);
        EXPECT_EQ(spin.SelLength(), 1);
        // The text holds minutes only, and the text is what is read back.
        EXPECT_EQ(Show(spin.GetDateTime()), "1997-02-03 04:05:00");
        EXPECT_EQ(spin.Year(), 1997);
        EXPECT_EQ(spin.Day(), 3);
        // 0 stands for an empty control and not for a date, so the parts read as 0 too.
        spin.SetDateTime(0);
        EXPECT_EQ(spin.GetDateTime(), 0);
        EXPECT_EQ(spin.Day(), 0);
        EXPECT_EQ(spin.Month(), 0);
    }
}

// A number out of range is cut to the nearest allowed one and never carried on: 31 typed as the
// day in February 1997 gives the 28th, not 3 March.
TEST_F(Spin, TypedNumbersAreCorrectedWhenTheFieldIsLeft) {
    struct Case {
        LocaleCase locale;
        int start, length;
        const char* keys;
        const char* result;
    };
    // Start: 10 February 1997 10:00. Positions are 0-based.
    const Case cases[] = {
        {kUS, 3, 0, "31", "1997-02-28 10:00:00"},  // day past the month's end
        {kGerman, 0, 0, "31", "1997-02-28 10:00:00"}, {kIso, 8, 0, "31", "1997-02-28 10:00:00"},
        {kUS, 11, 0, "25", "1997-02-10 23:00:00"},     // hour 23 at most
        {kUS, 14, 0, "75", "1997-02-10 10:59:00"},     // minute 59 at most
        {kUS, 0, 0, "13", "1997-12-10 10:00:00"},      // month 12 at most
        {kUS, 0, 0, "00", "1997-01-10 10:00:00"},      // month 0 counts as 1
        {kGerman, 0, 0, "00", "1997-02-01 10:00:00"},  // day 0 counts as 1
        {kUS, 6, 4, "96", "1996-02-10 10:00:00"},      // two digits take the current century
        {kGerman, 6, 4, "96", "1996-02-10 10:00:00"}, {kIso, 0, 4, "96", "1996-02-10 10:00:00"},
        {kUS, 6, 4, "2000", "2000-02-10 10:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale.Name) + " " + c.keys + " at " + std::to_string(c.start));
        Use(c.locale);
        QWidget form;
        auto* spin = new TDateTimeSpin(&form);
        auto* other = new QLineEdit(&form);
        other->move(0, 40);
        form.show();
        spin->SetDateTime(DT(1997, 2, 10, 10, 0));
        // For the year cases, the first key replaces the four selected digits, so "96" leaves two
        // places blank. It is read as 1996 because the fixture's clock stands in 1997.
        TypeAt(*spin, c.start, c.length, c.keys);
        bool exited = false;
        spin->OnExit = [&] { exited = true; };
        other->setFocus();
        QApplication::processEvents();
        // Leaving the field rewrites the text with the corrected parts.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        // The event is sent directly, so the exit code runs even if the window system never made
        // the form active. If the focus did move before, the code runs twice, and the corrected
        // text must come through unchanged.
        QApplication::sendEvent(spin, &out);
        EXPECT_TRUE(exited);
        EXPECT_EQ(Show(spin->GetDateTime()), c.result);
        // Text and value must agree after the correction; a text still showing the typed digits
        // would fail here.
        EXPECT_EQ(spin->Text(), FormatDateTime(spin->DisplayFormat(), spin->GetDateTime()));
        EXPECT_TRUE(boxes.Texts.empty());
    }
}

TEST_F(Spin, EmptyPartsTakeTheCurrentDateAndANonNumberIsAConversionError) {
    TDateTimeSpin spin;
    // Only the month is given. Day, year and time come from the fixture's clock, 15 June 1997
    // 13:45, while the 12 stays.
    spin.SetText("12/  /       :  ");
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-12-15 13:45:00");
    // A blank between a part's digits is no number.
    EXPECT_THROW(spin.SetText("12/31/1 96 10:00"), EConvertError);
    // Typed, the error becomes a message box instead of leaving the handler.
    spin.SetDateTime(DT(1997, 2, 10, 10, 0));
    TypeAt(spin, 7, 0, " ");  // not a digit: the place is not changed
    EXPECT_TRUE(boxes.Texts.empty());
    spin.setFocus();
    spin.SetSelStart(7);
    // Index 7 is the second digit of the year in 02/10/1997, so Delete leaves "1 97", which cannot
    // be converted.
    QTest::keyClick(&spin, Qt::Key_Delete);
    // ASSERT ends the test here if no box was shown, because the next line reads the first entry.
    ASSERT_EQ(boxes.Texts.size(), 1u);
    EXPECT_EQ(boxes.Texts[0], "'1 97' is not a valid integer value");
}

// The caret's place picks the part to step. Minutes, hours and days carry into the larger parts,
// while a month or year step keeps the day and cuts it to the new month's length.
TEST_F(Spin, StepsThePartUnderTheCaret) {
    struct Case {
        LocaleCase locale;
        TDateTime start;
        // A length of 16 selects the whole text, which steps two parts at once.
        int selStart, selLength, step;
        const char* result;
    };
    // With all selected, 31 January 1997 goes up by a day and a month to 1 March in the US order,
    // but by a day and a year to 1 February 1998 in the ISO order. At the limits a step is refused
    // as a whole, not cut: 15 December 9999 plus a month stays on the 15th, where the calendar's
    // Page Down would go to the 31st.
    const Case cases[] = {
        {kUS, DT(1996, 12, 31, 23, 59), 14, 0, +1, "1997-01-01 00:00:00"},  // minute rolls the year
        {kUS, DT(1997, 1, 1, 0, 0), 15, 0, -1, "1996-12-31 23:59:00"},      // minute borrows a day
        {kUS, DT(1997, 3, 5, 0, 30), 11, 0, -1, "1997-03-04 23:30:00"},     // hour back a day
        {kUS, DT(1997, 2, 28, 23, 30), 12, 0, +1, "1997-03-01 00:30:00"},   // hour forward a day
        {kUS, DT(1997, 3, 31, 8, 0), 0, 0, -1, "1997-02-28 08:00:00"},      // month end, common year
        {kUS, DT(1996, 3, 31, 8, 0), 1, 0, -1, "1996-02-29 08:00:00"},      // leap year
        {kUS, DT(1997, 12, 15, 8, 0), 0, 0, +1, "1998-01-15 08:00:00"},     // month 13 is January
        {kUS, DT(1997, 1, 15, 8, 0), 0, 0, -1, "1996-12-15 08:00:00"},      // month 0 is December
        {kUS, DT(1996, 2, 29, 8, 0), 6, 0, +1, "1997-02-28 08:00:00"},      // 29 February to a common year
        {kUS, DT(1996, 2, 29, 8, 0), 9, 0, -1, "1995-02-28 08:00:00"},
        {kUS, DT(1997, 2, 28, 8, 0), 3, 0, +1, "1997-03-01 08:00:00"},  // day
        {kUS, DT(1997, 1, 1, 8, 0), 4, 0, -1, "1996-12-31 08:00:00"},
        {kUS, DT(1997, 1, 31, 8, 0), 0, 16, +1, "1997-03-01 08:00:00"},     // all: day and month
        {kIso, DT(1997, 1, 31, 8, 0), 0, 16, +1, "1998-02-01 08:00:00"},    // all: day and year
        {kGerman, DT(1997, 3, 31, 8, 0), 0, 0, +1, "1997-04-01 08:00:00"},  // day first
        {kGerman, DT(1997, 3, 31, 8, 0), 4, 0, -1, "1997-02-28 08:00:00"},
        {kIso, DT(1996, 3, 31, 8, 0), 5, 0, -1, "1996-02-29 08:00:00"},
        {kIso, DT(1996, 2, 29, 8, 0), 3, 0, +1, "1997-02-28 08:00:00"},
        {kIso, DT(1997, 2, 28, 8, 0), 9, 0, +1, "1997-03-01 08:00:00"},
        {kUS, DT(1997, 2, 28, 8, 0), 10, 0, +1, "1997-02-28 08:00:00"},  // the blank: nothing
        // A step past 31 December 9999 or 1 January 1000 (a year below it
        // would read back as one of this century) changes nothing, in every
        // date order; one that stays inside still steps.
        {kUS, DT(9999, 12, 31, 23, 59), 14, 0, +1, "9999-12-31 23:59:00"},  // minute
        {kUS, DT(9999, 12, 31, 23, 30), 11, 0, +1, "9999-12-31 23:30:00"},  // hour
        {kUS, DT(9999, 12, 31, 8, 0), 3, 0, +1, "9999-12-31 08:00:00"},     // day
        {kUS, DT(9999, 12, 15, 8, 0), 0, 0, +1, "9999-12-15 08:00:00"},     // month
        {kUS, DT(9999, 6, 15, 1, 4), 7, 0, +1, "9999-06-15 01:04:00"},      // year
        {kUS, DT(9999, 12, 31, 8, 0), 0, 16, +1, "9999-12-31 08:00:00"},    // all
        {kUS, DT(1000, 1, 1, 0, 0), 15, 0, -1, "1000-01-01 00:00:00"},
        {kUS, DT(1000, 1, 1, 0, 30), 12, 0, -1, "1000-01-01 00:30:00"},
        {kUS, DT(1000, 1, 1, 8, 0), 4, 0, -1, "1000-01-01 08:00:00"},
        {kUS, DT(1000, 1, 15, 8, 0), 1, 0, -1, "1000-01-15 08:00:00"},
        {kUS, DT(1000, 6, 15, 8, 0), 9, 0, -1, "1000-06-15 08:00:00"},
        {kIso, DT(9999, 6, 15, 1, 4), 0, 0, +1, "9999-06-15 01:04:00"},
        {kIso, DT(9999, 12, 31, 8, 0), 9, 0, +1, "9999-12-31 08:00:00"},
        {kGerman, DT(9999, 12, 31, 8, 0), 0, 0, +1, "9999-12-31 08:00:00"},
        {kGerman, DT(9999, 12, 31, 8, 0), 4, 0, +1, "9999-12-31 08:00:00"},
        {kUS, DT(9998, 6, 15, 1, 4), 7, 0, +1, "9999-06-15 01:04:00"},  // inside: steps
        {kUS, DT(9999, 12, 30, 8, 0), 3, 0, +1, "9999-12-31 08:00:00"},
        {kUS, DT(1001, 6, 15, 8, 0), 9, 0, -1, "1000-06-15 08:00:00"},
        {kUS, DT(1500, 3, 1, 8, 0), 4, 0, -1, "1500-02-28 08:00:00"},  // long before day 0
    };
    enum Via { Call, Key, Button };
    // The method, the arrow keys and the spin buttons must all give the same result, so every case
    // runs by each way on a new form.
    for (Via via : {Call, Key, Button}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.locale.Name) + " via " + std::to_string(int(via)) + " from " + Show(c.start) +
                         " at " + std::to_string(c.selStart) + (c.step > 0 ? " up" : " down"));
            Use(c.locale);
            QWidget form;
            auto* spin = new TDateTimeSpin(&form);
            form.show();
            spin->SetDateTime(c.start);
            // Kept for the cases that must change nothing: there the text has to stay the same
            // character by character, not just read back as the same value.
            const std::string before = spin->Text();
            spin->setFocus();
            spin->SetSelStart(c.selStart);
            spin->SetSelLength(c.selLength);
            if (via == Call)
                c.step > 0 ? spin->StepUp() : spin->StepDown();
            else if (via == Key)
                QTest::keyClick(spin, c.step > 0 ? Qt::Key_Up : Qt::Key_Down);
            else
                QTest::mouseClick(c.step > 0 ? spin->Button()->UpButton() : spin->Button()->DownButton(),
                                  Qt::LeftButton);
            EXPECT_EQ(Show(spin->GetDateTime()), c.result);
            if (Show(c.start) == c.result) {
                EXPECT_EQ(spin->Text(), before);
            }
            EXPECT_EQ(spin->Text().size(), 16u);
            // A step rewrites the text, so caret and selection have to be put back; otherwise a
            // second press would step another part.
            EXPECT_EQ(spin->SelStart(), c.selStart);
            EXPECT_EQ(spin->SelLength(), c.selLength);
            EXPECT_TRUE(boxes.Texts.empty()) << boxes.Texts.front();
        }
    }
}

// While NoUpdate is set, a step leaves the value alone and SetDateTime does not redraw, so the
// text still shows the old date.
TEST_F(Spin, NoUpdateStopsSteppingAndDrawing) {
    TDateTimeSpin spin;
    spin.SetDateTime(DT(1997, 2, 28, 8, 0));
    spin.NoUpdate = true;
    spin.SetSelStart(3);
    spin.StepUp();
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-02-28 08:00:00");
    spin.SetDateTime(DT(1998, 1, 1, 8, 0));
    EXPECT_EQ(spin.Text(), "02/28/1997 08:00");
}

// Each call works on what the one before left, so the order of the lines matters to the expected
// values.
TEST_F(Spin, PropertySettersCapAndZeroClears) {
    TDateTimeSpin spin;
    spin.SetDateTime(DT(1997, 2, 10, 10, 20));
    spin.SetHour(30);
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-02-10 23:20:00");
    spin.SetMin(75);
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-02-10 23:59:00");
    spin.SetDay(31);
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-02-28 23:59:00");
    // Month 14 is cut to 12. The day stays 28, although December has 31 days: the 31 asked for
    // earlier is not remembered.
    spin.SetMonth(14);
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-12-28 23:59:00");
    // The year is set before the month so that February is a leap one when day 30 is tried; it is
    // then cut to 29 and not to 28.
    spin.SetYear(1996);
    spin.SetMonth(2);
    EXPECT_EQ(Show(spin.GetDateTime()), "1996-02-28 23:59:00");
    spin.SetDay(30);
    EXPECT_EQ(Show(spin.GetDateTime()), "1996-02-29 23:59:00");
    // Zero in one part empties the whole control. Minute 0 or hour 0 therefore cannot be set with
    // these setters, only as part of a full value through SetDateTime.
    spin.SetMin(0);
    EXPECT_EQ(spin.GetDateTime(), 0);
    EXPECT_EQ(spin.Text(), "  /  /       :  ");
    // On an empty control a day alone is only kept.
    spin.SetDay(5);
    EXPECT_EQ(spin.Day(), 5);
    EXPECT_EQ(spin.Text(), "  /  /       :  ");
    // Turning the startup date on fills in the fixture's current date and time, and turning it off
    // empties the control again.
    spin.SetStartupDate(true);
    EXPECT_EQ(Show(spin.GetDateTime()), "1997-06-15 13:45:00");
    spin.SetStartupDate(false);
    EXPECT_EQ(spin.GetDateTime(), 0);
    // The remaining four setters must clear in the same way. The date is set anew in each round,
    // because the round before has emptied the control.
    for (auto set :
         {&TDateTimeSpin::SetHour, &TDateTimeSpin::SetDay, &TDateTimeSpin::SetMonth, &TDateTimeSpin::SetYear}) {
        spin.SetDateTime(DT(1997, 2, 10, 10, 20));
        (spin.*set)(0);
        EXPECT_EQ(spin.GetDateTime(), 0);
    }
}

TEST_F(Spin, SizeFollowsTheFontAndTheButtonSitsAtTheRightEdge) {
    QWidget form;
    auto* spin = new TDateTimeSpin(&form);
    form.show();
    // The template has 17 characters, one digit more than the 16 of the text. The 15 pixels added
    // to its width match the button's width.
    const int templ = QFontMetrics(spin->font()).horizontalAdvance("99/99/9999 99:999");
    EXPECT_EQ(spin->width(), 15 + templ);
    // A height of 3 is too small for the font and is raised to the minimum.
    spin->resize(spin->width(), 3);
    EXPECT_EQ(spin->height(), spin->MinimumHeight());
    spin->resize(spin->width(), 40);
    // Before Loaded, the button leaves 5 pixels free at the right, and its height is the control's
    // less 5: 40 - 5 = 35.
    EXPECT_EQ(spin->Button()->geometry(), QRect(spin->width() - 20, 0, 15, 35));
    // Loaded widens the control by 2 pixels and lays the button out again, one pixel nearer the
    // right edge and one pixel taller.
    spin->Loaded();
    EXPECT_EQ(spin->width(), 15 + templ + 2);
    EXPECT_EQ(spin->Button()->x(), spin->width() - 19);
    EXPECT_EQ(spin->Button()->height(), 36);
    EXPECT_EQ(spin->Button()->y(), spin->logicalDpiY() == 120 ? 0 : 1);
    // The buttons must stay out of the Tab order, so that Tab goes from the spin edit straight to
    // the next control.
    EXPECT_FALSE(spin->Button()->UpButton()->focusPolicy() & Qt::TabFocus);
}

// The right button shows the calendar modally; a timer answers it.
TEST_F(Spin, RightButtonDropsTheCalendarUnlessNoUpdate) {
    QWidget form;
    auto* spin = new TDateTimeSpin(&form);
    form.show();
    spin->SetDateTime(DT(1997, 1, 31, 9, 15));
    std::string seen;
    auto answer = [&](int key) {
        // The timer has to be started before the mouse press, because the press does not return
        // until the modal calendar closes; the calendar's own event loop then runs it. The key is
        // captured by value, since this lambda has returned by that time.
        QTimer::singleShot(0, [&, key] {
            auto* cal = dynamic_cast<TfrmDtCalPop*>(QApplication::activeModalWidget());
            if (!cal) {
                seen = "none";
                return;
            }
            seen = Show(cal->Value());
            // Moving one day on first makes the two answers differ: Escape must leave 31 January,
            // while Return must write 1 February.
            QTest::keyClick(cal, Qt::Key_Right);
            QTest::keyClick(cal, Qt::Key(key));
        });
    };
    answer(Qt::Key_Escape);
    QTest::mousePress(spin, Qt::RightButton);
    EXPECT_EQ(seen, "1997-01-31 09:15:00");
    EXPECT_EQ(Show(spin->GetDateTime()), "1997-01-31 09:15:00");
    answer(Qt::Key_Return);
    QTest::mousePress(spin, Qt::RightButton);
    EXPECT_EQ(Show(spin->GetDateTime()), "1997-02-01 09:15:00");
    // The calendar must be freed after each showing, or one would pile up under the spin edit with
    // every right click.
    EXPECT_TRUE(spin->findChildren<TfrmDtCalPop*>().isEmpty());

    spin->NoUpdate = true;
    seen.clear();
    // No timer answers this time, so the press has to return by itself. The timer below then
    // confirms that no modal window is open.
    QTest::mousePress(spin, Qt::RightButton);
    EXPECT_TRUE(spin->findChildren<TfrmDtCalPop*>().isEmpty());
    QTimer::singleShot(0, [&] { seen = QApplication::activeModalWidget() ? "modal" : "none"; });
    QApplication::processEvents();
    EXPECT_EQ(seen, "none");
}

}  // namespace

// Date and time: serial arithmetic, DOS dates at the edges, pictures and
// parsing under two injected locales, the injected clock.
#include "rtl/DateTime.h"

#include <QLocale>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Built by hand instead of through FromLocale, so the expected texts below do not depend on the
// locale data Qt carries.
TFormatSettings German() {
    TFormatSettings fs;
    fs.DateSeparator = '.';
    fs.TimeSeparator = ':';
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    // The '/' stands for DateSeparator, so this picture writes 07.03.2005.
    fs.ShortDateFormat = "dd/mm/yyyy";
    fs.LongDateFormat = "dddd, d. mmmm yyyy";
    fs.ShortTimeFormat = "hh:nn";
    fs.LongTimeFormat = "hh:nn:ss";
    // With empty markers the ampm picture writes nothing in their place but still switches to the
    // 12-hour clock, as the picture table below shows.
    fs.TimeAMString = "";
    fs.TimePMString = "";
    // Names are single-byte 1252 text, where \xe4 is one character. A hex escape takes in every
    // hex digit that follows; here the next letter is r, which ends it.
    const char* sm[] = {"Jan", "Feb", "M\xe4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    const char* lm[] = {"Januar", "Februar", "M\xe4rz",   "April",   "Mai",      "Juni",
                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
    // Day names start with Sunday, in step with DayOfWeek, which gives 1 for Sunday.
    const char* sd[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    const char* ld[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = sm[i];
        fs.LongMonthNames[i] = lm[i];
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = sd[i];
        fs.LongDayNames[i] = ld[i];
    }
    return fs;
}

// Restores the system clock after each test that injects one.
struct ClockTest : ::testing::Test {
    // The injected clock outlives the test that set it and would shift "now" for later tests.
    // TearDown runs even when a failed ASSERT ends the test body early.
    void TearDown() override { SetClock(nullptr); }
};

TEST(DateTime, SerialsAndRoundTrips) {
    // Day 0 is 1899-12-30; the whole part counts days from there and the fraction is the time of
    // day. 1900-01-01 is two days later, hence 2.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), -693593.0);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    EXPECT_DOUBLE_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    // Leap years follow the Gregorian rule: 1900 divides by 100 but not by 400 and has no February
    // 29, while 2000 has one.
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    EXPECT_THROW(EncodeDate(0, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2000, 13, 1), EConvertError);
    try {
        // Hours end at 23: 24:00 raises instead of carrying into the next day.
        EncodeTime(24, 0, 0, 0);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Invalid argument to time encode");
    }

    // Every day of a few years, and times at millisecond precision.
    for (int year : {1, 1600, 1899, 1900, 1980, 2000, 2038, 2107, 9999}) {
        for (int m = 1; m <= 12; ++m) {
            for (int d = 1; d <= 31; ++d) {
                TDateTime dt;
                // The loops offer 31 days for each month; dates that do not exist, such as
                // February 30, return false here and are skipped without an exception.
                if (!TryEncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(m), static_cast<uint16_t>(d), dt))
                    continue;
                uint16_t y2, m2, d2;
                DecodeDate(dt, y2, m2, d2);
                // Packs the three fields into one number, 20000229 for 2000-02-29, so a single
                // assertion compares them all and prints a readable date.
                ASSERT_EQ(y2 * 10000 + m2 * 100 + d2, year * 10000 + m * 100 + d);
            }
        }
    }
    // At a serial near 46000 a double resolves less than a microsecond, but the sum is still not
    // exact. Decoding must therefore round to the millisecond, or 999 could come out as 998.
    TDateTime t = EncodeDate(2026, 12, 17) + EncodeTime(23, 59, 59, 999);
    uint16_t h, n, s, ms;
    DecodeTime(t, h, n, s, ms);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + ms, 235959999);

    // Before 1899-12-30 the fraction's magnitude is the time.
    uint16_t y, mo, d;
    // -1 is 1899-12-29 and the .25 adds six hours to that day. Read as plain arithmetic, -1.25
    // would be 18:00 on the 28th.
    DecodeDateTime(-1.25, y, mo, d, h, n, s, ms);
    EXPECT_EQ(y * 10000 + mo * 100 + d, 18991229);
    EXPECT_EQ(h, 6);
    // A hair below midnight rounds into the next day, never to hour 24.
    DecodeDateTime(EncodeDate(2020, 12, 31) + 0.99999999999, y, mo, d, h, n, s, ms);
    // The value is about a microsecond short of midnight. The carry has to reach day, month and
    // year, not just the time fields.
    EXPECT_EQ(y * 10000 + mo * 100 + d, 20210101);
    EXPECT_EQ(h + n + s + ms, 0);
    // Values no calendar holds decode to zeros instead of garbage.
    DecodeDate(NAN, y, mo, d);
    EXPECT_EQ(y + mo + d, 0);
    DecodeDate(1e12, y, mo, d);
    EXPECT_EQ(y + mo + d, 0);
}

TEST(DateTime, DayOfWeek) {
    EXPECT_EQ(DayOfWeek(0), 7);                               // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 17)), 5);        // a Thursday
    // The time of day must not round the value up into Monday.
    EXPECT_EQ(DayOfWeek(EncodeDate(2026, 12, 20) + 0.9), 1);  // a Sunday, late
    // The serial is -36522, whose C++ remainder by 7 is -3. It has to be brought up to 4 to give a
    // Wednesday; negative days need this extra step.
    EXPECT_EQ(DayOfWeek(EncodeDate(1800, 1, 1)), 4);          // a Wednesday
}

TEST(DateTime, DosDatesAtTheEdges) {
    // 1980-01-01 00:00:00 is the first DOS date: day 1, month 1, year 0.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1980, 1, 1)), 0x00210000u);
    EXPECT_EQ(FileDateToDateTime(0x00210000u), EncodeDate(1980, 1, 1));
    TDateTime last = EncodeDate(2107, 12, 31) + EncodeTime(23, 59, 58, 0);
    // High half: year 2107 - 1980 = 127, month 12, day 31, giving 0xFF9F. Low half: hour 23,
    // minute 59 and 58 / 2 = 29, giving 0xBF7D.
    EXPECT_EQ(DateTimeToFileDate(last), 0xFF9FBF7Du);
    EXPECT_DOUBLE_EQ(FileDateToDateTime(0xFF9FBF7Du), last);
    // Dates outside 1980 to 2107 become 0 instead of wrapping around, even one second before the
    // first DOS day.
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(1979, 12, 31) + EncodeTime(23, 59, 59, 0)), 0u);
    EXPECT_EQ(DateTimeToFileDate(EncodeDate(2108, 1, 1)), 0u);
    EXPECT_EQ(DateTimeToFileDate(NAN), 0u);
    // Seconds are stored halved: 13 s becomes 12 s.
    TDateTime odd = EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 13, 0);
    EXPECT_DOUBLE_EQ(FileDateToDateTime(DateTimeToFileDate(odd)), EncodeDate(2001, 9, 9) + EncodeTime(1, 46, 12, 0));
    // Packed values that are no date or time give 0 and never raise.
    for (uint32_t bad : {0u, 0x00200000u /* month 0 */, 0x01A00000u /* month 13 */, 0x00210000u | (24u << 11),
                         0x00210000u | (60u << 5), 0x00210000u | 30u /* 60 s */, 0x00220000u | 0xFFFFu,
                         0x005D0000u /* Feb 29 1980 is fine */}) {
        // Starts at -1 so that a returned 0 can be told from a variable that was not assigned.
        TDateTime v = -1;
        EXPECT_NO_THROW(v = FileDateToDateTime(bad));
        // The one valid value in the list: 0x5D is month 2 (2 * 32 = 64) plus day 29.
        if (bad == 0x005D0000u)
            EXPECT_EQ(v, EncodeDate(1980, 2, 29));
        else
            EXPECT_EQ(v, 0.0) << std::hex << bad;
    }
}

TEST(DateTime, PicturesUnderTwoLocales) {
    const TFormatSettings en = TFormatSettings::English();
    const TFormatSettings de = German();
    // Single-digit day, month, minute and second show whether a picture pads: 7 against 07, 42 ms
    // against 042. The afternoon hour separates 14 from 2.
    TDateTime dt = EncodeDate(2005, 3, 7) + EncodeTime(14, 5, 9, 42);  // a Monday
    // One picture with its expected text under each locale. "am/pm" and "a/p" follow the letters
    // in the picture, so both locales agree, while "ampm" uses the locale's own strings. "c" and
    // an empty picture both mean short date plus long time, and unknown characters such as
    // brackets pass through.
    struct {
        const char* pic;
        const char* en;
        const char* de;
    } cases[] = {
        {"d dd ddd dddd", "7 07 Mon Monday", "7 07 Mo Montag"},
        {"m mm mmm mmmm", "3 03 Mar March", "3 03 M\xe4r M\xe4rz"},
        {"yy yyyy y", "05 2005 05", "05 2005 05"},
        {"h hh n nn s ss z zzz", "14 14 5 05 9 09 42 042", "14 14 5 05 9 09 42 042"},
        {"hh:mm", "14:05", "14:05"},           // m after h is minutes
        {"h 'at' m", "14 at 5", "14 at 5"},    // also across a literal
        {"mm/dd/yy", "03/07/05", "03.07.05"},  // '/' is the date separator in force
        {"hh:nn:ss", "14:05:09", "14:05:09"},
        {"h:nn am/pm", "2:05 pm", "2:05 pm"},
        {"h:nn AM/PM", "2:05 PM", "2:05 PM"},
        {"h:nn a/p", "2:05 p", "2:05 p"},
        {"h:nn ampm", "2:05 PM", "2:05 "},
        {"ampm h:nn", "PM 2:05", " 2:05"},
        {"\"d/m\" 'yyyy' d", "d/m yyyy 7", "d/m yyyy 7"},
        {"ddddd", "3/7/2005", "07.03.2005"},
        {"dddddd", "Monday, March 7, 2005", "Montag, 7. M\xe4rz 2005"},
        {"t|tt", "2:05 PM|2:05:09 PM", "14:05|14:05:09"},
        {"c", "3/7/2005 2:05:09 PM", "07.03.2005 14:05:09"},
        {"", "3/7/2005 2:05:09 PM", "07.03.2005 14:05:09"},
        {"DD-MMM-YYYY HH", "07-Mar-2005 14", "07-M\xe4r-2005 14"},
        {"[x]", "[x]", "[x]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDateTime(c.pic, dt, en), c.en) << c.pic;
        EXPECT_EQ(FormatDateTime(c.pic, dt, de), c.de) << c.pic;
    }
    TDateTime midnight = EncodeDate(2005, 3, 7);
    EXPECT_EQ(DateTimeToStr(midnight, en), "3/7/2005");  // no time at exact midnight
    EXPECT_EQ(DateTimeToStr(midnight, de), "07.03.2005");
    EXPECT_EQ(DateToStr(dt, de), "07.03.2005");
    EXPECT_EQ(TimeToStr(dt, de), "14:05:09");
    // Unlike DateTimeToStr, TimeToStr writes midnight out.
    EXPECT_EQ(TimeToStr(midnight, en), "12:00:00 AM");
    // On the 12-hour clock hour 0 is shown as 12: noon is 12 pm and 0:30 is 12:30 am.
    EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(12, 0, 0, 0), en), "12 pm");
    EXPECT_EQ(FormatDateTime("hh:nn am/pm", EncodeTime(0, 30, 0, 0), en), "12:30 am");
    // A short date format that names itself does not recurse forever.
    TFormatSettings loop = en;
    // "ddddd" expands to ShortDateFormat, which is now "ddddd" again. The test asks only that the
    // call returns without raising, not for a particular text.
    loop.ShortDateFormat = "ddddd";
    EXPECT_NO_THROW(FormatDateTime("c", dt, loop));
}

TEST_F(ClockTest, ParsingUnderTwoLocalesRoundTrips) {
    // Supplies the year for dates written without one. The half day must not find its way into
    // parsed dates, which are compared exactly below.
    SetClock([] { return EncodeDate(2026, 6, 15) + 0.5; });
    const TFormatSettings en = TFormatSettings::English();
    const TFormatSettings de = German();
    // Covers a date with time, one at midnight whose text has no time, one second past midnight,
    // and a negative serial. Adding 0.75 to a negative serial does not give 18:00: -10 + 0.75 =
    // -9.25, which is day -9 at 06:00. Writing and reading must share that rule for the round trip
    // to hold.
    for (TDateTime dt : {EncodeDate(2005, 3, 7) + EncodeTime(14, 5, 9, 0), EncodeDate(1999, 12, 31),
                         EncodeDate(2026, 1, 2) + EncodeTime(0, 0, 1, 0), EncodeDate(1850, 6, 1) + 0.75}) {
        EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt, en), en), dt) << DateTimeToStr(dt, en);
        EXPECT_DOUBLE_EQ(StrToDateTime(DateTimeToStr(dt, de), de), dt) << DateTimeToStr(dt, de);
    }
    // The same text reads as different dates depending on the order.
    EXPECT_EQ(StrToDateTime("3/7/2005", en), EncodeDate(2005, 3, 7));
    EXPECT_EQ(StrToDateTime("3.7.2005", de), EncodeDate(2005, 7, 3));
    // The order of the fields comes from ShortDateFormat and the character between them from
    // DateSeparator, so this reads year-month-day with dashes. Seconds left out count as 0.
    TFormatSettings iso = en;
    iso.ShortDateFormat = "yyyy/mm/dd";
    iso.DateSeparator = '-';
    EXPECT_EQ(StrToDateTime("2005-3-7 1:02", iso), EncodeDate(2005, 3, 7) + EncodeTime(1, 2, 0, 0));
    // Missing year = this year (by the injected clock).
    EXPECT_EQ(StrToDate("24.12.", de), EncodeDate(2026, 12, 24));
    EXPECT_EQ(StrToDate("12/24", en), EncodeDate(2026, 12, 24));
    // Times alone, with am/pm, seconds and milliseconds.
    EXPECT_DOUBLE_EQ(StrToDateTime("10:30 PM", en), EncodeTime(22, 30, 0, 0));
    // 12 am is hour 0, while 12 PM stays 12; other PM hours gain 12, as 10:30 PM becomes 22:30.
    EXPECT_DOUBLE_EQ(StrToTime("12:15 am", en), EncodeTime(0, 15, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("12:15 PM", en), EncodeTime(12, 15, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("7:08:09.250", en), EncodeTime(7, 8, 9, 250));
    EXPECT_DOUBLE_EQ(StrToTime(" 23:59 ", de), EncodeTime(23, 59, 0, 0));
    EXPECT_DOUBLE_EQ(StrToTime("PM 2:05", en), EncodeTime(14, 5, 0, 0));  // marker first

    // Each text breaks one rule, among them a month 13, February 30, a fourth date field, minute
    // 61, hour 25, 13 together with PM, trailing text, a six-digit year and second 60.
    for (const char* bad : {"", "x", "13/13/2005", "2/30/2005", "1/2/3/4", "10:61", "25:00", "13:00 PM",
                            "1/2/2005 10:00 junk", "1/2/123456", "3/7/2005 14:05:60"}) {
        try {
            StrToDateTime(bad, en);
            ADD_FAILURE() << "accepted '" << bad << "'";
        } catch (const EConvertError& e) {
            // The message quotes the input as given, so the empty text shows up as two quotes.
            EXPECT_EQ(e.Message, std::string("'") + bad + "' is not a valid date and time");
        }
    }
    // The dot is not the English date separator, so the German form is refused rather than read in
    // another order.
    EXPECT_THROW(StrToDate("7.3.2005", en), EConvertError);
    try {
        StrToTime("noon", en);
        ADD_FAILURE();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'noon' is not a valid time");
    }
}

TEST_F(ClockTest, TwoDigitYearsFollowTheClock) {
    const TFormatSettings en = TFormatSettings::English();
    // 50-year window: with "now" in 2026 two-digit years cover 1976..2075.
    SetClock([] { return EncodeDate(2026, 6, 15); });
    // The window opens at 2026 - 50 = 1976: 76 is its first year, and 75 has to move on to 2075.
    EXPECT_EQ(StrToDate("1/1/76", en), EncodeDate(1976, 1, 1));
    EXPECT_EQ(StrToDate("1/1/75", en), EncodeDate(2075, 1, 1));
    EXPECT_EQ(StrToDate("1/1/00", en), EncodeDate(2000, 1, 1));
    // A single digit goes through the same window as two digits.
    EXPECT_EQ(StrToDate("1/1/5", en), EncodeDate(2005, 1, 1));
    EXPECT_EQ(StrToDate("1/1/0099", en), EncodeDate(99, 1, 1));  // four digits: taken as written
    // The window moves with the clock: no fixed century.
    SetClock([] { return EncodeDate(2090, 1, 1); });
    // Now the window opens at 2090 - 50 = 2040, so 39 falls to 2139.
    EXPECT_EQ(StrToDate("1/1/40", en), EncodeDate(2040, 1, 1));
    EXPECT_EQ(StrToDate("1/1/39", en), EncodeDate(2139, 1, 1));
    SetClock([] { return EncodeDate(1990, 1, 1); });
    // And at 1990 - 50 = 1940, so the same two texts land a century earlier than under the 2090
    // clock.
    EXPECT_EQ(StrToDate("1/1/40", en), EncodeDate(1940, 1, 1));
    EXPECT_EQ(StrToDate("1/1/39", en), EncodeDate(2039, 1, 1));
}

TEST_F(ClockTest, InjectedAndSystemClock) {
    SetClock([] { return EncodeDate(2026, 12, 17) + EncodeTime(6, 0, 0, 0); });
    // Now() gives the full value, Date() its whole days and Time() the fraction: 0.25 for six
    // o'clock.
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2026, 12, 17) + 0.25);
    EXPECT_EQ(Date(), EncodeDate(2026, 12, 17));
    EXPECT_DOUBLE_EQ(Time(), 0.25);
    SetClock(nullptr);
    uint16_t y, m, d;
    DecodeDate(Now(), y, m, d);
    time_t t = ::time(nullptr);
    struct tm lt;
    ::localtime_r(&t, &lt);
    // Compared with local time, not UTC. tm_year counts from 1900, and only the year is checked.
    EXPECT_EQ(y, lt.tm_year + 1900);
}

TEST(FormatSettings, DefaultsUnderTheCLocaleAreEnglish) {
    // Tests run with LC_ALL=C.UTF-8: no user locale, so the English defaults.
    const TFormatSettings& fs = FormatSettings();
    EXPECT_EQ(fs.LongMonthNames[0], "January");
    EXPECT_EQ(fs.DecimalSeparator, '.');
    // Called without settings, DateTimeToStr gives the English form: month first, 12-hour clock
    // with marker.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2005, 3, 7) + EncodeTime(14, 5, 9, 0)), "3/7/2005 2:05:09 PM");
}

}  // namespace

namespace {

TEST(FormatSettings, FromLocalesRoundTrip) {
    TDateTime dt = EncodeDate(2005, 3, 7) + EncodeTime(14, 5, 9, 0);
    TFormatSettings de = TFormatSettings::FromLocale(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(de.DateSeparator, '.');
    EXPECT_EQ(de.DecimalSeparator, ',');
    // \x80 is the euro sign in 1252.
    EXPECT_EQ(de.CurrencyString, "\x80");
    EXPECT_EQ(de.LongMonthNames[2], "M\xe4rz");  // 1252 bytes
    EXPECT_EQ(FormatDateTime("dddd", dt, de), "Montag");
    // Only day and month are compared; how the year and the time are written depends on Qt's data
    // for the locale.
    EXPECT_EQ(DateTimeToStr(dt, de).substr(0, 6), "07.03.");
    // Locales whose texts 1252 cannot show fall back to English names and
    // usable pictures, and still read back what they write.
    for (auto lang : {QLocale::German, QLocale::Japanese, QLocale::Russian, QLocale::Korean, QLocale::Finnish,
                      QLocale::French, QLocale::Arabic, QLocale::English}) {
        // Only the language is given, so Qt chooses the territory.
        TFormatSettings fs = TFormatSettings::FromLocale(QLocale(lang));
        std::string text = DateTimeToStr(dt, fs);
        // A '?' in the text would point to a character that was lost on the way to 1252.
        EXPECT_EQ(text.find('?'), std::string::npos) << text;
        // Equality down to the second needs a time picture with seconds, or the 9 seconds would be
        // lost. No clock is injected here, so if a locale writes two-digit years, 05 is read as
        // 2005 only while the system year is between 1956 and 2055.
        EXPECT_DOUBLE_EQ(StrToDateTime(text, fs), dt) << QLocale::languageToString(lang).toStdString() << ": " << text;
    }
}

}  // namespace

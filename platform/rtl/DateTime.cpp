// Date arithmetic on day serials (proleptic Gregorian, day 0 = 1899-12-30),
// the picture formatter and the date/time parser. Conversions from a
// TDateTime round to the millisecond once, so that 0.9999999999 shows as the
// next day's 00:00:00 rather than as 23:59:59 or hour 24.
#include "rtl/DateTime.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <sys/time.h>

namespace {

// Conversions go through whole milliseconds of the day, from 0 to kMsPerDay - 1.
constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kMinDay = -693593;  // 0001-01-01
constexpr int64_t kMaxDay = 2958465;  // 9999-12-31

// Days from 1970-01-01 (H. Hinnant's civil calendar algorithms).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at the end, where it does not shift other months.
    y -= m <= 2;
    // Rounds towards minus infinity, since plain division would put negative years in the wrong
    // 400-year era. It leaves yoe between 0 and 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 March gives 0 and 1 January gives 306. The factor 153 / 5
    // spreads the 31- and 30-day months without a table.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era has 146097 days, and 719468 is the distance from 0000-03-01 to 1970-01-01. For
    // 1970-01-01 the era is 4 and doe 135080, so 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil, going through the same March-based era, year and day.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Removes the leap days before dividing by 365, so that the last day of a leap year does not
    // spill into the next. For doe 135080 this is 134991 / 365, year 369 of the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February were counted with the previous year, so the calendar year is one
    // higher: day 0 arrives here as 1969 with month 1 and becomes 1970.
    y += m <= 2;
}

// Works out to 25569, the serial of 1970-01-01.
const int64_t kEpochOffset = -DaysFromCivil(1899, 12, 30);  // serial = days since 1970 + this

// Day serial and milliseconds of the day, rounded; false for values no
// calendar date belongs to (NaN, infinities, beyond year 1..9999).
bool Split(TDateTime dt, int64_t& day, int64_t& ms) {
    // The range is tested before the cast, because converting an oversized double or NaN to an
    // integer is undefined. The one-day margin is settled by the exact test at the end.
    if (!std::isfinite(dt) || dt < kMinDay - 1 || dt > kMaxDay + 1) return false;
    double ip = std::trunc(dt);
    day = static_cast<int64_t>(ip);
    // The fraction counts forward from midnight even for negative values, hence the absolute
    // value: -1.25 is day -1 at 06:00, not a quarter day before it.
    ms = std::llround(std::fabs(dt - ip) * kMsPerDay);
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which becomes day 1 at 0 ms.
    // Later code relies on ms staying below kMsPerDay.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++day;
    }
    return day >= kMinDay && day <= kMaxDay;
}

// The defaults describe a value with no calendar date: year, month and day 0, and a day of the
// week that is still a valid 1.
struct Parts {
    uint16_t y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    int dow = 1;
};

Parts PartsOf(TDateTime dt) {
    Parts p;
    int64_t day, ms;
    // A value Split rejects returns the zero parts instead of raising, so users of month and day
    // must expect 0.
    if (!Split(dt, day, ms)) return p;
    int64_t y;
    unsigned m, d;
    CivilFromDays(day - kEpochOffset, y, m, d);
    p.y = static_cast<uint16_t>(y);
    p.m = static_cast<uint16_t>(m);
    p.d = static_cast<uint16_t>(d);
    p.h = static_cast<uint16_t>(ms / 3600000);
    p.n = static_cast<uint16_t>(ms / 60000 % 60);
    p.s = static_cast<uint16_t>(ms / 1000 % 60);
    p.z = static_cast<uint16_t>(ms % 1000);
    // Sunday is 1 and Saturday 7. Day 0, a Saturday, gives -1 % 7 = -1, then 6, then 7; adding 7
    // is needed because % keeps the sign of a negative day.
    p.dow = static_cast<int>(((day - 1) % 7 + 7) % 7) + 1;
    return p;
}

// Joins a whole day and a time of day by the rule Split reads back: below day 0 the fraction is
// subtracted, so day -1 at 06:00 is -1.25, while -0.75 would mean day 0 at 18:00.
TDateTime Compose(TDateTime date, TDateTime time) { return date < 0 ? date - time : date + time; }

// Guards gClock, which SetClock and Now may use from different threads.
std::mutex gClockMutex;
std::function<TDateTime()> gClock;

TDateTime SystemNow() {
    struct timeval tv;
    ::gettimeofday(&tv, nullptr);
    time_t t = tv.tv_sec;
    struct tm lt;
    ::localtime_r(&t, &lt);
    TDateTime d = EncodeDate(static_cast<uint16_t>(lt.tm_year + 1900), static_cast<uint16_t>(lt.tm_mon + 1),
                             static_cast<uint16_t>(lt.tm_mday));
    // EncodeTime accepts seconds up to 59 and would raise on 60.
    int sec = lt.tm_sec > 59 ? 59 : lt.tm_sec;  // leap second
    return Compose(d, EncodeTime(static_cast<uint16_t>(lt.tm_hour), static_cast<uint16_t>(lt.tm_min),
                                 static_cast<uint16_t>(sec), static_cast<uint16_t>(tv.tv_usec / 1000)));
}

// The width is a minimum: a longer number is written in full, not cut.
std::string Pad(unsigned v, int width) {
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}

// Folds ASCII letters alone, so the result does not depend on the process locale.
char Up(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Only s is folded, so w has to be given in capitals.
bool StartsNoCase(const std::string& s, size_t at, const char* w) {
    for (size_t k = 0; w[k]; ++k)
        if (at + k >= s.size() || Up(s[at + k]) != w[k]) return false;
    return true;
}

// 12-hour clock when the picture holds an am/pm marker outside quotes.
bool TwelveHour(const std::string& fmt) {
    char quote = 0;
    for (size_t k = 0; k < fmt.size(); ++k) {
        char c = fmt[k];
        if (quote) {
            // Closed only by the same kind of quote, so an apostrophe inside double quotes is
            // plain text.
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if ((c == 'a' || c == 'A') &&
                   (StartsNoCase(fmt, k, "AM/PM") || StartsNoCase(fmt, k, "A/P") || StartsNoCase(fmt, k, "AMPM"))) {
            return true;
        }
    }
    return false;
}

// Walks the picture in runs of one letter, upper and lower case alike, and appends the matching
// part of p. Pictures named by c, t, ddddd and dddddd are expanded by recursion with a higher
// depth.
void AppendPicture(std::string& out, const std::string& fmt, const Parts& p, const TFormatSettings& fs, int depth) {
    if (depth >= 3) return;  // pictures that name each other ("c" inside the short date format)
    char last = 0;
    const size_t n = fmt.size();
    size_t i = 0;
    while (i < n) {
        const char c = fmt[i];
        char tok = Up(c);
        size_t run = 1;
        if (tok >= 'A' && tok <= 'Z') {
            while (i + run < n && Up(fmt[i + run]) == tok) ++run;
            // An m run directly after an hour token means minutes, so in yyyy-mm-dd hh:mm the
            // first mm is the month and the second the minutes. Separators and quoted text do not
            // reset last.
            if (tok == 'M' && last == 'H') tok = 'N';
            last = tok;
        }
        switch (tok) {
        case 'Y':
            // Three letters already give the four-digit year; one or two give its last two digits,
            // 2005 as 05.
            out += run <= 2 ? Pad(p.y % 100u, 2) : Pad(p.y, 4);
            break;
        case 'M':
            if (run <= 2)
                out += Pad(p.m, static_cast<int>(run));
            else if (p.m >= 1)
                out += run == 3 ? fs.ShortMonthNames[p.m - 1] : fs.LongMonthNames[p.m - 1];
            break;
        case 'D':
            if (run <= 2)
                out += Pad(p.d, static_cast<int>(run));
            else if (run == 3)
                out += fs.ShortDayNames[p.dow - 1];
            else if (run == 4)
                out += fs.LongDayNames[p.dow - 1];
            else
                AppendPicture(out, run == 5 ? fs.ShortDateFormat : fs.LongDateFormat, p, fs, depth + 1);
            break;
        case 'H': {
            // Decided from the picture being expanded, so a marker in an outer picture does not
            // affect a nested time format.
            bool twelve = TwelveHour(fmt);
            unsigned h = p.h;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelve) h = h % 12 == 0 ? 12 : h % 12;
            out += Pad(h, run >= 2 ? 2 : 1);
            break;
        }
        case 'N':
            out += Pad(p.n, run >= 2 ? 2 : 1);
            break;
        case 'S':
            out += Pad(p.s, run >= 2 ? 2 : 1);
            break;
        case 'Z':
            // Two or more letters give three digits, 7 ms as 007; a single one gives the bare
            // number.
            out += Pad(p.z, run >= 2 ? 3 : 1);
            break;
        case 'T':
            AppendPicture(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
            break;
        case 'C':
            AppendPicture(out, fs.ShortDateFormat, p, fs, depth + 1);
            // At midnight the date stands alone. Milliseconds do not count, so half a second past
            // midnight also shows without a time.
            if (p.h || p.n || p.s) {
                out += ' ';
                AppendPicture(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
            break;
        case 'A':
            // the run of a's is one letter at a time here: markers are spelt once
            run = 1;
            if (StartsNoCase(fmt, i, "AM/PM")) {
                // The letters are copied from the picture, so its case is kept: am/pm gives pm and
                // AM/PM gives PM. The AMPM form takes the texts of the settings instead.
                out += p.h >= 12 ? fmt.substr(i + 3, 2) : fmt.substr(i, 2);
                run = 5;
            } else if (StartsNoCase(fmt, i, "A/P")) {
                out += p.h >= 12 ? fmt[i + 2] : fmt[i];
                run = 3;
            } else if (StartsNoCase(fmt, i, "AMPM")) {
                out += p.h >= 12 ? fs.TimePMString : fs.TimeAMString;
                run = 4;
            } else {
                out += c;
            }
            break;
        case '/':
            // A zero separator writes nothing, so no NUL character gets into the text.
            if (fs.DateSeparator) out += fs.DateSeparator;
            break;
        case ':':
            if (fs.TimeSeparator) out += fs.TimeSeparator;
            break;
        case '"':
        case '\'': {
            size_t close = fmt.find(c, i + 1);
            // An unclosed quote takes the rest of the picture. The closing one adds 1 to run so
            // that it is skipped: "at" appends two characters and advances by four.
            if (close == std::string::npos) close = n;
            out.append(fmt, i + 1, close - i - 1);
            run = close - i + (close < n ? 1 : 0);
            break;
        }
        default:
            // Letters without a meaning are copied as a whole run in their original case; other
            // characters arrive here one by one.
            out.append(fmt, i, run);
        }
        i += run;
    }
}

// ---- parsing ----------------------------------------------------------------

struct Scanner {
    // A reference, so the scanned string has to outlive the scanner.
    const std::string& s;
    size_t pos = 0;
    void Blanks() {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    }
    // Reads at most four digits, which keeps v within 9999, and refuses a longer number instead of
    // splitting it. The digit count lets ScanDate tell the year 05 from 0005.
    bool Number(int& v, int& digits) {
        Blanks();
        size_t b = pos;
        v = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - b < 4) v = v * 10 + (s[pos++] - '0');
        digits = static_cast<int>(pos - b);
        if (digits > 0 && pos < s.size() && s[pos] >= '0' && s[pos] <= '9') return false;  // more than 4 digits
        return digits > 0;
    }
    bool Char(char c) {
        Blanks();
        // A zero c stands for a separator that is not set and matches nothing.
        if (c && pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool Word(const std::string& w) {
        Blanks();
        // An empty word must fail, or a locale without am/pm texts would find its marker
        // everywhere.
        if (w.empty() || pos + w.size() > s.size()) return false;
        for (size_t k = 0; k < w.size(); ++k)
            if (Up(s[pos + k]) != Up(w[k])) return false;
        pos += w.size();
        return true;
    }
    bool AtEnd() {
        Blanks();
        return pos >= s.size();
    }
};

enum class Order { MDY, DMY, YMD };

// The first of the letters y, m and d decides: dd.mm.yyyy gives DMY. A picture with none of them
// counts as MDY.
Order DateOrder(const std::string& picture) {
    for (char c : picture) {
        switch (Up(c)) {
        case 'Y':
            return Order::YMD;
        case 'M':
            return Order::MDY;
        case 'D':
            return Order::DMY;
        default:
            break;
        }
    }
    return Order::MDY;
}

// Reads two or three numbers divided by the date separator and leaves the scanner behind them, so
// that a time may follow. It sets date only on success.
bool ScanDate(Scanner& sc, const TFormatSettings& fs, TDateTime& date) {
    int v[3], len[3], count = 0;
    if (!sc.Number(v[0], len[0])) return false;
    count = 1;
    for (; count < 3; ++count) {
        size_t keep = sc.pos;
        // No separator ends the date; whether the numbers found suffice is decided after the loop.
        if (!sc.Char(fs.DateSeparator)) break;
        if (!sc.Number(v[count], len[count])) {
            if (count == 2) {  // "1/2/" : the final separator alone is allowed
                break;
            }
            sc.pos = keep;
            return false;
        }
    }
    // A single number is no date. This is how 12:30 fails here when the date separator is not a
    // colon, leaving it to the time-only attempt of TryStrToDateTime.
    if (count < 2) return false;
    // "7. 3. 2005." closes with a separator in some locales
    if (count == 3) {
        size_t keep = sc.pos;
        // The closing separator is taken only before a blank or the end of the text; otherwise the
        // scanner goes back and leaves it for the caller.
        if (sc.Char(fs.DateSeparator) && sc.pos < sc.s.size() && sc.s[sc.pos] != ' ') sc.pos = keep;
    }
    int y, m, d, ylen;
    Order order = DateOrder(fs.ShortDateFormat);
    uint16_t curY, curM, curD;
    // The current year completes dates such as 1/2 and anchors the century of two-digit years. It
    // comes from Now, so a clock set by SetClock counts here too.
    DecodeDate(Now(), curY, curM, curD);
    if (count == 2) {
        y = curY;
        ylen = 4;
        if (order == Order::DMY) {
            d = v[0];
            m = v[1];
        } else {
            m = v[0];
            d = v[1];
        }
    } else {
        switch (order) {
        case Order::MDY:
            m = v[0];
            d = v[1];
            y = v[2];
            ylen = len[2];
            break;
        case Order::DMY:
            d = v[0];
            m = v[1];
            y = v[2];
            ylen = len[2];
            break;
        default:
            y = v[0];
            ylen = len[0];
            m = v[1];
            d = v[2];
            break;
        }
        if (ylen <= 2) {
            // In 2024 with a window of 50, base is 1974: 80 becomes 1980, while 30 first becomes
            // 1930, lies below base and moves to 2030. With a window of 0 both stay in the current
            // century, 2080 and 2030.
            int base = curY - fs.TwoDigitYearCenturyWindow;
            y += base / 100 * 100;
            if (fs.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
        }
    }
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return false;
    // The length of the month is tested here, so 31 April passes the range check above but is
    // refused.
    return TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d), date);
}

// An am/pm marker: 0 for am, 12 for pm, -1 for none.
int ScanAmPm(Scanner& sc, const TFormatSettings& fs) {
    // The texts of the settings are tried first, then the plain English markers, so both are
    // understood in each locale.
    if (sc.Word(fs.TimeAMString) || sc.Word("AM")) return 0;
    if (sc.Word(fs.TimePMString) || sc.Word("PM")) return 12;
    return -1;
}

bool ScanTime(Scanner& sc, const TFormatSettings& fs, TDateTime& time) {
    int h, n = 0, s = 0, z = 0, len;
    int ampm = ScanAmPm(sc, fs);  // some locales put the marker first
    // The hour is the one required part, so 3 pm and a bare 15 are both times; minutes, seconds
    // and milliseconds default to 0.
    if (!sc.Number(h, len)) return false;
    // Each part is looked for only after the one before it, and a separator must be followed by a
    // number, so 10: is refused.
    if (sc.Char(fs.TimeSeparator)) {
        if (!sc.Number(n, len)) return false;
        if (sc.Char(fs.TimeSeparator)) {
            if (!sc.Number(s, len)) return false;
            if (sc.Char(fs.DecimalSeparator) && !sc.Number(z, len)) return false;
        }
    }
    if (ampm < 0) ampm = ScanAmPm(sc, fs);
    if (ampm >= 0) {
        // With a marker the hour has to be from 1 to 12. Taking it modulo 12 makes 12 am 0 and 12
        // pm 12, while 3 pm becomes 15.
        if (h == 0 || h > 12) return false;
        h = h % 12 + ampm;
    }
    if (h > 23 || n > 59 || s > 59 || z > 999) return false;
    return TryEncodeTime(static_cast<uint16_t>(h), static_cast<uint16_t>(n), static_cast<uint16_t>(s),
                         static_cast<uint16_t>(z), time);
}

}  // namespace

// 2024 and 2000 are leap years, 1900 is not.
bool IsLeapYear(uint16_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

// Leaves result unchanged when it returns false. The month is checked before it is used as an
// index into kDays.
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& result) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
    int dim = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    if (day > dim) return false;
    result = static_cast<double>(DaysFromCivil(year, month, day) + kEpochOffset);
    return true;
}

TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day) {
    TDateTime r;
    if (!TryEncodeDate(year, month, day, r)) throw EConvertError("Invalid argument to date encode");
    return r;
}

bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& result) {
    if (hour > 23 || min > 59 || sec > 59 || msec > 999) return false;
    // The integer part is at most 86399999 and fits an int; dividing by the day gives the
    // fraction, 06:00 being 21600000 / 86400000 = 0.25.
    result = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / kMsPerDay;
    return true;
}

TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec) {
    TDateTime r;
    if (!TryEncodeTime(hour, min, sec, msec, r)) throw EConvertError("Invalid argument to time encode");
    return r;
}

void DecodeDateTime(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& min,
                    uint16_t& sec, uint16_t& msec) {
    // Date and time come from one rounding, so a value just below midnight gives the next day with
    // 00:00:00 and not a mixture. A value without a calendar date gives zeros throughout.
    Parts p = PartsOf(dt);
    year = p.y;
    month = p.m;
    day = p.d;
    hour = p.h;
    min = p.n;
    sec = p.s;
    msec = p.z;
}

void DecodeDate(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day) {
    Parts p = PartsOf(dt);
    year = p.y;
    month = p.m;
    day = p.d;
}

void DecodeTime(TDateTime dt, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec) {
    Parts p = PartsOf(dt);
    hour = p.h;
    min = p.n;
    sec = p.s;
    msec = p.z;
}

// From 1 for Sunday to 7 for Saturday; a value without a calendar date also gives 1.
int DayOfWeek(TDateTime dt) { return PartsOf(dt).dow; }

void SetClock(std::function<TDateTime()> clock) {
    std::lock_guard<std::mutex> lock(gClockMutex);
    // An empty function brings the system clock back, since Now tests for one.
    gClock = std::move(clock);
}

TDateTime Now() {
    std::function<TDateTime()> clock;
    {
        std::lock_guard<std::mutex> lock(gClockMutex);
        // Copied so that the lock is released before the call: the mutex is not recursive, and a
        // clock that itself called Now or SetClock would otherwise block.
        clock = gClock;
    }
    return clock ? clock() : SystemNow();
}

// Truncation towards zero is right for negative serials as well: -1.25 belongs to day -1.
TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
    // The clock is read once, so whole part and fraction belong to the same moment.
    TDateTime now = Now();
    return std::fabs(now - std::trunc(now));
}

uint32_t DateTimeToFileDate(TDateTime dt) {
    Parts p = PartsOf(dt);
    // The year has seven bits counted from 1980, hence the limit 2107. A value without a calendar
    // date has year 0 and gives 0 too.
    if (p.y < 1980 || p.y > 2107) return 0;
    uint32_t date = static_cast<uint32_t>(((p.y - 1980) << 9) | (p.m << 5) | p.d);
    // Seconds are stored in steps of two, so an odd second is lost. For 2005-03-07 10:30:20 the
    // date half is 12903 and the time half 21450.
    uint32_t time = static_cast<uint32_t>((p.h << 11) | (p.n << 5) | (p.s / 2));
    return (date << 16) | time;
}

TDateTime FileDateToDateTime(uint32_t fileDate) {
    uint32_t hi = fileDate >> 16, lo = fileDate & 0xFFFF;
    TDateTime date, time;
    // The fields can hold impossible values, such as month 0 or a second field of 30 meaning 60,
    // and these give 0. So does a fileDate of 0.
    if (!TryEncodeDate(static_cast<uint16_t>((hi >> 9) + 1980), static_cast<uint16_t>((hi >> 5) & 15),
                       static_cast<uint16_t>(hi & 31), date) ||
        !TryEncodeTime(static_cast<uint16_t>(lo >> 11), static_cast<uint16_t>((lo >> 5) & 63),
                       static_cast<uint16_t>((lo & 31) * 2), 0, time))
        return 0;
    // Plain addition is enough because the year is at least 1980 and the serial therefore
    // positive.
    return date + time;
}

std::string FormatDateTime(const std::string& fmt, TDateTime dt, const TFormatSettings& fs) {
    std::string out;
    // An empty picture means c: the short date, followed by the long time unless it is midnight.
    AppendPicture(out, fmt.empty() ? std::string("c") : fmt, PartsOf(dt), fs, 0);
    return out;
}

std::string FormatDateTime(const std::string& fmt, TDateTime dt) { return FormatDateTime(fmt, dt, FormatSettings()); }
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("c", dt, fs); }
std::string DateTimeToStr(TDateTime dt) { return DateTimeToStr(dt, FormatSettings()); }
// Five d's name the short date format of the settings, and tt below names the long time format.
std::string DateToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("ddddd", dt, fs); }
std::string DateToStr(TDateTime dt) { return DateToStr(dt, FormatSettings()); }
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs) { return FormatDateTime("tt", dt, fs); }
std::string TimeToStr(TDateTime dt) { return TimeToStr(dt, FormatSettings()); }

// Accepts a date, a date followed by a time, or a time alone. The whole text has to be used up,
// and value is written only on success.
bool TryStrToDateTime(const std::string& s, TDateTime& value, const TFormatSettings& fs) {
    Scanner sc{s};
    TDateTime date = 0, time = 0;
    if (ScanDate(sc, fs, date) && (sc.AtEnd() || (ScanTime(sc, fs, time) && sc.AtEnd()))) {
        value = Compose(date, time);
        return true;
    }
    // The first attempt may have moved its scanner, so the time-only attempt starts again from the
    // beginning. Its result is a bare fraction, a time on day 0.
    Scanner st{s};
    if (ScanTime(st, fs, time) && st.AtEnd()) {
        value = time;
        return true;
    }
    return false;
}

TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs) {
    TDateTime v;
    if (!TryStrToDateTime(s, v, fs)) throw EConvertError("'" + s + "' is not a valid date and time");
    return v;
}
TDateTime StrToDateTime(const std::string& s) { return StrToDateTime(s, FormatSettings()); }

TDateTime StrToDate(const std::string& s, const TFormatSettings& fs) {
    Scanner sc{s};
    TDateTime d;
    // A time after the date is refused here, unlike in StrToDateTime, because the text must end
    // with the date.
    if (!ScanDate(sc, fs, d) || !sc.AtEnd()) throw EConvertError("'" + s + "' is not a valid date");
    return d;
}
TDateTime StrToDate(const std::string& s) { return StrToDate(s, FormatSettings()); }

TDateTime StrToTime(const std::string& s, const TFormatSettings& fs) {
    Scanner sc{s};
    TDateTime t;
    if (!ScanTime(sc, fs, t) || !sc.AtEnd()) throw EConvertError("'" + s + "' is not a valid time");
    return t;
}
TDateTime StrToTime(const std::string& s) { return StrToTime(s, FormatSettings()); }

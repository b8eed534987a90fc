// The class library's date and time type and routines. A TDateTime counts
// days since 1899-12-30 with the time as the fraction of the day; before that
// date the integer part is the (negative) day and the fraction's magnitude
// the time. Texts follow a TFormatSettings (the process-wide FormatSettings()
// unless one is passed), and "now" comes from an injectable clock.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>
#include <functional>
#include <string>

using TDateTime = double;

// EConvertError "Invalid argument to date encode" / "... time encode".
TDateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
TDateTime EncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec);
bool TryEncodeDate(uint16_t year, uint16_t month, uint16_t day, TDateTime& result);
bool TryEncodeTime(uint16_t hour, uint16_t min, uint16_t sec, uint16_t msec, TDateTime& result);
// Times are rounded to the millisecond; 23:59:59.9996 becomes the next day.
void DecodeDate(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day);
void DecodeTime(TDateTime dt, uint16_t& hour, uint16_t& min, uint16_t& sec, uint16_t& msec);
void DecodeDateTime(TDateTime dt, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& hour, uint16_t& min,
                    uint16_t& sec, uint16_t& msec);
// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime dt);
bool IsLeapYear(uint16_t year);

// The clock behind Now/Date/Time; nullptr restores the system clock
// (local time).
void SetClock(std::function<TDateTime()> clock);
TDateTime Now();
TDateTime Date();
TDateTime Time();

// MS-DOS packed date and time (date in the high word, 2-second resolution).
// Outside 1980..2107 there is no DOS form: the result is 0.
uint32_t DateTimeToFileDate(TDateTime dt);
// Never raises: a packed value whose fields form no valid date or time
// (month 0, hour 24...) gives 0.
TDateTime FileDateToDateTime(uint32_t fileDate);

// Pictures: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s
// ss z zzz t tt am/pm a/p ampm / : and "..." or '...' literals; 'm' right
// after an h/hh means minutes. An empty picture means "c". Letters are
// case-insensitive.
std::string FormatDateTime(const std::string& fmt, TDateTime dt);
std::string FormatDateTime(const std::string& fmt, TDateTime dt, const TFormatSettings& fs);
// The "c" form: short date, then the long time unless it is exactly midnight.
std::string DateTimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt, const TFormatSettings& fs);
std::string DateToStr(TDateTime dt);
std::string DateToStr(TDateTime dt, const TFormatSettings& fs);
std::string TimeToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt, const TFormatSettings& fs);

// Parsing: the date's field order comes from ShortDateFormat (day, month,
// year in its order), fields separated by DateSeparator; a missing year is
// the current one; a one- or two-digit year lands in the 100-year span that
// starts TwoDigitYearCenturyWindow years before the clock's current year.
// Times: h[:n[:s[.zzz]]] with TimeSeparator and an optional am/pm suffix.
// Errors: EConvertError "'<s>' is not a valid date and time" (and "... date",
// "... time" for the single forms).
TDateTime StrToDateTime(const std::string& s);
TDateTime StrToDateTime(const std::string& s, const TFormatSettings& fs);
TDateTime StrToDate(const std::string& s);
TDateTime StrToDate(const std::string& s, const TFormatSettings& fs);
TDateTime StrToTime(const std::string& s);
TDateTime StrToTime(const std::string& s, const TFormatSettings& fs);
bool TryStrToDateTime(const std::string& s, TDateTime& value, const TFormatSettings& fs);

// Date and time routines the resource project needs: date-time values
// (days since 30 December 1899, fraction = time of day), their texts in the
// format settings in force, and a clock that tests can set.
// Stands in until the run-time library carries them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "rtl/SysUtils.h"

using TDateTime = double;

namespace resdate {
// Raises EConvertError for a date or time that does not exist.
TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day);
TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec);
void DecodeDate(TDateTime D, uint16_t& Year, uint16_t& Month, uint16_t& Day);
void DecodeTime(TDateTime D, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);
bool IsValidDate(int Year, int Month, int Day);
// The local date and time, from the clock set by SetClock when there is one.
TDateTime Now();
void SetClock(std::function<TDateTime()> Clock);
std::string FormatDateTime(const std::string& Fmt, TDateTime D);
std::string DateToStr(TDateTime D);       // ShortDateFormat
std::string TimeToStr(TDateTime D);       // LongTimeFormat
std::string DateTimeToStr(TDateTime D);   // both; no time when it is midnight
// Date in ShortDateFormat's field order, optionally followed by a time;
// two-digit years on TwoDigitYearCenturyWindow. Raises EConvertError.
TDateTime StrToDateTime(const std::string& Text);
}  // namespace resdate

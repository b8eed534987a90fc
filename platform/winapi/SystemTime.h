// The system time in UTC, as GetSystemTime gives it, from a clock that tests
// can replace.
#pragma once

#include <cstdint>
#include <functional>

struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;  // 0 = Sunday
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

void GetSystemTime(SYSTEMTIME& Time);
// Replaces the clock; nullptr restores the system's.
void SetSystemTimeSource(std::function<SYSTEMTIME()> Source);

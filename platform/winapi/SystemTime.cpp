// UTC from clock_gettime, broken down with gmtime_r (no locale, no time zone).
#include "winapi/SystemTime.h"

#include <ctime>

namespace {
// Fills a SYSTEMTIME from a replaceable callback when one is set, and otherwise from the real-time
// clock. The setter and the reader share one function-local static, constructed on first use; an
// empty function in it selects the system clock.
std::function<SYSTEMTIME()>& Source() {
    static std::function<SYSTEMTIME()> s;
    return s;
}
}  // namespace

void GetSystemTime(SYSTEMTIME& Time) {
    if (Source()) {
        Time = Source()();
        return;
    }
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    std::tm tm{};
    ::gmtime_r(&ts.tv_sec, &tm);
    Time.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    Time.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    Time.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    Time.wDay = static_cast<uint16_t>(tm.tm_mday);
    Time.wHour = static_cast<uint16_t>(tm.tm_hour);
    Time.wMinute = static_cast<uint16_t>(tm.tm_min);
    Time.wSecond = static_cast<uint16_t>(tm.tm_sec);
    // Cut, not rounded: 999,999,999 ns gives 999, so the field never reaches 1000.
    Time.wMilliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
}

void SetSystemTimeSource(std::function<SYSTEMTIME()> Source_) { Source() = std::move(Source_); }

// The class library's basic run-time routines: the exception root, the
// format settings, Format with its argument records, and integer text
// conversions. Every later module formats numbers and messages through
// these so that widths, precisions and separators behave one way everywhere.
#pragma once

#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

class QLocale;

// Root of our exception classes; Message is what a message box shows.
class Exception : public std::exception {
  public:
    explicit Exception(std::string msg) : Message(std::move(msg)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    std::string Message;
};

class EConvertError : public Exception {
  public:
    using Exception::Exception;
};

// The message of the exception being handled ("Unknown exception" for one
// that is no std::exception). Call it only inside a catch block.
std::string CurrentExceptionMessage();

// Locale-dependent settings used by Format (%n %m %f) and the date/time
// routines. Texts are code page 1252. In ShortDateFormat/LongDateFormat '/'
// stands for DateSeparator, in the time formats ':' for TimeSeparator.
struct TFormatSettings {
    uint8_t CurrencyFormat = 0;  // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    uint8_t NegCurrFormat = 0;   // 0..15, the class library's table
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    uint8_t CurrencyDecimals = 2;
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    std::string CurrencyString = "$";
    std::string ShortDateFormat = "m/d/yyyy";
    std::string LongDateFormat = "dddd, mmmm d, yyyy";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortTimeFormat = "h:nn AMPM";
    std::string LongTimeFormat = "h:nn:ss AMPM";
    std::string ShortMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string LongMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                      "July",    "August",   "September", "October", "November", "December"};
    std::string ShortDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::string LongDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    int TwoDigitYearCenturyWindow = 50;

    // The fixed English/US settings above (what tests start from).
    static TFormatSettings English() { return TFormatSettings(); }
    // Settings derived from a locale; texts 1252 cannot show keep the English
    // defaults. FromSystemLocale uses the user's locale (QLocale::system()).
    static TFormatSettings FromLocale(const QLocale& locale);
    static TFormatSettings FromSystemLocale();
};

// Process-wide settings: computed from the user's locale on first use,
// assignable afterwards (tests inject their own).
TFormatSettings& FormatSettings();

// One argument of Format, like the class library's "array of const" entry.
// Strings are referenced, not copied: a TVarRec lives only as long as the
// call it is built for.
struct TVarRec {
    enum Kind { vtInteger, vtInt64, vtExtended, vtString, vtPointer };
    Kind VType;
    union {
        int64_t VInt;  // vtInteger holds a 32-bit value, vtInt64 a 64-bit one
        double VExtended;
        const void* VPointer;
    };
    std::string_view VString;

    TVarRec(int v) : VType(vtInteger), VInt(v) {}
    TVarRec(unsigned v) : VType(vtInt64), VInt(v) {}
    TVarRec(long v) : VType(vtInt64), VInt(v) {}
    TVarRec(unsigned long v) : VType(vtInt64), VInt(static_cast<int64_t>(v)) {}
    TVarRec(long long v) : VType(vtInt64), VInt(v) {}
    TVarRec(unsigned long long v) : VType(vtInt64), VInt(static_cast<int64_t>(v)) {}
    TVarRec(double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(const char* s) : VType(vtString), VInt(0), VString(s ? s : "") {}
    TVarRec(const std::string& s) : VType(vtString), VInt(0), VString(s) {}
    TVarRec(std::string_view s) : VType(vtString), VInt(0), VString(s) {}
    TVarRec(const void* p) : VType(vtPointer), VPointer(p) {}
    TVarRec(void* p) : VType(vtPointer), VPointer(p) {}
    TVarRec(bool) = delete;  // a bool is no number in Format; catch it at compile time
};

// Format specifiers: "%" [index ":"] ["-"] [width] ["." precision] type, with
// '*' taking a width, precision or index from the arguments, and "%%" for '%'.
// Types d u x s e f g n m p (case-insensitive; hex is always upper case).
// A precision on d/u/x is the minimum number of digits. A width written with
// a leading zero ("%02d") pads d/u/x with zeros when no precision is given.
// %p shows all 16 hex digits of a 64-bit pointer. %e %f %g %n %m also take
// integer arguments. A bad specifier, a missing argument or an argument of the wrong kind raises
// EConvertError "Format '<fmt>' invalid or incompatible with argument".
std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args);
std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args, const TFormatSettings& settings);

std::string IntToStr(int64_t v);
// Upper-case hex with at least `digits` digits; a negative value is shown in
// the two's complement of its type's width.
std::string IntToHex(int v, int digits);
std::string IntToHex(unsigned v, int digits);
std::string IntToHex(long v, int digits);
std::string IntToHex(unsigned long v, int digits);
std::string IntToHex(long long v, int digits);
std::string IntToHex(unsigned long long v, int digits);

// Decimal or hex ("$1F", "0x1F") with an optional sign and leading blanks.
// Raises EConvertError "'<s>' is not a valid integer value".
int StrToInt(const std::string& s);
int StrToIntDef(const std::string& s, int def);
bool TryStrToInt(const std::string& s, int& value);
int64_t StrToInt64(const std::string& s);
bool TryStrToInt64(const std::string& s, int64_t& value);

// Shortest text with up to 15 significant digits (the %g form).
std::string FloatToStr(double v);
std::string FloatToStr(double v, const TFormatSettings& settings);

// ASCII-only case routines (the class library's non-"Ansi" ones).
std::string UpperCase(const std::string& s);
std::string LowerCase(const std::string& s);
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
int CompareStr(const std::string& a, const std::string& b);

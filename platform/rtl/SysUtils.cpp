// Format and the integer/float text conversions. Floats go through our own
// decimal digit string (18 significant digits, then rounded half away from
// zero) rather than printf's rounding, so that 0.125 shows as "0.13" the way
// the class library does it, and so that separators come from the settings
// and never from the process locale.
#include "rtl/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

// Turns argument lists, integers and floating-point values into text, and reads integers back from
// text. Format parses each specifier, picks the argument and hands it to a digit or float helper,
// then pads the result to the width. A finite float is first split by ToDecimal, then cut by
// RoundDigits, and only then laid out as fixed, exponent, general or currency text. The overloads
// without a settings argument read the shared FormatSettings() at the time of the call. Bad format
// strings and unreadable numbers raise EConvertError, while the Try forms report failure by
// returning false.
std::string CurrentExceptionMessage() {
    try {
        // Rethrows the exception now being handled so that its type can be sorted out here. This
        // works only while a catch handler is active; with no current exception, a bare throw ends
        // the program through std::terminate.
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception";
    }
}

namespace {

// Being noreturn matters to the callers: Format's lambdas and its float branch rely on control not
// coming back with a value left unset.
[[noreturn]] void FormatError(const std::string& fmt) {
    throw EConvertError("Format '" + fmt + "' invalid or incompatible with argument");
}

std::string HexDigits(uint64_t v, int minDigits) {
    // Sixteen digits are the most a 64-bit value needs. They are produced lowest first and read
    // back in reverse.
    char buf[17];
    int n = 0;
    // The body runs at least once, so 0 gives "0" and not an empty string.
    do {
        buf[n++] = "0123456789ABCDEF"[v & 15];
        v >>= 4;
    } while (v);
    std::string s;
    if (minDigits > n) s.assign(static_cast<size_t>(minDigits - n), '0');
    while (n) s += buf[--n];
    return s;
}

// minDigits is a lower bound, not a cut: 7 with 3 gives "007", and 12345 with 3 stays "12345".
std::string DecDigits(uint64_t v, int minDigits) {
    std::string s = std::to_string(v);
    if (minDigits > static_cast<int>(s.size())) s.insert(0, static_cast<size_t>(minDigits) - s.size(), '0');
    return s;
}

// A finite double as sign, significant digits and decimal exponent:
// value = 0.DIGITS * 10^Exp. Digits holds no leading zero (empty for 0).
struct Decimal {
    bool Neg = false;
    std::string Digits;
    // Position of the decimal point relative to Digits: 12.5 is "125" with Exp 2, and 0.05 is "5"
    // with Exp -1.
    int Exp = 0;
};

// v must be finite, since "inf" or "nan" has no exponent part to find; the callers divert those to
// NonFinite first. Negative zero comes back with Neg set and Digits empty, so callers check Digits
// before writing a minus sign.
Decimal ToDecimal(double v) {
    Decimal d;
    d.Neg = std::signbit(v);
    v = std::fabs(v);
    if (v == 0) return d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17e", v);  // d.ddddddddddddddddde±x
    const char* e = std::strchr(buf, 'e');
    d.Digits.assign(1, buf[0]);
    // Starting at buf + 2 steps over the decimal point, so it doesn't matter which character the
    // process locale put there.
    d.Digits.append(buf + 2, static_cast<size_t>(e - (buf + 2)));
    // printf puts one digit before the point while Decimal puts none, hence the + 1: 12.5 prints
    // as 1.25...e+01 and gets Exp 2.
    d.Exp = std::atoi(e + 1) + 1;
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
    return d;
}

// Keeps `keep` leading digits (may be <= 0), rounding half away from zero.
void RoundDigits(Decimal& d, int keep) {
    if (keep >= static_cast<int>(d.Digits.size())) return;
    // The first dropped position lies above the first digit, so the value is less than a tenth of
    // the last kept unit and rounds to zero. Example: 0.0004 with two decimals has Exp -3 and keep
    // -1.
    if (keep < 0) {
        d.Digits.clear();
        return;
    }
    // The index is valid because keep is now between 0 and size - 1. Only this one digit decides,
    // as ties go away from zero: 0.125 to two decimals keeps "12", sees '5' and becomes "13".
    bool up = d.Digits[static_cast<size_t>(keep)] >= '5';
    d.Digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[static_cast<size_t>(i)] == '9') d.Digits[static_cast<size_t>(i--)] = '0';
        if (i >= 0) {
            ++d.Digits[static_cast<size_t>(i)];
        } else {
            // Each kept digit was a 9, or none was kept, so the carry becomes a new leading digit
            // and the point moves. 9.5 to no decimals turns "9" into "10" with Exp 2; 0.006 to two
            // decimals keeps nothing and becomes "1" with Exp -1, which is 0.01.
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exp;
        }
    }
    while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
}

// Positions outside the stored digits read as '0'. That restores stripped trailing zeros and also
// supplies the zeros right after the point: 0.05 has Exp -1, so its decimals are read at -1 and 0,
// giving "05".
char DigitAt(const Decimal& d, int i) {  // i-th digit after "0." (0-based)
    return i >= 0 && i < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<size_t>(i)] : '0';
}

// Fixed notation without sign: integer part (optionally grouped by three)
// and `decimals` digits after the separator.
std::string FixedBody(double v, int decimals, bool group, const TFormatSettings& fs, bool& neg) {
    Decimal d = ToDecimal(v);
    // Integer digits plus decimals is the number of leading digits to keep. Rounding must come
    // before the integer part is sized, because a carry can raise Exp.
    RoundDigits(d, d.Exp + decimals);
    // Decided after rounding, so that -0.001 with two decimals shows as "0.00" and not "-0.00".
    // The sign is returned separately because currency layouts place it in different spots.
    neg = d.Neg && !d.Digits.empty();
    // Sized once, "0" when there is no integer digit: assigning "0" to an
    // emptied string made GCC 12 at -O3 warn of an overlapping copy.
    std::string intPart(static_cast<size_t>(std::max(d.Exp, 1)), '0');
    for (int i = 0; i < d.Exp; ++i) intPart[static_cast<size_t>(i)] = DigitAt(d, i);
    // A zero ThousandSeparator turns grouping off.
    if (group && fs.ThousandSeparator) {
        std::string g;
        int n = static_cast<int>(intPart.size());
        for (int i = 0; i < n; ++i) {
            // Counts the digits still to come: with 1234567, separators go in before index 1 and
            // index 4, giving 1,234,567.
            if (i > 0 && (n - i) % 3 == 0) g += fs.ThousandSeparator;
            g += intPart[static_cast<size_t>(i)];
        }
        intPart.swap(g);
    }
    if (decimals > 0) {
        intPart += fs.DecimalSeparator;
        for (int i = 0; i < decimals; ++i) intPart += DigitAt(d, d.Exp + i);
    }
    return intPart;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    return v < 0 ? "-INF" : "INF";
}

// prec counts all significant digits, including the one before the separator: 12345.678 with 4
// gives "1.235E+004".
std::string ExponentForm(double v, int prec, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return NonFinite(v);
    prec = std::clamp(prec, 1, 18);
    Decimal d = ToDecimal(v);
    RoundDigits(d, prec);
    std::string s;
    if (d.Neg && !d.Digits.empty()) s += '-';
    s += DigitAt(d, 0);
    if (prec > 1) {
        s += fs.DecimalSeparator;
        for (int i = 1; i < prec; ++i) s += DigitAt(d, i);
    }
    // Zero has Exp 0, which would otherwise show as exponent -1.
    int e = d.Digits.empty() ? 0 : d.Exp - 1;
    s += 'E';
    s += e < 0 ? '-' : '+';
    s += DecDigits(static_cast<uint64_t>(std::abs(e)), 3);
    return s;
}

// prec is an upper limit on significant digits, and trailing zeros are not shown. Unlike
// ExponentForm, its exponent has no plus sign and no padding: 1e15 at 15 digits gives "1E15".
std::string GeneralForm(double v, int prec, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return NonFinite(v);
    prec = std::clamp(prec, 1, 18);
    Decimal d = ToDecimal(v);
    RoundDigits(d, prec);
    if (d.Digits.empty()) return "0";
    std::string s;
    if (d.Neg) s += '-';
    int nd = static_cast<int>(d.Digits.size());
    // Fixed notation while the integer digits fit the precision and the value
    // is at least 0.00001 (0.1^4 * 0.1 = exponent -4).
    if (d.Exp <= prec && d.Exp >= -4) {
        if (d.Exp <= 0) {
            s += '0';
            s += fs.DecimalSeparator;
            // Exp is zero or negative here, and its magnitude is the count of zeros after the
            // point: 0.00001 has Exp -4 and digit "1", so four zeros precede it.
            s.append(static_cast<size_t>(-d.Exp), '0');
            s += d.Digits;
        } else {
            // Runs over Exp rather than the stored digits, so 1200, held as "12" with Exp 4, gets
            // its zeros back.
            for (int i = 0; i < d.Exp; ++i) s += DigitAt(d, i);
            if (nd > d.Exp) {
                s += fs.DecimalSeparator;
                s.append(d.Digits, static_cast<size_t>(d.Exp), std::string::npos);
            }
        }
        return s;
    }
    s += d.Digits[0];
    if (nd > 1) {
        s += fs.DecimalSeparator;
        s.append(d.Digits, 1, std::string::npos);
    }
    int e = d.Exp - 1;
    s += 'E';
    if (e < 0) s += '-';
    s += std::to_string(std::abs(e));
    return s;
}

std::string CurrencyForm(double v, int decimals, const TFormatSettings& fs) {
    if (!std::isfinite(v)) return NonFinite(v);
    bool neg = false;
    std::string n = FixedBody(v, decimals, true, fs, neg);
    const std::string& c = fs.CurrencyString;
    if (!neg) {
        switch (fs.CurrencyFormat) {
        case 1:
            return n + c;
        case 2:
            return c + " " + n;
        case 3:
            return n + " " + c;
        default:
            return c + n;
        }
    }
    // Reached only when the rounded amount is still negative, so a tiny loss that shows as zero
    // uses the positive layout. Format 1 gives "-$1,234.50"; 0 and unlisted values give
    // "($1,234.50)".
    switch (fs.NegCurrFormat) {
    case 1:
        return "-" + c + n;
    case 2:
        return c + "-" + n;
    case 3:
        return c + n + "-";
    case 4:
        return "(" + n + c + ")";
    case 5:
        return "-" + n + c;
    case 6:
        return n + "-" + c;
    case 7:
        return n + c + "-";
    case 8:
        return "-" + n + " " + c;
    case 9:
        return "-" + c + " " + n;
    case 10:
        return n + " " + c + "-";
    case 11:
        return c + " " + n + "-";
    case 12:
        return c + " -" + n;
    case 13:
        return n + "- " + c;
    case 14:
        return "(" + c + " " + n + ")";
    case 15:
        return "(" + n + " " + c + ")";
    default:
        return "(" + c + n + ")";
    }
}

}  // namespace

std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args) {
    return Format(fmt, args, FormatSettings());
}

// A specifier reads as %[index:][-][width][.precision]type, with "%%" for a percent sign.
// Arguments beyond those used are ignored, but a missing argument or one of the wrong type raises
// EConvertError.
std::string Format(const std::string& fmt, std::initializer_list<TVarRec> args, const TFormatSettings& fs) {
    std::string out;
    out.reserve(fmt.size() + 16);
    const TVarRec* argv = args.begin();
    const size_t argc = args.size();
    size_t next = 0;
    const size_t n = fmt.size();
    size_t i = 0;

    auto argAt = [&](size_t k) -> const TVarRec& {
        if (k >= argc) FormatError(fmt);
        return argv[k];
    };
    auto intArg = [&](const TVarRec& a) -> int64_t {
        if (a.VType != TVarRec::vtInteger && a.VType != TVarRec::vtInt64) FormatError(fmt);
        return a.VInt;
    };
    // A number or '*' (taken from the next argument); -1 when absent.
    auto number = [&](bool& zeroLead) -> int64_t {
        zeroLead = false;
        if (i < n && fmt[i] == '*') {
            ++i;
            return std::max<int64_t>(intArg(argAt(next++)), 0);  // a negative '*' counts as 0
        }
        if (i >= n || fmt[i] < '0' || fmt[i] > '9') return -1;
        zeroLead = fmt[i] == '0';
        int64_t v = 0;
        while (i < n && fmt[i] >= '0' && fmt[i] <= '9') {
            v = v * 10 + (fmt[i++] - '0');
            if (v > 1000000) FormatError(fmt);  // no sane width; refuse a huge allocation
        }
        return v;
    };

    while (i < n) {
        char c = fmt[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < n && fmt[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        bool zero = false, dummy = false, left = false;
        // This first number may be an argument index or the width; only a following ':' tells
        // which.
        int64_t width = number(zero);
        if (i < n && fmt[i] == ':') {
            ++i;
            if (width < 0) FormatError(fmt);
            // The index moves the running position and does not just pick one argument: after
            // "%1:s", a plain "%s" takes argument 2.
            next = static_cast<size_t>(width);
            width = -1;
        }
        if (width < 0) {
            if (i < n && fmt[i] == '-') {
                left = true;
                ++i;
            }
            // The call also resets zero, so the index in "%0:5d" isn't mistaken for a request to
            // pad with zeros.
            width = number(zero);
        }
        if (width < 0) width = 0;
        // number() limits only written digits; a width taken through '*' is first checked here.
        if (width > 1000000) FormatError(fmt);
        int64_t prec = -1;
        if (i < n && fmt[i] == '.') {
            ++i;
            prec = number(dummy);
            // A point without digits means precision 0, which differs from -1, no precision given,
            // where the type's default applies.
            if (prec < 0) prec = 0;
            if (prec > 1000000) FormatError(fmt);
        }
        if (i >= n) FormatError(fmt);
        // Setting this bit lowercases ASCII letters, so "%D" and "%d" are the same.
        char type = static_cast<char>(fmt[i++] | 0x20);
        std::string s;
        switch (type) {
        case 'd':
        case 'u':
        case 'x': {
            const TVarRec& a = argAt(next++);
            int64_t v = intArg(a);
            bool is32 = a.VType == TVarRec::vtInteger;
            int minDigits = prec < 0 ? 0 : static_cast<int>(prec);
            std::string sign;
            if (type == 'd') {
                // Negating in unsigned arithmetic keeps the lowest int64_t value valid, as its
                // magnitude doesn't fit the signed type.
                uint64_t mag = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
                if (v < 0) sign = "-";
                s = DecDigits(mag, minDigits);
            } else {
                // A 32-bit argument is cut back to 32 bits, so -1 shows in hex as FFFFFFFF and not
                // as sixteen Fs.
                uint64_t u = is32 ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
                s = type == 'u' ? DecDigits(u, minDigits) : HexDigits(u, minDigits);
            }
            // Zeros go in before the sign is added, so that it stays in front: "%05d" with -42
            // makes "0042" and then "-0042". A precision or left alignment turns this padding off,
            // leaving blanks.
            if (zero && prec < 0 && !left && static_cast<int64_t>(s.size() + sign.size()) < width)
                s.insert(0, static_cast<size_t>(width) - s.size() - sign.size(), '0');
            s.insert(0, sign);
            break;
        }
        case 's': {
            const TVarRec& a = argAt(next++);
            if (a.VType != TVarRec::vtString) FormatError(fmt);
            std::string_view v = a.VString;
            if (prec >= 0 && static_cast<size_t>(prec) < v.size()) v = v.substr(0, static_cast<size_t>(prec));
            s.assign(v);
            break;
        }
        case 'e':
        case 'f':
        case 'g':
        case 'n':
        case 'm': {
            const TVarRec& a = argAt(next++);
            double v;
            if (a.VType == TVarRec::vtExtended)
                v = a.VExtended;
            else if (a.VType == TVarRec::vtInteger || a.VType == TVarRec::vtInt64)
                v = static_cast<double>(a.VInt);
            else
                FormatError(fmt);
            // ToDecimal supplies 18 significant digits, so more precision is cut to 18. An absent
            // precision stays -1 for the defaults below: significant digits for 'e' and 'g',
            // decimals for the rest.
            int p = static_cast<int>(std::min<int64_t>(prec, 18));
            if (type == 'e') {
                s = ExponentForm(v, p < 0 ? 15 : p, fs);
            } else if (type == 'g') {
                s = GeneralForm(v, p < 0 ? 15 : p, fs);
            } else if (type == 'm') {
                s = CurrencyForm(v, p < 0 ? fs.CurrencyDecimals : p, fs);
            } else if (!std::isfinite(v)) {
                s = NonFinite(v);
            } else {
                bool neg = false;
                s = FixedBody(v, p < 0 ? 2 : p, type == 'n', fs, neg);
                if (neg) s.insert(0, "-");
            }
            break;
        }
        case 'p': {
            const TVarRec& a = argAt(next++);
            if (a.VType != TVarRec::vtPointer) FormatError(fmt);
            // Two hex digits per byte give pointers a fixed width, with leading zeros.
            s = HexDigits(reinterpret_cast<uintptr_t>(a.VPointer), static_cast<int>(2 * sizeof(void*)));
            break;
        }
        default:
            FormatError(fmt);
        }
        // Width is a minimum; longer text is not cut.
        if (static_cast<int64_t>(s.size()) < width) {
            size_t pad = static_cast<size_t>(width) - s.size();
            if (left)
                s.append(pad, ' ');
            else
                s.insert(0, pad, ' ');
        }
        out += s;
    }
    return out;
}

std::string IntToStr(int64_t v) { return std::to_string(v); }

// Going through uint32_t keeps a negative int at eight digits. The signed long and long long
// overloads extend the sign to 64 bits instead.
std::string IntToHex(int v, int digits) { return HexDigits(static_cast<uint32_t>(v), digits); }
std::string IntToHex(unsigned v, int digits) { return HexDigits(v, digits); }
std::string IntToHex(long v, int digits) { return HexDigits(static_cast<uint64_t>(v), digits); }
std::string IntToHex(unsigned long v, int digits) { return HexDigits(v, digits); }
std::string IntToHex(long long v, int digits) { return HexDigits(static_cast<uint64_t>(v), digits); }
std::string IntToHex(unsigned long long v, int digits) { return HexDigits(v, digits); }

// Accepts leading blanks, a sign, then decimal digits or hex after '$' or "0x". Anything else,
// trailing blanks included, fails, and value is written only on success.
bool TryStrToInt64(const std::string& s, int64_t& value) {
    size_t i = 0, n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    unsigned base = 10;
    if (i < n && s[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // Rejects empty or blank text and a sign or prefix with no digit after it.
    if (i >= n) return false;
    uint64_t v = 0;
    // Decimal text must fit int64_t, with one more allowed for negatives. Hex may use all 64 bits,
    // so sixteen Fs after '$' read as -1.
    const uint64_t limit = base == 16 ? std::numeric_limits<uint64_t>::max()
                                      : static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) + (neg ? 1 : 0);
    for (; i < n; ++i) {
        char c = s[i];
        unsigned dgt;
        if (c >= '0' && c <= '9')
            dgt = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            dgt = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            dgt = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // Tests before multiplying, because v * base + dgt could wrap. For "9223372036854775808",
        // v is 922337203685477580 at the last digit, while (limit - 8) / 10 is 922337203685477579,
        // so it is refused.
        if (v > (limit - dgt) / base) return false;
        v = v * base + dgt;
    }
    value = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

bool TryStrToInt(const std::string& s, int& value) {
    int64_t v;
    if (!TryStrToInt64(s, v)) return false;
    // Hex text may spell a negative 32-bit value ("$FFFFFFFF" = -1).
    bool hex = s.find_first_of("$xX") != std::string::npos;
    // The text has already parsed, so a '$' or 'x' in it can only be the hex prefix. Hex wider
    // than 32 bits is left alone and fails the range check below.
    if (hex && v >= 0 && v <= 0xFFFFFFFFLL) v = static_cast<int32_t>(static_cast<uint32_t>(v));
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    value = static_cast<int>(v);
    return true;
}

int StrToInt(const std::string& s) {
    int v;
    if (!TryStrToInt(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

int StrToIntDef(const std::string& s, int def) {
    int v;
    return TryStrToInt(s, v) ? v : def;
}

int64_t StrToInt64(const std::string& s) {
    int64_t v;
    if (!TryStrToInt64(s, v)) throw EConvertError("'" + s + "' is not a valid integer value");
    return v;
}

// Fifteen digits hide the binary remainder: 0.1 shows as "0.1", where 18 digits would give
// 0.100000000000000006.
std::string FloatToStr(double v) { return GeneralForm(v, 15, FormatSettings()); }
std::string FloatToStr(double v, const TFormatSettings& settings) { return GeneralForm(v, 15, settings); }

// Changes ASCII letters only; accented characters keep their bytes, and so CompareText treats
// their two cases as different.
std::string UpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string LowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
}

// Only the sign of the result has meaning. When one string is a prefix of the other, the shorter
// sorts first.
int CompareStr(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        int d = static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
        if (d) return d;
    }
    return static_cast<int>(a.size()) - static_cast<int>(b.size());
}

// Folding to upper case affects order as well as equality: '_' sorts after the letters here, but
// before lowercase ones in CompareStr.
int CompareText(const std::string& a, const std::string& b) { return CompareStr(UpperCase(a), UpperCase(b)); }
bool SameText(const std::string& a, const std::string& b) { return CompareText(a, b) == 0; }

// Code page 1252 tables. Bytes 0x00..0x7F and 0xA0..0xFF equal their
// Unicode code points; only 0x80..0x9F need the table below.
#include "rtl/Ansi.h"

#include <QFile>
#include <QString>

#include <algorithm>

namespace {

// Both directions use this table: ToUnicode indexes it by byte minus 0x80, and FromUnicode
// searches it and adds the index back to 0x80. Entries must therefore stay in byte order and be
// distinct. Byte 0x80 gives 0x20AC at index 0, and finding 0x20AC gives 0x80 again.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

char32_t ToUnicode(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b; }

// Code points 0x80..0x9F are not passed straight through: they go to the search like the rest.
// U+0081 is in the table and gives byte 0x81, but U+0080 is not, so it becomes '?'.
char FromUnicode(char32_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

// Three bytes are the longest form here, which is enough because the argument comes from ToUnicode
// and so stays below 0x10000. 0x20AC takes the last branch and becomes E2 82 AC.
void PutUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Hands each character of UTF-8 text to Put, or kMalformed for a stray
// continuation byte, an invalid lead byte, a truncated sequence (decoding
// resumes at the offending byte), an overlong form, a surrogate or a value
// above U+10FFFF.
constexpr char32_t kMalformed = 0xFFFFFFFF;

template <class Put>
void DecodeUtf8(const std::string& s, Put put) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // The leading bits give the sequence length; 0 marks bytes that cannot start one,
        // 0x80..0xBF and 0xF8..0xFF.
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0) {
            put(kMalformed);
            ++i;
            continue;
        }
        char32_t u = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        int k = 1;
        for (; k < len && i + k < n; ++k) {
            unsigned char cb = static_cast<unsigned char>(s[i + k]);
            if ((cb & 0xC0) != 0x80) break;
            u = (u << 6) | (cb & 0x3F);
        }
        // Here k counts the lead byte and the continuation bytes accepted, so at least one byte is
        // skipped and the loop moves on. E2 82 41 gives one kMalformed, then 'A'.
        if (k < len) {
            put(kMalformed);
            i += static_cast<size_t>(k);
            continue;
        }
        // The smallest value that needs each length, indexed by len. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong. Such a well-shaped but forbidden sequence is skipped
        // whole, so it yields one kMalformed.
        static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        put((u < kMin[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) ? kMalformed : u);
        i += static_cast<size_t>(len);
    }
}

// 1252 case pairs outside ASCII: š/Š œ/Œ ž/Ž ÿ/Ÿ and à..þ/À..Þ except ÷/×.
unsigned char Upper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
    case 0x9A:
        return 0x8A;
    case 0x9C:
        return 0x8C;
    case 0x9E:
        return 0x8E;
    // 0xFF stays out of the range above because subtracting 32 would give 0xDF, which is ß and not
    // a capital.
    case 0xFF:
        return 0x9F;
    default:
        return c;
    }
}

// The inverse of Upper on the case pairs, so a pair changed in one must change in the other.
// Comparison and AnsiCompareKey both fold through here, which keeps their orders the same.
unsigned char Lower(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
    case 0x8A:
        return 0x9A;
    case 0x8C:
        return 0x9C;
    case 0x8E:
        return 0x9E;
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

int CompareBytes(const std::string& a, const std::string& b, bool fold) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so that bytes from 0x80 up sort after ASCII even where char is
        // signed.
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (fold) {
            x = Lower(x);
            y = Lower(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

std::string AnsiToUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (char c : s) PutUtf8(out, ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::u16string AnsiToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (char c : s) out += static_cast<char16_t>(ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8ToAnsi(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // One '?' stands for each malformed sequence or missing character, not for each byte, so the
    // result can be shorter than the input.
    DecodeUtf8(s, [&](char32_t u) { out += u == kMalformed ? '?' : FromUnicode(u); });
    return out;
}

std::u16string Utf8ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    DecodeUtf8(s, [&](char32_t u) {
        if (u == kMalformed) {
            out += u'?';
        } else if (u >= 0x10000) {
            // A value above 0xFFFF becomes a surrogate pair: U+1F600 leaves 0xF600, whose upper
            // bits 0x3D give D83D and lower bits 0x200 give DE00.
            out += static_cast<char16_t>(0xD800 + ((u - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((u - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(u);
        }
    });
    return out;
}

std::string Utf16ToAnsi(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t u = s[i];
        // Only the index moves; u still holds the high surrogate, so the line below writes a
        // single '?' for the pair, as it does for a lone surrogate.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
            ++i;  // pair: one character
        out += (u >= 0xD800 && u <= 0xDFFF) ? '?' : FromUnicode(u);
    }
    return out;
}

QString AnsiToQString(const std::string& s) {
    std::u16string u = AnsiToUtf16(s);
    return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

std::string QStringToAnsi(const QString& s) {
    return Utf16ToAnsi(std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size())));
}

QString FileNameToQString(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

// Empty and pure ASCII text count as valid.
bool IsUtf8(const std::string& s) {
    bool ok = true;
    DecodeUtf8(s, [&](char32_t u) { ok = ok && u != kMalformed; });
    return ok;
}

std::string QStringToFileText(const QString& s) { return s.toUtf8().toStdString(); }

QString FileTextToQString(const std::string& s) {
    if (IsUtf8(s)) return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    return AnsiToQString(s);
}

// Text that is not valid UTF-8 is taken as 1252 already and returned unchanged.
std::string FileTextToAnsi(const std::string& s) { return IsUtf8(s) ? Utf8ToAnsi(s) : s; }

namespace {
// A round trip shows any loss: a character 1252 lacks comes back as '?' and differs, while a real
// '?' comes back equal.
bool AnsiHolds(const std::u16string& u) { return AnsiToUtf16(Utf16ToAnsi(u)) == u; }
}  // namespace

std::string QStringToAnsiOrUtf8(const QString& s) {
    const std::u16string u(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<size_t>(s.size()));
    return AnsiHolds(u) ? Utf16ToAnsi(u) : s.toUtf8().toStdString();
}

QString AnsiOrUtf8ToQString(const std::string& s) {
    // Written as UTF-8 only when 1252 could not hold it: valid UTF-8 that
    // 1252 could hold was written as 1252 and reads as such.
    if (IsUtf8(s)) {
        const std::u16string u = Utf8ToUtf16(s);
        // The bytes CE A9 are Ω, which 1252 lacks, so they read as UTF-8. C3 A9 would be é, which
        // 1252 holds, so those bytes read as the two characters Ã©.
        if (!AnsiHolds(u)) return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
    }
    return AnsiToQString(s);
}

std::string QStringToFileName(const QString& name) { return QFile::encodeName(name).toStdString(); }

char AnsiUpperChar(char c) { return static_cast<char>(Upper(static_cast<unsigned char>(c))); }
char AnsiLowerChar(char c) { return static_cast<char>(Lower(static_cast<unsigned char>(c))); }

std::string AnsiUpperCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = AnsiUpperChar(c);
    return r;
}

std::string AnsiLowerCase(const std::string& s) {
    std::string r = s;
    for (char& c : r) c = AnsiLowerChar(c);
    return r;
}

int AnsiCompareText(const std::string& a, const std::string& b) { return CompareBytes(a, b, true); }
// Must fold exactly as CompareBytes does. std::string compares its chars as unsigned bytes, so
// sorted keys follow the same order.
std::string AnsiCompareKey(const std::string& s) { return AnsiLowerCase(s); }
bool AnsiSameText(const std::string& a, const std::string& b) {
    // Folding maps one byte to one byte, so texts of different lengths can never match and the
    // scan is skipped.
    return a.size() == b.size() && CompareBytes(a, b, true) == 0;
}
int AnsiCompareStr(const std::string& a, const std::string& b) { return CompareBytes(a, b, false); }
bool AnsiSameStr(const std::string& a, const std::string& b) { return a == b; }

// Code page 1252 tables. Only the 0x80-0x9F block differs from Latin-1.
#include "Ansi.h"

namespace lanterix {

namespace {

// Indexed by byte minus 0x80, so kHigh[0] is the character of byte 0x80. 0xFFFF marks the five
// bytes the code page leaves undefined: 0x81, 0x8D, 0x8F, 0x90 and 0x9D.
constexpr char16_t kHigh[32] = {0x20AC, 0xFFFF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFF, 0x017D, 0xFFFF,
                                0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFF, 0x017E, 0x0178};

char FromWide(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    // The rest needs a reverse search of the table: 0x2019 sits at index 18 and gives byte 0x92.
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u)
            return char(0x80 + i);
    return '?';
}

}  // namespace

// Takes UTF-16 as raw little-endian bytes, so the data needs no alignment. An odd last byte is
// ignored.
std::string WideToAnsi(std::span<const uint8_t> b) {
    std::string out;
    out.reserve(b.size() / 2);
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
        const char16_t u = char16_t(b[i] | (b[i + 1] << 8));
        if (u >= 0xDC00 && u <= 0xDFFF)
            continue;  // the high half already gave its '?'
        out.push_back(FromWide(u));
    }
    return out;
}

std::string WideToAnsi(const std::u16string& s) {
    std::string out;
    out.reserve(s.size());
    for (char16_t u : s) {
        if (u >= 0xDC00 && u <= 0xDFFF)
            continue;
        out.push_back(FromWide(u));
    }
    return out;
}

std::u16string AnsiToWide(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        char16_t u = c;
        // An undefined byte keeps its own value (0x81 becomes U+0081), so the output has exactly
        // one unit per input byte.
        if (c >= 0x80 && c < 0xA0)
            u = kHigh[c - 0x80] == 0xFFFF ? char16_t(c) : kHigh[c - 0x80];
        out.push_back(u);
    }
    return out;
}

std::u16string Utf8ToWide(const std::string& s) {
    std::u16string out;
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s[i];
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else {
            out.push_back(u'?');
            ++i;
            continue;
        }
        // Keeps the s[i + k] reads below in bounds: a sequence cut off by the end of the text
        // gives one '?' and ends the loop.
        if (i + n > s.size()) {
            out.push_back(u'?');
            break;
        }
        bool ok = true;
        for (size_t k = 1; k < n; ++k) {
            const unsigned char d = s[i + k];
            if ((d & 0xC0) != 0x80)
                ok = false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // After a bad continuation byte only the lead byte is skipped, so the bytes behind it are
        // decoded afresh: E2 41 42 gives "?AB".
        i += ok ? n : 1;
        if (!ok) {
            out.push_back(u'?');
        } else if (cp >= 0x10000) {
            // Splits into a surrogate pair: 0x1F600 leaves 0xF600, which gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            out.push_back(char16_t(0xD800 + (cp >> 10)));
            out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

namespace {

// Upper case for each byte of the code page, filled at compile time. 0xF7 is the division sign and
// has no case; 0xFF has its capital at 0x9F, outside the regular distance of 32.
struct UpperTable {
    unsigned char t[256];
    constexpr UpperTable() : t() {
        for (int c = 0; c < 256; ++c) {
            int u = c;
            if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
                u = c - 32;
            else if (c == 0x9A || c == 0x9C || c == 0x9E)
                u = c - 0x10;
            else if (c == 0xFF)
                u = 0x9F;
            t[c] = (unsigned char)u;
        }
    }
};
constexpr UpperTable kUpper;

}  // namespace

// The cast matters where char is signed: byte 0xE9 would otherwise index at -23.
char AnsiUpperChar(char ch) { return char(kUpper.t[(unsigned char)ch]); }

std::string AnsiUpperCase(std::string s) {
    for (char& c : s)
        c = AnsiUpperChar(c);
    return s;
}

// Orders by upper-cased byte value, not by language rules, so 0xE9 (folded to 0xC9) sorts after
// 'z' (folded to 0x5A). When one text begins the other, the shorter comes first.
int AnsiCompareText(const std::string& a, const std::string& b) {
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = kUpper.t[(unsigned char)a[i]], y = kUpper.t[(unsigned char)b[i]];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace lanterix

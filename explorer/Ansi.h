// The explorer's names for the code page 1252 layer of platform/rtl, and
// the one form its readers add: UTF-16 held as little-endian file bytes.
#pragma once

#include "rtl/Ansi.h"

#include <cstdint>
#include <span>
#include <string>

namespace lanterix {

using ::AnsiCompareKey;
using ::AnsiCompareText;
using ::AnsiUpperCase;
using ::AnsiUpperChar;

// Little-endian UTF-16 code units to 1252 (an odd last byte is ignored).
inline std::string WideToAnsi(std::span<const uint8_t> utf16le) {
    std::u16string units(utf16le.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(utf16le[2 * i] | (utf16le[2 * i + 1] << 8));
    return Utf16ToAnsi(units);
}
inline std::string WideToAnsi(const std::u16string& s) { return Utf16ToAnsi(s); }
inline std::u16string AnsiToWide(const std::string& s) { return AnsiToUtf16(s); }
// Form strings stored as UTF-8.
inline std::u16string Utf8ToWide(const std::string& s) { return Utf8ToUtf16(s); }

}  // namespace lanterix

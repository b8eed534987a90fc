// Code page 1252 text helpers of the explorer: UTF-16 to ANSI conversion,
// upper-casing and the case-insensitive order of its sorted lists. They are
// our own tables, so the process locale never touches the bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace lanterix {

// Converts little-endian UTF-16 code units to 1252; a unit without a 1252
// character becomes '?'. Surrogate pairs give one '?'.
std::string WideToAnsi(std::span<const uint8_t> utf16le);
std::string WideToAnsi(const std::u16string& s);
// 1252 to UTF-16.
std::u16string AnsiToWide(const std::string& s);
// UTF-8 to 1252 (form strings stored as UTF-8).
std::u16string Utf8ToWide(const std::string& s);

char AnsiUpperChar(char c);
std::string AnsiUpperCase(std::string s);
// Case-insensitive order: <0, 0, >0.
int AnsiCompareText(const std::string& a, const std::string& b);

}  // namespace lanterix

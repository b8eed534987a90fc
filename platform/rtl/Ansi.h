// Code page 1252 ("ANSI") text: conversions to and from UTF-8, UTF-16 and
// QString, and case mapping and comparison on 1252 bytes. The system's texts
// are 1252 bytes held in std::string; these tables never consult the process
// locale, so results are the same on every machine. This is the one 1252
// layer: the add-in, the explorer and the Windows stand-ins all use it.
#pragma once

#include <string>

class QString;

// Every byte maps to a character: the five bytes 1252 leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) map to the C1 controls of the same number, so
// a round trip through UTF-8/UTF-16 keeps every byte.
std::string AnsiToUtf8(const std::string& s);
std::u16string AnsiToUtf16(const std::string& s);
// Characters 1252 cannot show, and malformed input, become '?'.
std::string Utf8ToAnsi(const std::string& s);
std::string Utf16ToAnsi(const std::u16string& s);
// UTF-8 to UTF-16 without passing through 1252; malformed input becomes '?'.
std::u16string Utf8ToUtf16(const std::string& s);

QString AnsiToQString(const std::string& s);
std::string QStringToAnsi(const QString& s);
// File names are the operating system's bytes (UTF-8 here), not 1252.
QString FileNameToQString(const std::string& name);
std::string QStringToFileName(const QString& name);

// Text of the files a user searches: what is searched for goes as UTF-8,
// as Linux files hold it; a line read from a file shows as UTF-8 when it is
// valid UTF-8 and as 1252 otherwise, so every byte still shows.
bool IsUtf8(const std::string& s);
std::string QStringToFileText(const QString& s);
QString FileTextToQString(const std::string& s);
// The same line as 1252 text, for the system's messages.
std::string FileTextToAnsi(const std::string& s);
// Text kept in 1252 wherever 1252 holds it, and as UTF-8 only when it
// holds a character 1252 lacks: stored 1252 texts read back as they were,
// and no character is lost to '?'.
std::string QStringToAnsiOrUtf8(const QString& s);
QString AnsiOrUtf8ToQString(const std::string& s);

char AnsiUpperChar(char c);
char AnsiLowerChar(char c);
std::string AnsiUpperCase(const std::string& s);
std::string AnsiLowerCase(const std::string& s);
// The case-insensitive order (<0, 0, >0): byte order after folding both
// sides to lower case, a proper prefix first. Folding to lower rather than
// upper case keeps the punctuation between the two alphabets ([ \ ] ^ _ `)
// before the letters, as the user's locale sorts it: "_A" < "aA".
int AnsiCompareText(const std::string& a, const std::string& b);
// The key of that order: sorting keys by plain bytes gives the order of
// AnsiCompareText on the texts, so a list folds each key once.
std::string AnsiCompareKey(const std::string& s);
bool AnsiSameText(const std::string& a, const std::string& b);
int AnsiCompareStr(const std::string& a, const std::string& b);
bool AnsiSameStr(const std::string& a, const std::string& b);

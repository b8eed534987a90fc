// The small string and process routines the tools share. Texts are 8-bit
// strings in code page 1252; nothing here looks at the process locale.
//
// A separator that is empty counts as not found everywhere, so no routine
// can loop on it.
#pragma once

#include "rtl/Classes.h"
#include "winapi/Process.h"

#include <cstdint>
#include <string>
#include <vector>

// Appends the pieces of Text between occurrences of Separator to Strings.
// The last piece is always appended, also when empty: "a;b;" gives "a", "b"
// and "", and "" gives one empty piece.
void SplitToStrings(const std::string& Text, const std::string& Separator, TStringList& Strings);

// Text without the characters of code 0 to 32 at both ends.
std::string TrimText(const std::string& Text);

// The last Count characters of Text; all of it when Count is not less than
// its length, nothing when Count is not positive.
std::string RightText(const std::string& Text, int Count);

// Text with every occurrence of OldText replaced by NewText.
std::string ReplaceText(const std::string& Text, const std::string& OldText, const std::string& NewText);

// Count copies of Ch.
std::string RepeatChar(char Ch, uint8_t Count);

// Cuts the NUL-terminated buffer Text into tokens in place: writes a NUL
// over the first character of the next Separator and returns Text, keeping
// the position behind the separator for the next call with Text null. With
// no separator left it returns the rest and forgets the position; a call
// with Text null and no position returns null. The position is one for the
// whole process, so only one buffer is cut at a time (UI thread only).
char* NextToken(char* Text, const char* Separator);

// The name of the running Windows version: always empty here.
std::string WindowsVersionText();

// Runs CommandLine[0] with the arguments CommandLine (never through a
// shell) and waits for its end while the application keeps handling its
// events. True when the program was started, also when the wait stopped
// because the application is quitting; false at once when it cannot be
// started (empty list, empty or missing program). The child is always
// reaped.
bool RunAndWait(const std::vector<std::string>& CommandLine);

// True when the process has ended.
bool IsProcessDone(const TChildProcess& Process);

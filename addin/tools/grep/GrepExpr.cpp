// Where a character outside ASCII may stand in an expression of the
// engine's syntax (egrep's: a backslash inside brackets is an ordinary
// character, "{" is no operator).
#include "GrepExpr.h"

namespace grep {

namespace {

// The length of the UTF-8 sequence a lead byte starts (1 for anything else).
size_t SequenceLength(unsigned char b) { return (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1; }

// The end of the bracket expression that starts at `open` (just past its
// "]"), or npos when it does not end; `nonAscii` tells whether it holds a
// byte outside ASCII.
size_t BracketEnd(const std::string& s, size_t open, bool& nonAscii) {
    size_t j = open + 1;
    if (j < s.size() && s[j] == '^') ++j;
    if (j < s.size() && s[j] == ']') ++j;  // a "]" first is itself a member
    nonAscii = false;
    while (j < s.size() && s[j] != ']') {
        const char c = s[j];
        if (c == '[' && j + 1 < s.size() && (s[j + 1] == ':' || s[j + 1] == '.' || s[j + 1] == '=')) {
            const char close[3] = {s[j + 1], ']', 0};
            const size_t k = s.find(close, j + 2);
            if (k == std::string::npos) return std::string::npos;
            for (size_t m = j; m < k; ++m) nonAscii = nonAscii || static_cast<unsigned char>(s[m]) >= 0x80;
            j = k + 2;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) nonAscii = true;
        ++j;
    }
    return j < s.size() ? j + 1 : std::string::npos;
}

}  // namespace

std::string NonAsciiExpressionError(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\\') {
            // An escaped ASCII character is one unit; an escaped byte outside
            // ASCII leaves the rest of its character to the next step.
            i += i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0x80 ? 2 : 1;
        } else if (c == '[') {
            bool nonAscii = false;
            const size_t end = BracketEnd(s, i, nonAscii);
            if (nonAscii)
                return "A bracket expression holds a character outside ASCII: write such characters as "
                       "alternatives, as in (a|b)";
            if (end == std::string::npos) return {};  // the engine names the missing "]"
            i = end;
        } else if (c >= 0x80) {
            i += SequenceLength(c);
            if (i < s.size() && (s[i] == '*' || s[i] == '+' || s[i] == '?'))
                return "A repeat follows a character outside ASCII and would repeat its last byte only: put "
                       "the character in parentheses, as in (a)+";
        } else {
            ++i;
        }
    }
    return {};
}

}  // namespace grep

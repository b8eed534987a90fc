// Escape sequences of string-table texts; see ResEscapes.h.
#include "ResEscapes.h"

// Compares with the character range directly, so the locale has no say and a negative char is
// simply no digit.
bool IsDigitChar(char C) { return C >= '0' && C <= '9'; }

// Digits must point at three characters already checked as digits. The weights are octal but 8 and
// 9 count too: "101" gives 65 and "999" gives 657, which ResolveEscapes cuts to 145.
int OctalTripletValue(const char* Digits) { return (Digits[0] - '0') * 64 + (Digits[1] - '0') * 8 + (Digits[2] - '0'); }

static bool HasTriplet(const std::string& T, size_t I) {
    return I + 3 < T.size() && IsDigitChar(T[I + 1]) && IsDigitChar(T[I + 2]) && IsDigitChar(T[I + 3]);
}

// The character a one-letter escape stands for; '\0' when N starts none.
// Here \a stands for 0x08 (backspace), not the bell.
static char SimpleEscape(char N) {
    switch (N) {
    case '\\':
        return '\\';
    case 'a':
        return '\x08';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return '\0';
    }
}

std::string ResolveEscapes(const std::string& Text) {
    std::string R;
    R.reserve(Text.size());
    size_t I = 0;
    while (I < Text.size()) {
        char C = Text[I];
        if (C != '\\') {
            R += C;
            ++I;
            continue;
        }
        // '\0' means no simple escape, also for a backslash at the end of the text. A real NUL can
        // still come from the triplet 000 below.
        if (char E = I + 1 < Text.size() ? SimpleEscape(Text[I + 1]) : '\0') {
            R += E;
            I += 2;
            continue;
        }
        if (HasTriplet(Text, I)) {
            R += char(OctalTripletValue(&Text[I + 1]) & 0xFF);
            I += 4;
            continue;
        }
        // The next character is then read as plain text, which is how \" becomes a bare quote.
        ++I;  // a stray backslash is dropped
    }
    return R;
}

// Running this on its own result changes nothing, since a doubled backslash is itself a kept
// escape.
std::string NormaliseEscapes(const std::string& Text) {
    std::string R;
    R.reserve(Text.size() + 8);
    size_t I = 0;
    while (I < Text.size()) {
        char C = Text[I];
        if (C != '\\') {
            R += C;
            ++I;
            continue;
        }
        if (I + 1 < Text.size()) {
            char N = Text[I + 1];
            if (N == '"' || N == '\\' || N == 'a' || N == 'n' || N == 'r' || N == 't') {
                R += C;
                R += N;
                I += 2;
                continue;
            }
        }
        if (HasTriplet(Text, I)) {
            R.append(Text, I, 4);
            I += 4;
            continue;
        }
        // Doubling lets the backslash survive ResolveEscapes: \q alone would resolve to q, but \\q
        // resolves to \q.
        R += "\\\\";
        ++I;
    }
    return R;
}

std::string RcLiteralBody(const std::string& Chars) {
    static const char Oct[] = "01234567";
    std::string R;
    R.reserve(Chars.size() + 8);
    for (char C : Chars) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the control
        // character test below.
        unsigned char U = static_cast<unsigned char>(C);
        switch (C) {
        case '"':
            R += "\"\"";
            break;
        case '\\':
            R += "\\\\";
            break;
        case '\n':
            R += "\\n";
            break;
        case '\r':
            R += "\\r";
            break;
        case '\t':
            R += "\\t";
            break;
        default:
            // Three digits are written even for small values, so a digit that follows in the text
            // is not taken into the escape: 0x1B becomes \033.
            if (U < 0x20 || U == 0x7F) {
                R += '\\';
                R += Oct[(U >> 6) & 7];
                R += Oct[(U >> 3) & 7];
                R += Oct[U & 7];
            } else {
                R += C;
            }
        }
    }
    return R;
}

// Each character is replaced by exactly one, so the length stays and CR LF becomes two spaces.
std::string PascalCommentText(const std::string& Text) {
    std::string R = Text;
    for (char& C : R) {
        if (C == '}')
            C = ')';
        else if (C == '\r' || C == '\n' || C == '\0' || C == '\x1A')  // Ctrl-Z ends a Pascal source
            C = ' ';
    }
    return R;
}

// The text of a memo control as the project keeps it: code page 1252 with
// lines joined by CR LF, as the class library's memo gives its text. The
// widget itself holds plain line feeds.
#pragma once

#include "rtl/Ansi.h"

#include <QString>

#include <string>

inline std::string MemoToAnsi(const QString& Text) {
    std::string out;
    for (char c : QStringToAnsi(Text)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

inline QString AnsiToMemo(const std::string& Text) {
    std::string s;
    for (size_t i = 0; i < Text.size(); ++i)
        if (!(Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n')) s += Text[i];
    return AnsiToQString(s);
}

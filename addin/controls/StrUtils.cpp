// String and process routines (see StrUtils.h).
#include "StrUtils.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>

#include <cstring>

void SplitToStrings(const std::string& Text, const std::string& Separator, TStringList& Strings) {
    size_t start = 0;
    if (!Separator.empty()) {
        for (size_t pos; (pos = Text.find(Separator, start)) != std::string::npos; start = pos + Separator.size())
            Strings.Add(Text.substr(start, pos - start));
    }
    Strings.Add(Text.substr(start));
}

std::string TrimText(const std::string& Text) {
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    size_t end = Text.size();
    while (end > 0 && blank(Text[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && blank(Text[begin])) ++begin;
    return Text.substr(begin, end - begin);
}

std::string RightText(const std::string& Text, int Count) {
    if (Count <= 0) return std::string();
    if (static_cast<size_t>(Count) >= Text.size()) return Text;
    return Text.substr(Text.size() - static_cast<size_t>(Count));
}

std::string ReplaceText(const std::string& Text, const std::string& OldText, const std::string& NewText) {
    TStringList pieces;
    SplitToStrings(Text, OldText, pieces);
    if (pieces.Count() < 2) return Text;
    std::string result;
    for (int i = 0; i < pieces.Count() - 1; ++i) result += pieces[i] + NewText;
    return result + pieces[pieces.Count() - 1];
}

std::string RepeatChar(char Ch, uint8_t Count) { return std::string(Count, Ch); }

namespace {
char* tokenPosition = nullptr;
}

char* NextToken(char* Text, const char* Separator) {
    if (!Text) {
        Text = tokenPosition;
        if (!Text) return nullptr;
    }
    char* found = Separator && *Separator ? std::strstr(Text, Separator) : nullptr;
    if (found) {
        *found = '\0';
        tokenPosition = found + std::strlen(Separator);
    } else {
        tokenPosition = nullptr;
    }
    return Text;
}

std::string WindowsVersionText() { return std::string(); }

bool RunAndWait(const std::vector<std::string>& CommandLine) {
    TChildProcess child;
    if (!child.Start(CommandLine)) return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        child.Wait();  // no events to keep flowing
        return true;
    }
    if (QCoreApplication::closingDown()) return true;  // the child's reaper collects it later

    // The descriptor turns readable when the child has ended; until then the
    // nested loop sleeps in the event dispatcher. The loop also ends when the
    // application quits (exit() stops every running loop): then we return and
    // leave the child to its reaper.
    QEventLoop loop;
    QSocketNotifier ended(child.DoneFd(), QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    if (!IsProcessDone(child)) loop.exec();
    return true;
}

bool IsProcessDone(const TChildProcess& Process) { return Process.Done(); }

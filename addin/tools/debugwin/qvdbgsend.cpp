// qvdbgsend: sends text to the debug window, one message per argument, or
// one per line of standard input when there are no arguments. Texts are
// taken as UTF-8 and sent in code page 1252, as the window logs them.
// Exit status: 0 all sent, 1 no debug window, 2 a send failed. One
// connection serves all the messages, each still waiting until it is logged.
#include "rtl/Ansi.h"
#include "winapi/CopyData.h"

#include <cstdio>
#include <string>

namespace {

int Send(CopyData::TCopyDataClient& client, const std::string& utf8) {
    std::string text = Utf8ToAnsi(utf8).substr(0, CopyData::kMaxPayloadBytes - 1);
    text += '\0';
    switch (client.Send(text)) {
    case CopyData::TSendResult::Answered:
        return 0;
    case CopyData::TSendResult::NoWindow:
        return 1;
    case CopyData::TSendResult::Failed:
        return 2;
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CopyData::TCopyDataClient client("TDbWinScrn");
    int status = 0;
    auto note = [&](int r) {
        if (r > status) status = r;
    };
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) note(Send(client, argv[i]));
    } else {
        // Lines longer than one message are cut; the rest of the line is
        // read and dropped.
        std::string line;
        bool over = false;
        int c;
        while ((c = std::getchar()) != EOF) {
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                note(Send(client, line));
                line.clear();
                over = false;
            } else if (!over) {
                if (line.size() < CopyData::kMaxPayloadBytes - 1)
                    line += static_cast<char>(c);
                else
                    over = true;
            }
        }
        if (!line.empty()) note(Send(client, line));
    }
    if (status == 1) std::fprintf(stderr, "qvdbgsend: no debug window\n");
    if (status == 2) std::fprintf(stderr, "qvdbgsend: sending failed\n");
    return status;
}

// qvdbgsend: sends text to the debug window, one message per argument, or
// one per line of standard input when there are no arguments. Texts are
// taken as UTF-8 and sent in code page 1252, as the window logs them. A
// text longer than one message carries goes as several messages in order,
// each logged as a line of its own: nothing is cut.
// Exit status: 0 all sent, 1 no debug window, 2 a send failed. One
// connection serves all the messages, each still waiting until it is logged.
// A stopped debug window counts as none, and one that does not take a line
// in time gives way to the next: it drops that line if it wakes later.
#include "rtl/Ansi.h"
#include "winapi/CopyData.h"

#include <cstdio>
#include <string>

namespace {

class TSender {
  public:
    int Status() const { return FStatus; }

    // One whole text, as one line of the log or several.
    void Send(const std::string& Ansi) {
        for (const std::string& payload : CopyData::DebugPayloads(Ansi)) Note(FClient.Send(payload));
    }

    // Standard input a line at a time. A line is held in memory only up to
    // about one message: its full pieces go as soon as they are read.
    void SendLines(std::FILE* In) {
        std::string raw;      // UTF-8 not yet converted
        std::string pending;  // converted, not yet sent
        bool sentPart = false;
        int c;
        auto convert = [&](size_t n) {
            pending += Utf8ToAnsi(raw.substr(0, n));
            raw.erase(0, n);
            while (pending.size() > kPiece) {
                Send(pending.substr(0, kPiece));
                pending.erase(0, kPiece);
                sentPart = true;
            }
        };
        auto endLine = [&] {
            if (!raw.empty() && raw.back() == '\r') raw.pop_back();
            convert(raw.size());
            if (!pending.empty() || !sentPart) Send(pending);
            pending.clear();
            sentPart = false;
        };
        while ((c = std::getc(In)) != EOF) {
            if (c == '\n') {
                endLine();
                continue;
            }
            raw += static_cast<char>(c);
            if (raw.size() >= kRawChunk) {
                // Convert whole characters only; a '\r' may still end the line.
                size_t cut = raw.size() - 1;
                while (cut > raw.size() - 4 && (static_cast<unsigned char>(raw[cut]) & 0xC0) == 0x80) --cut;
                convert(cut);
            }
        }
        if (!raw.empty() || sentPart) endLine();
    }

  private:
    static constexpr size_t kPiece = CopyData::kMaxPayloadBytes - 1;
    static constexpr size_t kRawChunk = 64 * 1024;

    void Note(CopyData::TSendResult r) {
        const int code = r == CopyData::TSendResult::Answered ? 0 : r == CopyData::TSendResult::NoWindow ? 1 : 2;
        if (code > FStatus) FStatus = code;
    }

    CopyData::TCopyDataClient FClient{"TDbWinScrn"};
    int FStatus = 0;
};

}  // namespace

int main(int argc, char** argv) {
    TSender sender;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) sender.Send(Utf8ToAnsi(argv[i]));
    } else {
        sender.SendLines(stdin);
    }
    if (sender.Status() == 1) std::fprintf(stderr, "qvdbgsend: no debug window\n");
    if (sender.Status() == 2) std::fprintf(stderr, "qvdbgsend: sending failed\n");
    return sender.Status();
}

// The line reader: text-mode lines, long lines in pieces, end-of-file
// indication and true file positions.
#include "LineReader.h"
#include "TextFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using qvtest::WriteScratch;
using sievex::LineReader;

namespace {
struct Read {
    std::string text;
    int pos;
    int eof;
};
std::vector<Read> readAll(const std::string& bytes, int max = 10) {
    std::string path = WriteScratch("lines.txt", bytes);
    LineReader r;
    static char buf[1024];
    std::memset(buf, 0, sizeof buf);
    r.setBuffer(buf);
    EXPECT_EQ(r.open(path.c_str()), 1);
    std::vector<Read> out;
    while (!r.eof() && max-- > 0) {
        char* t = r.readLine();
        EXPECT_EQ(t, buf);
        out.push_back(Read{t, r.lastPos(), r.eof()});
    }
    EXPECT_EQ(r.close(), 0);
    return out;
}
}  // namespace

TEST(LineReader, TextModeLinesAndPositions) {
    auto v = readAll("ab\r\ncd\r\ne\rf\n");
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[0].text, "ab\n");
    EXPECT_EQ(v[1].text, "cd\n");
    EXPECT_EQ(v[1].pos, 4);  // first line's length plus 2
    EXPECT_EQ(v[2].text, "e\rf\n");
    EXPECT_EQ(v[2].pos, 8);
    EXPECT_EQ(v[2].eof, 0);          // a final LF leaves the indication off
    EXPECT_EQ(v[3].text, "e\rf\n");  // the next read finds nothing, buffer unchanged
    EXPECT_EQ(v[3].eof, 1);
}

TEST(LineReader, UnterminatedLastLineAndCtrlZ) {
    auto v = readAll("ab\ncd");
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1].text, "cd");
    EXPECT_EQ(v[1].eof, 1);
    auto z = readAll("ab\ncd\x1aqq\n");
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[1].text, "cd");
}

TEST(LineReader, LongLineComesInPieces) {
    // 1500 characters, with CR LF pairs falling across the 2048-byte stream buffer
    std::string bytes = std::string(1500, 'x') + "\n" + std::string(546, 'y') + "\r\nz\r\n";
    auto v = readAll(bytes);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0].text, std::string(1023, 'x'));
    EXPECT_EQ(v[1].text, std::string(477, 'x') + "\n");
    EXPECT_EQ(v[1].pos - v[0].pos, 1023);
    EXPECT_EQ(v[2].text, std::string(546, 'y') + "\n");
    EXPECT_EQ(v[3].text, "z\n");
    EXPECT_EQ(v[3].pos, 1501 + 548);
}

TEST(LineReader, RefusedFiles) {
    // A FIFO with no writer once blocked the open for good; a device that
    // never ends would never end the reading.
    const std::string fifo = qvtest::ScratchFolder() + "/nowriter.fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    LineReader r;
    for (const std::string& name :
         {std::string("/nonexistent/file"), qvtest::ScratchFolder(), fifo, std::string("/dev/zero")}) {
        EXPECT_EQ(r.open(name.c_str()), 0) << name;
        EXPECT_FALSE(r.isOpen()) << name;
    }
    EXPECT_EQ(r.close(), -1);
    // A refusal closes the file that was open before it.
    ASSERT_EQ(r.open(WriteScratch("before.txt", "x\n").c_str()), 1);
    EXPECT_EQ(r.open(fifo.c_str()), 0);
    EXPECT_FALSE(r.isOpen());
}

// The text-mode file under the file grep: CR LF pairs become LF, also when
// a read ends between them; a lone CR stays, before byte 26 and at the very
// end too; byte 26 ends the text; each text position maps back to its file
// offset.
TEST(TextFile, TextModeReadsInPiecesOfEverySize) {
    struct Case {
        std::string raw, text;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n"},
        {"ab\r\r\ncd\r", "ab\r\ncd\r"},
        {"ab\r\x1a\r\nzz", "ab\r"},
        {"ab\x1a\r\n", "ab"},
        {"\r\n\r\n\r\n", "\n\n\n"},
        {"x\ry\n", "x\ry\n"},
        {"", ""},  // long texts, filled below: their pairs fall at every place in a block of 32
        {"", ""},
    };
    // A period of 11 bytes puts a pair at each offset from a 32-byte block's
    // start, the last byte of a block included; the second text has a run
    // without CR first and ends at a byte 26.
    const std::string unit = "ab\r\n\r\r\n\n\rxy", unitText = "ab\n\r\n\n\rxy";
    for (int i = 0; i < 40; ++i) {
        cases[6].raw += unit;
        cases[6].text += unitText;
    }
    cases[7].raw = std::string(45, 'q') + cases[6].raw + "\r\x1a\r\n" + unit;
    cases[7].text = std::string(45, 'q') + cases[6].text + "\r";
    for (const Case& c : cases) {
        const std::string path = WriteScratch("text.txt", c.raw);
        for (size_t n = 2; n <= c.raw.size() + 1; ++n) {
            sievex::TextFile f;
            ASSERT_EQ(f.open(path.c_str()), 0);
            std::string text;
            std::vector<unsigned char> buf(c.raw.size() + 2);
            for (long r; (r = f.read(buf.data(), n)) > 0;)
                text.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(r));
            EXPECT_EQ(text, c.text) << "read size " << n;
            // Each LF made of a pair stands where the pair's CR stood.
            int64_t removed = 0;
            for (size_t t = 0; t < text.size(); ++t) {
                EXPECT_EQ(f.fileOffset(static_cast<int64_t>(t)), static_cast<int64_t>(t) + removed) << t;
                if (text[t] == '\n' && c.raw[t + removed] == '\r') ++removed;
            }
        }
    }
}

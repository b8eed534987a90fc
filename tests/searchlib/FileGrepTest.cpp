// The file grep on a fresh engine: results, offsets and line numbers,
// line counts, errors, case folding and the fault decisions (exact offsets,
// back-reference check without the LF, bounded growth, last good pattern).
#include "GrepEngine.h"
#include "HitRecorder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <regex.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sievex;
using qvtest::WriteScratch;
using sievex_test::Hit;
using sievex_test::hits;

namespace {

struct Outcome {
    int result;
    int lineCount;
    std::vector<Hit> hits;
};

// The stop poll of the tests: answers "go on" to its first calls.
int gPolls = 0, gPollsToGoOn = 0;
int stopAfterSomePolls() { return ++gPolls > gPollsToGoOn ? 1 : 0; }

// A callback that answers 1, which the engine ignores.
int recordAndAnswerOne(int offset, int line, const char* text) {
    sievex_test::recordHit(offset, line, text);
    return 1;
}

class FileGrep : public ::testing::Test {
  protected:
    void SetUp() override {
        hits().clear();
        engine.setCallback(&sievex_test::recordHit);
    }
    Outcome grep(const std::string& pattern, const std::string& bytes, bool prefilter = true) {
        hits().clear();
        engine.setPrefilter(prefilter);
        std::string path = WriteScratch("grep.txt", bytes);
        int r = engine.fileGrep(pattern.c_str(), path.c_str());
        return Outcome{r, engine.lineCount(), hits()};
    }
    GrepEngine engine;
};

}  // namespace

TEST_F(FileGrep, EdgeCasesOfTheScan) {
    struct Case {
        const char* name;
        std::string pattern, text;
        int result, lineCount;
        std::vector<Hit> hits;
    } cases[] = {
        {"empty file", "a", "", 0, 1, {}},
        {"unterminated last line", "a", "a", 1, 2, {{0, 1, "", false}}},
        {"two matches on one line", "b", "abcb\nxx\n", 1, 3, {{0, 1, "", false}}},
        {"ctrl-z ends the file",
         "abc",
         "abc\n\x1a"
         "abc\nabc\n",
         1,
         2,
         {{0, 1, "", false}}},
        {"back-reference confirmed", "(a)b\\1", "abx\naba\n", 1, 3, {{4, 2, "", false}}},
        {"lone CR is a character", "a\rb", "xx\na\rb\n", 1, 3, {{3, 2, "", false}}},
        {"NUL bytes are text", "b", std::string("a\0c\na\0b\n", 8), 1, 3, {{4, 2, "", false}}},
        {"empty pattern matches all", "", "x\n\ny", 3, 4, {{0, 1, "", false}, {2, 2, "", false}, {3, 3, "", false}}},
        {"anchors", "^b|c$", "ab\nbx\nxc\ncx\n", 2, 5, {{3, 2, "", false}, {6, 3, "", false}}},
    };
    for (const Case& c : cases)
        for (bool pre : {true, false}) {
            Outcome r = grep(c.pattern, c.text, pre);
            EXPECT_EQ(r.result, c.result) << c.name;
            EXPECT_EQ(r.lineCount, c.lineCount) << c.name;
            EXPECT_EQ(r.hits, c.hits) << c.name;
        }
}

TEST_F(FileGrep, OffsetsAreTrueFilePositions) {
    // Without the unix flag: the line's position in the file (10 for CR LF
    // lines, 8 for LF lines); with it: the position in the text as read.
    Outcome crlf = grep("xyz", "abc\r\nabd\r\nxyz\r\n");
    ASSERT_EQ(crlf.hits.size(), 1u);
    EXPECT_EQ(crlf.hits[0], (Hit{10, 3, "", false}));
    Outcome lf = grep("xyz", "abc\nabd\nxyz\n");
    EXPECT_EQ(lf.hits[0], (Hit{8, 3, "", false}));
    Outcome mixed = grep("xyz", "abc\r\nab\nq\r\nxyz\n");
    EXPECT_EQ(mixed.hits[0], (Hit{11, 4, "", false}));
    engine.setUnix(1);
    EXPECT_EQ(grep("xyz", "abc\nabd\nxyz\n").hits[0], (Hit{8, 3, "", false}));
    EXPECT_EQ(grep("xyz", "abc\r\nabd\r\nxyz\r\n").hits[0], (Hit{8, 3, "", false}));
}

TEST_F(FileGrep, SmallBuffersSplitPairsAndGrowForLongLines) {
    // Reads of a few bytes split CR LF pairs and force the buffer to grow;
    // the results must not change.
    GrepEngine::Sizes tiny;
    tiny.readSize = 8;
    tiny.allocSize = 12;
    engine.setSizes(tiny);
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += (i % 7 == 3 ? "needle " : "hay ") + std::to_string(i) + (i % 2 ? "\r\n" : "\n");
    std::string longLine(100000, 'x');
    text += longLine + "needle\r\n";
    for (bool pre : {true, false}) {
        Outcome r = grep("needle", text, pre);
        std::vector<Hit> expect;
        size_t pos = 0;
        int line = 1;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            std::string l = text.substr(pos, end - pos);
            if (l.find("needle") != std::string::npos) expect.push_back(Hit{static_cast<int>(pos), line, "", false});
            pos = end + 1;
            ++line;
        }
        EXPECT_EQ(r.hits, expect);
        EXPECT_EQ(r.lineCount, line);
    }
    Outcome one = grep("x", std::string(100000, 'x'));
    EXPECT_EQ(one.result, 1);
    EXPECT_EQ(one.hits, (std::vector<Hit>{{0, 1, "", false}}));
}

TEST_F(FileGrep, CompileErrors) {
    struct Case {
        const char *pattern, *text;
    } cases[] = {
        {"(a", "Unbalanced ("},
        {"a)", "Unbalanced )"},
        {"[ab", "Unbalanced ["},
        {"ab\\", "Unfinished \\ quote"},
        // GNU regex's own texts, also where a loop or an assertion that
        // never reaches it as written is involved
        {"(a)\\2", "Invalid back reference"},
        {"(\\1)++", "Invalid back reference"},
        {"(\\1+)+", "Invalid back reference"},
        {"(a\\1)++", "Invalid back reference"},
        {"(a)|\\1", "Invalid back reference"},
        {"(^+)", "Unmatched ) or \\)"},
        {"(a\\>?)", "Unmatched ) or \\)"},
        {"(*)", "Unmatched ) or \\)"},
        {"(a|\\b*+)", "Unmatched ) or \\)"},
        {"x(a\\1)*", "Invalid back reference"},
        {"[[.ab.]]", "Invalid collation character"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine.compileRegEx(c.pattern), 1) << c.pattern;
        EXPECT_STREQ(engine.lastError(), c.text) << c.pattern;
        hits().clear();
        // FileGrep fails before opening anything: a missing file would give -2.
        EXPECT_EQ(engine.fileGrep(c.pattern, "/nonexistent/file"), -1) << c.pattern;
        EXPECT_STREQ(engine.lastError(), c.text);
        // the same text as glibc's compile of the bytes as written
        re_set_syntax(RE_NO_BK_PARENS | RE_NO_BK_VBAR | RE_NEWLINE_ALT | RE_CONTEXT_INDEP_OPS |
                      RE_CONTEXT_INDEP_ANCHORS);
        re_pattern_buffer raw{};
        const char* err = re_compile_pattern(c.pattern, std::strlen(c.pattern), &raw);
        regfree(&raw);
        const bool automatonText =
            std::strncmp(c.text, "Unbalanced", 10) == 0 || std::strncmp(c.text, "Unfinished", 10) == 0;
        if (!automatonText) {
            ASSERT_NE(err, nullptr) << c.pattern;
            EXPECT_STREQ(err, c.text) << c.pattern;
        }
    }
    // Operators with no operand are skipped by GNU regex, not errors.
    for (const char* ok : {"(*a)", "(a|*b)", "(\\b*|a)", "^*a", "a**", "(a*)", "x|+", "(a)(\\1*b)?\\2"})
        EXPECT_EQ(engine.compileRegEx(ok), 0) << ok << ": " << engine.lastError();
}

TEST_F(FileGrep, LongPatternsAreRefusedAndTheLastGoodOneStays) {
    // 4096 bytes: a long alternation of words still compiles and finds.
    std::string words;
    for (int i = 0; words.size() < 4096 - 6; ++i) words += "w" + std::to_string(10000 + i) + "|";
    words += std::string(4096 - words.size(), 'z');
    ASSERT_EQ(words.size(), 4096u);
    Outcome ok = grep(words, "x\nfoo w10007 bar\nw1000\n");
    EXPECT_EQ(ok.result, 1) << engine.lastError();
    EXPECT_EQ(ok.hits, (std::vector<Hit>{{2, 2, "", false}}));
    for (const std::string& tooLong : {words + "|", "a" + std::string(1 << 20, '?'), std::string(1 << 20, 'x')}) {
        const std::string text = "Pattern too long (" + std::to_string(tooLong.size()) + " bytes; at most 4096)";
        EXPECT_EQ(engine.compileRegEx(tooLong.c_str()), 1);
        EXPECT_EQ(engine.lastError(), text);
        EXPECT_EQ(engine.fileGrep(tooLong.c_str(), "/nonexistent/file"), -1);
        EXPECT_EQ(engine.lastError(), text);
    }
    hits().clear();
    EXPECT_EQ(engine.quickGrep(WriteScratch("grep.txt", "w10003\n").c_str()), 1);
}

TEST_F(FileGrep, FailedOpenLeavesErrorAndCount) {
    grep("a", "a\nb\n");
    ASSERT_EQ(engine.compileRegEx("(a"), 1);
    int count = engine.lineCount();
    hits().clear();
    EXPECT_EQ(engine.fileGrep("a", "/nonexistent/file"), -ENOENT);
    EXPECT_STREQ(engine.lastError(), "Unbalanced (");
    EXPECT_EQ(engine.lineCount(), count);
    EXPECT_TRUE(hits().empty());
    // a folder is refused like a file that cannot be opened
    EXPECT_EQ(engine.fileGrep("a", qvtest::ScratchFolder().c_str()), -EISDIR);
    EXPECT_EQ(engine.lineCount(), count);
}

TEST_F(FileGrep, IgnoreCase) {
    engine.setCase(1);
    std::string pattern = "ABC";
    Outcome r = grep(pattern, "abc\naBc\nab\n");
    EXPECT_EQ(r.result, 2);
    EXPECT_EQ(pattern, "ABC");
    // The pattern is lower-cased before both compiles: \W acts as \w, \B as
    // \b, and letter ranges are not folded.
    EXPECT_EQ(grep("a\\Wb", "axb\na b\n").hits, (std::vector<Hit>{{0, 1, "", false}}));
    EXPECT_EQ(grep("\\Bb", "b\nab\n").hits, (std::vector<Hit>{{0, 1, "", false}}));
    EXPECT_EQ(grep("[A-Z]", "Q\nq\n").hits, (std::vector<Hit>{{2, 2, "", false}}));
    // and a back-reference is confirmed with the translate table
    EXPECT_EQ(grep("(a)\\1", "aA\nab\n").hits, (std::vector<Hit>{{0, 1, "", false}}));
}

TEST_F(FileGrep, QuickGrepUsesLastGoodCompile) {
    std::string path = WriteScratch("quick.txt", "abc\nABC\nxyz\n");
    engine.setCase(1);
    ASSERT_EQ(engine.compileRegEx("abc"), 0);
    for (int i = 0; i < 3; ++i) {
        hits().clear();
        EXPECT_EQ(engine.quickGrep(path.c_str()), 2);
    }
    // a failed compile leaves the last good pattern in force
    EXPECT_EQ(engine.compileRegEx("x(yz"), 1);
    EXPECT_EQ(engine.quickGrep(path.c_str()), 2);
    EXPECT_EQ(engine.compileRegEx("(a)\\3"), 1);  // fails in GNU regex only
    EXPECT_EQ(engine.quickGrep(path.c_str()), 2);
    engine.setCase(0);
    ASSERT_EQ(engine.compileRegEx("abc"), 0);
    EXPECT_EQ(engine.quickGrep(path.c_str()), 1);
}

TEST_F(FileGrep, BackReferenceCheckExcludesLineEnd) {
    EXPECT_EQ(grep("(a)\\1|^$", "abc\n").result, 0);
    EXPECT_EQ(grep("(a)\\1[^x]", "aa\n").result, 0);
    EXPECT_EQ(grep("(a)\\1[^x]", "aab\n").result, 1);
}

TEST_F(FileGrep, WantLineGivesTextCutTo1023) {
    engine.setWantLine(1);
    std::string l2000(2000, 'q'), l1023(1023, 'r');
    Outcome r = grep("q|r", l2000 + "\n" + l1023 + "\r\nnone\n");
    ASSERT_EQ(r.hits.size(), 2u);
    EXPECT_EQ(r.hits[0].text, l2000.substr(0, 1023));
    EXPECT_EQ(r.hits[1].text, l1023);
    engine.setWantLine(0);
    r = grep("q", "q\n");
    ASSERT_EQ(r.hits.size(), 1u);
    EXPECT_FALSE(r.hits[0].hasText);
}

TEST_F(FileGrep, GrowthIsBounded) {
    GrepEngine::Sizes s;
    s.readSize = 1024;
    s.allocSize = 1536;
    s.maxAlloc = 64 * 1024;
    engine.setSizes(s);
    Outcome r = grep("x", std::string(200000, 'x') + "\n");
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(std::string(engine.lastError()).rfind("Memory exhausted (", 0), 0u) << engine.lastError();
    EXPECT_EQ(r.lineCount, 0);  // a scan that ends early leaves the count

    // Repeated "+" once made GNU regex's compile grow without bound; a
    // run of them is one "+".
    const std::string plus = "a" + std::string(60, '+');
    EXPECT_EQ(engine.compileRegEx(plus.c_str()), 0);
    EXPECT_EQ(engine.compileRegEx("((((a+)+)+)+)+b++"), 0);
    // and so would a "+" over a "+" of a back-reference in its search
    for (const char* p : {"(a*)\\1++", "(a*)(\\1+)+", "(a*)(\\1|b+)++"}) {
        EXPECT_EQ(engine.compileRegEx(p), 1) << p;
        EXPECT_STREQ(engine.lastError(), "Memory exhausted (pattern too costly)");
    }
    EXPECT_EQ(engine.compileRegEx("(a)\\1+(b)+\\2*"), 0);

    // Past the automaton's state cap the search goes on, to the same lines.
    GrepEngine e2;
    DfaLimits l;
    l.maxStates = 4;
    e2.setDfaLimits(l);
    e2.setCallback(&sievex_test::recordHit);
    e2.setPrefilter(false);
    std::string path = WriteScratch("states.txt", "abababbabbbabaaabbbaabababbbabc\nbbaabbbac\n");
    hits().clear();
    EXPECT_EQ(e2.fileGrep("a[ab][ab][ab][ab]c", path.c_str()), 1) << e2.lastError();
    EXPECT_EQ(hits(), (std::vector<Hit>{{32, 2, "", false}}));
    EXPECT_TRUE(e2.dfa()->simulating());
}

TEST_F(FileGrep, HugeFileIsRefused) {
    std::string path = WriteScratch("huge.txt", "");
    ASSERT_EQ(truncate(path.c_str(), (off_t(1) << 31) + 10), 0);
    EXPECT_EQ(engine.fileGrep("a", path.c_str()), -1);
    EXPECT_NE(std::strstr(engine.lastError(), "too large"), nullptr);
    unlink(path.c_str());
}

TEST_F(FileGrep, ErrorTextWithLongNameIsCut) {
    // A read that fails (/proc/self/mem at offset 0) through a path far
    // longer than the error text.
    std::string dir = qvtest::ScratchFolder();
    std::string seg;
    for (int i = 0; i < 100; ++i) seg += "\xC3\xA9";  // a two-byte UTF-8 character
    for (int i = 0; i < 6; ++i) {
        dir += "/" + seg;
        mkdir(dir.c_str(), 0700);
    }
    std::string link = dir + "/mem";
    unlink(link.c_str());
    ASSERT_EQ(symlink("/proc/self/mem", link.c_str()), 0);
    EXPECT_EQ(engine.fileGrep("a", link.c_str()), -1);
    std::string err = engine.lastError();
    EXPECT_GE(err.size(), 1022u);
    EXPECT_LE(err.size(), 1023u);
    EXPECT_EQ(err.rfind("Read on /", 0), 0u);
    // cut between characters, not inside one: no lead byte without its
    // continuation at the end
    EXPECT_NE(static_cast<unsigned char>(err.back()), 0xC3);
}

// A FIFO or a device where a file was is refused at the open, at once:
// the open does not wait for a writer and nothing but regular files is read.
TEST_F(FileGrep, OnlyRegularFilesAreRead) {
    const std::string fifo = WriteScratch("grep.fifo", "");
    ASSERT_EQ(unlink(fifo.c_str()), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = WriteScratch("grep.zero", "");
    ASSERT_EQ(unlink(zero.c_str()), 0);
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    for (const std::string& p : {fifo, zero, std::string("/dev/urandom")})
        EXPECT_EQ(engine.fileGrep("a", p.c_str()), -ENXIO) << p;
    unlink(fifo.c_str());
    unlink(zero.c_str());
}

// The callback's answer means nothing and it hears of lines only: one that
// answers 1 gets every matching line, also while the scan polls all the
// time, through the prefilter, the automaton and the back-reference check.
TEST_F(FileGrep, ACallbackAnsweringOneGetsEveryLine) {
    std::string text;
    std::vector<Hit> expected;
    for (int i = 1; i <= 3000; ++i) {
        const std::string line = i % 3 ? "aa match " + std::to_string(i) : "no";
        if (i % 3) expected.push_back(Hit{static_cast<int>(text.size()), i, "", false});
        text += line + "\n";
    }
    const std::string path = WriteScratch("answers.txt", text);
    engine.setCallback(&recordAndAnswerOne);
    engine.setStopPoll(&stopAfterSomePolls);
    engine.setPollInterval(0);
    engine.setUnix(1);
    engine.setSizes({256, 384, size_t(1) << 20});
    for (const char* pattern : {"match", "m.tch [0-9]+$", "(a)\\1 match"}) {
        gPolls = 0;
        gPollsToGoOn = INT32_MAX;
        hits().clear();
        EXPECT_EQ(engine.fileGrep(pattern, path.c_str()), 2000) << pattern << ": " << engine.lastError();
        EXPECT_EQ(hits(), expected) << pattern;
        EXPECT_EQ(engine.lineCount(), 3001) << pattern;
        EXPECT_GT(gPolls, 0) << pattern;
    }
}

// A stop lands inside one region of text, wherever the scan spends its
// time: building the automaton's tables, or in its simulation. Only the
// last line matches, so a scan polled only between regions and lines would
// report it.
TEST_F(FileGrep, AStopLandsInsideTheAutomatonAndTheSimulation) {
    std::string text;
    for (int i = 0; i < 6000; ++i)
        text += std::string("abcab", 0, 1 + i % 5) + "cbacbabcabcabcabcaabcbabcabcbcbabbcbcabcac\n";
    text += "a" + std::string(29, 'b') + "\n";
    const std::string path = WriteScratch("stop.txt", text);
    const std::string pattern = "a" + std::string(29, '.') + "$";
    for (bool simulated : {false, true}) {
        GrepEngine e;
        e.setCallback(&sievex_test::recordHit);
        e.setUnix(1);
        e.setPrefilter(false);
        e.setSizes({size_t(1) << 20, size_t(3) << 20, size_t(16) << 20});  // one region
        if (simulated) {
            DfaLimits l;
            l.maxStates = 1;
            e.setDfaLimits(l);
        }
        hits().clear();
        ASSERT_EQ(e.fileGrep(pattern.c_str(), path.c_str()), 1) << e.lastError();
        if (simulated) {
            EXPECT_TRUE(e.dfa()->simulating());
        }
        const int lineCount = e.lineCount();
        // The first poll comes before the region is read.
        e.setStopPoll(&stopAfterSomePolls);
        e.setPollInterval(0);
        gPolls = 0;
        gPollsToGoOn = 1;
        hits().clear();
        // Another pattern: a fresh automaton, which builds its tables anew.
        EXPECT_EQ(e.fileGrep((pattern + "|x").c_str(), path.c_str()), 0) << simulated;
        EXPECT_TRUE(hits().empty());
        EXPECT_GT(gPolls, 1);
        EXPECT_EQ(e.lineCount(), lineCount);  // a stopped scan leaves the count
    }
}

// A stop asked while a pattern as long as the limit allows compiles ends
// the call there, as a stopped scan ends: no line, the line count kept,
// and the last pattern still in force.
TEST_F(FileGrep, AStopLandsInsideTheCompile) {
    auto times = [](const std::string& unit, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += unit;
        return s;
    };
    const std::string path = WriteScratch("compile.txt", "abc\nxyz\n");
    for (const std::string& pattern : {times("a?", 2048), times(".*", 2048), times("(a|b)*", 682)}) {
        for (bool fold : {false, true}) {
            GrepEngine e;
            e.setCallback(&sievex_test::recordHit);
            e.setCase(fold);
            e.setStopPoll(&stopAfterSomePolls);
            e.setPollInterval(0);
            gPolls = 0;
            gPollsToGoOn = INT32_MAX;
            ASSERT_EQ(e.fileGrep("b", path.c_str()), 1) << e.lastError();
            ASSERT_EQ(e.lineCount(), 3);
            // The fourth poll says stop; the long pattern would match both lines.
            gPolls = 0;
            gPollsToGoOn = 3;
            hits().clear();
            EXPECT_EQ(e.fileGrep(pattern.c_str(), path.c_str()), 0) << pattern.substr(0, 6) << fold;
            EXPECT_TRUE(hits().empty());
            EXPECT_EQ(gPolls, 4) << pattern.substr(0, 6) << fold;
            EXPECT_EQ(e.lineCount(), 3);
            gPollsToGoOn = INT32_MAX;
            hits().clear();
            EXPECT_EQ(e.quickGrep(path.c_str()), 1) << "the last pattern, b, stays";
        }
    }
}

// Bounded confirmation and stopping: lines on which GNU regex's search of a
// back-reference would run for many seconds and gigabytes end the file's
// scan with an error naming the line; a caller's answer to the scan's poll
// ends a scan at once, in a confirmation too; and lines past the in-place
// length are still decided exactly as GNU regex decides them.
#include "GrepEngine.h"
#include "HitRecorder.h"
#include "RegexShape.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sievex;
using qvtest::WriteScratch;
using sievex_test::hits;

namespace {

// Answers the scan's polls: stops once this many lines were reported.
size_t gStopAfter = 0;
int gPolls = 0;
int stopAfterHits() {
    ++gPolls;
    return hits().size() >= gStopAfter ? 1 : 0;
}

std::string tooCostly(size_t bytes, int line, const std::string& path) {
    return "Pattern too costly for a line of " + std::to_string(bytes) + " bytes (line " + std::to_string(line) +
           " of " + path + ")";
}

}  // namespace

TEST(LineConfirmer, CostlyLinesEndTheScanWithAnError) {
    GrepEngine e;
    e.setCallback(&sievex_test::recordHit);
    e.setUnix(1);
    e.setConfirmBudget({128, 300, 60 * 1000, size_t(512) << 20});
    struct Case {
        const char* pattern;
        std::string line;
    } cases[] = {
        {"(.*)\\1", std::string(20 * 1024, '\0')},
        {"(.*)\\1", std::string(50 * 1024, 'a')},
        {"(.)*\\1", std::string(100 * 1024, 'x') + "y"},
        {"((a)\\2)*\\1", std::string(20 * 1024, 'a') + "b"},
        {"(a*)+\\1\\1\\1", std::string(20 * 1024, 'a') + "b"},
        {"^(a+)+\\1$", std::string(20 * 1024, 'a')},
    };
    const std::string path = qvtest::ScratchFolder() + "/costly.txt";
    for (const Case& c : cases) {
        // A short line before it is decided in place and reported first.
        qvtest::Write(path, "aa\n" + c.line + "\nzz\n");
        ASSERT_EQ(e.compileRegEx(c.pattern), 0) << c.pattern << ": " << e.lastError();
        hits().clear();
        const int before = e.lineCount();
        EXPECT_EQ(e.fileGrep(c.pattern, path.c_str()), -1) << c.pattern;
        EXPECT_EQ(e.lastError(), tooCostly(c.line.size(), 2, path)) << c.pattern;
        EXPECT_EQ(e.lineCount(), before) << c.pattern;
        EXPECT_LE(hits().size(), 1u) << c.pattern;
    }
    // The worker ended by a costly line is replaced for the next long line.
    const std::string x(5000, 'x');
    const std::string text = "abab\n" + x + "abab\n" + x + "abxab\n" + x + "ab\nabab\n";
    hits().clear();
    EXPECT_EQ(e.fileGrep("(ab)\\1", WriteScratch("long.txt", text).c_str()), 3) << e.lastError();
    ASSERT_EQ(hits().size(), 3u);
    EXPECT_EQ(hits()[0].line, 1);
    EXPECT_EQ(hits()[1].line, 2);
    EXPECT_EQ(hits()[1].offset, 5);
    EXPECT_EQ(hits()[2].line, 5);
    EXPECT_EQ(hits()[2].offset, static_cast<int>(text.size()) - 5);
    EXPECT_EQ(e.lineCount(), 6);
}

TEST(LineConfirmer, DefaultBudgetEndsAQuadraticLine) {
    GrepEngine e;
    e.setCallback(&sievex_test::recordHit);
    const std::string path = WriteScratch("nul.txt", std::string(20 * 1024, '\0') + "\n");
    EXPECT_EQ(e.fileGrep("(.*)\\1", path.c_str()), -1);
    EXPECT_EQ(e.lastError(), tooCostly(20 * 1024, 1, path));
}

TEST(LineConfirmer, MemoryBudgetEndsALineBeforeItsTime) {
    // GNU regex takes gigabytes on this line long before a minute passes.
    GrepEngine e;
    e.setCallback(&sievex_test::recordHit);
    e.setConfirmBudget({128, 60 * 1000, 60 * 1000, size_t(32) << 20});
    const std::string path = WriteScratch("nul.txt", std::string(20 * 1024, '\0') + "\n");
    EXPECT_EQ(e.fileGrep("(.*)\\1", path.c_str()), -1);
    EXPECT_EQ(e.lastError(), tooCostly(20 * 1024, 1, path));
}

TEST(LineConfirmer, LongLinesDecidedAsGnuRegexDecides) {
    // Lines of distinct words past the in-place length, so that the worker
    // decides each of them: a repeated word is found wherever it stands.
    std::string words;
    for (int i = 0; i < 400; ++i) words += std::string{'w', char('a' + i % 26), char('a' + i / 26 % 26), ' '};
    const std::string text = words + "\n" + words + "dup dup\n" + "short short\n" + words + "end\n";
    GrepEngine e;
    e.setCallback(&sievex_test::recordHit);
    e.setUnix(1);
    hits().clear();
    EXPECT_EQ(e.fileGrep("\\b([a-z]+) \\1\\b", WriteScratch("words.txt", text).c_str()), 2) << e.lastError();
    ASSERT_EQ(hits().size(), 2u);
    EXPECT_EQ(hits()[0].line, 2);
    EXPECT_EQ(hits()[0].offset, static_cast<int>(words.size()) + 1);
    EXPECT_EQ(hits()[1].line, 3);
    EXPECT_EQ(e.lineCount(), 5);
}

TEST(LineConfirmer, PollsAnswerStopAndReportNoLine) {
    std::string many;
    for (int i = 0; i < 10000; ++i) many += "match " + std::to_string(i) + "\n";
    const std::string manyPath = WriteScratch("many.txt", many);
    GrepEngine e;
    e.setCallback(&sievex_test::recordHit);
    e.setStopPoll(&stopAfterHits);
    e.setSizes({64, 192, size_t(1) << 20});
    e.setPollInterval(0);  // every check polls

    // Answered with "go on", polls change nothing.
    gStopAfter = SIZE_MAX;
    gPolls = 0;
    hits().clear();
    EXPECT_EQ(e.fileGrep("match", manyPath.c_str()), 10000);
    EXPECT_EQ(hits().size(), 10000u);
    EXPECT_GT(gPolls, 10000);
    EXPECT_EQ(e.lineCount(), 10001);

    // A stop in the automaton's scan: the lines so far are the result, and
    // the line count keeps its value.
    gStopAfter = 100;
    hits().clear();
    EXPECT_EQ(e.fileGrep("match", WriteScratch("many2.txt", "x\n" + many).c_str()), 100);
    EXPECT_EQ(hits().size(), 100u);
    EXPECT_EQ(e.lineCount(), 10001);

    // A stop while the worker confirms a line that would run for a minute.
    e.setConfirmBudget({128, 60 * 1000, 60 * 1000, size_t(512) << 20});
    gStopAfter = 1;
    hits().clear();
    e.setSizes({});
    const std::string nul = WriteScratch("nul.txt", "aa\n" + std::string(20 * 1024, '\0') + "\n");
    EXPECT_EQ(e.fileGrep("(.*)\\1", nul.c_str()), 1);
    ASSERT_EQ(hits().size(), 1u);
    EXPECT_EQ(hits()[0].line, 1);
    EXPECT_EQ(e.lineCount(), 10001);
}

TEST(LineConfirmer, CompileRefusalSaysTooCostly) {
    GrepEngine e;
    EXPECT_EQ(e.compileRegEx("(x?)(\\1+)*"), 1);
    EXPECT_STREQ(e.lastError(), "Memory exhausted (pattern too costly)");
    // The library's own texts are passed on unchanged.
    EXPECT_EQ(e.compileRegEx("(a)\\2"), 1);
    EXPECT_STREQ(e.lastError(), "Invalid back reference");
}

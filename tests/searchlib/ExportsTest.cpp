// The library as its callers see it: exactly the eighteen exports and the
// stop poll's, and one search through them end to end (callback, line
// count, errors, matcher and line reader).
#include "Sievex.h"
#include "HitRecorder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using sievex_test::Hit;
using sievex_test::hits;

namespace {

// Forwards to the shared recorder but answers 1, so the full hit counts below also show that a
// nonzero answer does not end a scan.
int recordAndAnswerOne(int offset, int line, const char* text) {
    sievex_test::recordHit(offset, line, text);
    return 1;  // ignored
}

}  // namespace

TEST(Exports, ExactlyTheEighteenAndTheStopPoll) {
    std::string cmd = std::string("nm -D --defined-only '") + SIEVEX_LIBRARY + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        char addr[64], type[8], name[400];
        // Each width is one less than its array, leaving room for the terminating NUL; lines
        // without address, type and name are skipped.
        if (sscanf(line, "%63s %7s %399s", addr, type, name) == 3) names.insert(name);
    }
    // popen succeeds even when the shell cannot run nm, so only the exit status reveals that.
    ASSERT_EQ(pclose(p), 0);
    std::set<std::string> expected = {"SetCase",          "SetBoyerMoore", "FileIsUnix",  "WantLine",
                                      "CompileRegEx",     "FileGrep",      "QuickGrep",   "GetLineCount",
                                      "GetLastGrepError", "InitGrep",      "GrepLine",    "GetError",
                                      "OpenGrepFile",     "ReadGrepLine",  "EofGrepFile", "CloseGrepFile",
                                      "GetLastPos",       "SetGrepBuffer", "SetStopPoll"};
    EXPECT_EQ(names, expected);
}

TEST(Exports, SearchThroughTheLibrary) {
    std::string path = qvtest::WriteScratch("exports.txt", "alpha\r\nBeta\r\ngamma beta\r\n");
    SetBoyerMoore(&recordAndAnswerOne);
    // Settings and counts belong to the process, not a handle, so this must precede any completed
    // search through the exports.
    EXPECT_EQ(GetLineCount(), 0);
    SetCase(1);
    EXPECT_EQ(CompileRegEx("BETA"), 0);
    hits().clear();
    EXPECT_EQ(QuickGrep(path.c_str()), 2);
    // Offsets count the CRs: "alpha\r\n" is 7 bytes and "Beta\r\n" 6, giving 7 and 13. Hit's
    // equality compares offset and line only.
    EXPECT_EQ(hits(), (std::vector<Hit>{{7, 2, "", false}, {13, 3, "", false}}));
    EXPECT_EQ(GetLineCount(), 4);
    SetCase(0);
    FileIsUnix(1);
    WantLine(1);
    hits().clear();
    EXPECT_EQ(FileGrep("beta", path.c_str()), 1);
    ASSERT_EQ(hits().size(), 1u);
    // With the unix flag each CR LF counts as one: 6 + 5 = 11.
    EXPECT_EQ(hits()[0].offset, 11);
    EXPECT_EQ(hits()[0].text, "gamma beta");
    FileIsUnix(0);
    WantLine(0);
    EXPECT_EQ(FileGrep("(", path.c_str()), -1);
    EXPECT_STREQ(GetLastGrepError(), "Unbalanced (");
    // The negated errno, -ENOENT, as opposed to -1 for a bad pattern.
    EXPECT_EQ(FileGrep("a", "/nonexistent"), -2);
    EXPECT_EQ(GetLineCount(), 4);  // unchanged by the failures

    GrepMatch m{0, 0};
    EXPECT_EQ(InitGrep("A+B"), 0);
    EXPECT_EQ(GrepLine("XAAB", &m), 1);
    // Columns count from 1: "AAB" follows the X.
    EXPECT_EQ(m.column, 2);
    EXPECT_EQ(m.length, 3);
    EXPECT_EQ(InitGrep("A**"), 2);
    char err[64];
    // 23 characters plus the terminating NUL.
    EXPECT_EQ(GetError(err), 24);
    EXPECT_STREQ(err, "Insufficient expression");

    char buf[1024];
    EXPECT_EQ(SetGrepBuffer(buf), buf);
    ASSERT_EQ(OpenGrepFile(path.c_str()), 1);
    EXPECT_STREQ(ReadGrepLine(), "alpha\n");
    EXPECT_STREQ(ReadGrepLine(), "Beta\n");
    // Start of the line last read, in file bytes, although the returned text has lost its CR.
    EXPECT_EQ(GetLastPos(), 7);
    EXPECT_EQ(EofGrepFile(), 0);
    EXPECT_EQ(CloseGrepFile(), 0);
}

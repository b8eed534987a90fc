// The single-line matcher: columns and lengths, syntax failures and their
// counts, the program size limit, hints, and bounded backtracking.
#include "LineMatcher.h"

#include <gtest/gtest.h>

#include <string>

using sievex::LineMatcher;

namespace {

// Both fields start at -7, a value no test expects from a match, so a field the matcher leaves
// alone can be told from one it wrote.
GrepMatch matchOf(LineMatcher& m, const char* line, int* result = nullptr) {
    GrepMatch g{-7, -7};
    int r = m.grepLine(line, &g);
    if (result) *result = r;
    return g;
}

}  // namespace

TEST(LineMatcher, ColumnsAndLengths) {
    // Columns count from 1. An empty match still reports length 1, as "$" on "ABC" does at column
    // 4, one past the last character. Alternatives are tried in order and the first that fits
    // wins, so "A|AB" on "AB" gives length 1, not 2.
    struct Case {
        const char *pattern, *line;
        int column, length;
    } cases[] = {
        {"", "ABC", 1, 1},          {"X", "ABXD", 3, 1},
        {"XA*B", "ZXAAB", 2, 4},    {"XA*B", "XB", 1, 2},
        {"$", "ABC", 4, 1},         {"A|AB", "AB", 1, 1},
        {"\\N", "ANB", 2, 1},       {"(AB)+C", "XABABC", 2, 5},
        {"(A|B)*C", "ABBAC", 1, 5}, {"A(B|C)?D", "ACD AD", 1, 3},
        {"[B-D]+", "ACDBE", 2, 3},  {"[^A]", "AAB", 3, 1},
        {"[]A]", "X]", 2, 1},       {"A.C", "ABC", 1, 3},
        {"^AB", "ABAB", 1, 2},      {"B*", "ABB", 1, 1},  // an empty match at column 1
        {"AB*?", "ABB", -1, 0},                           // two repetition operators: never compiles
    };
    for (const Case& c : cases) {
        LineMatcher m;
        int err = m.initGrep(c.pattern);
        // Column -1 marks a row whose pattern must be refused, so there is nothing to run on the
        // line.
        if (c.column == -1) {
            EXPECT_EQ(err, 2) << c.pattern;
            continue;
        }
        ASSERT_EQ(err, 0) << c.pattern;
        int r = 0;
        GrepMatch g = matchOf(m, c.line, &r);
        EXPECT_EQ(r, 1) << c.pattern;
        EXPECT_EQ(g.column, c.column) << c.pattern << " on " << c.line;
        EXPECT_EQ(g.length, c.length) << c.pattern << " on " << c.line;
    }
}

TEST(LineMatcher, NoMatchLeavesLength) {
    LineMatcher m;
    ASSERT_EQ(m.initGrep("^B"), 0);
    // Starts at 1 so that the 0 checked below must come from the call.
    int r = 1;
    GrepMatch g = matchOf(m, "AB", &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g.column, -1);
    // A miss sets the column to -1 but leaves the length as the caller had it, so the length means
    // something only after a hit.
    EXPECT_EQ(g.length, -7);
}

TEST(LineMatcher, SyntaxFailures) {
    const char* bad[] = {"(A)(B)(C)(D)(E)(F)(G)(H)(I)(J)",
                         "A**",
                         "*A",
                         "[B-A]",
                         "[AB",
                         "(A",
                         "A)",
                         "A\\",
                         "(A*)*",
                         "(A?)+",
                         "A|+",
                         "()*"};
    for (const char* p : bad) {
        LineMatcher m;
        EXPECT_EQ(m.initGrep(p), 2) << p;
        EXPECT_STREQ(m.errorText(), "Insufficient expression") << p;
        char buf[64];
        // The count includes the terminating NUL: 23 characters plus 1.
        EXPECT_EQ(m.getError(buf), 24);
        EXPECT_STREQ(buf, "Insufficient expression");
    }
    // Nine groups are the most a pattern may have; the first entry of the list above fails on its
    // tenth.
    LineMatcher nine;
    EXPECT_EQ(nine.initGrep("(A)(B)(C)(D)(E)(F)(G)(H)(I)"), 0);
    LineMatcher none;
    EXPECT_EQ(none.initGrep(nullptr), 1);
    EXPECT_STREQ(none.errorText(), "Invalid argument");
}

TEST(LineMatcher, ProgramSizeLimit) {
    // "A" + n more literal bytes: marker 1 + branch 3 + literal 3 + bytes + NUL + end 3
    auto literalOf = [](int total) { return std::string(static_cast<size_t>(total - 11), 'Q'); };
    LineMatcher m;
    // A total of 1024 means 1013 literal bytes, the largest that fits; one more is refused.
    ASSERT_EQ(m.initGrep(literalOf(1024).c_str()), 0);
    EXPECT_EQ(m.programSize(), 1024);
    ASSERT_EQ(m.initGrep("ZZ"), 0);
    // Too large a program returns 1 where a syntax failure returns 2, though the text is the same
    // for both.
    EXPECT_EQ(m.initGrep(literalOf(1025).c_str()), 1);
    EXPECT_STREQ(m.errorText(), "Insufficient expression");
    EXPECT_EQ(m.errorCount(), 1);
    // the previous program is still in use
    EXPECT_EQ(matchOf(m, "AZZ").column, 2);
}

TEST(LineMatcher, ErrorsOfGrepLine) {
    LineMatcher m;
    int r = 1;
    EXPECT_EQ(matchOf(m, "ABC", &r).column, -1);
    EXPECT_EQ(r, 0);
    EXPECT_STREQ(m.errorText(), "Parse overload");
    EXPECT_EQ(m.errorCount(), 1);
    ASSERT_EQ(m.initGrep("A"), 0);
    EXPECT_EQ(m.errorCount(), 0);
    // A null line returns 0 just like an ordinary miss; only the error text and count tell them
    // apart.
    EXPECT_EQ(m.grepLine(nullptr, nullptr), 0);
    EXPECT_STREQ(m.errorText(), "Invalid argument");
    // The count is 1, not 2, because the successful compile above reset it.
    EXPECT_EQ(m.errorCount(), 1);
}

TEST(LineMatcher, Hints) {
    LineMatcher m;
    ASSERT_EQ(m.initGrep("XY|Z"), 0);
    // The alternatives begin with different bytes, so no single start byte exists and the hint is
    // 0.
    EXPECT_EQ(m.startByte(), 0);
    ASSERT_EQ(m.initGrep("XY+"), 0);
    EXPECT_EQ(m.startByte(), 'X');
    ASSERT_EQ(m.initGrep("^XY"), 0);
    EXPECT_TRUE(m.anchored());
    ASSERT_EQ(m.initGrep("A*BCD.EF"), 0);
    EXPECT_EQ(m.mustLength(), 3);
    ASSERT_EQ(m.initGrep("A*BC.EF"), 0);
    EXPECT_EQ(m.mustLength(), 2);  // on equal lengths the later one wins
    EXPECT_EQ(matchOf(m, "AABCXEF").column, 1);
    // The line holds "BC" but not the later "EF", so it cannot match.
    EXPECT_EQ(matchOf(m, "AABCXE").column, -1);
}

TEST(LineMatcher, BacktrackingIsBounded) {
    // Exponential backtracking and very long lines end within the budget,
    // with the line counted as not matching rather than a crash.
    LineMatcher m;
    m.setStepBudget(100000, 4);
    ASSERT_EQ(m.initGrep("(A|AA)+(A|AA)+B"), 0);
    // The only B stands before the A's, so no attempt can succeed, yet a mere search for a B would
    // not rule the line out. The run of 60 A's can be split between the two groups in a huge
    // number of ways, which uses up the budget.
    std::string line = "B" + std::string(60, 'A');
    EXPECT_EQ(matchOf(m, line.c_str()).column, -1);
    LineMatcher deep;
    ASSERT_EQ(deep.initGrep("(AB)*C"), 0);
    std::string longLine;
    // The match spans 200000 pairs plus the final C, hence the length 400001. This matcher keeps
    // its default budget, which must be enough for so long a repetition.
    for (int i = 0; i < 200000; ++i) longLine += "AB";
    longLine += "C";
    GrepMatch g = matchOf(deep, longLine.c_str());
    EXPECT_EQ(g.column, 1);
    EXPECT_EQ(g.length, 400001);
}

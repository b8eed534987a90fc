// The automaton's parser (tokens, sets, errors) and its search (match ends,
// context constraints, line counting, table discards).
#include "Dfa.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace sievex;

namespace {

std::vector<int> tokensOf(const std::string& pattern, bool fold = false) {
    Dfa d;
    d.syntax(fold);
    d.compile(pattern.data(), pattern.size());
    return d.tokens();
}

std::string parseError(const std::string& pattern) {
    Dfa d;
    try {
        d.compile(pattern.data(), pattern.size());
    } catch (const GrepError& e) {
        return e.what();
    }
    return "";
}

std::string members(const CharSet& s) {
    std::string out;
    for (unsigned b = 0; b < 256; ++b)
        if (s.has(b)) out += static_cast<char>(b);
    return out;
}

// Runs the search over text (whole lines) and returns the match end as an
// offset, or -1; lines counts the LFs passed.
struct Found {
    long end;
    long lines;
    bool backRef;
};
Found search(Dfa& d, const std::string& text) {
    std::vector<unsigned char> buf(text.begin(), text.end());
    buf.push_back(0);  // room for the sentinel
    int64_t lines = 0;
    bool br = false;
    unsigned char* m = d.execute(buf.data(), buf.data() + text.size(), &lines, &br);
    return Found{m ? static_cast<long>(m - buf.data()) : -1L, static_cast<long>(lines), br};
}

// A state cap of one sends the search to the simulation at its first byte.
void simulateAtOnce(Dfa& d) {
    DfaLimits l;
    l.maxStates = 1;
    d.setLimits(l);
}

Found search(const std::string& pattern, const std::string& text, bool fold = false, bool simulated = false) {
    Dfa d;
    d.syntax(fold);
    if (simulated) simulateAtOnce(d);
    d.compile(pattern.data(), pattern.size());
    Found f = search(d, text);
    EXPECT_EQ(d.simulating(), simulated) << pattern;
    return f;
}

}  // namespace

TEST(DfaParse, PostfixTokens) {
    EXPECT_EQ(tokensOf("ab|c"), (std::vector<int>{'a', 'b', TokConcat, 'c', TokOr, TokEnd, TokConcat}));
    EXPECT_EQ(tokensOf(""), (std::vector<int>{TokEmpty, TokEnd, TokConcat}));
    EXPECT_EQ(tokensOf("a**"), (std::vector<int>{'a', TokStar, TokStar, TokEnd, TokConcat}));
    // an operator with nothing before it applies to the empty string
    EXPECT_EQ(tokensOf("*a"), (std::vector<int>{TokEmpty, TokStar, 'a', TokConcat, TokEnd, TokConcat}));
    EXPECT_EQ(tokensOf("a\nb"), (std::vector<int>{'a', 'b', TokOr, TokEnd, TokConcat}));
    EXPECT_EQ(tokensOf("\\(a\\)"), (std::vector<int>{'(', 'a', TokConcat, ')', TokConcat, TokEnd, TokConcat}));
    EXPECT_EQ(
        tokensOf("^\\<\\>\\b\\B$\\3"),
        (std::vector<int>{TokLineStart, TokWordStart, TokConcat, TokWordEnd, TokConcat, TokWordEdge, TokConcat,
                          TokNotWordEdge, TokConcat, TokLineEnd, TokConcat, TokBackRef, TokConcat, TokEnd, TokConcat}));
}

TEST(DfaParse, DepthAndLeaves) {
    Dfa d;
    d.compile("ab|c", 4);
    EXPECT_EQ(d.depth(), 2);
    EXPECT_EQ(d.leaves(), 4);  // a, b, c and the end marker
    Dfa e;
    e.compile("(a|b)*c", 7);
    EXPECT_EQ(e.leaves(), 4);
}

TEST(DfaParse, BracketExpressions) {
    struct Case {
        const char* pattern;
        std::string set;
    } cases[] = {
        {"[]a]", "]a"},   {"[-a]", "-a"},     {"[a-]x]", "x"},  // empty range a..] adds nothing
        {"[c-a]", ""},                                          // reversed range adds nothing, not even its first byte
        {"[a-c]", "abc"}, {"[a-cx]", "abcx"},
    };
    for (const Case& c : cases) {
        Dfa d;
        d.compile(c.pattern, std::strlen(c.pattern));
        ASSERT_EQ(d.sets().size(), 1u) << c.pattern;
        EXPECT_EQ(members(d.sets()[0]), c.set) << c.pattern;
    }
    Dfa inv;
    inv.compile("[^]]", 4);
    std::string all = members(inv.sets()[0]);
    EXPECT_EQ(all.size(), 255u);
    EXPECT_EQ(all.find(']'), std::string::npos);
    EXPECT_NE(all.find('\n'), std::string::npos);

    Dfa twice;
    twice.compile("[ab]x[ab]", 9);
    EXPECT_EQ(twice.sets().size(), 1u);
    EXPECT_EQ(twice.tokens()[0], twice.tokens()[3]);
}

TEST(DfaParse, Errors) {
    EXPECT_EQ(parseError("[abc"), "Unbalanced [");
    EXPECT_EQ(parseError("[a-"), "Unbalanced [");
    EXPECT_EQ(parseError("["), "Unbalanced [");
    EXPECT_EQ(parseError("[^"), "Unbalanced [");
    EXPECT_EQ(parseError("ab\\"), "Unfinished \\ quote");
    EXPECT_EQ(parseError("(a"), "Unbalanced (");
    EXPECT_EQ(parseError("a)"), "Unbalanced )");
    EXPECT_EQ(parseError(std::string(600, '(') + "a" + std::string(600, ')')), "Memory exhausted");
    EXPECT_EQ(parseError(std::string(100, '(') + "a" + std::string(100, ')')), "");
}

TEST(DfaParse, CaseFolding) {
    Dfa d;
    d.syntax(true);
    const std::string p = "aA\xE9[a]\\b\\B";
    d.compile(p.data(), p.size());
    const auto& t = d.tokens();
    ASSERT_GE(t[0], TokSet);
    EXPECT_EQ(members(d.sets()[static_cast<size_t>(t[0] - TokSet)]), "Aa");
    EXPECT_EQ(t[1], t[0]);  // a and A share one set
    EXPECT_EQ(t[3], 0xE9);  // bytes above 127 are never folded
    EXPECT_EQ(members(d.sets()[static_cast<size_t>(t[5] - TokSet)]), "a");
}

TEST(DfaExecute, MatchEnds) {
    struct Case {
        const char *pattern, *text;
        long end;
    } cases[] = {
        {"abc", "xxabcx\n", 5},
        {"a$", "ba\n", 2},
        {"a$", "ab\n", -1},
        {"^a", "ba\n", -1},
        {"^a", "ab\n", 1},
        {"\\<a", "ba a\n", 4},
        {"\\ba", "b a\n", 3},
        {"a\\b", "a b\n", 1},
        {"\\Ba", "ba\n", 2},
        {"\\Ba", "a\n", -1},
        {"", "xyz\n", 0},
        {"b|yz", "xyz\nb\n", 3},
        {"x.*z", "x\nz\n", -1},  // a match never spans a LF
        {"[^a]", "a\naab\n", 5},
        // two paths reach the end with different contexts; neither holds
        // after "a", and merging their constraints must not make one up
        {"a^|^.\\<", "aay\n", -1},
        {"a^|^.\\<", " b\n", 1},
        {"(^.)+\\<", "a b\n", -1},
    };
    for (bool simulated : {false, true})
        for (const Case& c : cases)
            EXPECT_EQ(search(c.pattern, c.text, false, simulated).end, c.end)
                << c.pattern << " on " << c.text << " simulated " << simulated;
}

TEST(DfaExecute, BackReferenceFlagsCandidate) {
    for (bool simulated : {false, true}) {
        Found f = search("(a)b\\1", "abx\n", false, simulated);
        EXPECT_EQ(f.end, 2);
        EXPECT_TRUE(f.backRef);
        EXPECT_FALSE(search("(a)b", "abx\n", false, simulated).backRef);
    }
}

TEST(DfaParse, BackReferencesReadAsTheirGroups) {
    // The copy is the group's postfix, so the reference needs no guess;
    // anchors, word edges, nested references and folding keep the token.
    struct Case {
        const char* pattern;
        bool fold;
        std::vector<int> tokens;  // without the end marker and its concat
    } cases[] = {
        {"(a)\\1", false, {'a', 'a', TokConcat}},
        {"(ab|c)x\\1",
         false,
         {'a', 'b', TokConcat, 'c', TokOr, 'x', TokConcat, 'a', 'b', TokConcat, 'c', TokOr, TokConcat}},
        {"(a*)\\1", false, {'a', TokStar, 'a', TokStar, TokConcat}},
        {"(^a)\\1", false, {TokLineStart, 'a', TokConcat, TokBackRef, TokConcat}},
        {"(\\<a)\\1", false, {TokWordStart, 'a', TokConcat, TokBackRef, TokConcat}},
        {"(a(b)\\2)\\1", false, {'a', 'b', TokConcat, 'b', TokConcat, 'a', 'b', TokConcat, 'b', TokConcat, TokConcat}},
        {"(a\\1)", false, {'a', TokBackRef, TokConcat}},
        {"(1)\\1", true, {'1', TokBackRef, TokConcat}},
    };
    for (const Case& c : cases) {
        Dfa d;
        d.syntax(c.fold);
        d.backRefsAsGroups(true);
        d.compile(c.pattern, std::strlen(c.pattern));
        std::vector<int> t = d.tokens();
        t.resize(t.size() - 2);
        EXPECT_EQ(t, c.tokens) << c.pattern;
        EXPECT_TRUE(d.hadBackRef()) << c.pattern;
    }
    // One group of one byte class, met once in every match: the pattern
    // becomes one form per byte, which GNU regex still confirms.
    Dfa one;
    one.backRefsAsGroups(true);
    one.compile("x([ab])\\1*", 10);
    EXPECT_TRUE(one.backRefsExact());
    const std::vector<int> perByte = {'x',       'a', TokConcat, 'a',       TokStar, TokConcat, 'x',      'b',
                                      TokConcat, 'b', TokStar,   TokConcat, TokOr,   TokEnd,    TokConcat};
    EXPECT_EQ(one.tokens(), perByte);
    for (const char* inexact : {"([ab])*\\1", "([ab])\\1|c", "([ab])(c)\\1", "(ab)\\1", "([ab])?\\1"}) {
        Dfa d;
        d.backRefsAsGroups(true);
        d.compile(inexact, std::strlen(inexact));
        EXPECT_FALSE(d.backRefsExact()) << inexact;
    }
    Dfa plain;
    plain.compile("(a)\\1", 5);
    EXPECT_EQ(plain.tokens()[1], TokBackRef);
}

TEST(DfaExecute, CountsEveryLineOnce) {
    Found f = search("q", "abc\ndef\nghi\n");
    EXPECT_EQ(f.end, -1);
    EXPECT_EQ(f.lines, 3);
    Found g = search("g", "abc\ndef\nghi\n");
    EXPECT_EQ(g.end, 9);
    EXPECT_EQ(g.lines, 2);
    // Starting each line in a freshly discarded table set must not count a
    // LF twice: discard after every single table.
    Dfa d;
    d.compile("q", 1);
    d.setTableDiscardLimit(1);
    Found h = search(d, "abc\ndef\nghi\n\n\n");
    EXPECT_EQ(h.lines, 5);
}

TEST(DfaExecute, DiscardsAndTheSimulationKeepResults) {
    // Patterns with many states, context tokens and back-references, run
    // over random lines with a cache that keeps all its tables, one that
    // discards them every three, and the simulation from the first byte,
    // must give the same match ends, line counts and back-reference flags
    // (the positions past 64, and past 4,000, take the simulation's
    // several-word form; the wide gaps once cost the square of the text).
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        int len = static_cast<int>(rng() % (i % 50 == 0 ? 400 : 40));
        for (int j = 0; j < len; ++j) text += "abc d"[rng() % 5];
        text += '\n';
    }
    const std::string wide = "a" + std::string(70, '.') + "d|bc";
    const std::string widest = "a" + std::string(4089, '.') + "d|b.c$";
    const std::string gap = "a" + std::string(29, '.') + "$";
    const std::string patterns[] = {
        "a[ab][abc][abc][abc][abc]d|\\<c.b.a\\>",
        "a[ab][abc][abc][abc][abc]d|c.b.a",
        "d.......d|ab+c?a",
        "(a|b)*c{2}|d(d)?b.b",
        "^(a|b)*\\Bc.c\\b|^d\\>|a \\<b.*c$",
        "(a|b)c\\1.b|d\\<(a)\\2",
        wide,
        widest,
        gap,
    };
    for (const std::string& pattern : patterns) {
        Dfa big, small, simulated;
        big.compile(pattern.data(), pattern.size());
        big.setTableDiscardLimit(1 << 20);
        small.compile(pattern.data(), pattern.size());
        small.setTableDiscardLimit(3);
        simulateAtOnce(simulated);
        simulated.compile(pattern.data(), pattern.size());
        Dfa* const runs[] = {&big, &small, &simulated};
        std::vector<unsigned char> bufs[3];
        size_t pos[3] = {};
        int64_t lines[3] = {};
        int matchesSeen = 0;
        for (auto& b : bufs) {
            b.assign(text.begin(), text.end());
            b.push_back(0);
        }
        for (;;) {
            long ends[3];
            bool flags[3] = {};
            for (int r = 0; r < 3; ++r) {
                unsigned char* m =
                    runs[r]->execute(bufs[r].data() + pos[r], bufs[r].data() + text.size(), &lines[r], &flags[r]);
                ends[r] = m ? static_cast<long>(m - bufs[r].data()) : -1;
            }
            for (int r = 1; r < 3; ++r) {
                ASSERT_EQ(ends[r], ends[0]) << pattern << " run " << r;
                ASSERT_EQ(lines[r], lines[0]) << pattern << " run " << r;
                if (ends[0] >= 0) {
                    ASSERT_EQ(flags[r], flags[0]) << pattern << " run " << r;
                }
            }
            if (ends[0] < 0) break;
            ++matchesSeen;
            const size_t lineEnd = text.find('\n', static_cast<size_t>(ends[0]));
            for (int r = 0; r < 3; ++r) {
                pos[r] = lineEnd + 1;
                ++lines[r];
            }
            if (lineEnd + 1 >= text.size()) break;
        }
        EXPECT_GT(matchesSeen, 10) << pattern;
        EXPECT_TRUE(simulated.simulating()) << pattern;
    }
}

TEST(DfaLimits, PastTheStateCapsTheSimulationGoesOn) {
    // Whichever cap is reached, the search goes on to the same end.
    const std::string p = "a[ab][ab][ab][ab][ab][ab]c";
    const std::string text = "abababbabbbabaaabbbaabababbbabc\nbbaabababbc\n";
    for (bool elements : {false, true}) {
        Dfa d;
        DfaLimits l;
        (elements ? l.maxStateElements : l.maxStates) = 8;
        d.setLimits(l);
        d.compile(p.data(), p.size());
        Found f = search(d, text);
        EXPECT_EQ(f.end, 43) << elements;
        EXPECT_EQ(f.lines, 1) << elements;
        EXPECT_TRUE(d.simulating()) << elements;
    }
}

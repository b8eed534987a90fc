// The required literals found for a pattern (each match must hold one of
// them), and their search, including folded case and the block edges.
#include "Dfa.h"
#include "Prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sievex;

namespace {
struct Found {
    std::vector<std::string> literals;
    bool exactOnly;
};
Found literalsOf(const std::string& pattern, bool fold = false) {
    Dfa d;
    d.syntax(fold);
    d.compile(pattern.data(), pattern.size());
    Prefilter p;
    p.build(d, fold);
    auto l = p.literals();
    std::sort(l.begin(), l.end());
    return Found{l, p.exactOnly()};
}
}  // namespace

TEST(Prefilter, RequiredLiterals) {
    struct Case {
        const char* pattern;
        std::vector<std::string> literals;
        bool exactOnly;
    } cases[] = {
        {"abc", {"abc"}, true},
        {"a[bc]d", {"abd", "acd"}, true},
        {"gamma|delta|buffer", {"buffer", "delta", "gamma"}, true},
        {"\\<(int|char|void)\\>", {"char", "int", "void"}, false},
        {"^#include", {"#include"}, false},
        {"x*abc+de", {"abc"}, false},
        {"[A-Z][a-z]+ing", {"ing"}, false},
        {"(ab|cd)\\1xyz", {"xyz"}, false},
        {"a*", {}, false},
        {"ab|", {}, false},
        {"(a|b)*c", {"c"}, true},
        {"abc?d", {"ab"}, false},
        // up to sixteen literals are searched together
        {"one|two|three|four|five|six|seven|eight|nine|ten",
         {"eight", "five", "four", "nine", "one", "seven", "six", "ten", "three", "two"},
         true},
        {"(aa|bb|cc|dd|ee|ff|gg|hh|ii|jj|kk|ll|mm|nn|oo|pp|qq)x", {"x"}, false},
        // a literal whose other parts may match nothing is found alone as
        // a match; beside a part that must match something it is not
        {"procedure Routine1[0-9]?", {"procedure Routine1"}, true},
        {"x*(ab|cd)e?", {"ab", "cd"}, true},
        {"(abc)+[0-9]*", {"abc"}, true},
        {"ab?|cd*", {"a", "c"}, true},
        {"ab*c", {"a"}, false},
        {"a?b?", {}, false},
        {"abc|d*", {}, false},
        {"abc?$", {"ab"}, false},
    };
    for (const Case& c : cases) {
        Found f = literalsOf(c.pattern);
        EXPECT_EQ(f.literals, c.literals) << c.pattern;
        EXPECT_EQ(f.exactOnly, c.exactOnly) << c.pattern;
    }
    // With case ignored the literal is folded and never taken as the match.
    Found ci = literalsOf("error", true);
    EXPECT_EQ(ci.literals, (std::vector<std::string>{"error"}));
    EXPECT_FALSE(ci.exactOnly);
}

TEST(Prefilter, FindsEveryOccurrencePosition) {
    // An occurrence at each offset of a long text, near both ends and
    // across the 16- and 32-byte blocks of the vector search.
    const std::string many = "pa|pb|pc|pd|pe|pf|pg|ph|pi|pj|pk|pl|pm|po|pq|needle";
    for (bool fold : {false, true})
        for (const std::string& pattern : {std::string("needle|pin"), many}) {
            Dfa d;
            d.syntax(fold);
            d.compile(pattern.data(), pattern.size());
            Prefilter p;
            p.build(d, fold);
            for (size_t at = 0; at < 90; ++at) {
                std::string text(100, 'n');
                std::string word = fold && at % 2 ? "NeEdLe" : "needle";
                text.replace(at, std::min(word.size(), text.size() - at), word.substr(0, text.size() - at));
                const auto* b = reinterpret_cast<const unsigned char*>(text.data());
                const unsigned char* hit = p.find(b, b + text.size());
                bool whole = at + word.size() <= text.size();
                EXPECT_EQ(hit - b, whole ? static_cast<long>(at) : 100L) << at << " fold " << fold << " " << pattern;
            }
            std::string none(300, 'p');
            const auto* b = reinterpret_cast<const unsigned char*>(none.data());
            EXPECT_EQ(p.find(b, b + none.size()), b + none.size()) << pattern;
            EXPECT_EQ(p.literals().size(), pattern == many ? 16u : 2u);
        }
}

TEST(Prefilter, ByteSetWithoutLiterals) {
    // No literal, but every match holds a digit: candidates start at digits.
    Dfa d;
    const std::string pattern = "[A-Z][a-z]+[0-9]+";
    d.compile(pattern.data(), pattern.size());
    Prefilter p;
    p.build(d, false);
    ASSERT_TRUE(p.active());
    EXPECT_TRUE(p.literals().empty());
    EXPECT_FALSE(p.exactOnly());
    for (size_t at : {0u, 5u, 31u, 32u, 33u, 70u, 99u}) {
        std::string text(100, 'x');
        text[at] = '7';
        const auto* b = reinterpret_cast<const unsigned char*>(text.data());
        EXPECT_EQ(p.find(b, b + text.size()) - b, static_cast<long>(at));
    }
    // Common letters make the set useless: no prefilter then.
    Dfa e;
    e.compile("[a-z]+x", 7);
    Prefilter q;
    q.build(e, false);
    EXPECT_EQ(q.literals(), (std::vector<std::string>{"x"}));
    Dfa f;
    f.compile("[a-z]+", 6);
    Prefilter r;
    r.build(f, false);
    EXPECT_FALSE(r.active());
}

TEST(Prefilter, AdjacentPairWhereTheLiteralIsOneByte) {
    // Every match of these holds a digit right before an x (or z): the pair
    // search skips lone digits and lone x's, at every block position.
    for (const std::string pattern : {"[0-9][0-9]x", "[0-9]x|[0-9]+z", "\\<[0-9]+x\\>", "[0-9]x?x"}) {
        Dfa d;
        d.compile(pattern.data(), pattern.size());
        Prefilter p;
        p.build(d, false);
        ASSERT_TRUE(p.active()) << pattern;
        EXPECT_TRUE(p.literals().empty()) << pattern;
        EXPECT_FALSE(p.exactOnly());
        for (size_t at = 0; at < 99; ++at) {
            std::string text;
            for (size_t k = 0; k < 100; ++k) text += k % 2 ? ' ' : k % 4 ? '5' : 'x';
            text[at] = '7';
            text[at + 1] = 'x';
            const auto* b = reinterpret_cast<const unsigned char*>(text.data());
            EXPECT_EQ(p.find(b, b + text.size()) - b, static_cast<long>(at)) << pattern << " at " << at;
            EXPECT_EQ(p.find(b, b + at + 1), b + at + 1) << "a pair cut by the end is no hit";
        }
    }
    // No pair across a possibly empty part; none as common as the byte.
    for (const std::string pattern : {"[0-9]*x", "[0-9]a*x", "[a-z]+x"}) {
        Dfa d;
        d.compile(pattern.data(), pattern.size());
        Prefilter p;
        p.build(d, false);
        EXPECT_EQ(p.literals(), (std::vector<std::string>{"x"})) << pattern;
    }
}

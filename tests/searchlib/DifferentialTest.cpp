// Differential runs against independent tools. The file grep is compared
// with GNU grep (LC_ALL=C grep -E -a -n -b) on generated files and
// generated patterns of the syntax both share: same lines, numbers,
// offsets and line count. The single-line matcher is compared with
// Python's re on generated lines and patterns: same column and length.
#include "GrepEngine.h"
#include "LineMatcher.h"
#include "HitRecorder.h"
#include "support/TestFiles.h"
#include "support/SpawnToFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace sievex;
using qvtest::ScratchFolder;
using qvtest::SpawnToFile;
using qvtest::WriteScratch;
using sievex_test::hits;

namespace {

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The text a text-mode read yields, and the file offset of each text byte's
// line start: an independent model of CR LF removal and the Ctrl-Z end.
struct TextModel {
    std::string text;
    std::vector<long> fileOffsetOfText;  // per text byte
};
TextModel textMode(const std::string& raw) {
    TextModel m;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == 26) break;
        m.fileOffsetOfText.push_back(static_cast<long>(i));
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
            m.text += '\n';  // the pair reads as one LF, found where its CR is
            ++i;
            continue;
        }
        m.text += raw[i];
    }
    m.fileOffsetOfText.push_back(static_cast<long>(raw.size()));
    return m;
}

struct Line {
    long offset;
    int number;
    bool operator==(const Line& o) const = default;
};

std::ostream& operator<<(std::ostream& os, const Line& l) { return os << l.number << ":" << l.offset; }

// Generated files: LF and CR LF line ends, long lines, NUL bytes, bytes
// above 127, a Ctrl-Z; no underscore, whose word status differs.
std::vector<std::string> makeFiles() {
    std::mt19937 rng(12345);
    auto pick = [&](const std::string& alphabet) { return alphabet[rng() % alphabet.size()]; };
    const std::string alpha = "abcabcxyzab c.AB\t";
    auto lineOf = [&](size_t len) {
        std::string l;
        for (size_t i = 0; i < len; ++i) {
            unsigned r = rng() % 100;
            if (r == 0)
                l += '\0';
            else if (r == 1)
                l += static_cast<char>(0x80 + rng() % 128);
            else if (r == 2)
                l += '\r';
            else
                l += pick(alpha);
        }
        return l;
    };
    std::vector<std::string> files;
    std::string lf, crlf, longer, ctrlz;
    for (int i = 0; i < 250; ++i) {
        std::string l = lineOf(rng() % 24);
        lf += l + "\n";
        crlf += l + (i % 5 == 0 ? "\n" : "\r\n");
    }
    for (int i = 0; i < 6; ++i) longer += lineOf(3000 + rng() % 9000) + "\n";
    longer += lineOf(500);  // unterminated
    ctrlz = lf.substr(0, 600) + "\x1a" + lf.substr(600);
    files.push_back(lf);
    // Ends in an unterminated line whose CR a Ctrl-Z keeps from its LF.
    files.push_back(crlf + "ab\r\x1a\r\nzz");
    files.push_back(longer);
    files.push_back(ctrlz);
    return files;
}

// Patterns of the syntax GNU grep -E and this engine share.
class PatternGen {
  public:
    explicit PatternGen(unsigned seed, bool forFold) : rng_(seed), fold_(forFold) {}

    std::string next() {
        groups_ = 0;
        avail_ = 0;
        backRefs_ = rng_() % 4 == 0;
        std::string p = alternation(0);
        if (!backRefs_ && rng_() % 8 == 0) p += "\n" + alternation(0);
        return p;
    }

  private:
    // A back-reference may name a group closed earlier, but not one of an
    // earlier alternative of an alternation that is still open.
    std::string alternation(int depth) {
        const unsigned start = avail_;
        std::string s = sequence(depth);
        unsigned all = avail_;
        while (rng_() % 5 == 0) {
            avail_ = start;
            s += "|" + sequence(depth);
            all |= avail_;
        }
        avail_ = all;
        return s;
    }
    std::string sequence(int depth) {
        std::string s;
        int n = 1 + static_cast<int>(rng_() % 4);
        for (int i = 0; i < n; ++i) s += piece(depth);
        return s;
    }
    std::string piece(int depth) {
        unsigned r = rng_() % 100;
        if (r < 6) return "^";
        if (r < 12) return "$";
        if (r < 18) {
            static const char* ops[] = {"\\<", "\\>", "\\b", "\\B"};
            const char* op = ops[rng_() % 4];
            if (fold_ && op[1] == 'B') op = "\\b";
            return op;
        }
        std::string a = atom(depth);
        unsigned q = rng_() % 10;
        if (q == 0)
            a += "*";
        else if (q == 1)
            a += "+";
        else if (q == 2)
            a += "?";
        return a;
    }
    std::string atom(int depth) {
        unsigned r = rng_() % 100;
        if (r < 45) {
            static const std::string lits = "abcxyzAB .";
            char c = lits[rng_() % lits.size()];
            return c == '.' ? "\\." : std::string(1, c);
        }
        if (r < 55) return ".";
        if (r < 65 && !fold_) {
            static const char* brackets[] = {"[abc]", "[^ab]", "[a-c]", "[xA-B]", "[^a-z]", "[. ]"};
            return brackets[rng_() % 6];
        }
        if (r < 72) return fold_ ? "\\w" : (rng_() % 2 ? "\\w" : "\\W");
        if (r < 85 && depth < 3 && groups_ < 9) {
            int g = ++groups_;
            std::string s = "(" + alternation(depth + 1) + ")";
            avail_ |= 1u << g;
            return s;
        }
        if (r < 95 && backRefs_ && avail_) {
            std::vector<int> named;
            for (int g = 1; g <= 9; ++g)
                if (avail_ & (1u << g)) named.push_back(g);
            return "\\" + std::to_string(named[rng_() % named.size()]);
        }
        return "a";
    }

    std::mt19937 rng_;
    bool fold_;
    bool backRefs_ = false;
    int groups_ = 0;
    unsigned avail_ = 0;
};

struct GrepRun {
    int status;
    std::vector<Line> lines;
};

GrepRun gnuGrep(const std::string& pattern, const std::string& dataPath, bool fold) {
    std::string patPath = WriteScratch("diff.pat", pattern + "\n");
    std::string out = ScratchFolder() + "/diff.out";
    std::vector<std::string> argv = {"grep", "-E", "-a", "-n", "-b"};
    if (fold) argv.push_back("-i");
    argv.insert(argv.end(), {"-f", patPath, dataPath});
    GrepRun r;
    r.status = SpawnToFile(argv, out);
    std::string s = readAll(out);
    size_t pos = 0;
    while (pos < s.size()) {
        size_t c1 = s.find(':', pos);
        size_t c2 = s.find(':', c1 + 1);
        size_t end = s.find('\n', c2);
        // A matched line may hold LF-free bytes only; find the next record
        // by its own line end, which grep writes after the line text.
        r.lines.push_back(Line{std::stol(s.substr(c1 + 1, c2 - c1 - 1)), std::stoi(s.substr(pos, c1 - pos))});
        pos = end == std::string::npos ? s.size() : end + 1;
    }
    return r;
}

// A state cap of one: the automaton simulates from the first byte.
DfaLimits simulateAtOnce() {
    DfaLimits l;
    l.maxStates = 1;
    return l;
}

int gnuLineCount(const std::string& dataPath) {
    std::string out = ScratchFolder() + "/count.out";
    SpawnToFile({"grep", "-c", "-a", "", dataPath}, out);
    return std::stoi(readAll(out));
}

}  // namespace

TEST(Differential, FileGrepAgreesWithGnuGrep) {
    const std::vector<std::string> files = makeFiles();
    std::vector<std::string> rawPaths, textPaths;
    std::vector<TextModel> models;
    std::vector<int> lineCounts;
    for (size_t fi = 0; fi < files.size(); ++fi) {
        models.push_back(textMode(files[fi]));
        rawPaths.push_back(WriteScratch("diff" + std::to_string(fi) + ".raw", files[fi]));
        textPaths.push_back(WriteScratch("diff" + std::to_string(fi) + ".txt", models.back().text));
        lineCounts.push_back(gnuLineCount(textPaths.back()));
    }
    int compared = 0, matchedSome = 0;
    for (bool fold : {false, true}) {
        PatternGen gen(fold ? 99u : 42u, fold);
        // Besides the generated ones: patterns whose candidates are found
        // by a pair of adjacent byte classes, and back-references read as
        // their groups, or not (anchors, nesting). Brackets keep their case
        // when folding, unlike grep -i, so these run with case only.
        std::vector<std::string> fixed;
        if (!fold)
            fixed = {"[xzAB.][xzAB.]",
                     "\\<[xzAB.]+c",
                     "[xzAB.]c|[xzAB.]+y",
                     "(^|[xzAB.])[xzAB.]z",
                     "([a-c])\\1\\1",
                     "(^a|b)\\1",
                     "(\\<x|y.)\\1z",
                     "((a|b)c*)\\2\\1",
                     "(a|b)*\\1c",
                     "x([abc.])\\1*y?\\1",
                     "^(.)\\1",
                     "b\r",
                     "\r$",
                     "ab\r$",
                     "ab$",
                     "b.$"};
        const int generated = fold ? 120 : 300;
        for (int pi = 0; pi < generated + static_cast<int>(fixed.size()); ++pi) {
            const std::string pattern = pi < generated ? gen.next() : fixed[static_cast<size_t>(pi - generated)];
            for (size_t fi = 0; fi < files.size(); ++fi) {
                const std::string rawPath = rawPaths[fi], textPath = textPaths[fi];
                const TextModel& tm = models[fi];
                GrepRun g = gnuGrep(pattern, textPath, fold);
                ASSERT_NE(g.status, 2) << "grep rejects: " << pattern;
                // The prefilter on and off, offsets with and without CR,
                // and the automaton's simulation from the first byte.
                struct Mode {
                    bool pre, unixFlag, simulated;
                } modes[] = {{true, false, false},
                             {true, true, false},
                             {false, false, false},
                             {false, true, false},
                             {false, false, true}};
                for (const Mode& mode : modes) {
                    const bool pre = mode.pre, unixFlag = mode.unixFlag;
                    {
                        GrepEngine e;
                        e.setCallback(&sievex_test::recordHit);
                        e.setCase(fold);
                        e.setUnix(unixFlag);
                        e.setPrefilter(pre);
                        if (mode.simulated) e.setDfaLimits(simulateAtOnce());
                        GrepEngine::Sizes sizes;
                        sizes.readSize = 64;  // many refills and split CR LF pairs
                        sizes.allocSize = 96;
                        e.setSizes(sizes);
                        hits().clear();
                        int n = e.fileGrep(pattern.c_str(), rawPath.c_str());
                        ASSERT_GE(n, 0) << pattern << ": " << e.lastError();
                        std::vector<Line> ours;
                        for (const auto& h : hits()) ours.push_back(Line{h.offset, h.line});
                        std::vector<Line> expect = g.lines;
                        if (!unixFlag)
                            for (Line& l : expect) l.offset = tm.fileOffsetOfText[static_cast<size_t>(l.offset)];
                        ASSERT_EQ(ours, expect)
                            << "pattern [" << pattern << "] file " << fi << " fold " << fold << " prefilter " << pre
                            << " unix " << unixFlag << " simulated " << mode.simulated;
                        ASSERT_EQ(n, static_cast<int>(expect.size()));
                        ASSERT_EQ(e.lineCount(), lineCounts[fi] + 1) << pattern << " file " << fi;
                    }
                }
                ++compared;
                matchedSome += !g.lines.empty();
            }
        }
    }
    EXPECT_GT(matchedSome, compared / 4);  // the generator must not only make patterns that never match
}

namespace {

// Patterns of the single-line matcher, each with its Python equivalent.
class MatcherGen {
  public:
    explicit MatcherGen(unsigned seed) : rng_(seed) {}
    std::pair<std::string, std::string> next() {
        groups_ = 0;
        auto [a, b, w] = alternation(0);
        (void)w;
        return {a, b};
    }

  private:
    struct Part {
        std::string ours, py;
        bool width;
    };
    Part alternation(int depth) {
        Part s = sequence(depth);
        while (rng_() % 5 == 0) {
            Part t = sequence(depth);
            s = Part{s.ours + "|" + t.ours, s.py + "|" + t.py, s.width && t.width};
        }
        return s;
    }
    Part sequence(int depth) {
        Part s{"", "", false};
        int n = 1 + static_cast<int>(rng_() % 4);
        for (int i = 0; i < n; ++i) {
            Part p = piece(depth);
            s = Part{s.ours + p.ours, s.py + p.py, s.width || p.width};
        }
        return s;
    }
    Part piece(int depth) {
        unsigned r = rng_() % 100;
        if (r < 5) return Part{"^", "^", false};
        if (r < 10) return Part{"$", "(?!.)", false};  // only at the line's end (no LF in lines)
        Part a = atom(depth);
        unsigned q = rng_() % 8;
        if (q == 0 && a.width) return Part{a.ours + "*", a.py + "*", false};
        if (q == 1 && a.width) return Part{a.ours + "+", a.py + "+", true};
        if (q == 2) return Part{a.ours + "?", a.py + "?", false};
        return a;
    }
    Part atom(int depth) {
        unsigned r = rng_() % 100;
        if (r < 50) {
            static const std::string lits = "ABCXY ";
            std::string c(1, lits[rng_() % lits.size()]);
            return Part{c, c, true};
        }
        if (r < 60) return Part{".", ".", true};
        if (r < 70) {
            static const char* br[] = {"[ABC]", "[^AB]", "[A-C]", "[XA-B]", "[^A-Z]"};
            std::string b = br[rng_() % 5];
            return Part{b, b, true};
        }
        if (r < 75) return Part{"\\.", "\\.", true};
        if (r < 88 && depth < 3 && groups_ < 9) {
            ++groups_;
            Part inner = alternation(depth + 1);
            return Part{"(" + inner.ours + ")", "(" + inner.py + ")", inner.width};
        }
        return Part{"A", "A", true};
    }
    std::mt19937 rng_;
    int groups_ = 0;
};

}  // namespace

TEST(Differential, LineMatcherAgreesWithPythonRe) {
    MatcherGen gen(2024);
    std::mt19937 rng(77);
    std::vector<std::pair<std::string, std::string>> patterns;
    std::vector<std::string> lines;
    for (int i = 0; i < 400; ++i) patterns.push_back(gen.next());
    for (int i = 0; i < 40; ++i) {
        std::string l;
        size_t len = rng() % 30;
        for (size_t j = 0; j < len; ++j) l += "ABCXY .Z"[rng() % 8];
        lines.push_back(l);
    }
    // One request per line: pattern index, line index, python pattern, line.
    std::string req;
    auto hex = [](const std::string& s) {
        std::string h;
        char b[3];
        for (unsigned char c : s) {
            std::snprintf(b, sizeof b, "%02x", c);
            h += b;
        }
        return h;
    };
    for (const auto& p : patterns) req += "P " + hex(p.second) + "\n";
    for (const auto& l : lines) req += "L " + hex(l) + "\n";
    std::string reqPath = WriteScratch("re.req", req);
    std::string script = WriteScratch("re_check.py", R"PY(
import re, sys
pats, lines = [], []
for row in open(sys.argv[1]):
    kind, h = row.split()[0], (row.split() + [''])[1]
    (pats if kind == 'P' else lines).append(bytes.fromhex(h))
for p in pats:
    r = re.compile(p, re.S)
    out = []
    for l in lines:
        m = r.search(l)
        out.append('-1' if m is None else '%d,%d' % (m.start() + 1, max(1, m.end() - m.start())))
    print(' '.join(out))
)PY");
    std::string outPath = ScratchFolder() + "/re.out";
    ASSERT_EQ(SpawnToFile({"/usr/bin/python3", script, reqPath}, outPath), 0);
    std::istringstream out(readAll(outPath));
    int matched = 0;
    for (const auto& p : patterns) {
        std::string row;
        ASSERT_TRUE(std::getline(out, row));
        std::istringstream cells(row);
        LineMatcher m;
        ASSERT_EQ(m.initGrep(p.first.c_str()), 0) << p.first;
        for (const std::string& l : lines) {
            std::string expect;
            cells >> expect;
            GrepMatch g{0, 0};
            int r = m.grepLine(l.c_str(), &g);
            std::string got = r ? std::to_string(g.column) + "," + std::to_string(g.length) : "-1";
            ASSERT_EQ(got, expect) << "pattern [" << p.first << "] line [" << l << "]";
            matched += r;
        }
    }
    EXPECT_GT(matched, 1000);
}

// Patterns whose text for GNU regex is shaped (runs of operators made one,
// "+" over an operand that is always empty made "*", operators left out
// when GNU regex only vets): the lines found stay those of GNU grep.
TEST(Differential, ShapedPatternsAgreeWithGnuGrep) {
    const std::string text = "z\nxz\naaz\nab\naab\nabab\nbbcdd\nc\nxxyy\nxy\nyy\na-x\n-x\n]x\n"
                             "abcabc\naXa\nA-B\nabba\nbaab\n\nx\nqq q\n";
    const std::string path = WriteScratch("shaped.txt", text);
    const std::vector<std::string> patterns = {
        ".*++++.+z",        "a+++b",         "(ab)+*c", "x?+y",           "a|b++|c**",      "(a?)+(b)\\2",
        "((a|b)?)+c(d)\\3", "(x*)++(y)\\2+", "[ab]++x", "(a)(\\b|x)?\\1", "(a)(b)?+\\2\\1", "(q?)+ \\1",
        "((a)|b)+\\2",      "^(a|b)*?+$",    "(.)\\1",  "(ab)*+\\1",      "([a-z])\\1\\1*+"};
    for (bool fold : {false, true}) {
        for (const std::string& p : patterns) {
            GrepRun g = gnuGrep(p, path, fold);
            ASSERT_NE(g.status, 2) << p;
            GrepEngine e;
            e.setCallback(&sievex_test::recordHit);
            e.setCase(fold);
            e.setUnix(1);
            hits().clear();
            int n = e.fileGrep(p.c_str(), path.c_str());
            ASSERT_GE(n, 0) << p << ": " << e.lastError();
            std::vector<Line> ours;
            for (const auto& h : hits()) ours.push_back(Line{h.offset, h.line});
            EXPECT_EQ(ours, g.lines) << p << " fold " << fold;
        }
    }
}

// Back-reference patterns a user writes compile and find what GNU grep
// finds, and every line reported is one GNU regex confirms, also where the
// automaton reads a class or an assertion otherwise (the underscore is a
// word byte for GNU regex only). Where the automaton finds no candidate
// GNU regex is not asked, so the lines with underscores go only to the
// patterns whose candidates the two readings share.
TEST(Differential, BackReferencePatternsAgreeWithGnuGrep) {
    const std::string plain =
        WriteScratch("backrefs.txt", "aabaacaa\naaabaaca\nabaca\nxaabbacaax\nqqxqyq\nqxqyq\n"
                                     "qqxqqyqqq\nzxy\n==  x ==== = ==\n= x = y =\n  x  y  \n x y\n"
                                     " x  y\nthe cat and the dog\nsee the cat see\none two three\n"
                                     "word word\nwordy word\naxbxa\naa\naa b\n  \n!!\nabab\n");
    const std::string underscores = WriteScratch("underscores.txt", "ax_x_\naa_\n__\naa\naa b\n!!\nax x\n");
    struct Case {
        std::string pattern, path;
    } cases[] = {
        {"(a)\\1+b\\1+c\\1+", plain},
        {"(.)\\1*x\\1*y\\1*", plain},
        {"(=)\\1+.*\\1+.*\\1+", plain},
        {"( )\\1* x\\1* y\\1*", plain},
        {"\\b(\\w+)\\b(.*\\b\\1\\b)+", plain},
        {"(.)\\1", plain},
        {"([a-z])\\1", plain},
        {"(ab)\\1", plain},
        {"\\<(\\w)\\w*\\1\\>", plain},
        {"(a)\\1\\b", underscores},
        {"(\\W)\\1", underscores},
        {"(\\w+)x\\1", underscores},
        {"(.)\\1", underscores},
    };
    for (const Case& c : cases) {
        GrepRun g = gnuGrep(c.pattern, c.path, false);
        ASSERT_NE(g.status, 2) << c.pattern;
        for (bool pre : {true, false}) {
            GrepEngine e;
            e.setCallback(&sievex_test::recordHit);
            e.setUnix(1);
            e.setPrefilter(pre);
            hits().clear();
            int n = e.fileGrep(c.pattern.c_str(), c.path.c_str());
            ASSERT_GE(n, 0) << c.pattern << ": " << e.lastError();
            std::vector<Line> ours;
            for (const auto& h : hits()) ours.push_back(Line{h.offset, h.line});
            EXPECT_EQ(ours, g.lines) << c.pattern << " in " << c.path << " prefilter " << pre;
        }
    }
}

// A LF inside a bracket, or in a range of one, never lets a match run
// across a line end. GNU grep reads a LF in its pattern as a separator, so
// where ours holds one, the peer gets the same pattern with that LF left out
// of the bracket (a bracket of LF alone matches nothing: no peer pattern).
TEST(Differential, BracketsHoldingALineEndAgreeWithGnuGrep) {
    const std::string path = WriteScratch("lfbrackets.txt", "xa\nbx\na\tb\nab\na\x0b"
                                                            "b\nq\nxab\n\nA\nB\naxb\nya\n\nby\n");
    struct Case {
        std::string pattern, peer;
    } cases[] = {
        {"a[\n]b", ""},
        {"a[\t-\v]b", "a[\t-\v]b"},
        {"a[\nx]b", "a[x]b"},
        {"(x|y)a[\n]", ""},
        {"a[\n][\n]b", ""},
        {"[\n]", ""},
        {"[\nq]", "[q]"},
        {"a[\n\t]b|xab", "a[\t]b|xab"},
        {"a[^b-\xff]b", "a[^b-\xff]b"},
        {"a[\x01-\x7f]", "a[\x01-\x7f]"},
    };
    const int lines = gnuLineCount(path);
    for (bool fold : {false, true})
        for (const Case& c : cases) {
            std::vector<Line> expected;
            if (!c.peer.empty()) {
                GrepRun g = gnuGrep(c.peer, path, fold);
                ASSERT_NE(g.status, 2) << c.peer;
                expected = g.lines;
            }
            for (bool pre : {true, false}) {
                GrepEngine e;
                e.setCallback(&sievex_test::recordHit);
                e.setCase(fold);
                e.setUnix(1);
                e.setPrefilter(pre);
                hits().clear();
                int n = e.fileGrep(c.pattern.c_str(), path.c_str());
                ASSERT_GE(n, 0) << c.pattern << ": " << e.lastError();
                std::vector<Line> ours;
                for (const auto& h : hits()) ours.push_back(Line{h.offset, h.line});
                EXPECT_EQ(ours, expected) << c.pattern << " fold " << fold << " prefilter " << pre;
                EXPECT_EQ(e.lineCount(), lines + 1) << c.pattern;
            }
        }
}

// Wide gaps next to line and word contexts, and patterns as long as the
// limit allows, on lines they span: the automaton once took the square of
// the text, or more, on them. The same lines as GNU grep, through the
// automaton as it chooses and through its simulation from the first byte.
TEST(Differential, WideGapsAndLongPatternsAgreeWithGnuGrep) {
    std::mt19937 rng(3817);
    auto text = [&](size_t bytes, size_t shortest, size_t longest, const std::string& alphabet) {
        std::string t;
        while (t.size() < bytes) {
            const size_t n = shortest + rng() % (longest - shortest + 1);
            for (size_t i = 0; i < n; ++i) t += alphabet[rng() % alphabet.size()];
            t += '\n';
        }
        return t;
    };
    const std::string abc = WriteScratch("gaps.txt", text(60000, 10, 100, "abcabcab cA"));
    // GNU grep itself slows down where the gap's ends are frequent bytes,
    // so those cases get a shorter text.
    const std::string prose = WriteScratch("prose.txt", text(60000, 500, 9000, "etaoin shrdlu"));
    const std::string shortProse = WriteScratch("shortprose.txt", text(30000, 500, 9000, "etn s"));
    const auto dots = [](size_t n) { return std::string(n, '.'); };
    struct Case {
        std::string pattern;
        std::string path;
        bool fold;
    } cases[] = {
        {"a" + dots(29) + "$", abc, false},
        {"a" + dots(29) + "$", abc, true},
        {"^b" + dots(25) + "c", abc, false},
        {"\\<a" + dots(20) + "b\\>", abc, false},
        {"a" + dots(30) + "\\b", abc, false},
        {"c\\B" + dots(28) + "a$|^b" + dots(20) + "\\<c", abc, false},
        {"(a)" + dots(27) + "\\1$", abc, false},
        {"e" + dots(4094) + "e", prose, false},
        {"^t" + dots(4000) + "s", shortProse, false},
        {"\\<t" + dots(4000) + "s\\>", shortProse, false},
        {"(^| )e" + dots(4080) + "n$", shortProse, false},
    };
    for (const Case& c : cases) {
        ASSERT_LE(c.pattern.size(), Dfa::MaxPatternLength);
        GrepRun g = gnuGrep(c.pattern, c.path, c.fold);
        ASSERT_NE(g.status, 2) << c.pattern.substr(0, 40);
        for (bool simulated : {false, true}) {
            GrepEngine e;
            e.setCallback(&sievex_test::recordHit);
            e.setCase(c.fold);
            e.setUnix(1);
            if (simulated) e.setDfaLimits(simulateAtOnce());
            hits().clear();
            const int n = e.fileGrep(c.pattern.c_str(), c.path.c_str());
            ASSERT_GE(n, 0) << e.lastError();
            std::vector<Line> ours;
            for (const auto& h : hits()) ours.push_back(Line{h.offset, h.line});
            EXPECT_EQ(ours, g.lines) << c.pattern.substr(0, 40) << " fold " << c.fold << " simulated " << simulated;
            EXPECT_EQ(e.lineCount(), gnuLineCount(c.path) + 1);
            EXPECT_EQ(e.dfa()->simulating() || !simulated, true);
        }
    }
}

// GNU regex keeps what it learns in one search of a pattern for the next,
// and with a back-reference and a word or line assertion that once made a
// line match because of the lines searched before it. Each line is decided
// as GNU grep decides it: after other lines of its file, after another
// file, and in a file of many short lines.
TEST(Differential, BackReferenceLinesAgreeWithGnuGrepWhateverWasSearchedBefore) {
    std::mt19937 rng(141218);
    std::string random;
    for (int i = 0; i < 3000; ++i) {
        const size_t n = rng() % 9;
        for (size_t j = 0; j < n; ++j) random += "ab- xe"[rng() % 6];
        random += '\n';
    }
    const std::string both = WriteScratch("history-both.txt", "ab\n- \n");
    const std::string first = WriteScratch("history-first.txt", "ab\n");
    const std::string second = WriteScratch("history-second.txt", "- \n");
    const std::string many = WriteScratch("history-random.txt", random);
    const std::vector<std::string> patterns = {"(e*).\\1\\>",    "(x?).\\1\\>",    "(y*).\\1\\>",   "(e*)..\\1\\>",
                                               "(e*)[^x]\\1\\>", "\\b(a?).\\1\\b", "^(e*)..\\1\\B", "(-*).\\1\\>$"};
    for (const std::string& p : patterns) {
        // One engine for the whole sequence, so that each search follows
        // the ones before it.
        GrepEngine e;
        e.setCallback(&sievex_test::recordHit);
        e.setUnix(1);
        for (const std::string& path : {both, first, second, many, second}) {
            const GrepRun g = gnuGrep(p, path, false);
            ASSERT_NE(g.status, 2) << p;
            hits().clear();
            const int n = e.fileGrep(p.c_str(), path.c_str());
            ASSERT_GE(n, 0) << p << ": " << e.lastError();
            std::vector<Line> ours;
            for (const auto& h : hits()) ours.push_back(Line{h.offset, h.line});
            EXPECT_EQ(ours, g.lines) << p << " in " << path;
        }
    }
}

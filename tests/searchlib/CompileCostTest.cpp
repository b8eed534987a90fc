// The compile cost of hostile patterns: every pattern of at most 64 bytes
// compiles or is refused with "Memory exhausted" inside a CPU-time and a
// memory bound. Stacked and nested repetitions over operands that can be
// empty once made GNU regex's compile run for minutes and take gigabytes.
#include "GrepEngine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>

using namespace sievex;

namespace {

std::string nest(int levels, const std::string& inner, const std::string& op) {
    std::string s = inner;
    for (int i = 0; i < levels; ++i) s = "(" + s + ")" + op;
    return s;
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long peakRssMb() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_maxrss / 1024;
}

}  // namespace

TEST(CompileCost, HostilePatternsCompileOrAreRefusedInBounds) {
    const std::string plus13 = ".*" + std::string(13, '+') + ".+z";
    const std::vector<std::string> patterns = {
        // stacked repetitions over a starred operand
        plus13,
        ".*" + std::string(58, '+') + "z",
        "a" + std::string(30, '+') + std::string(30, '*') + "?",
        "(.*)" + std::string(50, '+') + "\\1",
        "(x*)+(x*)+(x*)+(x*)+(x*)+(x*)+(x*)+(x*)+(x*)+(x*)+(x*)+(x*)+",
        // nested stars and pluses
        nest(20, ".*", "+") + "z",
        nest(20, "a?", "+") + "z",
        nest(20, "a*", "*") + "z",
        nest(20, "a", "+") + "z",
        nest(15, "a?b?", "+*"),
        // back-references over starred and nested groups
        "(a)" + nest(19, ".*", "+") + "\\1",
        nest(19, "a?", "+") + "\\9",
        nest(19, "a?", "+") + "\\1",
        nest(20, "a", "+") + "\\1",
        nest(6, "a?", "+") + "\\6",
        nest(7, "a?", "+") + "\\7",
        nest(8, "a?", "+") + "\\8",
        nest(11, "a", "+") + "\\9",
        "(a*)*\\1(b*)*\\2(c*)*\\3(d*)+\\4+(e*)+\\5+",
        "(a*)\\1++",
        "(a*)(\\1+)+",
        "(a+)(\\1+)+",
        "((a*)*)*\\2\\1\\2\\1((b+)+)+\\4\\3",
        "(.*)\\1*\\1*\\1*\\1*\\1*\\1*\\1*\\1*\\1*\\1*\\1*\\1*\\1*\\1*",
        "(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)(.*)\\9\\8\\7\\6\\5\\4\\3\\2\\1",
        // long alternations and deep groups
        "a|b|c|d|e|f|g|h|i|j|k|l|m|n|o|p|q|r|s|t|u|v|w|x|y|z|0|1|2|3|4",
        "(a|b|(c|d|(e|f|(g|h|(i|j|(k|l|(m|n)+)+)+)+)+)+)+",
        "(a|)+(b|)+(c|)+(d|)+(e|)+(f|)+(g|)+(h|)+(i|)+(j|)+(k|)+(l|)+\\1",
        std::string(31, '(') + "a" + std::string(31, ')'),
        nest(21, "", "+"),
        // assertions inside loops that may repeat empty
        nest(4, "\\b\\B^$", "*"),
        nest(9, "\\b", "*"),
        "(\\b|\\B|^|$)*",
        "(a)(\\b|\\B|^|$)*\\1",
        "(a)(\\b|\\B)*(\\b|\\B)*(\\b|\\B)*(\\b|\\B)*(\\b|\\B)*\\1",
        "(a)" + nest(3, "\\b\\B", "*") + "\\1",
        "(a)" + nest(9, "\\b", "+") + "\\1",
        "a(\\b|)(\\B|)(^|)($|)(\\<|)(\\>|)(\\b|)(\\B|)(^|)($|)(\\<|)(\\>|)b",
        "(a)(\\b|)(\\B|)(^|)($|)(\\<|)(\\>|)(\\b|)(\\B|)(^|)($|)\\1",
        // the bracket rules of GNU regex differ from the automaton's
        "[a-]" + nest(12, ".*", "+") + "]\\1",
        "[[.a.]]" + nest(12, "a?", "+") + "\\1",
    };
    double slowest = 0;
    std::string slowestPattern;
    for (const std::string& p : patterns) {
        ASSERT_LE(p.size(), 64u) << p;
        for (bool fold : {false, true}) {
            GrepEngine e;
            e.setCase(fold);
            const long rss0 = peakRssMb();
            const double t0 = threadCpuSeconds();
            const int r = e.compileRegEx(p.c_str());
            const double cpu = threadCpuSeconds() - t0;
            EXPECT_LT(cpu, 1.0) << p;
            if (cpu > slowest) {
                slowest = cpu;
                slowestPattern = p;
            }
            EXPECT_LT(peakRssMb() - rss0, 256) << p;
            if (r != 0) {
                EXPECT_STREQ(e.lastError(), "Memory exhausted") << p;
            }
        }
    }
    std::printf("slowest compile: %.3f s CPU for %s\n", slowest, slowestPattern.c_str());
    // A run of stacked operators is one operator, so this is not refused.
    GrepEngine e;
    EXPECT_EQ(e.compileRegEx(plus13.c_str()), 0) << e.lastError();
}

// The compile and search cost of hostile patterns: every pattern of at
// most 64 bytes compiles or is refused as too costly inside a
// CPU-time and a memory bound. Stacked and nested repetitions over operands
// that can be empty once made GNU regex's compile run for minutes and take
// gigabytes, and loops over back-references made its search do so and end
// the process.
#include "GrepEngine.h"
#include "HitRecorder.h"
#include "RegexShape.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
                EXPECT_EQ(std::string(e.lastError()).rfind("Memory exhausted", 0), 0u) << p << ": " << e.lastError();
            }
        }
    }
    std::printf("slowest compile: %.3f s CPU for %s\n", slowest, slowestPattern.c_str());
    // A run of stacked operators is one operator, so this is not refused.
    GrepEngine e;
    EXPECT_EQ(e.compileRegEx(plus13.c_str()), 0) << e.lastError();
}

namespace {

// Searches each pattern in a child process, one after another, each under
// its own ten seconds of CPU time and the child under an address-space
// limit. The child names each pattern through a pipe before it searches,
// so a child that dies points at its pattern, and a new child goes on with
// the next. Returns the patterns whose search did not end normally.
std::vector<std::string> searchesThatFail(const std::vector<std::string>& patterns, const std::string& path) {
    std::vector<std::string> failed;
    size_t next = 0;
    while (next < patterns.size()) {
        int fds[2];
        if (pipe(fds) != 0) return {"pipe failed"};
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
#if !defined(__SANITIZE_ADDRESS__)
            rlimit as{rlim_t(1) << 31, rlim_t(1) << 31};
            setrlimit(RLIMIT_AS, &as);
#endif
            for (size_t i = next; i < patterns.size(); ++i) {
                const uint32_t index = static_cast<uint32_t>(i);
                if (write(fds[1], &index, sizeof index) != sizeof index) _exit(3);
                rusage used{};
                getrusage(RUSAGE_SELF, &used);
                rlimit cpu{static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 10), RLIM_INFINITY};
                setrlimit(RLIMIT_CPU, &cpu);
                GrepEngine e;
                e.setCallback(&sievex_test::recordHit);
                // Searched patterns compile; a line past the confirmation's
                // budget is a bounded end too.
                if (e.fileGrep(patterns[i].c_str(), path.c_str()) < 0 &&
                    std::string(e.lastError()).rfind("Pattern too costly for a line of ", 0) != 0)
                    _exit(2);
            }
            _exit(0);
        }
        close(fds[1]);
        uint32_t index = 0, last = static_cast<uint32_t>(next);
        while (read(fds[0], &index, sizeof index) == sizeof index) last = index;
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;
        failed.push_back(patterns[last] + (WIFSIGNALED(status)
                                               ? ": killed by signal " + std::to_string(WTERMSIG(status))
                                               : ": exit " + std::to_string(WEXITSTATUS(status))));
        next = last + 1;
    }
    return failed;
}

}  // namespace

TEST(SearchCost, LoopsOverBackReferencesEndInBounds) {
    // Lines on which GNU regex's search of such loops explodes: one byte
    // that the group may skip, an underscore, long runs and repeats.
    const std::string path =
        qvtest::WriteScratch("searchcost.txt", "a\n_\n" + std::string(40, 'a') + "\n" + std::string(300, 'a') + "\n" +
                                                   "ba ba ba ba\n" + std::string(60, 'b') + "\n\n");
    const std::vector<std::string> groups = {"x?", "a*",  "a+",   "a",       "x",    ".",   "(a|)",
                                             ".*", "aa?", "a|aa", "(a)(b)?", "\\w+", "a?b?"};
    const std::vector<std::string> bodies = {"R+",      "R*",   "RR",   "R|R", "R+b",   "bR+",      "R*R*", "(R)+",
                                             "R?R?",    "RaR",  "Ra?R", "R",   "R|a",   "R|b+",     "b?R",  ".*R",
                                             "\\bR\\b", "R\\b", "(R)?", "RbR", "(R|)R", ".*\\bR\\b"};
    const std::vector<std::string> outer = {"*", "+", "?", "*+", "++", ""};
    std::vector<std::string> searched;
    int refused = 0;
    for (const std::string& g : groups)
        for (const std::string& b : bodies)
            for (const std::string& o : outer) {
                std::string body;
                for (char c : b) body += c == 'R' ? std::string("\\1") : std::string(1, c);
                const std::string pattern = "(" + g + ")(" + body + ")" + o;
                GrepEngine e;
                if (e.compileRegEx(pattern.c_str()) != 0) {
                    EXPECT_STREQ(e.lastError(), kPatternTooCostly) << pattern;
                    ++refused;
                } else {
                    searched.push_back(pattern);
                }
            }
    EXPECT_EQ(searchesThatFail(searched, path), std::vector<std::string>{});
    std::printf("%zu searched, %d refused\n", searched.size(), refused);
    // The shapes that took the process down are refused; plausible ones are not.
    struct Case {
        const char* pattern;
        bool refused;
    } cases[] = {
        {"(x?)(\\1+)*", true},
        {"(a*)(\\1+)*", true},
        {"(a)(\\1+)*", true},
        {"(x?)(\\1\\1)*", true},
        {"(x?)(\\1|\\1)*", true},
        {"(a+)\\1*", true},
        {"(a)(\\1|a)*", true},
        {"(a)(.*\\1)+", true},
        {"(a)\\1+b\\1+c\\1+", false},
        {"(a)(\\1\\1)*", false},
        {"(x?)(\\1*)*", true},
        {"(.)\\1*x\\1*y\\1*", false},
        {"\\b(\\w+)\\b(.*\\b\\1\\b)+", false},
    };
    for (const Case& c : cases) {
        GrepEngine e;
        EXPECT_EQ(e.compileRegEx(c.pattern), c.refused ? 1 : 0) << c.pattern << ": " << e.lastError();
        if (c.refused) {
            EXPECT_STREQ(e.lastError(), kPatternTooCostly) << c.pattern;
        }
    }
}

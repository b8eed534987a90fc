// Bounded confirmation and stopping: lines on which GNU regex's search of a
// back-reference would run for many seconds and gigabytes end the file's
// scan with an error naming the line; a caller's answer to the scan's poll
// ends a scan at once, in a confirmation too; lines past the in-place
// length are still decided exactly as GNU regex decides them; where no
// process may be started, short lines are decided in place, as GNU grep
// decides them, and a long one is refused as too costly; and no line is
// reported once the poll has answered stop.
#include "GrepEngine.h"
#include "HitRecorder.h"
#include "RegexShape.h"
#include "support/SpawnToFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <random>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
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
        // Short lines on which nested loops or several back-references
        // run for minutes.
        {"(.*)(.*)(.*)\\1\\2\\3x", std::string(126, 'a') + "xb"},
        {"|(.)*xxxx(?x?)(\\1+)xxxxxxxxxxxxxxx*", "a" + std::string(63, 'x')},
        {"((a(*(.*)+)+++)+)+(.HHHH)*\\1", std::string(80, 'a')},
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

TEST(LineConfirmer, LinesBeforeACostlyOneInItsBatchAreReported) {
    // The worker decides the long lines of a buffer together: the answers
    // to the lines before the costly one are not lost with the worker.
    GrepEngine e;
    e.setCallback(&sievex_test::recordHit);
    e.setUnix(1);
    e.setConfirmBudget({128, 300, 60 * 1000, size_t(512) << 20});
    const std::string a(300, 'a'), b(300, 'b');
    const std::string path =
        WriteScratch("batch.txt", a + "\n" + b + "\n" + std::string(20 * 1024, '\0') + "\n" + a + "\n");
    hits().clear();
    EXPECT_EQ(e.fileGrep("(.*)\\1", path.c_str()), -1);
    EXPECT_EQ(e.lastError(), tooCostly(20 * 1024, 3, path));
    ASSERT_EQ(hits().size(), 2u);
    EXPECT_EQ(hits()[0].line, 1);
    EXPECT_EQ(hits()[1].line, 2);
}

namespace {

// Runs fn in a child in which no process can be started: a seccomp filter
// makes fork, vfork, clone and clone3 fail with EAGAIN (root included,
// whom a process limit would not hold). The child's exit status: 0 when fn
// ran, 3 when a fork still succeeded.
int runWithoutFork(const std::function<void()>& fn) {
#if defined(__x86_64__)
    constexpr uint32_t arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr uint32_t arch = AUDIT_ARCH_AARCH64;
#else
    return -1;
#endif
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#ifdef __NR_fork
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fork, 4, 0),
#else
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 4, 0),
#endif
#ifdef __NR_vfork
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_vfork, 3, 0),
#else
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 3, 0),
#endif
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 435 /* clone3 */, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
        };
        sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0)
            _exit(2);
        const pid_t again = fork();
        if (again == 0) _exit(0);
        if (again > 0 || errno != EAGAIN) _exit(3);
        fn();
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Log lines of about 100 bytes, under the in-place length; one in eight
// holds a doubled word or a name that comes back later in the line, in
// mixed case.
std::string logLines(int count) {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "request", "served", "cache",
                                  "miss",  "user", "alice", "bob",   "Alice",   "BOB",    "from"};
    std::mt19937 rng(38);
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string line = "2026-12-18 05:" + std::to_string(10 + i % 50) + " INFO";
        while (line.size() < 90) {
            line += ' ';
            line += words[rng() % (sizeof words / sizeof words[0])];
            if (rng() % 64 == 0) line += std::string(" ") + words[rng() % 4];
        }
        if (i % 8 == 3) line += " gamma gamma";
        text += line + "\n";
    }
    return text;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(LineConfirmer, WithoutAProcessShortLinesAreDecidedInPlaceAsGrepDecides) {
    const std::string text = logLines(2048);
    const std::string path = WriteScratch("log.txt", text);
    const std::string ours = qvtest::ScratchFolder() + "/nofork.out", theirs = qvtest::ScratchFolder() + "/grep.out";
    struct Case {
        const char* pattern;
        bool fold;
    } cases[] = {{"\\<([a-z]+) \\1\\>", false}, {"(ALICE|bob) .*\\1", true}};
    for (const Case& c : cases) {
        // "line:offset:" as grep -n -b writes them, then the result.
        const int status = runWithoutFork([&] {
            GrepEngine e;
            e.setCallback(&sievex_test::recordHit);
            e.setUnix(1);
            e.setCase(c.fold);
            hits().clear();
            const int n = e.fileGrep(c.pattern, path.c_str());
            std::ofstream out(ours, std::ios::binary | std::ios::trunc);
            for (const sievex_test::Hit& h : hits()) out << h.line << ":" << h.offset << ":\n";
            out << "result " << n << " " << (n < 0 ? e.lastError() : "") << "\n";
        });
        ASSERT_EQ(status, 0) << c.pattern;
        std::vector<std::string> grep = {"grep", "-E", "-n", "-b"};
        if (c.fold) grep.push_back("-i");
        grep.insert(grep.end(), {"-e", c.pattern, path});
        ASSERT_EQ(qvtest::SpawnToFile(grep, theirs), 0) << c.pattern;
        // grep's lines, cut to their "line:offset:" prefix.
        std::string expected;
        int lines = 0;
        std::istringstream in(readFile(theirs));
        for (std::string l; std::getline(in, l); ++lines) {
            const size_t second = l.find(':', l.find(':') + 1);
            expected += l.substr(0, second + 1) + "\n";
        }
        EXPECT_GE(lines, 256) << c.pattern;
        EXPECT_EQ(readFile(ours), expected + "result " + std::to_string(lines) + " \n") << c.pattern;
    }
}

TEST(LineConfirmer, StopPredicateEndsABatch) {
    // Asked between the lines searched in place and while the worker
    // searches: the lines decided before the stop keep their answers.
    // Without a process the long lines are not searched at all.
    GnuRegex regex;
    ASSERT_EQ(regex.compile("(ab)\\1", 6, false), nullptr);
    const std::string longYes = std::string(200, 'x') + "abab", longNo = std::string(200, 'x') + "abxab";
    auto run = [&](size_t stopAt, const char* name) {
        LineConfirmer confirmer(regex);
        std::vector<LineConfirmer::Line> lines = {
            {"abab", 4}, {"abxab", 5}, {longYes.data(), longYes.size()}, {longNo.data(), longNo.size()}, {"abab", 4}};
        size_t asked = 0;
        const LineConfirmer::Outcome o =
            confirmer.confirm(lines.data(), lines.size(), [&] { return ++asked > stopAt; });
        std::ofstream(qvtest::ScratchFolder() + "/" + name, std::ios::binary | std::ios::trunc)
            << o.decided
            << (o.why == LineConfirmer::Result::Stopped     ? " stopped"
                : o.why == LineConfirmer::Result::TooCostly ? " costly"
                                                            : " ended")
            << " " << lines[0].matched << lines[1].matched << (o.decided > 2 ? lines[2].matched : 9) << "\n";
    };
    // Without a process the short lines are searched in place: the second
    // poll stops.
    ASSERT_EQ(runWithoutFork([&] { run(1, "stop-nofork.txt"); }), 0);
    EXPECT_EQ(readFile(qvtest::ScratchFolder() + "/stop-nofork.txt"), "1 stopped 109\n");
    // With a worker the short lines are searched while it searches the long
    // ones; a stop among them ends the batch at the first long line.
    run(2, "stop-worker.txt");
    EXPECT_EQ(readFile(qvtest::ScratchFolder() + "/stop-worker.txt"), "2 stopped 109\n");
    // Never asked to stop: with a worker every line gets its answer; without
    // a process the batch ends at the first long line, refused.
    run(SIZE_MAX, "all-worker.txt");
    EXPECT_EQ(readFile(qvtest::ScratchFolder() + "/all-worker.txt"), "5 ended 101\n");
    ASSERT_EQ(runWithoutFork([&] { run(SIZE_MAX, "all-nofork.txt"); }), 0);
    EXPECT_EQ(readFile(qvtest::ScratchFolder() + "/all-nofork.txt"), "2 costly 109\n");
}

namespace {

// The poll of the tests below: answers stop once, at its gStopFromPoll-th
// call, and "go on" at every other, so a scan that asks again after a stop
// would run on; the callback counts the lines it hears of after the stop.
int gPollCalls = 0, gStopFromPoll = 0, gLinesAfterStop = 0;
bool gStopSaid = false;
int stopFromPoll() {
    const bool now = ++gPollCalls == gStopFromPoll;
    gStopSaid |= now;
    return now ? 1 : 0;
}
int recordUnlessStopped(int offset, int line, const char* text) {
    gLinesAfterStop += gStopSaid ? 1 : 0;
    return sievex_test::recordHit(offset, line, text);
}

}  // namespace

TEST(LineConfirmer, WithoutAProcessLongLinesAreRefusedAndStopIsHeard) {
    // Searched in place, each of these lines would run for minutes and
    // take gigabytes before the next poll; the alarm ends such a child.
    // So would the short lines of patterns with nested loops or several
    // back-references; the short line before each is decided in place.
    struct Case {
        const char* pattern;
        std::string first, line;
    } cases[] = {
        {"(.*)\\1", "aa", std::string(20000, '\0')},
        {"(.)*\\1", "aa", std::string(100 * 1024, 'x') + "y"},
        {"(.*)(.*)(.*)\\1\\2\\3x", "x", std::string(126, 'a') + "xb"},
        {"|(.)*xxxx(?x?)(\\1+)xxxxxxxxxxxxxxx*", "aa", "a" + std::string(63, 'x')},
    };
    const std::string out = qvtest::ScratchFolder() + "/nofork-costly.out";
    for (const Case& c : cases) {
        const std::string path = WriteScratch("nofork-costly.txt", c.first + "\n" + c.line + "\nzz\n");
        const int status = runWithoutFork([&] {
            alarm(60);
            GrepEngine e;
            e.setCallback(&sievex_test::recordHit);
            gStopFromPoll = INT_MAX;
            e.setStopPoll(&stopFromPoll);
            hits().clear();
            const int n = e.fileGrep(c.pattern, path.c_str());
            std::ofstream(out, std::ios::binary | std::ios::trunc)
                << n << " " << hits().size() << " " << (hits().empty() ? 0 : hits()[0].line) << " " << e.lastError();
        });
        ASSERT_EQ(status, 0) << c.pattern;
        EXPECT_EQ(readFile(out), "-1 1 1 " + tooCostly(c.line.size(), 2, path)) << c.pattern;
    }

    // A stop among short lines decided in place: nothing after it.
    std::string text;
    for (int i = 0; i < 5000; ++i) text += i % 3 ? "abab x\n" : "abxab\n";
    const std::string path = WriteScratch("nofork-stop.txt", text);
    const int status = runWithoutFork([&] {
        alarm(60);
        GrepEngine e;
        e.setCallback(&recordUnlessStopped);
        e.setSizes({1024, 3072, size_t(1) << 20});  // batches of a few hundred lines
        e.setPollInterval(0);
        gPollCalls = gLinesAfterStop = 0;
        gStopSaid = false;
        gStopFromPoll = 400;
        e.setStopPoll(&stopFromPoll);
        hits().clear();
        const int n = e.fileGrep("(ab)\\1", path.c_str());
        std::ofstream(out, std::ios::binary | std::ios::trunc)
            << (n == static_cast<int>(hits().size())) << (n > 0) << (n < 3333) << " " << gLinesAfterStop;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(out), "111 0");
}

TEST(LineConfirmer, NoLineIsReportedAfterThePollAnsweredStop) {
    // Lines of a back-reference pattern wait for their batch; a stop that
    // comes while they wait, or while the worker decides long ones, ends
    // the reports at once.
    std::string text;
    const std::string longLine = std::string(300, 'q') + "ab zz ab";
    for (int i = 0; i < 20000; ++i) text += i % 50 == 7 ? longLine + "\n" : "ab cd ab " + std::to_string(i) + "\n";
    const std::string path = WriteScratch("stop-batch.txt", text);
    GrepEngine e;
    e.setCallback(&recordUnlessStopped);
    e.setPollInterval(0);
    e.setStopPoll(&stopFromPoll);
    for (int stopAt : {1, 2, 50, 500, 5000}) {
        gPollCalls = gLinesAfterStop = 0;
        gStopSaid = false;
        gStopFromPoll = stopAt;
        hits().clear();
        const int n = e.fileGrep("(..).*\\1", path.c_str());
        EXPECT_EQ(gLinesAfterStop, 0) << stopAt;
        EXPECT_EQ(n, static_cast<int>(hits().size())) << stopAt;
        EXPECT_LT(n, 20000) << stopAt;
    }
}

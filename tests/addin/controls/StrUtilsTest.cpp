// The shared string and process routines.
#include "StrUtils.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Collects the pieces into a fresh list and copies them to a vector, so that a case compares
// count, order and text in one step.
std::vector<std::string> Split(const std::string& text, const std::string& sep) {
    TStringList list;
    SplitToStrings(text, sep, list);
    std::vector<std::string> r;
    for (int i = 0; i < list.Count(); ++i) r.push_back(list[i]);
    return r;
}

using V = std::vector<std::string>;

}  // namespace

// Cutting goes from left to right and resumes behind each match, so matches never overlap: "aaa"
// cut at "aa" matches at 0, giving "" before it and "a" after it. A text with n matches gives n +
// 1 pieces, which is why even an empty text yields one empty piece.
TEST(StrUtils, SplitToStrings) {
    struct {
        const char* text;
        const char* sep;
        V pieces;
    } cases[] = {
        {"*.pas;*.dpr", ";", {"*.pas", "*.dpr"}},
        {"a;b;", ";", {"a", "b", ""}},  // the last piece always counts
        {"", ";", {""}},
        {";;", ";", {"", "", ""}},
        {"one<>two<>", "<>", {"one", "two", ""}},
        {"a<b>c", "<>", {"a<b>c"}},
        {"no separator", "", {"no separator"}},  // empty separator: not found
        {"aaa", "aa", {"", "a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.text, c.sep), c.pieces) << c.text << " / " << c.sep;

    // Far into a long text; and the pieces are appended to what is there.
    std::string text = std::string(299, 'x') + "|" + std::string(100, 'y');
    TStringList list;
    list.Add("kept");
    SplitToStrings(text, "|", list);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "kept");
    EXPECT_EQ(list[1], std::string(299, 'x'));
    EXPECT_EQ(list[2], std::string(100, 'y'));
}

// The search continues behind the inserted text. With "ab", "a" and "aa" the result is "aab"; a
// search that looked at its own output again would keep finding "a" and never end. "xxxx" holds
// two separate "xx", so nothing is left.
TEST(StrUtils, ReplaceText) {
    struct {
        const char* text;
        const char* old;
        const char* repl;
        const char* result;
    } cases[] = {
        {"a.b.c.", ".", "::", "a::b::c::"},  // also at the very end
        {"nothing here", "x", "y", "nothing here"},
        {"", "x", "y", ""},
        {"keep", "", "y", "keep"},  // empty OldText: not found
        {"ab", "a", "aa", "aab"},   // no replacing inside the replacement
        {"C:\\Dir\\File", "\\", "/", "C:/Dir/File"},
        {"xxxx", "xx", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceText(c.text, c.old, c.repl), c.result) << c.text;
}

TEST(StrUtils, TrimRightAndRepeat) {
    EXPECT_EQ(TrimText(" \t\r\n\x01 x  y \x1F\x20"), "x  y");
    EXPECT_EQ(TrimText(" \t \t "), "");
    EXPECT_EQ(TrimText(""), "");
    // The length is given because a plain literal would end at its leading zero byte and make an
    // empty string.
    EXPECT_EQ(TrimText(std::string("\0a\0", 3)), "a");
    // Where char is signed these bytes are negative, so a signed comparison with the blank would
    // wrongly cut them off.
    EXPECT_EQ(TrimText("\xA0x\xFF"), "\xA0x\xFF");  // high bytes are no blanks

    EXPECT_EQ(RightText("abcdef", 2), "ef");
    EXPECT_EQ(RightText("abcdef", 6), "abcdef");
    EXPECT_EQ(RightText("abcdef", 60), "abcdef");
    EXPECT_EQ(RightText("abcdef", 0), "");
    EXPECT_EQ(RightText("abcdef", -3), "");

    EXPECT_EQ(RepeatChar('-', 0), "");
    EXPECT_EQ(RepeatChar('=', 3), "===");
    EXPECT_EQ(RepeatChar('a', 255).size(), 255u);
}

// The position is remembered between calls: a buffer starts a new scan and nullptr goes on with
// the last one. The buffer must therefore be a writable array that lives until the scan is over.
TEST(StrUtils, NextTokenCutsTheBufferInPlace) {
    char bars[] = "a|b|c";
    EXPECT_STREQ(NextToken(bars, "|"), "a");
    EXPECT_STREQ(NextToken(nullptr, "|"), "b");
    EXPECT_STREQ(NextToken(nullptr, "|"), "c");
    EXPECT_EQ(NextToken(nullptr, "|"), nullptr);
    EXPECT_EQ(NextToken(nullptr, "|"), nullptr);
    // sizeof counts the closing zero, so all six bytes are compared: both separators have become
    // zeros and the letters are untouched.
    EXPECT_EQ(std::string(bars, sizeof bars), std::string("a\0b\0c\0", 6));

    // Unlike strtok, neighbouring separators are not merged: three of them give four tokens, two
    // of which are empty.
    char doubled[] = "x||y|";
    EXPECT_STREQ(NextToken(doubled, "|"), "x");
    EXPECT_STREQ(NextToken(nullptr, "|"), "");
    EXPECT_STREQ(NextToken(nullptr, "|"), "y");
    EXPECT_STREQ(NextToken(nullptr, "|"), "");
    EXPECT_EQ(NextToken(nullptr, "|"), nullptr);

    // The separator counts as a whole string, not as a set of characters. "three" is left unread
    // on purpose, so that the next buffer has to displace an unfinished scan.
    char multi[] = "one, two, three";
    EXPECT_STREQ(NextToken(multi, ", "), "one");
    EXPECT_STREQ(NextToken(nullptr, ", "), "two");
    // A new buffer starts over.
    char other[] = "p;q";
    EXPECT_STREQ(NextToken(other, ";"), "p");
    EXPECT_STREQ(NextToken(nullptr, ";"), "q");
    EXPECT_EQ(NextToken(nullptr, ";"), nullptr);

    char whole[] = "a|b";
    EXPECT_STREQ(NextToken(whole, ""), "a|b");  // empty separator: not found, no loop
    EXPECT_EQ(NextToken(nullptr, ""), nullptr);
}

namespace {

class RunAndWaitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Each test gets a folder under its own name, emptied first, since an output file from an
        // earlier run would spoil the checks on whether and what the script wrote.
        dir_ = fs::path(std::getenv("QV_TEST_WORK_DIR")) / info->name() / "with blank and 'quote\"";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // A script under a path with a blank and quotes: it waits a little,
        // then writes its arguments, one a line, to the file of the first.
        script_ = dir_ / "it's a \"script\".sh";
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk, and no longer open for writing, before it is run.
        std::ofstream(script_) << "#!/bin/sh\nsleep \"$2\"\nout=$1\nshift 2\nprintf '%s\\n' \"$@\" > \"$out\"\n";
        fs::permissions(script_, fs::perms::owner_all);
        out_ = dir_ / "out file.txt";
    }

    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // User plus system time of this process alone; RUSAGE_SELF leaves out the child, so the figure
    // shows what the waiting itself costs.
    static double CpuSeconds() {
        rusage u{};
        getrusage(RUSAGE_SELF, &u);
        return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }

    fs::path dir_, script_, out_;
};

}  // namespace

TEST_F(RunAndWaitTest, PathWithBlankAndQuoteRunsWhileEventsFlow) {
    int argc = 1;
    char name[] = "strutils_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(20);

    double cpu0 = CpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    // The last argument would become "no" if a shell saw the command line; it must arrive
    // literally.
    EXPECT_TRUE(RunAndWait({script_.string(), out_.string(), "0.5", "two words", "a \"quoted\" one", "$(echo no)"}));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    double cpu = CpuSeconds() - cpu0;

    EXPECT_EQ(Read(out_), "two words\na \"quoted\" one\n$(echo no)\n");  // it waited for the end
    EXPECT_GE(wall, 0.45);
    // A 20 ms timer could fire about 25 times in half a second; 5 leaves room for a busy machine.
    EXPECT_GE(ticks, 5);  // the timer ran during the wait
    EXPECT_LT(cpu, wall / 2) << "waiting should sleep, not spin";
}

TEST_F(RunAndWaitTest, WithoutApplicationItBlocksUntilTheEnd) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_TRUE(RunAndWait({script_.string(), out_.string(), "0.1", "x"}));
    EXPECT_EQ(Read(out_), "x\n");
}

TEST_F(RunAndWaitTest, ProgramThatCannotStartGivesFalseAtOnce) {
    int argc = 1;
    char name[] = "strutils_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(RunAndWait({}));
    EXPECT_FALSE(RunAndWait({""}));
    EXPECT_FALSE(RunAndWait({(dir_ / "no such program").string(), "arg"}));
    EXPECT_FALSE(RunAndWait({"qv-no-such-program-in-path"}));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

// The wait runs inside app.exec(), from a timer callback. Quitting after 100 ms must end both the
// wait and the outer loop well before the script's 1.5 seconds are over, and the result is still
// true because the program did start.
TEST_F(RunAndWaitTest, QuittingApplicationEndsTheWait) {
    int argc = 1;
    char name[] = "strutils_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    bool started = false;
    auto t0 = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { QCoreApplication::quit(); });
        started = RunAndWait({script_.string(), out_.string(), "1.5", "late"});
    });
    app.exec();
    EXPECT_TRUE(started);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1200));
    EXPECT_FALSE(fs::exists(out_));  // the program still runs on its own
}

TEST(StrUtils, IsProcessDoneFollowsTheChild) {
    TChildProcess child;
    // An exit status keeps only its low eight bits, so 259 would arrive as 259 - 256 = 3. The
    // short sleep keeps the child alive for the first check below.
    ASSERT_TRUE(child.Start({"sh", "-c", "sleep 0.3; exit 3"}));  // 259 as a Linux exit status
    EXPECT_FALSE(IsProcessDone(child));
    EXPECT_EQ(child.Wait(), 3);
    EXPECT_TRUE(IsProcessDone(child));
}

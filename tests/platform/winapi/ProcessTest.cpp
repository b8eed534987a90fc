// Child processes: argument lists reach the program word for word, start
// failures are reported at once, and every child is reaped.
#include "winapi/Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Removes whatever an earlier run left under this name, so a stale output or flag file cannot
// satisfy a test. QV_TEST_WORK_DIR must be set, because a null pointer cannot be made into a path.
fs::path WorkDir(const std::string& name) {
    fs::path d = fs::path(std::getenv("QV_TEST_WORK_DIR")) / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes an executable script that prints each argument after the first in
// brackets, one a line, into the file its first argument names.
fs::path EchoScript(const fs::path& path) {
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before it is started.
    std::ofstream(path)
        << "#!/bin/sh\nout=$1\nshift\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$out\"\nexit 7\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

// Signal 0 only asks whether the process exists. A zombie still does, so ESRCH means it was
// reaped. Gives up after 500 tries of 10 ms, about 5 seconds.
bool Gone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(Process, ArgumentsWithBlanksAndQuotesStayWhole) {
    fs::path dir = WorkDir("args") / "a dir with 'quotes' and \"more\"";
    fs::create_directories(dir);
    fs::path script = EchoScript(dir / "echo it's.sh");
    fs::path out = dir / "out put.txt";

    TChildProcess p;
    // A shell or a joined command line in between would drop the empty argument, split the blanks
    // or expand $HOME and the star.
    ASSERT_TRUE(p.Start({script.string(), out.string(), "two words", "", "say \"hi\"", "$HOME;rm -rf x", "*"}))
        << p.Error();
    EXPECT_EQ(p.Wait(), 7);
    EXPECT_TRUE(p.Done());
    EXPECT_EQ(ReadFile(out), "[two words]\n[]\n[say \"hi\"]\n[$HOME;rm -rf x]\n[*]\n");
}

TEST(Process, StartFailuresAreReportedAtOnce) {
    fs::path dir = WorkDir("fail");
    fs::path plain = dir / "not executable";
    std::ofstream(plain) << "#!/bin/sh\n";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);

    auto t0 = std::chrono::steady_clock::now();
    // An empty list, an empty name, absolute paths to nothing, and a bare name that has to be
    // searched for.
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {}, {""}, {"/no/such/program"}, {"no-such-program-anywhere-qv"}, {(dir / "missing").string()}}) {
        TChildProcess p;
        EXPECT_FALSE(p.Start(argv));
        EXPECT_FALSE(p.Error().empty());
        EXPECT_FALSE(p.Started());
        EXPECT_EQ(p.Wait(), -1);
        EXPECT_EQ(p.DoneFd(), -1);
    }
    if (geteuid() != 0) {  // root may run anything
        TChildProcess p;
        EXPECT_FALSE(p.Start({plain.string()}));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}

TEST(Process, EndIsSignalledOnTheDescriptorAndStatusIsKept) {
    fs::path flag = WorkDir("end") / "go";
    TChildProcess p;
    // The second "sh" becomes $0, so the flag path arrives as $1.
    ASSERT_TRUE(p.Start({"sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.02; done; exit 3", "sh", flag.string()}));
    EXPECT_GT(p.Pid(), 0);
    pollfd pfd{p.DoneFd(), POLLIN, 0};
    // Zero is a timeout: the child loops until the flag file exists, so its descriptor must stay
    // silent.
    EXPECT_EQ(poll(&pfd, 1, 100), 0);
    EXPECT_FALSE(p.Done());
    EXPECT_EQ(p.ExitCode(), -1);

    std::ofstream(flag) << "";
    ASSERT_EQ(poll(&pfd, 1, 10000), 1);
    EXPECT_TRUE(p.Done());
    EXPECT_EQ(p.ExitCode(), 3);
    EXPECT_TRUE(Gone(p.Pid()));  // reaped, not a zombie

    // Ended by a signal.
    ASSERT_TRUE(p.Start({"sh", "-c", "kill -TERM $$"}));
    // The object is started again after its first child ended. A death by signal reads as in a
    // shell, here 128 + 15 = 143.
    EXPECT_EQ(p.Wait(), 128 + SIGTERM);
}

TEST(Process, ChildOutlivingItsObjectIsStillReaped) {
    pid_t pid;
    {
        TChildProcess p;
        ASSERT_TRUE(p.Start({"sleep", "0.3"}));
        pid = p.Pid();
    }
    EXPECT_EQ(kill(pid, 0), 0);  // still running after the object went away
    EXPECT_TRUE(Gone(pid));
}

TEST(Process, OnlyStandardDescriptorsAreInherited) {
    int fd = open("/dev/null", O_RDONLY);  // deliberately without O_CLOEXEC
    ASSERT_GE(fd, 0);
    // dup2 leaves close-on-exec off in the copy, so 57 would reach the child unless Start keeps it
    // out.
    ASSERT_EQ(dup2(fd, 57), 57);
    TChildProcess p;
    // The exit code names the failure: 1 when 57 leaked, 2 when stderr is missing.
    ASSERT_TRUE(p.Start({"sh", "-c", "[ -e /proc/$$/fd/57 ] && exit 1; [ -e /proc/$$/fd/2 ] || exit 2; exit 0"}));
    EXPECT_EQ(p.Wait(), 0);
    close(57);
    close(fd);
}

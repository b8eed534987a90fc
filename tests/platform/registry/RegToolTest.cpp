// regtool, run as the built program on a fresh store.
#include "StoreFixture.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

// The status stays -1 when the fork fails or the program dies from a signal, so a crash matches
// none of the exit codes the tests expect.
struct Result {
    int status = -1;
    std::string out, err;
};

// Each call is a process of its own, so whatever one call sees of an earlier one has gone through
// the store.
class RegtoolTest : public StoreTest {
  protected:
    // The arguments are taken by value because argv points into these strings and execv wants them
    // writable; args must not change once argv is filled.
    Result Run(std::vector<std::string> args) {
        std::string out = (dir_ / "out").string(), err = (dir_ / "err").string();
        args.insert(args.begin(), QV_REGTOOL);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            // Output goes to files, not pipes, so the child cannot block on a full pipe while the
            // parent waits. Truncating drops what the previous call wrote.
            int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            // 126 and 127 tell a failed setup or exec from regtool's own codes, 0 to 3 here. _exit
            // leaves the test program's exit handlers and buffered output alone in the child.
            if (o < 0 || e < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
            execv(argv[0], argv.data());
            _exit(127);
        }
        Result r;
        int st = 0;
        if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        return r;
    }
};

const char kKey[] = "Software\\Zorv\\Quorvane";

}  // namespace

TEST_F(RegtoolTest, EditsAFreshStore) {
    ASSERT_FALSE(std::filesystem::exists(file_));
    EXPECT_EQ(Run({"set", kKey, "Dll", "/opt/q/libquorvane.so"}).status, 0);
    EXPECT_TRUE(std::filesystem::exists(file_));
    // Key names ignore case and a leading backslash, so this lands in the same key as the line
    // before.
    EXPECT_EQ(Run({"set", "\\SOFTWARE\\zorv\\QUORVANE", "Help", "q.hlp"}).status, 0);
    // "DLL" replaces the data of "Dll" but keeps the first spelling and place, as the listing
    // below shows.
    EXPECT_EQ(Run({"set", kKey, "DLL", "/opt/q/lib with blank.so"}).status, 0);
    EXPECT_EQ(Run({"set", kKey, "", "default"}).status, 0);

    Result r = Run({"get", "software\\zorv\\quorvane", "dll"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "/opt/q/lib with blank.so\n");
    EXPECT_EQ(Run({"get", kKey, ""}).out, "default\n");

    r = Run({"list", kKey});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Dll=/opt/q/lib with blank.so\nHelp=q.hlp\n=default\n");

    EXPECT_EQ(Run({"create-key", "Software\\Zorv\\Other"}).status, 0);
    r = Run({"keys", "software\\zorv"});
    EXPECT_EQ(r.status, 0);
    // Keys are listed in the order they were made, not by name: Quorvane comes before Other.
    EXPECT_EQ(r.out, "Quorvane\nOther\n");

    EXPECT_EQ(Run({"delete", kKey, "HELP"}).status, 0);
    EXPECT_EQ(Run({"list", kKey}).out, "Dll=/opt/q/lib with blank.so\n=default\n");
    EXPECT_EQ(Run({"delete-key", "Software\\Zorv\\Other"}).status, 0);
    EXPECT_EQ(Run({"keys", "Software\\Zorv"}).out, "Quorvane\n");
}

TEST_F(RegtoolTest, ReportsMissingEntriesAndWrongUsage) {
    Result r = Run({"get", kKey, "Dll"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("not found"), std::string::npos) << r.err;
    // Now the key exists, so the next failure is about the value alone and the message must name
    // it.
    Run({"set", kKey, "Dll", "x"});
    r = Run({"get", kKey, "Help"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("value \"Help\" not found"), std::string::npos) << r.err;
    EXPECT_EQ(Run({"delete", kKey, "Help"}).status, 1);
    EXPECT_EQ(Run({"delete-key", "Software\\None"}).status, 1);
    EXPECT_EQ(Run({"list", "Software\\None"}).status, 1);
    EXPECT_EQ(Run({"keys", "Software\\None"}).status, 1);

    // Wrong usage gives 2, apart from 1 for a missing entry and 3 for an operation that is refused
    // or fails.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"frobnicate"}, {"get", kKey}, {"set", kKey, "a"}, {"list", kKey, "extra"}}) {
        r = Run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("regtool --help"), std::string::npos) << r.err;
    }
    r = Run({"delete-key", "\\"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("root key"), std::string::npos) << r.err;

    r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: regtool"), std::string::npos);
    EXPECT_NE(r.out.find("QV_REGISTRY_FILE"), std::string::npos);
}

TEST_F(RegtoolTest, DamagedStoreGivesAnErrorAndStaysUnchanged) {
    // The length is given because the string holds a zero byte that would otherwise end it after
    // 15 characters. 16 bytes of valid header, 15 of garbage and the closing zero make 32.
    WriteFile(file_, std::string("SQLite format 3\0garbage garbage", 32));
    std::string before = ReadFile(file_);
    Result r = Run({"set", kKey, "Dll", "x"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find(file_), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(file_), before);
}

// The window directory: windows are found by class and caption while their
// registration lives, across processes, and entries of ended processes,
// reused process ids, damaged files, and entries that are no regular file
// of ours (a FIFO, links, a folder, another owner's file) are not believed
// and never waited on.
#include "winapi/WindowDirectory.h"

#include "support/TestFiles.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/types.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace WindowDirectory;

namespace {

int EntryFiles() {
    int n = 0;
    DIR* d = opendir(DirectoryPath().c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') ++n;
    closedir(d);
    return n;
}

TEST(WindowDirectory, FindsByClassAndCaptionWhileRegistered) {
    EXPECT_FALSE(FindWindow("TDbWinScrn"));
    {
        TWindowRegistration w("TDbWinScrn", "Debug Window");
        EXPECT_TRUE(FindWindow("TDbWinScrn"));
        EXPECT_TRUE(FindWindow("TDbWinScrn", std::string("Debug Window")));
        EXPECT_FALSE(FindWindow("TDbWinScrn", std::string("Debug")));
        EXPECT_FALSE(FindWindow("TDbWinScr"));
        w.SetCaption("");
        EXPECT_FALSE(FindWindow("TDbWinScrn", std::string("Debug Window")));
        EXPECT_TRUE(FindWindow("TDbWinScrn", std::string()));
    }
    EXPECT_FALSE(FindWindow("TDbWinScrn"));
    EXPECT_EQ(EntryFiles(), 0);

    struct stat st {};
    ASSERT_EQ(stat(DirectoryPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(WindowDirectory, ListsOtherProcessesAndDropsEndedOnes) {
    int toChild[2], toParent[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(toParent), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The child lists a window and ends without unlisting it, as a
        // crashed program would.
        auto* w = new TWindowRegistration("TAppBuilder", "Delphi 2.0");
        (void)w;
        char c = 'r';
        if (write(toParent[1], &c, 1) != 1) _exit(2);
        if (read(toChild[0], &c, 1) != 1) _exit(3);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(toParent[0], &c, 1), 1);
    const auto list = ListWindows();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Pid, pid);
    EXPECT_EQ(list[0].ClassName, "TAppBuilder");
    EXPECT_EQ(list[0].Caption, "Delphi 2.0");
    ASSERT_EQ(write(toChild[1], &c, 1), 1);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(EntryFiles(), 1);
    EXPECT_FALSE(FindWindow("TAppBuilder"));
    EXPECT_EQ(EntryFiles(), 0);  // the dead entry is gone
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST(WindowDirectory, AZombieNoLongerCountsAsRunning) {
    // A tool killed while its parent does not reap it: its entry stays on
    // disk, but the tool is gone and must not block its restart.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        new TWindowRegistration("TExpertManager", "Expert Manager");
        _exit(0);
    }
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);  // a zombie now
    EXPECT_EQ(EntryFiles(), 1);
    EXPECT_FALSE(FindWindow("TExpertManager", std::string("Expert Manager")));
    EXPECT_EQ(EntryFiles(), 0);
    EXPECT_TRUE(ListWindows().empty());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
}

TEST(WindowDirectory, IgnoresReusedPidsAndDamagedEntries) {
    TWindowRegistration mine("TMine", "Mine");  // makes the folder
    const std::string dir = DirectoryPath();
    const std::string self = std::to_string(getpid());
    // Our pid with another start time: a process that had our id before.
    std::ofstream(dir + "/" + self + ".1.99") << "QVWIN1\n6:TOther\n5:Other\n";
    // Entries of this process that are damaged in different ways.
    const char* bad[] = {"QVWIN1\n600:TOther\n5:Other\n", "QVWIN2\n6:TOther\n5:Other\n", "QVWIN1\n6:TOther",
                         "QVWIN1\nx:TOther\n5:Other\n", ""};
    // Find our own start time from our own entry's name.
    std::string start;
    DIR* d = opendir(dir.c_str());
    ASSERT_NE(d, nullptr);
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n.rfind(self + ".", 0) == 0 && n != self + ".1.99")
            start = n.substr(self.size() + 1, n.find('.', self.size() + 1) - self.size() - 1);
    }
    closedir(d);
    ASSERT_FALSE(start.empty());
    int serial = 1000;
    for (const char* b : bad) std::ofstream(dir + "/" + self + "." + start + "." + std::to_string(serial++)) << b;
    std::ofstream(dir + "/not-an-entry") << "QVWIN1\n6:TOther\n5:Other\n";

    const auto list = ListWindows();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ClassName, "TMine");
    EXPECT_FALSE(FindWindow("TOther"));
    // The stale entry is removed; the others are left for their owner.
    std::ifstream stale(dir + "/" + self + ".1.99");
    EXPECT_FALSE(stale.good());
    for (int s = 1000; s < serial; ++s) std::remove((dir + "/" + self + "." + start + "." + std::to_string(s)).c_str());
    std::remove((dir + "/not-an-entry").c_str());
}

TEST(WindowDirectory, EntriesThatAreNoRegularFileOfOursAreSkippedAtOnce) {
    TWindowRegistration mine("TMine", "Mine");
    const std::string dir = DirectoryPath();
    const std::string prefix = dir + "/" + mine.Id().substr(0, mine.Id().rfind('.') + 1);
    const std::string good = "QVWIN1\n6:TOther\n5:Other\n";
    // Each name is one of a live process (ours), so each is looked into.
    const std::string outside = std::string(std::getenv("QV_TEST_WORK_DIR")) + "/outside-entry";
    std::ofstream(outside) << good;
    ASSERT_EQ(mkfifo((prefix + "2000").c_str(), 0600), 0);
    ASSERT_EQ(symlink(outside.c_str(), (prefix + "2001").c_str()), 0);
    ASSERT_EQ(symlink((prefix + "2000").c_str(), (prefix + "2002").c_str()), 0);
    ASSERT_EQ(mkdir((prefix + "2003").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/zero", (prefix + "2004").c_str()), 0);
    if (geteuid() == 0) {
        std::ofstream(prefix + "2005") << good;
        ASSERT_EQ(chown((prefix + "2005").c_str(), 4242, 4242), 0);
    }
    // A FIFO where the next caption change writes its temporary file.
    ASSERT_EQ(mkfifo((dir + "/" + mine.Id() + ".tmp").c_str(), 0600), 0);

    auto look = std::async(std::launch::async, [&] {
        mine.SetCaption("Renamed");
        return std::make_pair(ListWindows(), FindWindow("TOther"));
    });
    if (look.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "a look-up blocked";
        std::abort();  // the blocked thread cannot be joined
    }
    const auto [list, other] = look.get();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ClassName, "TMine");
    EXPECT_EQ(list[0].Caption, "Renamed");
    EXPECT_FALSE(other);
    for (int n = 2000; n <= 2005; ++n) std::filesystem::remove(prefix + std::to_string(n));
}

TEST(WindowDirectory, AFolderPlantedByAnotherUserGivesWayToOneOfOurOwn) {
    // Without XDG_RUNTIME_DIR the folder is quorvane-<uid> in $TMPDIR, where
    // anyone can put something of that name first.
    const std::string oldRun = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    const std::filesystem::path work = std::getenv("QV_TEST_WORK_DIR");
    const std::filesystem::path tmp = work / "planted-tmp", cache = work / "planted-cache";
    std::filesystem::create_directories(tmp);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", tmp.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::filesystem::path planted = tmp / ("quorvane-" + std::to_string(getuid()));
    const std::filesystem::path memo = cache / "quorvane" / "runtime-folder";
    auto privateOfOurs = [](const std::string& dir) {
        struct stat st {};
        return lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
               (st.st_mode & 07777) == 0700;
    };
    struct Plant {
        const char* what;
        std::function<void()> make;
    };
    const std::filesystem::path elsewhere = work / "planted-target";
    std::filesystem::create_directories(elsewhere);
    const Plant plants[] = {
        {"folder open to all",
         [&] {
             ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
             ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
         }},
        {"another user's folder",
         [&] {
             ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
             if (geteuid() == 0)
                 ASSERT_EQ(chown(planted.c_str(), 65534, 65534), 0);
             else
                 ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
         }},
        {"link", [&] { std::filesystem::create_directory_symlink(elsewhere, planted); }},
        {"plain file", [&] { std::ofstream(planted) << "x"; }},
    };
    std::string first;
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.what);
        std::filesystem::remove(planted);
        p.make();
        struct stat before {};
        ASSERT_EQ(lstat(planted.c_str(), &before), 0);
        const std::string run = RuntimeFolder();
        ASSERT_FALSE(run.empty());
        EXPECT_NE(run, planted.string());
        EXPECT_EQ(run.rfind((planted.string() + "-"), 0), 0u) << run;
        EXPECT_TRUE(privateOfOurs(run));
        EXPECT_EQ(qvtest::Read(memo), run + "\n");
        // Every process of ours meets in the same folder, so one window of a
        // kind is seen by all.
        if (first.empty()) first = run;
        EXPECT_EQ(run, first);
        {
            TWindowRegistration w("TDbWinScrn", "Debug Window");
            EXPECT_TRUE(FindWindow("TDbWinScrn", std::string("Debug Window")));
            EXPECT_EQ(DirectoryPath(), run + "/quorvane-windows");
        }
        // What was planted is left as it was.
        struct stat after {};
        ASSERT_EQ(lstat(planted.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
    // A remembered folder that is no longer private to us is not used again.
    ASSERT_EQ(chmod(first.c_str(), 0755), 0);
    const std::string next = RuntimeFolder();
    EXPECT_NE(next, first);
    EXPECT_TRUE(privateOfOurs(next));
    EXPECT_EQ(qvtest::Read(memo), next + "\n");
    // A memo that names a folder of someone else's choosing is not believed.
    qvtest::Write(memo, planted.string() + "\n");
    EXPECT_NE(RuntimeFolder(), planted.string());
    EXPECT_TRUE(privateOfOurs(RuntimeFolder()));

    std::filesystem::remove(planted);
    ::setenv("XDG_RUNTIME_DIR", oldRun.c_str(), 1);
    ::unsetenv("TMPDIR");
    ::unsetenv("XDG_CACHE_HOME");
}

TEST(WindowDirectory, LongCaptionsAreCut) {
    TWindowRegistration w("TLong", std::string(5000, 'x'));
    const auto list = ListWindows();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Caption, std::string(1024, 'x'));
}

}  // namespace

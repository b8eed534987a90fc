// The window directory: windows are found by class and caption while their
// registration lives, across processes, and entries of ended processes,
// reused process ids, damaged files, and entries that are no regular file
// of ours (a FIFO, links, a folder, another owner's file) are not believed
// and never waited on.
#include "winapi/WindowDirectory.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <dirent.h>
#include <fstream>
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

TEST(WindowDirectory, LongCaptionsAreCut) {
    TWindowRegistration w("TLong", std::string(5000, 'x'));
    const auto list = ListWindows();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].Caption, std::string(1024, 'x'));
}

}  // namespace

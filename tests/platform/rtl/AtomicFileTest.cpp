// The atomic replace over what a folder can hold: plain files, symbolic
// links (relative, absolute, chained, dangling), hard links, a file the user
// may not write, a missing folder and a full file system; devices, FIFOs and
// sockets, which are never replaced; links that another user planted in a
// shared folder; each with anonymous and with named temporaries. Files of
// other users and groups, saved by root and by a member of a shared group;
// a FIFO and a device rotated in and out of the target while saves run; a
// second user watching for temporaries. Then saves killed at random moments.
#include "support/TestFiles.h"
#include "rtl/AtomicFile.h"
#include "support/MountNamespace.h"
#include "support/ReachableFolder.h"
#include "support/SpawnToFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <grp.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string FreshDir(const std::string& name) {
    const char* w = std::getenv("QV_TEST_WORK_DIR");
    std::string dir = std::string(w ? w : "/tmp") + "/atomic_" + name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// A folder's entries, sorted, sub-folders walked: "name=content" for a
// file ("#n" appended when it has n > 1 links), "name@target" for a link,
// "name/" for a folder, "name|p" for a FIFO, "name|s" for a socket and
// "name|c1,3" or "name|b7,250" for a device (never opened).
std::vector<std::string> Snapshot(const std::string& dir, const std::string& prefix = "") {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = prefix + e.path().filename().string();
        struct stat st;
        ::lstat(e.path().c_str(), &st);
        if (S_ISLNK(st.st_mode)) {
            out.push_back(name + "@" + fs::read_symlink(e.path()).string());
        } else if (S_ISDIR(st.st_mode)) {
            out.push_back(name + "/");
            for (auto& s : Snapshot(e.path().string(), name + "/")) out.push_back(s);
        } else if (S_ISFIFO(st.st_mode)) {
            out.push_back(name + "|p");
        } else if (S_ISSOCK(st.st_mode)) {
            out.push_back(name + "|s");
        } else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
            out.push_back(name + (S_ISCHR(st.st_mode) ? "|c" : "|b") + std::to_string(major(st.st_rdev)) + "," +
                          std::to_string(minor(st.st_rdev)));
        } else {
            out.push_back(name + "=" + qvtest::Read(e.path()) +
                          (st.st_nlink > 1 ? "#" + std::to_string(st.st_nlink) : ""));
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Lays out a folder in order: "name=content", "name@target" ("$" in the
// target stands for the folder), "name&other" (a hard link), "name/".
void Build(const std::string& dir, const std::vector<std::string>& spec) {
    for (const std::string& s : spec) {
        size_t at = s.find_first_of("=@&");
        if (at == std::string::npos) {
            fs::create_directories(dir + "/" + s);
            continue;
        }
        std::string name = dir + "/" + s.substr(0, at), rest = s.substr(at + 1);
        switch (s[at]) {
        case '=':
            qvtest::WriteInExistingFolder(name, rest);
            break;
        case '@': {
            size_t d = rest.find('$');
            if (d != std::string::npos) rest.replace(d, 1, dir);
            fs::create_symlink(rest, name);
            break;
        }
        default:
            fs::create_hard_link(dir + "/" + rest, name);
        }
    }
}

// Runs `body` in a forked child and returns its exit code (-1 when it died).
int InChild(const std::function<int()>& body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = body();
        } catch (...) {
        }
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// 0: saved; 1: EFCreateError with the expected text; 2: EWriteError;
// 3: anything else.
int Save(const std::string& path, const std::string& content) {
    try {
        AtomicWriteFile(path, [&](TStream& s) { s.WriteBuffer(content); });
        return 0;
    } catch (const EFCreateError& e) {
        return e.Message == "Cannot create file " + path ? 1 : 3;
    } catch (const EWriteError&) {
        return 2;
    } catch (...) {
        return 3;
    }
}

struct Case {
    const char* name;
    std::vector<std::string> before;
    std::string save;  // relative to the folder
    int result;        // as Save
    std::vector<std::string> after;
};

const Case kCases[] = {
    {"plain", {"f=old"}, "f", 0, {"f=new"}},
    {"fresh", {}, "f", 0, {"f=new"}},
    {"relative link", {"t=old", "l@t"}, "l", 0, {"l@t", "t=new"}},
    {"link into a sub-folder", {"d/", "d/t=old", "l@d/t"}, "l", 0, {"d/", "d/t=new", "l@d/t"}},
    {"absolute link", {"d/", "d/t=old", "l@$/d/t"}, "l", 0, {"d/", "d/t=new", "l@$/d/t"}},
    {"chain of two", {"d/", "d/t=old", "d/m@t", "l@d/m"}, "l", 0, {"d/", "d/m@t", "d/t=new", "l@d/m"}},
    {"dangling link", {"l@t"}, "l", 0, {"l@t", "t=new"}},
    {"link loop", {"a@b", "b@a"}, "a", 1, {"a@b", "b@a"}},
    // Replaced like any other file: the other name keeps the old content.
    {"hard link", {"f=old", "h&f"}, "f", 0, {"f=new", "h=old"}},
    {"linked hard link", {"f=old", "h&f", "l@h"}, "l", 0, {"f=old", "h=new", "l@h"}},
    {"missing folder", {}, "no/f", 1, {}},
    {"folder as target", {"d/", "d/x=x"}, "d", 1, {"d/", "d/x=x"}},
    {"link to a folder", {"d/", "l@d"}, "l", 1, {"d/", "l@d"}},
};

class AtomicReplace : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { SetAtomicAnonymousTemporaries(GetParam()); }
    void TearDown() override { SetAtomicAnonymousTemporaries(true); }
    std::string Dir(const std::string& name) { return FreshDir(name + (GetParam() ? "_anon" : "_named")); }
};

std::vector<std::string> Expand(std::vector<std::string> v, const std::string& dir) {
    for (auto& s : v)
        if (size_t d = s.find('$'); d != std::string::npos) s.replace(d, 1, dir);
    return v;
}

TEST_P(AtomicReplace, TableOfTargets) {
    int n = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string dir = Dir("case" + std::to_string(n++));
        Build(dir, c.before);
        EXPECT_EQ(Save(dir + "/" + c.save, "new"), c.result);
        EXPECT_EQ(Snapshot(dir), Expand(c.after, dir));
    }
}

TEST_P(AtomicReplace, KeepsTheModeOfTheFileALinkNames) {
    std::string dir = Dir("mode");
    Build(dir, {"t=old", "l@t", "f=old"});
    ::chmod((dir + "/t").c_str(), 0640);
    ::chmod((dir + "/f").c_str(), 0604);
    ASSERT_EQ(Save(dir + "/l", "new"), 0);
    ASSERT_EQ(Save(dir + "/f", "new"), 0);
    struct stat st;
    ASSERT_EQ(::stat((dir + "/t").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_EQ(::stat((dir + "/f").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
}

// As an ordinary user, a read-only file in a folder the user may write is
// refused whole; so is a link to it. Run as root, the save drops to an
// unprivileged uid in a child, in a folder that user can reach.
TEST_P(AtomicReplace, ReadOnlyFileIsRefusedAsAnOrdinaryUser) {
    qvtest::ReachableFolder work("atomic");
    ASSERT_FALSE(work.Path().empty());
    const std::string dir = work.Path() + "/readonly";
    fs::create_directory(dir);
    Build(dir, {"f=old", "l@f"});
    ::chmod((dir + "/f").c_str(), 0444);
    ::chmod(dir.c_str(), 0777);
    const bool root = ::geteuid() == 0;
    const int rc = InChild([&] {
        if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 77;
        if (::access(dir.c_str(), W_OK | X_OK) != 0) return 78;
        return Save(dir + "/f", "new") * 10 + Save(dir + "/l", "new");
    });
    if (rc == 77) GTEST_SKIP() << "cannot drop to user 65534 here";
    if (rc == 78) GTEST_SKIP() << "user 65534 cannot enter " << dir << " (the temporary folder is closed to it)";
    EXPECT_EQ(rc, 11);
    EXPECT_EQ(Snapshot(dir), (std::vector<std::string>{"f=old", "l@f"}));
}

// A full file system: the save fails, the old file stays, nothing is left;
// a hard-linked target keeps its content and its links.
// Needs a small tmpfs, mounted in a private mount namespace (skipped where
// none can be made).
TEST_P(AtomicReplace, FullFileSystemKeepsTheOldFile) {
    std::string dir = Dir("full");
    const int rc = InChild([&] {
        if (!qvtest::PrivateMounts() || ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0) return 77;
        Build(dir, {"f=old", "g=old", "h&g"});
        int big = Save(dir + "/f", std::string(200 * 1024, 'n'));
        int linked = Save(dir + "/g", std::string(100 * 1024, 'n'));
        if (Snapshot(dir) != std::vector<std::string>{"f=old", "g=old#2", "h=old#2"}) return 50;
        return big * 10 + linked;
    });
    if (rc == 77) GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(rc, 22);
}

// A FIFO, a socket and a block device are refused and stay; a character
// device (a copy of /dev/null's node) is written in place, directly or
// through a link, and stays a device. Run in a child under an alarm, as a
// FIFO opened for writing would wait for a reader. Devices need mknod,
// without which only the rest is checked.
TEST_P(AtomicReplace, SpecialFilesAreNeverReplaced) {
    const std::string dir = Dir("special");
    Build(dir, {"d/", "lp@p", "lc@c", "ls@s"});
    ASSERT_EQ(::mkfifo((dir + "/p").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = dir + "/s";
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    sockPath.copy(addr.sun_path, sockPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    const bool devices = ::mknod((dir + "/c").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 &&
                         ::mknod((dir + "/b").c_str(), S_IFBLK | 0600, makedev(7, 250)) == 0;
    if (!devices) ::unlink((dir + "/c").c_str());

    struct Target {
        const char* name;
        int result;
        bool device;
    };
    const Target targets[] = {{"p", 1, false}, {"lp", 1, false}, {"s", 1, false}, {"ls", 1, false},
                              {"d", 1, false}, {"b", 1, true},   {"c", 0, true},  {"lc", 0, true}};
    for (const Target& t : targets) {
        if (t.device && !devices) continue;
        SCOPED_TRACE(t.name);
        const int rc = InChild([&] {
            ::alarm(10);
            return Save(dir + "/" + t.name, "new");
        });
        EXPECT_EQ(rc, t.result);
    }
    ::close(sock);
    std::vector<std::string> want = {"d/", "lc@c", "lp@p", "ls@s", "p|p", "s|s"};
    if (devices) want.insert(want.end(), {"b|b7,250", "c|c1,3"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Snapshot(dir), want);
    if (!devices) GTEST_SKIP() << "cannot make device nodes here; FIFO, socket and folder checked";
}

// What a save writes into a device arrives there whole: a terminal's other
// side reads it. The device is reached through a link, which stays.
TEST_P(AtomicReplace, WritesATerminalInPlace) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminals here";
    const std::string slave = ::ptsname(master);
    const std::string dir = Dir("terminal");
    Build(dir, {"t@" + slave});
    ASSERT_EQ(Save(dir + "/t", "new content"), 0);
    std::string got;
    char buf[64];
    pollfd p{master, POLLIN, 0};
    while (got.size() < 11 && ::poll(&p, 1, 5000) == 1) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
    }
    ::close(master);
    EXPECT_EQ(got, "new content");
    EXPECT_EQ(Snapshot(dir), (std::vector<std::string>{"t@" + slave}));
}

// A link is followed as the kernel would follow it: in a folder that is
// sticky and writable by all, only a link of this user's or of the folder's
// owner; elsewhere any link. A refused save leaves the file it points to.
// Needs root to give links and folders other owners.
TEST_P(AtomicReplace, LinksInSharedFoldersAreFollowedAsTheKernelWould) {
    const uid_t me = ::geteuid(), other = 65534;
    struct LinkCase {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        int result;
    };
    const LinkCase cases[] = {
        {"another's link in a shared folder", 01777, me, other, 1},
        {"my link in a shared folder", 01777, me, me, 0},
        {"the folder owner's link", 01777, other, other, 0},
        {"another's link, folder not sticky", 0777, me, other, 0},
        {"another's link, sticky folder only mine to write", 01755, me, other, 0},
    };
    int n = 0;
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string top = Dir("shared" + std::to_string(n++)), dir = top + "/d";
        Build(top, {"t=old", "sub/", "sub/t=old", "d/", "d/l@$/t", "d/fl@$/sub"});
        if (::lchown((dir + "/l").c_str(), c.linkOwner, static_cast<gid_t>(-1)) != 0 ||
            ::lchown((dir + "/fl").c_str(), c.linkOwner, static_cast<gid_t>(-1)) != 0 ||
            ::chown(dir.c_str(), c.folderOwner, static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "cannot give files another owner here";
        ASSERT_EQ(::chmod(dir.c_str(), c.folderMode), 0);
        EXPECT_EQ(Save(dir + "/l", "new"), c.result);
        // A link of mine leading to the refused one is refused at that hop.
        Build(top, {"m@d/l"});
        EXPECT_EQ(Save(top + "/m", "newer"), c.result);
        EXPECT_EQ(qvtest::Read(top + "/t"), c.result ? "old" : "newer");
        // The same link to a folder, as a folder part of the path, by the
        // same rule and with the same words for the store.
        EXPECT_EQ(Save(dir + "/fl/t", "new"), c.result);
        std::string target, why;
        EXPECT_EQ(SaveTarget(dir + "/fl/t", target, why), c.result == 0);
        EXPECT_EQ(why, c.result ? "is reached through a symbolic link that may not be followed" : "");
        EXPECT_EQ(Snapshot(top), Expand({"d/", "d/fl@$/sub", "d/l@$/t", "m@d/l", "sub/",
                                         std::string("sub/t=") + (c.result ? "old" : "new"),
                                         std::string("t=") + (c.result ? "old" : "newer")},
                                        top));
    }
}

// What a path comes to: the file it names with the links of every part
// replaced (relative ones from the link's own folder, ".." from the folder
// a link led to), or, refused, what is wrong with it in the words that
// follow its name in a message. A missing folder part is left for the open
// to fail on.
TEST(SaveTarget, ReplacesTheLinksOfEveryPart) {
    const std::string dir = fs::canonical(FreshDir("resolve")).string();
    Build(dir, {"d/", "d/t=x", "d/e/", "ld@d", "lt@ld/t", "up@d/e/..", "abs@$/d", "lf@d/", "a@b", "b@a", "self@self",
                "dangling@d/new", "deep@no/such"});
    struct Row {
        std::string path, target, why;
    };
    const Row rows[] = {
        {"$/ld/t", "$/d/t", ""},
        {"$/lt", "$/d/t", ""},
        {"$/abs/e/../t", "$/d/t", ""},
        {"$/ld/../ld/./t", "$/d/t", ""},
        {"$/up/t", "$/d/t", ""},
        {"$/dangling", "$/d/new", ""},
        {"$/deep", "$/no/such", ""},
        {"$/lt/x", "$/d/t/x", ""},  // a file as a folder part
        {"$/ld/e", "$/d/e", ""},    // a folder: the caller refuses what is no file
        {"$/ld/", "", "ends in \"/\", which names a folder"},
        {"$/ld/.", "", "names a folder"},
        {"$/ld/e/..", "", "names a folder"},
        {"$/lf", "", "names a folder"},
        {"$/a", "", "is reached through a loop of symbolic links"},
        {"$/self/t", "", "is reached through a loop of symbolic links"},
        {"", "", "names no file"},
    };
    for (const Row& r : rows) {
        const std::string path = Expand({r.path}, dir)[0];
        SCOPED_TRACE(path);
        std::string target, why;
        EXPECT_EQ(SaveTarget(path, target, why), r.why.empty());
        EXPECT_EQ(why, r.why);
        if (r.why.empty()) {
            EXPECT_EQ(target, Expand({r.target}, dir)[0]);
        }
    }
}

// Sets a file's change times a minute back, as if a killed save had left
// it long ago.
void Age(const std::string& path) {
    struct timespec t[2];
    ::clock_gettime(CLOCK_REALTIME, &t[0]);
    t[0].tv_sec -= 60;
    t[1] = t[0];
    ::utimensat(AT_FDCWD, path.c_str(), t, AT_SYMLINK_NOFOLLOW);
}

// A save removes its target's temporaries that killed saves left, whoever
// owns them (a save by root leaves one to the file's owner), and nothing
// else: not a fresh one (a save may be between creating and locking it),
// not one a live process holds locked, not another target's, not a name
// off the pattern, not a link or a folder.
TEST_P(AtomicReplace, RemovesStaleTemporariesOfItsOwnTargetOnly) {
    std::string dir = Dir("stale");
    const std::string hex = "0123456789abcdef";
    Build(dir, {"f=old", "other=x", "." + hex + "/", "d/", ".f.00000000000000dd.tmp@other"});
    struct Entry {
        std::string name;
        bool aged, removed;
    };
    const Entry entries[] = {
        {".f." + hex + ".tmp", true, true},
        {".f.fedcba9876543210.tmp", true, true},
        {".f.1111111111111111.tmp", true, true},    // another user's, where root can say so
        {".f.00000000000000aa.tmp", false, false},  // fresh
        {".f.00000000000000bb.tmp", true, false},   // locked below
        {".g." + hex + ".tmp", true, false},
        {".f.0123456789ABCDEF.tmp", true, false},
        {".f.0123.tmp", true, false},
        {".f." + hex + ".tmp~", true, false},
        {"f." + hex + ".tmp", true, false},
        {".f." + hex + ".tmp.bak", true, false},
    };
    for (const Entry& e : entries) {
        qvtest::WriteInExistingFolder(dir + "/" + e.name, "left");
        if (e.aged) Age(dir + "/" + e.name);
    }
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir + "/.f.1111111111111111.tmp").c_str(), 65534, 65534), 0);
    }
    ::rename((dir + "/." + hex).c_str(), (dir + "/.f.00000000000000cc.tmp").c_str());  // a folder
    Age(dir + "/.f.00000000000000cc.tmp");
    int held = ::open((dir + "/.f.00000000000000bb.tmp").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_EQ(Save(dir + "/f", "new"), 0);
    std::vector<std::string> want = {".f.00000000000000dd.tmp@other", ".f.00000000000000cc.tmp/", "d/", "f=new",
                                     "other=x"};
    for (const Entry& e : entries)
        if (!e.removed) want.push_back(e.name + "=left");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Snapshot(dir), want);

    // Its holder gone, the locked one goes with the next save.
    ::close(held);
    ASSERT_EQ(Save(dir + "/f", "newer"), 0);
    EXPECT_FALSE(fs::exists(dir + "/.f.00000000000000bb.tmp"));
    EXPECT_TRUE(fs::exists(dir + "/.f.00000000000000aa.tmp"));
}

// Who a save runs as, in a forked child: uid 0 stays root.
struct Saver {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

// Runs `body` in a child as `who` (umask 002, as a shared folder's users
// set it); 77 when the child cannot become that user.
int AsUser(const Saver& who, const std::function<int()>& body) {
    return InChild([&] {
        ::umask(002);
        if (who.uid == 0) return body();
        if (::setgroups(who.groups.size(), who.groups.data()) != 0 || ::setresgid(who.gid, who.gid, who.gid) != 0 ||
            ::setresuid(who.uid, who.uid, who.uid) != 0)
            return 77;
        return body();
    });
}

// The new file keeps the owner, group and mode of the one it replaces, and
// its owner can still use it. Where the saver cannot give the new file that
// owner or group, the old file is written in place: same inode, its hard
// link sees the new content, its extended attribute stays. Root saves other
// users' files; user 1002, a member of group 1500, saves in a shared 2775
// folder of that group. Needs root to hand out owners.
TEST_P(AtomicReplace, KeepsOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give files other owners";
    const Saver root{0, 0, {}}, member{1002, 1002, {1002, 1500}};
    struct OwnerCase {
        const char* name;
        bool shared;  // in the 2775 folder of group 1500, else a 0755 one of root's
        bool existing;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        Saver saver;
        uid_t wantUid;
        gid_t wantGid;
        mode_t wantMode;
        bool inPlace;
    };
    const OwnerCase cases[] = {
        {"root saves a user's set-uid program", false, true, 1001, 1001, 04755, root, 1001, 1001, 04755, false},
        {"root saves a user's private file", false, true, 1001, 1001, 0600, root, 1001, 1001, 0600, false},
        {"root saves nobody's group file", false, true, 65534, 65534, 02640, root, 65534, 65534, 02640, false},
        {"a member saves a colleague's file", true, true, 1001, 1500, 0664, member, 1001, 1500, 0664, true},
        {"a member saves a file of their own", true, true, 1002, 1500, 0664, member, 1002, 1500, 0664, false},
        {"a member's own file keeps its own group", true, true, 1002, 1002, 0640, member, 1002, 1002, 0640, false},
        {"an owner outside the file's group", true, true, 1002, 1600, 0664, member, 1002, 1600, 0664, true},
        {"a member makes a new file", true, false, 0, 0, 0, member, 1002, 1500, 0664, false},
    };
    qvtest::ReachableFolder work("owners");
    ASSERT_FALSE(work.Path().empty());
    int n = 0;
    for (const OwnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = work.Path() + "/case" + std::to_string(n++), f = dir + "/f", h = dir + "/h";
        ASSERT_TRUE(fs::create_directory(dir));
        if (c.shared) {
            ASSERT_EQ(::chown(dir.c_str(), 0, 1500), 0);
            ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
        }
        bool xattr = false;
        if (c.existing) {
            Build(dir, {"f=old", "h&f"});
            ASSERT_EQ(::chown(f.c_str(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(f.c_str(), c.mode), 0);
            xattr = ::setxattr(f.c_str(), "user.qv", "kept", 4, 0) == 0;
        }
        struct stat before {};
        ::stat(f.c_str(), &before);
        ASSERT_EQ(AsUser(c.saver, [&] { return Save(f, "new"); }), 0);
        struct stat after {};
        ASSERT_EQ(::stat(f.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, c.wantUid);
        EXPECT_EQ(after.st_gid, c.wantGid);
        EXPECT_EQ(after.st_mode & 07777, c.wantMode);
        EXPECT_EQ(qvtest::Read(f), "new");
        if (c.existing) {
            EXPECT_EQ(after.st_ino == before.st_ino, c.inPlace);
            EXPECT_EQ(qvtest::Read(h), c.inPlace ? "new" : "old");
            char got[8] = {};
            if (xattr && c.inPlace) {
                EXPECT_EQ(::getxattr(f.c_str(), "user.qv", got, sizeof got), 4);
            }
        }
        // Its owner still reads and writes it as before.
        const Saver owner{after.st_uid, after.st_gid, {after.st_gid}};
        EXPECT_EQ(AsUser(owner,
                         [&] {
                             const int fd = ::open(f.c_str(), O_RDWR | O_CLOEXEC);
                             char buf[8] = {};
                             const bool ok = fd >= 0 && ::read(fd, buf, sizeof buf) == 3 && std::string(buf) == "new";
                             if (fd >= 0) ::close(fd);
                             return ok ? 0 : 1;
                         }),
                  0);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> want =
            c.existing ? std::vector<std::string>{"f", "h"} : std::vector<std::string>{"f"};
        EXPECT_EQ(names, want);
    }
}

// Runs a system program by its path (setfacl and getfacl of the acl
// package, mkfs, mount) and returns its exit status; its output, when
// asked for, comes back.
int RunTool(const std::vector<std::string>& argv, std::string* output = nullptr) {
    const std::string out = (qvtest::WorkFolder() / "tool.out").string();
    const int rc = qvtest::SpawnToFile(argv, out);
    if (output) *output = qvtest::Read(out);
    return rc;
}

// The users of the ACL cases: the file's owner (a member of its group
// 1500), the user its ACL names, another member of the group, and anyone
// else.
const Saver kOwner{1001, 1001, {1001, 1500}}, kNamed{1003, 1003, {1003}}, kMember{1002, 1002, {1002, 1500}},
    kAnyone{1004, 1004, {1004}};

// Who may read (1) and write (2) the file: its owner, the named user, a
// group member and anyone else, each trying for real in a child.
std::vector<int> AccessOf(const std::string& f) {
    std::vector<int> out;
    for (const Saver& u : {kOwner, kNamed, kMember, kAnyone})
        out.push_back(AsUser(u, [&] {
            int may = 0;
            for (const auto& [flags, bit] : {std::pair{O_RDONLY, 1}, std::pair{O_WRONLY, 2}}) {
                const int fd = ::open(f.c_str(), flags | O_CLOEXEC);
                if (fd >= 0) may |= bit;
                if (fd >= 0) ::close(fd);
            }
            return may;
        }));
    return out;
}

// A file's ACL as getfacl lists it, numeric.
std::string AclText(const std::string& f) {
    std::string out;
    return RunTool({"getfacl", "-c", "-n", "-p", f}, &out) == 0 ? out : "getfacl failed";
}

// A save keeps the file's ACL and its other extended attributes, whether
// root or the owner saves it: afterwards the named user, the group and
// everyone else may do what they could before and no more, and getfacl
// lists the same ACL. An ACL that the temporary took from its folder's
// default goes where the file had none. An attribute the saver may not set
// on a new file keeps the file where it is: written in place. Needs root
// to act as the other users, and a file system with ACLs.
TEST(AtomicAcl, ASaveKeepsTheAclAndWidensNoAccess) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as the users an ACL names";
    qvtest::ReachableFolder work("acl");
    ASSERT_FALSE(work.Path().empty());
    {
        const std::string probe = work.Path() + "/probe";
        qvtest::WriteInExistingFolder(probe, "");
        if (RunTool({"setfacl", "-m", "u:1003:rw-", probe}) != 0)
            GTEST_SKIP() << "no ACLs on " << work.Path() << " (or no setfacl)";
        fs::remove(probe);
    }
    const Saver root{0, 0, {}};
    const std::string named = "u::rw-,u:1003:rw-,g::r--,m::rw-,o::---";
    struct AclCase {
        const char* name;
        std::string acl;            // empty: none, mode 0640
        std::string folderDefault;  // the folder's default ACL, set once the file is there
        bool attr;                  // with security.qv, which only root may set
        Saver saver;
        bool inPlace;
        std::vector<int> access;  // owner, named user, group member, anyone else
    };
    const AclCase cases[] = {
        {"root saves a file that names a user", named, "", false, root, false, {3, 3, 1, 0}},
        {"its owner saves it", named, "", false, kOwner, false, {3, 3, 1, 0}},
        {"a mask narrows the named user and the group",
         "u::rw-,u:1003:rw-,g::rw-,m::r--,o::---",
         "",
         false,
         kOwner,
         false,
         {3, 1, 1, 0}},
        {"no ACL in a folder whose default names a user", "", "d:u:1003:rw-", false, kOwner, false, {3, 0, 1, 0}},
        {"an attribute the owner may not set keeps it in place", named, "", true, kOwner, true, {3, 3, 1, 0}},
        {"root sets that attribute on the new file", named, "", true, root, false, {3, 3, 1, 0}},
    };
    int n = 0;
    bool attrsSkipped = false;
    for (const AclCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = work.Path() + "/case" + std::to_string(n++), f = dir + "/f";
        ASSERT_TRUE(fs::create_directory(dir));
        ASSERT_EQ(::chown(dir.c_str(), 1001, 1500), 0);
        ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
        qvtest::WriteInExistingFolder(f, "old");
        ASSERT_EQ(::chown(f.c_str(), 1001, 1500), 0);
        ASSERT_EQ(::chmod(f.c_str(), 0640), 0);
        if (!c.acl.empty()) {
            ASSERT_EQ(RunTool({"setfacl", "--set", c.acl, f}), 0);
        }
        if (!c.folderDefault.empty()) {
            ASSERT_EQ(RunTool({"setfacl", "-m", c.folderDefault, dir}), 0);
        }
        if (c.attr && ::setxattr(f.c_str(), "security.qv", "kept", 4, 0) != 0) {
            attrsSkipped = true;
            continue;
        }
        const std::string acl = AclText(f);
        const std::vector<int> before = AccessOf(f);
        ASSERT_EQ(before, c.access) << acl;
        struct stat was {};
        ASSERT_EQ(::stat(f.c_str(), &was), 0);

        ASSERT_EQ(AsUser(c.saver, [&] { return Save(f, "new"); }), 0);
        struct stat now {};
        ASSERT_EQ(::stat(f.c_str(), &now), 0);
        EXPECT_EQ(qvtest::Read(f), "new");
        EXPECT_EQ(now.st_ino == was.st_ino, c.inPlace);
        EXPECT_EQ(now.st_uid, was.st_uid);
        EXPECT_EQ(now.st_gid, was.st_gid);
        EXPECT_EQ(now.st_mode, was.st_mode);
        EXPECT_EQ(AclText(f), acl);
        EXPECT_EQ(AccessOf(f), c.access);
        if (c.attr) {
            char got[8] = {};
            EXPECT_EQ(::getxattr(f.c_str(), "security.qv", got, sizeof got), 4);
            EXPECT_EQ(std::string(got), "kept");
        }
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"f"});
    }
    if (attrsSkipped) GTEST_SKIP() << "no security attributes here; the ACL cases checked";
}

// A small file system of its own for a test, mounted in the calling
// (child) process's private mount namespace at `dir`: a tmpfs, which can
// reserve room, or ext3 (block maps under the ext4 driver), which cannot.
// Needs root; false where it cannot be made.
bool MountSmall(const std::string& kind, const std::string& dir, const std::string& image) {
    if (!qvtest::PrivateMounts()) return false;
    if (kind == "tmpfs") return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=16m,mode=0755") == 0;
    {
        std::ofstream(image, std::ios::binary | std::ios::trunc).flush();
        fs::resize_file(image, 16 << 20);
    }
    return RunTool({"/sbin/mkfs.ext3", "-q", "-F", "-m", "0", image}) == 0 &&
           RunTool({"/bin/mount", "-t", "ext3", "-o", "loop", image, dir}) == 0 && ::chmod(dir.c_str(), 0755) == 0;
}

// A member of the file's group saves a colleague's file, which is written
// in place (the member cannot give a new file the owner), on a small file
// system with little room left: when the longer content does not fit, the
// save reports the failure and every old byte is still there, on a file
// system that reserves room and on one that cannot (its holes and the
// growth are written with zeros first). With room enough the same save
// succeeds. The holes of a sparse file count as room to find. Needs root
// to mount and to act as the member.
TEST(AtomicInPlace, AFailedSaveKeepsTheOldBytesOnAFullFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
    struct RoomCase {
        const char* name;
        off_t oldSize, hole, newSize, slack;  // hole: an unwritten middle of the old file
        int result;                           // as Save
    };
    constexpr off_t K = 1024, M = 1024 * K;
    const RoomCase rows[] = {
        {"the content grows past the room left", 3 * M, 0, 9 * M / 2, M / 2, 2},
        {"it grows within the room left", 3 * M, 0, 13 * M / 4, M, 0},
        {"a sparse file's hole needs room", 3 * M, 2 * M, 3 * M, M / 2, 2},
        {"the content shrinks", 3 * M, 0, 2 * M, 64 * K, 0},
    };
    qvtest::ReachableFolder work("room");
    ASSERT_FALSE(work.Path().empty());
    int skipped = 0, n = 0;
    for (const std::string kind : {"tmpfs", "ext3"}) {
        for (const RoomCase& r : rows) {
            SCOPED_TRACE(kind + ": " + r.name);
            const std::string top = work.Path() + "/case" + std::to_string(n++), dir = top + "/fs",
                              image = top + "/fs.img";
            fs::create_directories(dir);
            const std::string oldBytes = std::string(static_cast<size_t>(r.oldSize - r.hole) / 2, 'o'),
                              newBytes(static_cast<size_t>(r.newSize), 'n');
            std::string expected = oldBytes + std::string(static_cast<size_t>(r.hole), '\0') + oldBytes;
            // 77: no such file system here; 0: as expected; else which check failed.
            const int rc = InChild([&] {
                if (!MountSmall(kind, dir, image)) return 77;
                const std::string shared = dir + "/shared", f = shared + "/f", filler = dir + "/filler";
                if (::mkdir(shared.c_str(), 0700) != 0 || ::chown(shared.c_str(), 0, 1500) != 0 ||
                    ::chmod(shared.c_str(), 02775) != 0)
                    return 10;
                {
                    std::ofstream out(f, std::ios::binary);
                    out.write(oldBytes.data(), static_cast<std::streamsize>(oldBytes.size()));
                    out.seekp(static_cast<std::streamoff>(r.hole), std::ios::cur);
                    out.write(oldBytes.data(), static_cast<std::streamsize>(oldBytes.size()));
                }
                if (::chown(f.c_str(), 1001, 1500) != 0 || ::chmod(f.c_str(), 0664) != 0) return 11;
                struct statvfs v {};
                if (::statvfs(dir.c_str(), &v) != 0) return 12;
                const off_t room = static_cast<off_t>(v.f_bavail) * static_cast<off_t>(v.f_frsize);
                if (room < r.newSize + r.slack) return 13;
                {
                    std::ofstream out(filler, std::ios::binary);
                    const std::string block(static_cast<size_t>(room - r.newSize - r.slack), 'x');
                    out.write(block.data(), static_cast<std::streamsize>(block.size()));
                }
                struct stat was {};
                ::stat(f.c_str(), &was);
                const int saved = AsUser(kMember, [&] { return Save(f, newBytes); });
                if (saved != r.result) return 20 + saved;
                struct stat now {};
                ::stat(f.c_str(), &now);
                if (now.st_ino != was.st_ino) return 30;
                if (qvtest::Read(f) != (r.result == 0 ? newBytes : expected)) return 31;
                std::vector<std::string> names;
                for (const auto& e : fs::directory_iterator(shared)) names.push_back(e.path().filename().string());
                return names == std::vector<std::string>{"f"} ? 0 : 32;
            });
            if (rc == 77) {
                ++skipped;
                continue;
            }
            // 2x: the save's result; 30: replaced, not written in place;
            // 31: the file holds neither the old nor the new bytes; 32: a
            // temporary was left.
            EXPECT_EQ(rc, 0);
        }
    }
    if (skipped) GTEST_SKIP() << skipped << " cases could not mount their file system here";
}

// Another user watching the folder opens every file as it appears and
// reads it once the saves are done: no temporary of a private file ever
// lets it in. Needs root to run the watcher as user 65534.
TEST_P(AtomicReplace, TemporariesOfAPrivateFileStayPrivate) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to watch as another user";
    qvtest::ReachableFolder work("private");
    ASSERT_FALSE(work.Path().empty());
    const std::string dir = work.Path() + "/d", f = dir + "/f";
    ASSERT_TRUE(fs::create_directory(dir));
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    Build(dir, {"f=old"});
    ASSERT_EQ(::chmod(f.c_str(), 0600), 0);
    int ready[2], stop[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(stop), 0);
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        // 0: opened some and read nothing; 1: read a secret; 2: saw no file
        // appear; 77: could not become the other user.
        ::close(ready[0]);
        ::close(stop[1]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(77);
        const int in = ::inotify_init1(IN_CLOEXEC);
        if (in < 0 || ::inotify_add_watch(in, dir.c_str(), IN_CREATE) < 0) ::_exit(77);
        (void)!::write(ready[1], "r", 1);
        std::vector<int> opened;
        int seen = 0;
        alignas(inotify_event) char buf[4096];
        for (;;) {
            pollfd p[2] = {{in, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (::poll(p, 2, 10000) <= 0 || (p[1].revents && !p[0].revents)) break;
            const ssize_t len = ::read(in, buf, sizeof buf);
            for (ssize_t at = 0; at < len;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                if (e->len == 0) continue;
                ++seen;
                const int fd = ::open((dir + "/" + e->name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) opened.push_back(fd);
            }
        }
        bool leaked = false;
        for (int fd : opened) {
            char c;
            leaked = leaked || ::pread(fd, &c, 1, 0) == 1;
        }
        ::_exit(leaked ? 1 : seen == 0 ? 2 : 0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    char c;
    const bool started = ::read(ready[0], &c, 1) == 1;
    const mode_t mask = ::umask(022);
    for (int i = 0; started && i < 200; ++i) ASSERT_EQ(Save(f, "secret " + std::to_string(i)), 0);
    ::umask(mask);
    ::close(stop[1]);
    int status = 0;
    ::waitpid(watcher, &status, 0);
    ::close(ready[0]);
    const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (rc == 77) GTEST_SKIP() << "cannot watch as user 65534 here";
    EXPECT_EQ(rc, 0);
    struct stat st {};
    ASSERT_EQ(::stat(f.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// A second process rotates a FIFO and a device node in and out of the
// target (exchanging names) while saves run: a save writes the file, or
// refuses, or writes the device in place, but never replaces either node;
// the folder ends with its three entries and every file whole.
TEST_P(AtomicReplace, NeverReplacesANodePutThereMeanwhile) {
    const std::string dir = Dir("rotated"), f = dir + "/f", p = dir + "/p", c = dir + "/c";
    Build(dir, {"f=old"});
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    const bool device = ::mknod(c.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const auto exchange = [](const std::string& a, const std::string& b) {
        return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
    };
    if (!exchange(f, p) || !exchange(f, p)) GTEST_SKIP() << "the file system here cannot exchange names";
    const pid_t rotator = ::fork();
    if (rotator == 0) {
        std::mt19937 rng(7);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < until; ++i) {
            const std::string& other = device && (i & 1) ? c : p;
            exchange(f, other);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50));
            exchange(f, other);
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50));
        }
        ::_exit(0);
    }
    int saves = 0, refused = 0;
    const std::vector<std::string> contents = {"old", "new"};
    while (saves < 3000 && ::waitpid(rotator, nullptr, WNOHANG) == 0) {
        const int rc = Save(f, "new");  // a FIFO is never opened, a device without waiting
        ASSERT_TRUE(rc == 0 || rc == 1) << rc;
        ++saves;
        refused += rc;
    }
    ::kill(rotator, SIGKILL);
    ::waitpid(rotator, nullptr, 0);
    std::cout << saves << " saves, " << refused << " refused\n";
    // Whatever the rotation left where: one FIFO, one device, and files
    // that each hold one whole content.
    int fifos = 0, devices = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        struct stat st {};
        ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
        fifos += S_ISFIFO(st.st_mode);
        devices += S_ISCHR(st.st_mode);
        if (S_ISREG(st.st_mode)) {
            const std::string got = qvtest::Read(e.path());
            EXPECT_TRUE(got == "old" || got == "new") << e.path() << ": " << got;
        }
    }
    EXPECT_EQ(fifos, 1);
    EXPECT_EQ(devices, device ? 1 : 0);
    if (!device) GTEST_SKIP() << "cannot make device nodes here; the FIFO checked";
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicReplace, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Anonymous" : "Named"; });

struct KillCase {
    bool anonymous, hardLinked;
};

class AtomicReplaceKilled : public ::testing::TestWithParam<KillCase> {
  protected:
    void SetUp() override { SetAtomicAnonymousTemporaries(GetParam().anonymous); }
    void TearDown() override { SetAtomicAnonymousTemporaries(true); }
};

// A child saving a large file is killed at random moments: afterwards the
// target holds exactly the old or the new content, and a second name of a
// hard-linked target still the old one. A temporary may remain (anonymous
// ones only when the kill fell between naming it and the exchange, or
// between the exchange and removing the old file, and then whole); once it
// is old, the next save removes it.
TEST_P(AtomicReplaceKilled, LeavesTheOldOrTheNewFile) {
    const KillCase c = GetParam();
    std::string dir =
        FreshDir(std::string("killed_") + (c.anonymous ? "anon" : "named") + (c.hardLinked ? "_linked" : ""));
    if (c.anonymous) {
        int probe = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (probe < 0) GTEST_SKIP() << "the file system here has no anonymous temporary files";
        ::close(probe);
    }
    const std::string path = dir + "/big.db", other = dir + "/other.db";
    const std::string oldContent(512 * 1024, 'o');
    const std::string newContent(4 * 1024 * 1024, 'n');
    std::mt19937 rng(12345);
    int newSeen = 0, oldSeen = 0, left = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    int kills = 0;
    // At least a few kills however loaded the machine; at most a few seconds.
    for (; kills < 5 || (kills < 40 && std::chrono::steady_clock::now() < deadline); ++kills) {
        ASSERT_EQ(Save(path, oldContent), 0);
        ASSERT_EQ(Snapshot(dir).size(), 1u) << "a stale temporary was not removed";
        if (c.hardLinked) fs::create_hard_link(path, other);
        pid_t pid = ::fork();
        if (pid == 0) {
            for (;;) AtomicWriteFile(path, [&](TStream& s) { s.WriteBuffer(newContent); });
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 150000));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = qvtest::Read(path);
        ASSERT_TRUE(now == oldContent || now == newContent) << "size " << now.size();
        (now == newContent ? newSeen : oldSeen)++;
        if (c.hardLinked) {
            ASSERT_EQ(qvtest::Read(other), oldContent);
            fs::remove(other);
        }
        for (const auto& e : fs::directory_iterator(dir)) {
            if (e.path() == path) continue;
            if (c.anonymous) {
                const std::string left = qvtest::Read(e.path());
                ASSERT_TRUE(left == newContent || left == oldContent) << "a partial temporary " << e.path();
            }
            ++left;
            Age(e.path());
        }
    }
    std::cout << kills << " kills: " << oldSeen << " old, " << newSeen << " new, " << left
              << " temporaries left and removed by the next save\n";
}

INSTANTIATE_TEST_SUITE_P(Saves, AtomicReplaceKilled,
                         ::testing::Values(KillCase{true, false}, KillCase{false, false}, KillCase{true, true},
                                           KillCase{false, true}),
                         [](const auto& info) {
                             return std::string(info.param.anonymous ? "Anonymous" : "Named") +
                                    (info.param.hardLinked ? "HardLinked" : "Plain");
                         });

}  // namespace

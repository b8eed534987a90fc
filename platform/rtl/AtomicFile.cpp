// Temporary file + fsync + rename, the one way our code replaces files.
//
// Order of a save: resolve the links to the final target; refuse a target
// the user may not write before anything is written; make a private (0600)
// temporary in the target's folder (anonymous, or named where the file
// system has no O_TMPFILE), locked while it lives, and give it the old
// file's owner and group; write the content to it and sync it; give it the
// old file's mode; link it under a hidden name and exchange that with the
// target at once, then check that what came out is the file first looked
// at (and swap back if not); sync the folder; then remove the temporaries
// of this target that earlier saves, killed half-way, left behind.
//
// Where the temporary cannot take the old file's owner or group (the saver
// is neither root nor the owner), the content is still written to the
// temporary first and then copied into the old file itself, which keeps
// its owner, group, mode, hard links and extended attributes.
#include "rtl/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <cstdio>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> gAnonymous{true};

// Links followed before a chain counts as a loop (the kernel's own limit).
constexpr int kMaxLinks = 40;

// A named temporary is created and then locked, two calls apart; one that
// changed this recently is left alone even when unlocked, so a save never
// removes another's temporary in that gap.
constexpr time_t kStaleAfterSeconds = 5;

constexpr size_t kSuffixDigits = 16;

std::string DirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether the kernel would follow the link `link` (seen as `st`) for this
// process: not in a folder that is sticky and writable by all (such as
// /tmp), unless the link is this user's or the folder owner's. Links are
// followed here by hand, so the kernel's own check never sees them.
bool MayFollowLink(const std::string& link, const struct stat& st) {
    struct stat dir;
    if (::stat(DirOf(link).c_str(), &dir) != 0) return false;
    const bool shared = (dir.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || st.st_uid == ::geteuid() || st.st_uid == dir.st_uid;
}

// The file that `path` finally names: each symbolic link in the last
// component is replaced by what it points to, relative to the link's own
// folder. The result may not exist yet (a link to a file still to be made).
// False for a loop, an unreadable link or one the kernel would not follow.
bool FinalTarget(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        if (!MayFollowLink(target, st)) return false;
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return false;
        std::string link(buf.data(), static_cast<size_t>(n));
        if (link[0] == '/') {
            target = link;
        } else {
            std::string dir = DirOf(target);
            target = (dir == "/" ? dir : dir + "/") + link;
        }
    }
    return false;
}

std::string BaseOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "<dir>/.<name>.<random>.tmp" beside `target`.
std::string TempCandidate(const std::string& target, std::random_device& rd) {
    size_t slash = target.rfind('/');
    std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    char suffix[kSuffixDigits + 1];
    static const char kHex[] = "0123456789abcdef";
    uint64_t r = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    for (size_t i = 0; i < kSuffixDigits; ++i) suffix[i] = kHex[(r >> (4 * i)) & 15];
    suffix[kSuffixDigits] = 0;
    return prefix + "." + BaseOf(target) + "." + suffix + ".tmp";
}

// Whether `name` (a folder entry) is a temporary that TempCandidate makes
// for a target called `base`.
bool IsTempOf(const std::string& name, const std::string& base) {
    const std::string head = "." + base + ".", tail = ".tmp";
    if (name.size() != head.size() + kSuffixDigits + tail.size()) return false;
    if (name.compare(0, head.size(), head) != 0 || name.compare(name.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    for (size_t i = head.size(); i < head.size() + kSuffixDigits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f'))) return false;
    return true;
}

// Marks a temporary as in use for as long as this process keeps it open.
void LockTemp(int fd) { ::flock(fd, LOCK_EX | LOCK_NB); }

// Creates a named temporary exclusively and locks it; the name never
// collides with an existing file. It is private to this user until its
// content is written: others can open a new file as soon as it appears.
int CreateNamedTemp(const std::string& target, std::string& tempName) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TempCandidate(target, rd);
        int fd = ::open(tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) LockTemp(fd);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Removes what killed saves of `target` left in its folder: temporaries of
// exactly its name pattern, owned by this user, regular files, not changed
// lately and locked by no live process. Anything else stays; failures are
// ignored, as the save itself has succeeded.
void RemoveStaleTemps(const std::string& target) {
    const std::string dir = DirOf(target), base = BaseOf(target);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!IsTempOf(name, base)) continue;
        struct stat st;
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid() || now - st.st_mtime < kStaleAfterSeconds)
            continue;
        int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = ::openat(dfd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held;
        if (::fstat(fd, &held) == 0 && held.st_dev == st.st_dev && held.st_ino == st.st_ino &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(dfd, name.c_str(), 0);
        ::close(fd);
    }
    ::closedir(d);
}

TFileStamp StampOf(const struct stat& st) {
    TFileStamp s;
    s.Exists = true;
    s.Device = st.st_dev;
    s.Inode = st.st_ino;
    s.ChangeSec = st.st_ctim.tv_sec;
    s.ChangeNsec = st.st_ctim.tv_nsec;
    s.Size = st.st_size;
    return s;
}

// Gives an anonymous temporary a hidden name beside `target`. Through
// /proc any user may link it; without /proc only a privileged one can.
bool LinkAnonymous(int fd, const std::string& target, std::string& tempName) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TempCandidate(target, rd);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == EEXIST) continue;
        if (::linkat(fd, "", AT_FDCWD, tempName.c_str(), AT_EMPTY_PATH) == 0) return true;
        if (errno != EEXIST) break;
    }
    tempName.clear();
    return false;
}

bool WriteAll(int fd, const char* p, size_t n, off_t at) {
    while (n > 0) {
        ssize_t w = ::pwrite(fd, p, n, at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        at += w;
    }
    return true;
}

// Makes `to` hold exactly the bytes of `from`, synced.
bool CopyContent(int from, int to) {
    std::vector<char> buf(1 << 20);
    off_t at = 0;
    for (;;) {
        ssize_t r = ::pread(from, buf.data(), buf.size(), at);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        if (!WriteAll(to, buf.data(), static_cast<size_t>(r), at)) return false;
        at += r;
    }
    return ::ftruncate(to, at) == 0 && ::fsync(to) == 0;
}

void SyncDir(const std::string& dir) {
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
}

// Opens an existing character device for writing in place, never creating
// anything: a device is never replaced by a file. Opened without blocking
// (a terminal may wait for its line) and without becoming the process's
// terminal; writes then block as usual. -1 when the name no longer names
// the device `seen`.
int OpenDevice(const std::string& path, const struct stat& seen) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != seen.st_rdev || st.st_ino != seen.st_ino ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a rename may put a file under `target`: nothing is there, or a
// regular file. Only for file systems without renameat2.
bool Replaceable(const std::string& target) {
    struct stat st;
    return ::lstat(target.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

int Rename2(const std::string& from, const std::string& to, unsigned flags) {
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags));
}

// The file creation mask, read without changing it (umask() would, for
// every thread at once).
mode_t CurrentUmask() {
    mode_t mask = 022;
    if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (unsigned m; std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = static_cast<mode_t>(m & 0777);
                break;
            }
        std::fclose(f);
    }
    return mask;
}

// Gives the temporary `fd` the owner and group of `seen`; false when this
// user may not (neither root nor the owner, or not in the group).
bool TakeOwner(int fd, const struct stat& seen) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return false;
    const uid_t uid = st.st_uid == seen.st_uid ? static_cast<uid_t>(-1) : seen.st_uid;
    const gid_t gid = st.st_gid == seen.st_gid ? static_cast<gid_t>(-1) : seen.st_gid;
    if (uid == static_cast<uid_t>(-1) && gid == static_cast<gid_t>(-1)) return true;
    return ::fchown(fd, uid, gid) == 0;
}

// The mode the new file gets: the old file's, with set-uid and set-gid only
// where its owner and group are still the old ones; a fresh file's as any
// new file's.
mode_t FinalMode(int fd, bool existed, const struct stat& seen) {
    if (!existed) return 0666 & ~CurrentUmask();
    mode_t mode = seen.st_mode & 07777;
    struct stat st;
    if (::fstat(fd, &st) != 0) return mode & 0777;
    if (st.st_uid != seen.st_uid) mode &= ~S_ISUID;
    if (st.st_gid != seen.st_gid) mode &= ~(S_ISUID | S_ISGID);
    return mode;
}

// Whether `name` (not followed) is the file `fd` has open.
bool Names(const std::string& name, int fd) {
    struct stat a, b;
    return ::lstat(name.c_str(), &a) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool SaveTarget(const std::string& path, std::string& target) {
    return !path.empty() && path.back() != '/' && FinalTarget(path, target);
}

void SetAtomicAnonymousTemporaries(bool On) { gAnonymous = On; }

TFileStamp FileStampOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? StampOf(st) : TFileStamp();
}

TFileStamp FileStampOf(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? StampOf(st) : TFileStamp();
}

TAtomicFileStream::TAtomicFileStream(const std::string& path) : TFileStream(-1, std::string()), path_(path) {
    const auto refuse = [&] { return EFCreateError("Cannot create file " + path); };
    if (!SaveTarget(path, target_)) throw refuse();
    // Only a regular file is replaced. A device is written in place; a FIFO
    // (whose open would wait for a reader), socket or folder is refused.
    struct stat st;
    exists_ = ::lstat(target_.c_str(), &st) == 0;
    if (exists_ && S_ISCHR(st.st_mode)) {
        const int fd = OpenDevice(target_, st);
        if (fd < 0) throw refuse();
        inPlace_ = true;
        Adopt(fd, target_);
        return;
    }
    if (exists_ && !S_ISREG(st.st_mode)) throw refuse();
    // A file the user may not write is refused as a whole, whatever its
    // folder would allow.
    if (exists_ && ::faccessat(AT_FDCWD, target_.c_str(), W_OK, AT_EACCESS) != 0) throw refuse();
    if (exists_) seen_ = st;
    int fd = -1;
    if (gAnonymous) fd = ::open(DirOf(target_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) LockTemp(fd);  // before it has a name
    if (fd < 0) fd = CreateNamedTemp(target_, tempName_);
    if (fd < 0) throw refuse();
    // A file that the new one could not give its owner and group is written
    // in place, once the whole content stands ready in the temporary.
    if (exists_ && !TakeOwner(fd, st)) stagedInPlace_ = true;
    Adopt(fd, tempName_.empty() ? target_ : tempName_);
}

TAtomicFileStream::~TAtomicFileStream() {
    if (!done_) {
        CloseHandle();
        if (!tempName_.empty()) ::unlink(tempName_.c_str());
    }
}

TFileStamp TAtomicFileStream::Commit() {
    if (done_) return FileStampOf(target_);
    Flush();  // on failure the destructor removes the temporary
    int fd = ReleaseHandle();
    done_ = true;
    if (inPlace_) {
        const TFileStamp stamp = FileStampOf(fd);
        ::close(fd);  // a device has nothing to sync
        return stamp;
    }
    struct Cleanup {
        int& fd;
        std::string& temp;
        bool keep = false;
        ~Cleanup() {
            // Only our own temporary: in a folder that others may write, the
            // name may have been given to something else meanwhile.
            if (!keep && !temp.empty() && fd >= 0 && Names(temp, fd)) ::unlink(temp.c_str());
            if (fd >= 0) ::close(fd);
        }
    } cleanup{fd, tempName_};
    const auto fail = [] { return EWriteError("Stream write error"); };
    const auto refuse = [&] { return EFCreateError("Cannot create file " + path_); };
    if (::fsync(fd) != 0) throw fail();

    if (stagedInPlace_) {
        // The old file itself takes the content, if it is still the one
        // looked at. A kill half-way leaves it partly new.
        const int out = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (out < 0) throw refuse();
        struct stat st;
        const bool same =
            ::fstat(out, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == seen_.st_dev && st.st_ino == seen_.st_ino;
        const bool ok = same && CopyContent(fd, out);
        const TFileStamp stamp = FileStampOf(out);
        ::close(out);
        if (!same) throw refuse();
        if (!ok) throw fail();
        return stamp;
    }
    // Readable as the old file was only now that all of it is written.
    if (::fchmod(fd, FinalMode(fd, exists_, seen_)) != 0) throw fail();

    if (tempName_.empty() && !LinkAnonymous(fd, target_, tempName_)) {
        // No way to name the anonymous file here: copy it into a named one,
        // kept open (and so locked) until it is renamed.
        int named = CreateNamedTemp(target_, tempName_);
        if (named < 0) {
            tempName_.clear();
            throw fail();
        }
        struct stat st;
        const bool ok = (!exists_ || TakeOwner(named, seen_)) && CopyContent(fd, named) && ::fstat(fd, &st) == 0 &&
                        ::fchmod(named, st.st_mode & 07777) == 0;
        ::close(fd);
        fd = named;
        if (!ok) throw fail();
    }
    // The last step checks what it replaces in the same move: the temporary
    // takes the target's place only where nothing is (a missing target), or
    // by exchange with what is there, which must then be the file looked at.
    // Anything else put there since goes back.
    int rc = Rename2(tempName_, target_, exists_ ? RENAME_EXCHANGE : RENAME_NOREPLACE);
    if (rc != 0 && exists_ && errno == ENOENT) {
        exists_ = false;  // the old file went meanwhile: nothing is replaced then
        rc = Rename2(tempName_, target_, RENAME_NOREPLACE);
    }
    if (rc == 0) {
        if (exists_) {
            struct stat out;
            if (::lstat(tempName_.c_str(), &out) != 0 || !S_ISREG(out.st_mode) || out.st_dev != seen_.st_dev ||
                out.st_ino != seen_.st_ino) {
                Rename2(tempName_, target_, RENAME_EXCHANGE);
                throw refuse();
            }
            ::unlink(tempName_.c_str());  // the old file
        }
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system without renameat2: as close as a plain rename gets.
        if (!Replaceable(target_) || ::rename(tempName_.c_str(), target_.c_str()) != 0) throw fail();
    } else if (errno == EEXIST || errno == ENOENT) {
        throw refuse();  // something came or the file went since it was looked at
    } else {
        throw fail();
    }
    cleanup.keep = true;
    // Taken from the file itself: the name may be replaced again at once.
    const TFileStamp stamp = FileStampOf(fd);
    SyncDir(DirOf(target_));
    RemoveStaleTemps(target_);
    return stamp;
}

TFileStamp AtomicWriteFile(const std::string& path, const std::function<void(TStream&)>& writer) {
    TAtomicFileStream s(path);
    writer(s);
    return s.Commit();
}

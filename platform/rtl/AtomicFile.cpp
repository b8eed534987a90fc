// Temporary file + fsync + rename, the one way our code replaces files.
//
// Order of a save: walk the path part by part to the target's folder,
// following each symbolic link by the rule below, and keep that folder open
// so that every later step works inside it whatever is renamed meanwhile;
// refuse a target the user may not write before anything is written; make a
// private (0600) temporary in the target's folder (anonymous, or named
// where the file system has no O_TMPFILE), locked while it lives, and give
// it the old file's owner and group; write the content to it and sync it;
// give it the old file's extended attributes (its ACL among them) and mode;
// link it under a hidden name and exchange that with the target at once,
// then check that what came out is the file first looked at (and swap back
// if not); sync the folder; then remove the temporaries of this target that
// earlier saves, killed half-way, left behind.
//
// Where the temporary cannot take the old file's owner, group or extended
// attributes (the saver is neither root nor the owner), the content is
// still written to the temporary first and then copied into the old file
// itself, which keeps all of them. The room the copy needs is taken before
// the first old byte is overwritten, so that a full file system fails the
// save with the old bytes whole.
#include "rtl/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::atomic<bool> gAnonymous{true};

// Links followed in one path before it counts as a loop (the kernel's own
// limit).
constexpr int kMaxLinks = 40;

// A named temporary is created and then locked, two calls apart; one that
// changed this recently is left alone even when unlocked, so a save never
// removes another's temporary in that gap.
constexpr time_t kStaleAfterSeconds = 5;

constexpr size_t kSuffixDigits = 16;

constexpr char kAclName[] = "system.posix_acl_access";

// Closes a descriptor when it goes out of scope.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(); }
    void Reset(int f = -1) {
        if (fd >= 0) ::close(fd);
        fd = f;
    }
    int Release() { return std::exchange(fd, -1); }
};

std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir == "/" ? "/" + name : dir + "/" + name;
}

// The folder above `dir`, a path whose every part is a real folder (no
// link), so that its name can simply be dropped. "" is the working folder.
std::string ParentOf(const std::string& dir) {
    if (dir == "/") return dir;
    const size_t slash = dir.rfind('/');
    const std::string last = slash == std::string::npos ? dir : dir.substr(slash + 1);
    if (dir.empty() || last == "..") return Join(dir, "..");
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : dir.substr(0, slash);
}

// Puts the parts of `text` in front of `rest`. Text ending in "/" gets a
// last "." part, as it names a folder.
void Splice(std::deque<std::string>& rest, const std::string& text) {
    std::vector<std::string> parts;
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find('/', at), text.size());
        if (end > at) parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (!text.empty() && text.back() == '/') parts.push_back(".");
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

// Whether the kernel's rule for links in shared folders lets this process
// follow the link `link` found in the folder `dir`: not in a folder that is
// sticky and writable by all (such as /tmp), unless the link is this user's
// or the folder owner's. Links are followed here by hand, so the kernel's
// own check never sees them, and the machine may have it off.
bool MayFollowLink(int dir, const struct stat& link) {
    struct stat st;
    if (::fstat(dir, &st) != 0) return false;
    const bool shared = (st.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == ::geteuid() || link.st_uid == st.st_uid;
}

bool ReadLink(int dir, const std::string& name, std::string& text) {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return false;
    text.assign(buf.data(), static_cast<size_t>(n));
    return true;
}

enum class Fault { None, Empty, TrailingSlash, Folder, Loop, Unreadable, NotFollowed, Unreachable };

// Where a save of a path writes: the target's folder, held open, its name
// with every link replaced, and the target's name in it.
struct Place {
    Fd dir;
    std::string dirPath, base;
};

// Walks `path` from "/" or the working folder one part at a time, never
// letting the kernel follow a link: each link, in whatever part, is checked
// by the rule above, read, and its parts walked in its place, so a link
// that would be refused as the last part is refused in the middle too. The
// target itself may not exist yet (a link to a file still to be made).
// Unreachable: a folder part is missing, not a folder or closed to this
// user; `base` then holds the parts not walked.
Fault Locate(const std::string& path, Place& out) {
    if (path.empty()) return Fault::Empty;
    if (path.back() == '/') return Fault::TrailingSlash;
    const auto root = [] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); };
    Fd dir(path[0] == '/' ? root() : ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string dirPath = path[0] == '/' ? "/" : "";
    std::deque<std::string> rest;
    Splice(rest, path);
    int links = 0;
    // The parts from `part` on are left for the kernel to walk (and fail).
    const auto unreachable = [&](std::string part) {
        rest.push_front(std::move(part));
        std::string left;
        for (const std::string& p : rest) left = Join(left, p);
        out.dirPath = dirPath;
        out.base = left;
        return Fault::Unreachable;
    };
    if (dir.fd < 0) return unreachable(".");
    while (!rest.empty()) {
        std::string part = std::move(rest.front());
        rest.pop_front();
        const bool last = rest.empty();
        if (part == "." || part == "..") {
            if (last) return Fault::Folder;
            if (part == ".") continue;
            const int up = ::openat(dir.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return unreachable(part);
            dir.Reset(up);
            dirPath = ParentOf(dirPath);
            continue;
        }
        struct stat st;
        if (::fstatat(dir.fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (last && errno == ENOENT) {
                out.base = part;
                break;
            }
            return unreachable(part);
        }
        if (S_ISLNK(st.st_mode)) {
            if (++links > kMaxLinks) return Fault::Loop;
            if (!MayFollowLink(dir.fd, st)) return Fault::NotFollowed;
            std::string text;
            if (!ReadLink(dir.fd, part, text)) return Fault::Unreadable;
            Splice(rest, text);
            if (text[0] == '/') {
                dir.Reset(root());
                dirPath = "/";
                if (dir.fd < 0) return unreachable(".");
            }
            continue;
        }
        if (last) {
            out.base = part;
            break;
        }
        const bool folder = S_ISDIR(st.st_mode);
        const int sub = folder ? ::openat(dir.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        if (sub < 0) {
            // A folder replaced by a link since it was looked at: look again.
            if (folder && (errno == ENOTDIR || errno == ELOOP) && ++links <= kMaxLinks) {
                rest.push_front(std::move(part));
                continue;
            }
            return unreachable(part);
        }
        dir.Reset(sub);
        dirPath = Join(dirPath, part);
    }
    out.dir.Reset(dir.Release());
    out.dirPath = dirPath;
    return Fault::None;
}

// What a refused path is, in words that follow its quoted name.
std::string FaultText(Fault f) {
    switch (f) {
    case Fault::Empty:
        return "names no file";
    case Fault::TrailingSlash:
        return "ends in \"/\", which names a folder";
    case Fault::Folder:
        return "names a folder";
    case Fault::Loop:
        return "is reached through a loop of symbolic links";
    case Fault::Unreadable:
        return "is reached through a symbolic link that cannot be read";
    case Fault::NotFollowed:
        return "is reached through a symbolic link that may not be followed";
    default:
        return "";
    }
}

// ".<name>.<random>.tmp", a temporary's name beside the target `base`.
std::string TempCandidate(const std::string& base, std::random_device& rd) {
    char suffix[kSuffixDigits + 1];
    static const char kHex[] = "0123456789abcdef";
    uint64_t r = (static_cast<uint64_t>(rd()) << 32) ^ rd();
    for (size_t i = 0; i < kSuffixDigits; ++i) suffix[i] = kHex[(r >> (4 * i)) & 15];
    suffix[kSuffixDigits] = 0;
    return "." + base + "." + suffix + ".tmp";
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

// Creates a named temporary in the folder `dir` exclusively and locks it;
// the name never collides with an existing file. It is private to this
// user until its content is written: others can open a new file as soon as
// it appears.
int CreateNamedTemp(int dir, const std::string& base, std::string& tempName) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TempCandidate(base, rd);
        int fd = ::openat(dir, tempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) LockTemp(fd);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Opens the folder `dir` (held as a path only) for reading its entries or
// syncing it.
int OpenFolder(int dir) { return ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

// Removes what killed saves of `base` left in the folder `dir`: temporaries
// of exactly its name pattern, regular files, not changed lately and locked
// by no live process, whoever owns them (a save by root leaves its
// temporary to the file's owner) as far as this user may remove them.
// Anything else stays; failures are ignored, as the save itself has
// succeeded.
void RemoveStaleTemps(int dir, const std::string& base) {
    const int folder = OpenFolder(dir);
    if (folder < 0) return;
    DIR* d = ::fdopendir(folder);
    if (!d) {
        ::close(folder);
        return;
    }
    const int dfd = ::dirfd(d);
    const time_t now = ::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!IsTempOf(name, base)) continue;
        struct stat st;
        if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            now - st.st_mtime < kStaleAfterSeconds)
            continue;
        int fd = ::openat(dfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) fd = ::openat(dfd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;  // no way to tell whether a save holds it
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

// Gives an anonymous temporary a hidden name beside `base` in `dir`.
// Through /proc any user may link it; without /proc only a privileged one
// can.
bool LinkAnonymous(int fd, int dir, const std::string& base, std::string& tempName) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = TempCandidate(base, rd);
        if (::linkat(AT_FDCWD, self.c_str(), dir, tempName.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno == EEXIST) continue;
        if (::linkat(fd, "", dir, tempName.c_str(), AT_EMPTY_PATH) == 0) return true;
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

bool WriteZeros(int fd, off_t at, off_t n) {
    static const std::vector<char> zeros(1 << 16);
    while (n > 0) {
        const size_t chunk = static_cast<size_t>(std::min<off_t>(n, static_cast<off_t>(zeros.size())));
        if (!WriteAll(fd, zeros.data(), chunk, at)) return false;
        at += static_cast<off_t>(chunk);
        n -= static_cast<off_t>(chunk);
    }
    return true;
}

// Takes the room that writing `length` bytes over the file `fd`, now `size`
// long, will need, before any of its bytes is overwritten: a full file
// system then fails the save with every old byte in place. Where the file
// system cannot reserve room, the holes among the old bytes and the part
// past their end are written with zeros instead, which takes the same room
// and changes no old byte (a hole reads as zeros). On failure the file is
// cut back to its old length.
bool ReserveRoom(int fd, off_t length, off_t size) {
    if (length == 0) return true;
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, length) == 0) return true;
    // Some file systems answer a mode they lack with EINVAL.
    bool ok = errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL;
    const off_t kept = std::min(length, size);
    for (off_t at = 0; ok && at < kept;) {
        const off_t hole = ::lseek(fd, at, SEEK_HOLE);
        if (hole < 0 || hole >= kept) break;
        off_t data = ::lseek(fd, hole, SEEK_DATA);
        if (data < 0 || data > kept) data = kept;
        ok = WriteZeros(fd, hole, data - hole);
        at = data;
    }
    if (ok && length > size) ok = WriteZeros(fd, size, length - size);
    // Some file systems tell of a full disk only when the data goes out.
    ok = ok && ::fdatasync(fd) == 0;
    if (!ok && length > size) (void)!::ftruncate(fd, size);
    return ok;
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

void SyncDir(int dir) {
    const int dfd = OpenFolder(dir);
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
int OpenDevice(int dir, const std::string& name, const struct stat& seen) {
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != seen.st_rdev || st.st_ino != seen.st_ino ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether a rename may put a file under `name`: nothing is there, or a
// regular file. Only for file systems without renameat2.
bool Replaceable(int dir, const std::string& name) {
    struct stat st;
    return ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

int Rename2(int dir, const std::string& from, const std::string& to, unsigned flags) {
    return static_cast<int>(::syscall(SYS_renameat2, dir, from.c_str(), dir, to.c_str(), flags));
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
mode_t FinalMode(int fd, bool existed, const struct stat& old) {
    if (!existed) return 0666 & ~CurrentUmask();
    mode_t mode = old.st_mode & 07777;
    struct stat st;
    if (::fstat(fd, &st) != 0) return mode & 0777;
    if (st.st_uid != old.st_uid) mode &= ~S_ISUID;
    if (st.st_gid != old.st_gid) mode &= ~(S_ISUID | S_ISGID);
    return mode;
}

// Whether `name` in `dir` (not followed) is the file `fd` has open.
bool Names(int dir, const std::string& name, int fd) {
    struct stat a, b;
    return ::fstatat(dir, name.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

using Attributes = std::vector<std::pair<std::string, std::string>>;

// Reads every extended attribute of the file `fd` (it may be open only as a
// path) that this process can see, its ACL among them, through /proc. An
// attribute list or value may grow between its two calls: read again then.
// False when one cannot be read. A file system without them has none.
bool ReadAttributes(int fd, Attributes& out) {
    out.clear();
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    const auto readAll = [](std::string& into, const std::function<ssize_t(char*, size_t)>& call) {
        for (int tries = 0; tries < 8; ++tries) {
            ssize_t n = call(nullptr, 0);
            if (n < 0) return false;
            into.resize(static_cast<size_t>(n));
            n = call(into.data(), into.size());
            if (n >= 0) {
                into.resize(static_cast<size_t>(n));
                return true;
            }
            if (errno != ERANGE) return false;
        }
        return false;
    };
    std::string names;
    if (!readAll(names, [&](char* p, size_t n) { return ::listxattr(self.c_str(), p, n); })) return errno == ENOTSUP;
    for (size_t at = 0; at < names.size();) {
        const std::string name = names.c_str() + at;
        at += name.size() + 1;
        if (name.empty()) continue;
        std::string value;
        if (!readAll(value, [&](char* p, size_t n) { return ::getxattr(self.c_str(), name.c_str(), p, n); }))
            return false;
        out.emplace_back(name, std::move(value));
    }
    return true;
}

// Gives the temporary `fd` the old file's attributes, the ACL last (setting
// it sets the mode's bits from it); an ACL the temporary took from its
// folder's default goes where the old file had none. False when one cannot
// be set: the new file would then grant others more, or keep less, than
// the old one.
bool KeepAttributes(int fd, const Attributes& attrs) {
    const std::string* acl = nullptr;
    for (const auto& [name, value] : attrs) {
        if (name == kAclName) {
            acl = &value;
        } else if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    if (acl) return ::fsetxattr(fd, kAclName, acl->data(), acl->size(), 0) == 0;
    return ::fremovexattr(fd, kAclName) == 0 || errno == ENODATA || errno == ENOTSUP;
}

}  // namespace

bool SaveTarget(const std::string& path, std::string& target, std::string& why) {
    Place place;
    const Fault fault = Locate(path, place);
    why = FaultText(fault);
    if (fault != Fault::None && fault != Fault::Unreachable) {
        target = path;
        return false;
    }
    target = Join(place.dirPath, place.base);
    return true;
}

bool SaveTarget(const std::string& path, std::string& target) {
    std::string why;
    return SaveTarget(path, target, why);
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
    Place place;
    if (Locate(path, place) != Fault::None) throw refuse();
    target_ = Join(place.dirPath, place.base);
    base_ = place.base;
    dir_ = place.dir.Release();
    try {
        Open();
    } catch (...) {
        ::close(dir_);
        throw;
    }
}

void TAtomicFileStream::Open() {
    const auto refuse = [&] { return EFCreateError("Cannot create file " + path_); };
    // Only a regular file is replaced. A device is written in place; a FIFO
    // (whose open would wait for a reader), socket or folder is refused.
    struct stat st;
    exists_ = ::fstatat(dir_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists_ && S_ISCHR(st.st_mode)) {
        const int fd = OpenDevice(dir_, base_, st);
        if (fd < 0) throw refuse();
        inPlace_ = true;
        Adopt(fd, target_);
        return;
    }
    if (exists_ && !S_ISREG(st.st_mode)) throw refuse();
    // A file the user may not write is refused as a whole, whatever its
    // folder would allow.
    if (exists_ && ::faccessat(dir_, base_.c_str(), W_OK, AT_EACCESS) != 0) throw refuse();
    if (exists_) seen_ = st;
    int fd = -1;
    if (gAnonymous) fd = ::openat(dir_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) LockTemp(fd);  // before it has a name
    if (fd < 0) fd = CreateNamedTemp(dir_, base_, tempName_);
    if (fd < 0) throw refuse();
    // A file that the new one could not give its owner and group is written
    // in place, once the whole content stands ready in the temporary.
    if (exists_ && !TakeOwner(fd, st)) stagedInPlace_ = true;
    const std::string dir = target_.substr(0, target_.size() - base_.size());
    Adopt(fd, tempName_.empty() ? target_ : dir + tempName_);
}

TAtomicFileStream::~TAtomicFileStream() {
    if (!done_) {
        CloseHandle();
        if (!tempName_.empty()) ::unlinkat(dir_, tempName_.c_str(), 0);
    }
    ::close(dir_);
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
        int dir;
        int& fd;
        std::string& temp;
        bool keep = false;
        ~Cleanup() {
            // Only our own temporary: in a folder that others may write, the
            // name may have been given to something else meanwhile.
            if (!keep && !temp.empty() && fd >= 0 && Names(dir, temp, fd)) ::unlinkat(dir, temp.c_str(), 0);
            if (fd >= 0) ::close(fd);
        }
    } cleanup{dir_, fd, tempName_};
    const auto fail = [] { return EWriteError("Stream write error"); };
    const auto refuse = [&] { return EFCreateError("Cannot create file " + path_); };
    if (::fsync(fd) != 0) throw fail();

    // The old file as it is now: its mode and extended attributes (changed
    // since, perhaps) are what the new one takes. Gone meanwhile, it leaves
    // a new file to make; another file in its place is not replaced.
    Attributes attrs;
    struct stat old = seen_;
    if (exists_ && !stagedInPlace_) {
        Fd now(::openat(dir_, base_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (now.fd >= 0 && ::fstat(now.fd, &st) == 0) {
            if (!S_ISREG(st.st_mode) || !SameFile(st, seen_)) throw refuse();
            old = st;
            // An attribute that cannot go with the new file (the saver may
            // not read or set it) stays on the old one, written in place.
            if (!ReadAttributes(now.fd, attrs)) stagedInPlace_ = true;
        } else if (errno != ENOENT) {
            throw refuse();
        }
        if (!stagedInPlace_ && !KeepAttributes(fd, attrs)) stagedInPlace_ = true;
    }

    if (stagedInPlace_) {
        // The old file itself takes the content, if it is still the one
        // looked at, once the room for it is taken. A kill half-way leaves
        // it partly new.
        const int out = ::openat(dir_, base_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (out < 0) throw refuse();
        struct stat st, in;
        const bool same = ::fstat(out, &st) == 0 && S_ISREG(st.st_mode) && SameFile(st, seen_);
        const bool ok =
            same && ::fstat(fd, &in) == 0 && ReserveRoom(out, in.st_size, st.st_size) && CopyContent(fd, out);
        const TFileStamp stamp = FileStampOf(out);
        ::close(out);
        if (!same) throw refuse();
        if (!ok) throw fail();
        return stamp;
    }
    // Readable as the old file was only now that all of it is written.
    if (::fchmod(fd, FinalMode(fd, exists_, old)) != 0) throw fail();

    if (tempName_.empty() && !LinkAnonymous(fd, dir_, base_, tempName_)) {
        // No way to name the anonymous file here: copy it into a named one,
        // kept open (and so locked) until it is renamed.
        int named = CreateNamedTemp(dir_, base_, tempName_);
        if (named < 0) {
            tempName_.clear();
            throw fail();
        }
        struct stat st;
        const bool ok = (!exists_ || TakeOwner(named, seen_)) && CopyContent(fd, named) &&
                        (!exists_ || KeepAttributes(named, attrs)) && ::fstat(fd, &st) == 0 &&
                        ::fchmod(named, st.st_mode & 07777) == 0;
        ::close(fd);
        fd = named;
        if (!ok) throw fail();
    }
    // The last step checks what it replaces in the same move: the temporary
    // takes the target's place only where nothing is (a missing target), or
    // by exchange with what is there, which must then be the file looked at.
    // Anything else put there since goes back.
    int rc = Rename2(dir_, tempName_, base_, exists_ ? RENAME_EXCHANGE : RENAME_NOREPLACE);
    if (rc != 0 && exists_ && errno == ENOENT) {
        exists_ = false;  // the old file went meanwhile: nothing is replaced then
        rc = Rename2(dir_, tempName_, base_, RENAME_NOREPLACE);
    }
    if (rc == 0) {
        if (exists_) {
            struct stat out;
            if (::fstatat(dir_, tempName_.c_str(), &out, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(out.st_mode) ||
                !SameFile(out, seen_)) {
                Rename2(dir_, tempName_, base_, RENAME_EXCHANGE);
                throw refuse();
            }
            ::unlinkat(dir_, tempName_.c_str(), 0);  // the old file
        }
    } else if (errno == EINVAL || errno == ENOSYS) {
        // A file system without renameat2: as close as a plain rename gets.
        if (!Replaceable(dir_, base_) || ::renameat(dir_, tempName_.c_str(), dir_, base_.c_str()) != 0) throw fail();
    } else if (errno == EEXIST || errno == ENOENT) {
        throw refuse();  // something came or the file went since it was looked at
    } else {
        throw fail();
    }
    cleanup.keep = true;
    // Taken from the file itself: the name may be replaced again at once.
    const TFileStamp stamp = FileStampOf(fd);
    SyncDir(dir_);
    RemoveStaleTemps(dir_, base_);
    return stamp;
}

TFileStamp AtomicWriteFile(const std::string& path, const std::function<void(TStream&)>& writer) {
    TAtomicFileStream s(path);
    writer(s);
    return s.Commit();
}

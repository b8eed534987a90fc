// Window directory entries are small files in a private folder of the
// user's run-time folder, one per window, named
// "<pid>.<process start time>.<object>". The start time in the name guards
// against a reused process id: an entry counts only while a process with
// that id and that start time exists. The last part is the registration
// object's address, unique among the live registrations of a process even
// when several modules (the host and its add-ins) each link this code. An entry is written to a temporary
// name and renamed, so readers never see half an entry. Readers treat the
// files as outside bytes: size-capped, length-checked, ignored when bad.
// Every look-up opens the folder and its entries without following links
// and without blocking, and reads only regular files of ours: a FIFO, a
// device or a link among the entries is skipped, never waited on.
#include "winapi/WindowDirectory.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace WindowDirectory {
namespace {

constexpr size_t kMaxEntryBytes = 4096;
constexpr size_t kMaxField = 1024;
constexpr std::string_view kMagic = "QVWIN1\n";

// What /proc tells of a process: its start time in clock ticks since boot
// (field 22 of its stat file), and whether it is stopped (state T, or t
// under a debugger): a stopped window takes no message until it is
// continued, so senders must not wait on it.
struct TProcessState {
    unsigned long long Start = 0;
    bool Stopped = false;
};

// Empty when the process does not exist or has ended and waits only to be
// reaped (state Z or X): a killed tool whose parent has not reaped it yet
// must not count as running.
std::optional<TProcessState> ProcessState(long long pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", pid);
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    char buf[1024];
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return std::nullopt;
    buf[n] = 0;
    // The command name may hold spaces and parentheses; fields restart after
    // the last ')'.
    char* p = std::strrchr(buf, ')');
    if (!p) return std::nullopt;
    ++p;
    while (*p == ' ') ++p;
    if (*p == 'Z' || *p == 'X' || *p == 0) return std::nullopt;
    TProcessState state;
    state.Stopped = *p == 'T' || *p == 't';
    // After ')' come fields 3 (state) .. ; start time is field 22.
    int field = 2;
    while (*p && field < 22) {
        while (*p == ' ') ++p;
        ++field;
        if (field == 22) break;
        while (*p && *p != ' ') ++p;
    }
    if (field != 22 || !*p) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    state.Start = std::strtoull(p, &end, 10);
    if (errno || end == p) return std::nullopt;
    return state;
}

// Makes sure the folder exists, is a real folder of ours and is private.
// Only a folder we have just made is narrowed; one found open to others is
// refused, as others may have put things in it.
bool PrepareDirectory(const std::string& dir) {
    const bool made = ::mkdir(dir.c_str(), 0700) == 0;
    if (!made && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    if ((st.st_mode & 0077) != 0 && !(made && ::chmod(dir.c_str(), 0700) == 0)) return false;
    return true;
}

// Opens the entries' folder for reading, when it is a real folder of ours
// that no one else can enter.
int OpenDirectory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void AppendField(std::string& out, const std::string& s) {
    const std::string v = s.substr(0, kMaxField);
    out += std::to_string(v.size());
    out += ':';
    out += v;
    out += '\n';
}

// Reads "<len>:<bytes>\n" at pos; false on any inconsistency.
bool ReadField(const std::string& in, size_t& pos, std::string& out) {
    size_t colon = in.find(':', pos);
    if (colon == std::string::npos || colon == pos || colon - pos > 5) return false;
    size_t len = 0;
    for (size_t i = pos; i < colon; ++i) {
        if (in[i] < '0' || in[i] > '9') return false;
        len = len * 10 + static_cast<size_t>(in[i] - '0');
    }
    if (len > kMaxField || colon + 1 + len + 1 > in.size() || in[colon + 1 + len] != '\n') return false;
    out.assign(in, colon + 1, len);
    pos = colon + 1 + len + 1;
    return true;
}

std::optional<std::string> ReadEntry(int dirFd, const char* name) {
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        st.st_size > static_cast<off_t>(kMaxEntryBytes)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string data(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    data.resize(got);
    return data;
}

}  // namespace

// Parses "<pid>.<start>.<serial>"; false for names that are not entries.
static bool ParseEntryName(const char* name, long long& pid, unsigned long long& start) {
    char* end = nullptr;
    errno = 0;
    pid = std::strtoll(name, &end, 10);
    if (errno || end == name || *end != '.' || pid <= 0) return false;
    const char* p = end + 1;
    start = std::strtoull(p, &end, 10);
    if (errno || end == p || *end != '.') return false;
    p = end + 1;
    std::strtoull(p, &end, 10);
    return !errno && end != p && *end == 0;
}

namespace {

enum class TEntryState { NotAnEntry, Ended, Stopped, Running };

// Pid, when given, takes the entry's process id.
TEntryState EntryState(const char* name, long long* Pid = nullptr) {
    long long pid = 0;
    unsigned long long start = 0;
    if (!ParseEntryName(name, pid, start)) return TEntryState::NotAnEntry;
    if (Pid) *Pid = pid;
    const auto live = ProcessState(pid);
    if (!live || live->Start != start) return TEntryState::Ended;
    return live->Stopped ? TEntryState::Stopped : TEntryState::Running;
}

}  // namespace

bool EntryOfEndedProcess(const std::string& Name) { return EntryState(Name.c_str()) == TEntryState::Ended; }

namespace {

// A private folder of ours: a real folder (no link), ours, mode 0700.
bool PrivateFolder(const std::string& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
           (st.st_mode & 07777) == 0700;
}

// Where the stand-in folder's path is remembered: a folder of ours in the
// user's cache folder, made when missing. Empty when there is none.
std::string MemoFolder() {
    const char* cache = std::getenv("XDG_CACHE_HOME");
    std::string base;
    if (cache && *cache == '/') {
        base = cache;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || *home != '/') return {};
        base = std::string(home) + "/.cache";
    }
    const std::string dir = base + "/quorvane";
    for (const std::string& d : {base, dir}) {
        if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) return {};
        struct stat st {};
        if (::stat(d.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 0022) != 0)
        return {};
    return dir;
}

// The path a memo file of ours holds, or empty.
std::string ReadMemo(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    struct stat st {};
    std::string data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0 &&
        st.st_size > 0 && st.st_size <= 4096) {
        data.resize(static_cast<size_t>(st.st_size));
        const ssize_t n = ::pread(fd, data.data(), data.size(), 0);
        data.resize(n > 0 ? static_cast<size_t>(n) : 0);
    }
    ::close(fd);
    if (!data.empty() && data.back() == '\n') data.pop_back();
    if (data.empty() || data[0] != '/' || data.find('\0') != std::string::npos || data.find('\n') != std::string::npos)
        return {};
    return data;
}

// Writes Path into a new memo file, unless one is there already (another
// process of ours was first: its folder is the one to share).
bool WriteMemo(const std::string& file, const std::string& path) {
    const std::string tmp = file + "." + std::to_string(::getpid()) + ".tmp";
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const std::string line = path + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::link(tmp.c_str(), file.c_str()) == 0;
    ::unlink(tmp.c_str());
    return ok;
}

// A folder of our own made with mkdtemp beside the one another user holds,
// found again by every process of ours through the memo in the user's
// cache folder, and used only while it is still a private folder of ours.
std::string StandInFolder(const std::string& base) {
    const std::string memoDir = MemoFolder();
    if (memoDir.empty()) return {};
    const std::string memo = memoDir + "/runtime-folder";
    for (int attempt = 0; attempt < 3; ++attempt) {
        const std::string known = ReadMemo(memo);
        if (!known.empty() && PrivateFolder(known)) return known;
        ::unlink(memo.c_str());  // gone (a cleaned /tmp) or not to be trusted
        std::string tmpl = base + "/quorvane-" + std::to_string(::getuid()) + "-XXXXXX";
        if (!::mkdtemp(tmpl.data())) return {};
        if (WriteMemo(memo, tmpl) && PrivateFolder(tmpl)) return tmpl;
        ::rmdir(tmpl.c_str());
    }
    return {};
}

}  // namespace

std::string RuntimeFolder() {
    const char* run = std::getenv("XDG_RUNTIME_DIR");
    if (run && *run == '/') {
        struct stat st {};
        if (::stat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0022) == 0 &&
            ::access(run, W_OK | X_OK) == 0)
            return run;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string base = tmp && *tmp == '/' ? std::string(tmp) : std::string("/tmp");
    const std::string own = base + "/quorvane-" + std::to_string(::getuid());
    if (PrepareDirectory(own)) return own;
    // Someone else holds that name (a folder open to others, a link, a
    // file): it is never used, and a folder of our own takes its place.
    const std::string standIn = StandInFolder(base);
    if (!standIn.empty()) return standIn;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        std::fprintf(stderr,
                     "quorvane: the window directory is unavailable: %s is not a private folder of this user, "
                     "and no folder of its own could be set up in its place (XDG_RUNTIME_DIR is not usable)\n",
                     own.c_str());
    return {};
}

std::string DirectoryPath() {
    const std::string run = RuntimeFolder();
    return run.empty() ? std::string() : run + "/quorvane-windows";
}

TWindowRegistration::TWindowRegistration(const std::string& ClassName, const std::string& Caption)
    : FClassName(ClassName), FCaption(Caption) {
    const std::string dir = DirectoryPath();
    const auto self = ProcessState(::getpid());
    if (dir.empty() || !self || !PrepareDirectory(dir)) return;
    FPath = dir + "/" + std::to_string(::getpid()) + "." + std::to_string(self->Start) + "." +
            std::to_string(reinterpret_cast<uintptr_t>(this));
    Write();
}

TWindowRegistration::~TWindowRegistration() {
    if (!FPath.empty()) ::unlink(FPath.c_str());
}

std::string TWindowRegistration::Id() const {
    const size_t slash = FPath.rfind('/');
    return slash == std::string::npos ? std::string() : FPath.substr(slash + 1);
}

void TWindowRegistration::SetCaption(const std::string& Caption) {
    if (Caption == FCaption) return;
    FCaption = Caption;
    Write();
}

void TWindowRegistration::Write() {
    if (FPath.empty()) return;
    std::string data(kMagic);
    AppendField(data, FClassName);
    AppendField(data, FCaption);
    const std::string tmp = FPath + ".tmp";
    // Whatever has the temporary's name goes; a new file is made in its place.
    ::unlink(tmp.c_str());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) return;
    size_t put = 0;
    bool ok = true;
    while (put < data.size()) {
        ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        put += static_cast<size_t>(n);
    }
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmp.c_str(), FPath.c_str()) != 0) ::unlink(tmp.c_str());
}

std::vector<TWindowInfo> ListWindows() {
    std::vector<TWindowInfo> result;
    const std::string dir = DirectoryPath();
    if (dir.empty()) return result;
    const int dirFd = OpenDirectory(dir);
    if (dirFd < 0) return result;
    DIR* d = ::fdopendir(dirFd);
    if (!d) {
        ::close(dirFd);
        return result;
    }
    while (dirent* e = ::readdir(d)) {
        long long pid = 0;
        const TEntryState state = EntryState(e->d_name, &pid);
        if (state == TEntryState::NotAnEntry) continue;
        if (state == TEntryState::Ended) {
            ::unlinkat(dirFd, e->d_name, 0);  // the process has ended
            continue;
        }
        // Stopped (a debugger, a signal): not there until it runs again, but
        // its entry stays for then.
        if (state != TEntryState::Running) continue;
        const auto data = ReadEntry(dirFd, e->d_name);
        if (!data || data->compare(0, kMagic.size(), kMagic) != 0) continue;
        size_t pos = kMagic.size();
        TWindowInfo info;
        info.Pid = pid;
        info.Id = e->d_name;
        if (!ReadField(*data, pos, info.ClassName) || !ReadField(*data, pos, info.Caption)) continue;
        result.push_back(std::move(info));
    }
    ::closedir(d);
    return result;
}

bool FindWindow(const std::string& ClassName, const std::optional<std::string>& Caption) {
    for (const auto& w : ListWindows())
        if (w.ClassName == ClassName && (!Caption || w.Caption == *Caption)) return true;
    return false;
}

}  // namespace WindowDirectory

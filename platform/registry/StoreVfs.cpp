// The store's SQLite file layer: SQLite's "unix" files, with each open of
// the store, its journal, its log and its shared memory confirmed first.
//
// The store checks what its path names before it opens it, but the name
// may be made to name something else in between (a member of a shared
// folder swapping a device or FIFO in). SQLite would open that, fail on it
// and leave a journal beside it that the next open of the real store rolls
// back onto the store. So the layer opens nothing by name alone: it opens
// the name without following it or opening what it names (O_PATH), looks
// at that handle with fstat, and only when it is the right file opens the
// file through that very handle (/proc/self/fd). The store itself must be
// a regular file, the one the store checked (same device and inode), or
// one this open makes (O_EXCL) where nothing was. A journal, log or shared
// memory file must be a regular file with no other name, owned by this
// user or by the store's owner (SQLite running as root gives them to the
// store's owner), and a journal or log is opened only while the store's
// name still names the store open: one another user put there, a link, a
// node or a second name of another file is refused, never read, so it is
// never rolled back onto the store. A file the layer makes itself is new,
// so always the store's own.
//
// The unix files open through SQLite's system call table ("open", and
// "fstat" to see a descriptor SQLite keeps from an earlier connection to
// the same file): the replacements only act while this layer opens a file
// on the same thread, and pass every other open through as it was. That
// table and SQLite's list of layers belong to the process, so the first
// copy of this code there (the program's, or an add-in's) puts the layer in
// and the others use it; the copy that did stays loaded from then on.
#include "StoreVfs.h"

#include <sqlite3.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace storevfs {
namespace {

using OpenCall = int (*)(const char*, int, int);
using FstatCall = int (*)(int, struct stat*);

sqlite3_vfs* base = nullptr;  // SQLite's own "unix" layer
OpenCall realOpen = nullptr;
FstatCall realFstat = nullptr;
sqlite3_io_methods methods{};

// The layer as SQLite's list holds it, with what the other copies of this
// code in the process use of it.
constexpr const char* kName = "qvstore-1";
struct SharedLayer {
    sqlite3_vfs vfs;
    storevfs::Refusal (*take)();
};
SharedLayer shared{};
SharedLayer* active = nullptr;  // this process's layer, once looked up

// What the open in progress on this thread must find at `path`.
struct Expectation {
    enum Role { Store, Beside };
    Expectation(Role r, std::string p, std::string k) : role(r), path(std::move(p)), kind(std::move(k)) {}
    Role role;
    std::string path;
    std::string kind;  // for a file beside the store
    // The store: the file checked, when there was one.
    bool checked = false;
    dev_t dev = 0;
    ino_t ino = 0;
    // Beside the store: the store's owner.
    uid_t owner = 0;
    // The verdict.
    bool refused = false;
    bool replaced = false;
    std::string why;
    // The store: the file SQLite holds, as fstat saw it.
    bool seen = false;
    struct stat st {};
};

thread_local Expectation* expected = nullptr;
thread_local Refusal lastRefusal;

// An open file of this layer: its own part, then SQLite's unix file.
struct StoreFile {
    sqlite3_file file;
    sqlite3_file* real;
    // The store only: its name (SQLite keeps it until the file is closed)
    // and the file it is.
    const char* path;
    bool isStore;
    dev_t dev;
    ino_t ino;
    uid_t owner;
};
constexpr int kOwnSize = (sizeof(StoreFile) + 7) & ~7;

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<StoreFile*>(f)->real; }

// Whether `st` is what `e` must find; the reason goes into `e` when not.
bool Acceptable(Expectation& e, const struct stat& st) {
    if (e.role == Expectation::Store) {
        if (!S_ISREG(st.st_mode)) {
            e.why = "not a regular file";
        } else if (e.checked && (st.st_dev != e.dev || st.st_ino != e.ino)) {
            e.why = "replaced";
            e.replaced = true;
        } else {
            return true;
        }
    } else if (S_ISLNK(st.st_mode)) {
        e.why = "a symbolic link";
    } else if (!S_ISREG(st.st_mode)) {
        e.why = "not a regular file";
    } else if (st.st_nlink > 1) {
        e.why = "a file with other names";
    } else if (st.st_uid != ::geteuid() && st.st_uid != e.owner) {
        e.why = "another user's file";
    } else {
        return true;
    }
    e.refused = true;
    return false;
}

void Saw(Expectation& e, int fd) {
    struct stat st {};
    if (e.role == Expectation::Store && realFstat(fd, &st) == 0) {
        e.seen = true;
        e.st = st;
    }
}

// A file this open made is the one expected from now on, whatever the
// store saw at its name before.
void Made(Expectation& e, int fd) {
    Saw(e, fd);
    if (!e.seen) return;
    e.checked = true;
    e.dev = e.st.st_dev;
    e.ino = e.st.st_ino;
}

int CloseKeepingErrno(int fd, int result) {
    const int err = errno;
    ::close(fd);
    errno = err;
    return result;
}

// The open of the file expected: looked at first through a handle that
// opens nothing, then opened through that handle.
int ConfirmedOpen(Expectation& e, const char* path, int flags, int mode) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int probe = realOpen(path, O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
        if (probe < 0) {
            if (errno != ENOENT || !(flags & O_CREAT)) return -1;
            const int fd = realOpen(path, flags | O_EXCL | O_NOFOLLOW | O_NOCTTY, mode);
            if (fd >= 0) Made(e, fd);
            if (fd >= 0 || errno != EEXIST) return fd;
            continue;  // made by another process just now: look at it
        }
        struct stat st {};
        if (realFstat(probe, &st) != 0) return CloseKeepingErrno(probe, -1);
        if (!Acceptable(e, st)) {
            errno = EPERM;
            return CloseKeepingErrno(probe, -1);
        }
        const int reopen = flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW);
        int fd = realOpen(("/proc/self/fd/" + std::to_string(probe)).c_str(), reopen | O_NOCTTY, mode);
        if (fd < 0 && errno == ENOENT) {
            // No /proc: open the name, not blocking on what it may have
            // become, and take it only when it is the file looked at.
            fd = realOpen(path, reopen | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, mode);
            struct stat now {};
            if (fd >= 0 && (realFstat(fd, &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)) {
                ::close(fd);
                ::close(probe);
                errno = EAGAIN;
                continue;
            }
            if (fd >= 0 && !(reopen & O_NONBLOCK)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
        if (fd >= 0) Saw(e, fd);
        return CloseKeepingErrno(probe, fd);
    }
    return -1;
}

int GuardedOpen(const char* path, int flags, int mode) {
    Expectation* e = expected;
    if (!e || e->path != path) return realOpen(path, flags, mode);
    return ConfirmedOpen(*e, path, flags, mode);
}

// SQLite looks at each store file it opens, a descriptor it kept from an
// earlier connection too: that is the file the connection holds.
int WatchedFstat(int fd, struct stat* st) {
    const int rc = realFstat(fd, st);
    if (Expectation* e = expected; rc == 0 && e && e->role == Expectation::Store) {
        e->seen = true;
        e->st = *st;
    }
    return rc;
}

// Runs `open` with `e` expected on this thread.
template <class F>
int Expecting(Expectation* e, F&& open) {
    expected = e;
    const int rc = open();
    expected = nullptr;
    return rc;
}

int Refuse(const Expectation& e) {
    lastRefusal = {e.path, e.kind, e.why, e.replaced};
    return SQLITE_CANTOPEN;
}

// ---- the files ----

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), buf, n, at); }
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
    return Real(f)->pMethods->xWrite(Real(f), buf, n, at);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return Real(f)->pMethods->xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) { return Real(f)->pMethods->xSync(Real(f), flags); }
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }

// The shared memory is opened (once for each store file in the process)
// when its first region is mapped.
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    auto* sf = reinterpret_cast<StoreFile*>(f);
    if (!sf->isStore) return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
    Expectation e{Expectation::Beside, std::string(sf->path) + "-shm", "shared-memory file"};
    e.owner = sf->owner;
    const int rc = Expecting(&e, [&] { return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out); });
    return e.refused ? Refuse(e) : rc;
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
    return Real(f)->pMethods->xFetch(Real(f), at, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

// ---- the layer ----

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* sf = reinterpret_cast<StoreFile*>(file);
    std::memset(sf, 0, sizeof(StoreFile));
    sf->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(file) + kOwnSize);
    sf->real->pMethods = nullptr;

    std::optional<Expectation> e;
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        e.emplace(Expectation::Store, name, "");
        const char* dev = sqlite3_uri_parameter(name, "qvdev");
        const char* ino = sqlite3_uri_parameter(name, "qvino");
        if (dev && ino) {
            e->checked = true;
            e->dev = static_cast<dev_t>(std::strtoull(dev, nullptr, 10));
            e->ino = static_cast<ino_t>(std::strtoull(ino, nullptr, 10));
        }
    } else if (name && (flags & (SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL))) {
        e.emplace(Expectation::Beside, name, "journal");
        auto* store = reinterpret_cast<StoreFile*>(sqlite3_database_file_object(name));
        struct stat now {};
        if (!store || store->file.pMethods != &methods || !store->isStore) {
            e->why = "not beside a store";
            return Refuse(*e);
        }
        if (::lstat(store->path, &now) != 0 || now.st_dev != store->dev || now.st_ino != store->ino) {
            e->why = "the store's name now names another file";
            return Refuse(*e);
        }
        e->owner = store->owner;
    }

    int rc = Expecting(e ? &*e : nullptr, [&] { return base->xOpen(base, name, sf->real, flags, outFlags); });
    if (rc == SQLITE_OK && e && e->role == Expectation::Store && !e->refused) {
        // The file SQLite holds now, opened here or kept from before.
        if (!e->seen) {
            e->why = "not a regular file";
            e->refused = true;
        } else {
            Acceptable(*e, e->st);
        }
    }
    if (rc == SQLITE_OK && e && e->refused) {
        sf->real->pMethods->xClose(sf->real);
        sf->real->pMethods = nullptr;
    }
    if (e && e->refused) return Refuse(*e);
    if (rc != SQLITE_OK) {
        if (sf->real->pMethods) sf->real->pMethods->xClose(sf->real);
        return rc;
    }
    if (e && e->role == Expectation::Store) {
        sf->path = name;
        sf->isStore = true;
        sf->dev = e->st.st_dev;
        sf->ino = e->st.st_ino;
        sf->owner = e->st.st_uid;
    }
    sf->file.pMethods = &methods;
    return SQLITE_OK;
}

Refusal TakeOwnRefusal() { return std::exchange(lastRefusal, Refusal{}); }

void Install() {
    base = sqlite3_vfs_find("unix");
    realOpen = reinterpret_cast<OpenCall>(base->xGetSystemCall(base, "open"));
    realFstat = reinterpret_cast<FstatCall>(base->xGetSystemCall(base, "fstat"));
    base->xSetSystemCall(base, "open", reinterpret_cast<sqlite3_syscall_ptr>(&GuardedOpen));
    base->xSetSystemCall(base, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&WatchedFstat));

    methods = {3,
               &Close,
               &Read,
               &Write,
               &Truncate,
               &Sync,
               &FileSize,
               &Lock,
               &Unlock,
               &CheckReservedLock,
               &FileControl,
               &SectorSize,
               &DeviceCharacteristics,
               &ShmMap,
               &ShmLock,
               &ShmBarrier,
               &ShmUnmap,
               &Fetch,
               &Unfetch};
    // Everything but the opening is SQLite's own.
    shared.vfs = *base;
    shared.vfs.pNext = nullptr;
    shared.vfs.zName = kName;
    shared.vfs.szOsFile = kOwnSize + base->szOsFile;
    shared.vfs.xOpen = &Open;
    shared.take = &TakeOwnRefusal;
    sqlite3_vfs_register(&shared.vfs, 0);

    // SQLite now calls into this code for good: a shared object that holds
    // it (an add-in that used the store first) stays loaded when closed.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&GuardedOpen), &self) && self.dli_fname)
        ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

const char* Name() {
    static std::once_flag once;
    std::call_once(once, [] {
        // One layer for the whole process, whichever copy of this code (the
        // program's, an add-in's) comes first; the table of system calls
        // and SQLite's list of layers are the process's too.
        sqlite3_initialize();
        sqlite3_mutex* lock = sqlite3_mutex_alloc(SQLITE_MUTEX_STATIC_APP1);
        sqlite3_mutex_enter(lock);
        if (sqlite3_vfs* found = sqlite3_vfs_find(kName)) {
            active = reinterpret_cast<SharedLayer*>(found);
        } else {
            Install();
            active = &shared;
        }
        sqlite3_mutex_leave(lock);
    });
    return kName;
}

std::string CheckedQuery(const struct stat& checked) {
    return "?qvdev=" + std::to_string(static_cast<unsigned long long>(checked.st_dev)) +
           "&qvino=" + std::to_string(static_cast<unsigned long long>(checked.st_ino));
}

Refusal TakeRefusal() { return active ? active->take() : Refusal{}; }

}  // namespace storevfs

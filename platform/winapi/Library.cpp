// Pinned library loading; see Library.h. "Others" are users other than
// this one and root: a file or folder they own, or that their group or
// everyone may write, could be changed under the check.
#include "winapi/Library.h"

#include "winapi/ElfExports.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winapi {
namespace {

std::string FdName(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string Octal(mode_t mode) {
    char b[16];
    std::snprintf(b, sizeof b, "%04o", unsigned(mode & 07777));
    return b;
}

// Empty when st may be trusted; otherwise why not, about What.
std::string Untrusted(const struct stat& st, const std::string& what) {
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return what + " is owned by another user (uid " + std::to_string(st.st_uid) + ")";
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return what + " may be written by other users (mode " + Octal(st.st_mode) + ")";
    return {};
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FolderReason(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) return "its folder " + folder + " cannot be checked: " + std::strerror(errno);
    return Untrusted(st, "its folder " + folder);
}

// Opens and checks the file; the descriptor, or -1 with Result and Reason.
int OpenChecked(const std::string& Path, const std::string& Entry, TLibraryLoad& Result, std::string& Reason) {
    Result = TLibraryLoad::NoFile;
    if (Path.empty()) return Reason = "no file name", -1;
    // A FIFO or a device is never opened: one could block, another act on
    // being opened.
    struct stat st {};
    if (::stat(Path.c_str(), &st) != 0) return Reason = std::strerror(errno), -1;
    Result = TLibraryLoad::NotLibrary;
    if (!S_ISREG(st.st_mode)) return Reason = "not a regular file", -1;
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        Result = TLibraryLoad::NoFile;
        return Reason = std::strerror(errno), -1;
    }
    auto refuse = [&](TLibraryLoad r, std::string why) {
        Result = r;
        Reason = std::move(why);
        ::close(fd);
        return -1;
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return refuse(TLibraryLoad::NotLibrary, "not a regular file");
    if (std::string why = Untrusted(st, "the file"); !why.empty()) return refuse(TLibraryLoad::Untrusted, why);
    // The folder the file really is in, and the one the name was given in
    // when that is another (a link).
    char real[PATH_MAX + 1];
    const ssize_t n = ::readlink(FdName(fd).c_str(), real, PATH_MAX);
    if (n <= 0 || real[0] != '/') return refuse(TLibraryLoad::Untrusted, "its folder cannot be found");
    real[n] = 0;
    const std::string realFolder = FolderOf(real);
    if (std::string why = FolderReason(realFolder); !why.empty()) return refuse(TLibraryLoad::Untrusted, why);
    struct stat link {};
    if (::lstat(Path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (std::string why = FolderReason(FolderOf(Path)); !why.empty()) return refuse(TLibraryLoad::Untrusted, why);
    }
    if (!ElfFileExportsSymbol(fd, Entry))
        return refuse(TLibraryLoad::NotLibrary, "not a library for this machine that exports " + Entry);
    Result = TLibraryLoad::Loaded;
    return fd;
}

struct TFileId {
    dev_t Dev;
    ino_t Ino;
    bool Found = false;
};

// Whether a module of the process is the file Id: the loader's own test
// (device and inode), made without asking the loader, which would open
// the file and keep the name it was asked by.
bool ModuleOfFile(const struct stat& id) {
    TFileId want{id.st_dev, id.st_ino};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* w = static_cast<TFileId*>(data);
            const char* name = info->dlpi_name && *info->dlpi_name ? info->dlpi_name : "/proc/self/exe";
            struct stat st {};
            if (::stat(name, &st) == 0 && st.st_dev == w->Dev && st.st_ino == w->Ino) w->Found = true;
            return w->Found ? 1 : 0;
        },
        &want);
    return want.Found;
}

// Whether the loader still has a module it knows by Name.
bool ModuleNamed(const std::string& name) {
    std::pair<const std::string*, bool> want{&name, false};
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* w = static_cast<std::pair<const std::string*, bool>*>(data);
            if (info->dlpi_name && *w->first == info->dlpi_name) w->second = true;
            return w->second ? 1 : 0;
        },
        &want);
    return want.second;
}

}  // namespace

TLibraryLoad TPinnedLibrary::Check(const std::string& Path, const std::string& Entry, std::string& Reason) {
    TLibraryLoad result;
    const int fd = OpenChecked(Path, Entry, result, Reason);
    if (fd >= 0) ::close(fd);
    return result;
}

TLibraryLoad TPinnedLibrary::Load(const std::string& Path, const std::string& Entry, std::string& Reason) {
    Free();
    TLibraryLoad result;
    const int fd = OpenChecked(Path, Entry, result, Reason);
    if (fd < 0) return result;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || ModuleOfFile(st)) {
        ::close(fd);
        return TLibraryLoad::Held;
    }
    const std::string name = FdName(fd);
    ::dlerror();
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        Reason = err ? err : "the loader refused it";
        ::close(fd);
        return TLibraryLoad::Failed;
    }
    // Only a module already known by that name could answer instead of the
    // file (one whose descriptor someone else closed): then it is not ours.
    link_map* map = nullptr;
    struct stat got {};
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || ::stat(map->l_name, &got) != 0 ||
        got.st_dev != st.st_dev || got.st_ino != st.st_ino) {
        ::dlclose(handle);
        ::close(fd);
        Reason = "another module of the process answered for it";
        return TLibraryLoad::Failed;
    }
    FHandle = handle;
    FFd = fd;
    return TLibraryLoad::Loaded;
}

void* TPinnedLibrary::Symbol(const char* Name) const { return FHandle ? ::dlsym(FHandle, Name) : nullptr; }

void TPinnedLibrary::Free() {
    if (FHandle) ::dlclose(FHandle);
    // A module still known by its descriptor's name keeps the descriptor.
    if (FFd >= 0 && !(FHandle && ModuleNamed(FdName(FFd)))) ::close(FFd);
    FHandle = nullptr;
    FFd = -1;
}

TPinnedLibrary::~TPinnedLibrary() { Free(); }

TPinnedLibrary::TPinnedLibrary(TPinnedLibrary&& o) noexcept : FHandle(o.FHandle), FFd(o.FFd) {
    o.FHandle = nullptr;
    o.FFd = -1;
}

TPinnedLibrary& TPinnedLibrary::operator=(TPinnedLibrary&& o) noexcept {
    if (this != &o) {
        Free();
        FHandle = o.FHandle;
        FFd = o.FFd;
        o.FHandle = nullptr;
        o.FFd = -1;
    }
    return *this;
}

}  // namespace winapi

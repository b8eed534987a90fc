// Loading a shared library whose code is to run in this process, so that
// what was checked is what runs: the file is opened once, checked on that
// open file (a regular file owned by this user or root and writable by no
// one else, in a folder that is the same, exporting the entry the caller
// needs as the loader would find it), and then loaded from that same open
// file through /proc/self/fd. A file swapped after the check is not the
// one loaded, and nothing of a refused file runs: no initialiser, no
// constructor.
//
// The loader knows the module by its /proc/self/fd name, so the file stays
// open while the module is loaded (a later library given the same number
// must not be taken for it); a module the loader keeps after it is freed
// keeps its file open for the life of the process.
#pragma once

#include <string>

namespace winapi {

enum class TLibraryLoad {
    Loaded,      // loaded now; its initialisers have run
    Held,        // this very file is loaded in the process already; nothing done
    NoFile,      // no file of that name (or no name): Reason says why
    NotLibrary,  // not a regular file that exports the entry: Reason says why
    Untrusted,   // a file or folder another user may change: Reason says why
    Failed       // the loader refused it: Reason holds its message
};

class TPinnedLibrary {
  public:
    TPinnedLibrary() = default;
    ~TPinnedLibrary();
    TPinnedLibrary(TPinnedLibrary&& Other) noexcept;
    TPinnedLibrary& operator=(TPinnedLibrary&& Other) noexcept;
    TPinnedLibrary(const TPinnedLibrary&) = delete;
    TPinnedLibrary& operator=(const TPinnedLibrary&) = delete;

    // The checks of Load without loading: Loaded when the file passes.
    static TLibraryLoad Check(const std::string& Path, const std::string& Entry, std::string& Reason);
    // Opens, checks and loads the library at Path (RTLD_NOW, RTLD_LOCAL).
    TLibraryLoad Load(const std::string& Path, const std::string& Entry, std::string& Reason);

    void* Handle() const { return FHandle; }
    void* Symbol(const char* Name) const;
    // Frees the module (dlclose) and, unless the loader keeps it, its file.
    void Free();

  private:
    void* FHandle = nullptr;
    int FFd = -1;
};

}  // namespace winapi

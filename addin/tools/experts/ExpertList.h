// The expert manager's lists without its window: the store's three lists
// and the window's options, the checks a library passes before it is
// loaded into the running host, and the library-wide list of the libraries
// loaded so. No widgets, so the sanitizer build tests it.
//
// The store holds the host's "Experts" (active, under the host's key), the
// add-in's "Experts\Disabled", and "Experts\Comments" shared by both. Value
// names ignore case there, so every comparison of expert names does too.
#pragma once

#include "IdeIntf.h"

#include <string>
#include <vector>

// One expert as the store keeps it.
struct TExpertRecord {
    std::string Name;
    std::string Path;
    std::string Comment;

    bool operator==(const TExpertRecord&) const = default;
};

// The window's options, section "ExpertManager" of the add-in's key; the
// initial values are the defaults a missing store value gives.
struct TExpertManagerOptions {
    bool Hints = true;
    bool ExpOnLoad = true;
    bool Toolbar = true;
    bool SaveOnExit = true;
};

// Every change is written at once; nothing is cached.
class TExpertStore {
  public:
    static TExpertManagerOptions ReadOptions();
    // "Hints", "ExpOnLoad" and "ToolBar", as one change of the store: a
    // stopped save leaves the old set whole.
    static void SaveOptions(const TExpertManagerOptions& Options);
    static void WriteSaveOnExit(bool SaveOnExit);

    // Both lists in the store's order, each expert with the comment of its
    // name, or none.
    static void ReadLists(std::vector<TExpertRecord>& Active, std::vector<TExpertRecord>& Disabled);
    // name = path into the expert's list.
    static void WritePath(const std::string& Name, const std::string& Path, bool Active);
    static void WriteComment(const std::string& Name, const std::string& Comment);
    // The name from its list only; its comment stays.
    static void DeleteFromList(const std::string& Name, bool Active);
    // The name from its list, then its comment.
    static void DeleteEntry(const std::string& Name, bool Active);
};

// True when the file is a library that exports INITEXPERT0016, read from
// its dynamic symbol table, and one that may be loaded: a regular file, it
// and its folder owned by this user or root and writable by no one else.
// The library is not loaded. Otherwise Reason, when given, says why.
bool IsExpertLibrary(const std::string& FileName, std::string* Reason = nullptr);

// The expert name of a library file: its name without folder, cut before
// its first ".".
std::string ExpertNameOf(const std::string& Path);

enum class TExpertOpenResult {
    Opened,      // loaded and listed; its entry is still to be called
    Held,        // a module of that path is in the process already
    NotAnExpert  // refused by IsExpertLibrary's checks, or it failed to load
};

struct TExpertOpen {
    TExpertOpenResult Result = TExpertOpenResult::NotAnExpert;
    TExpertInitProc Init = nullptr;
    // Where the entry hands out the terminate procedure: the listed record.
    TExpertTerminateProc* Terminate = nullptr;
    std::string Reason;  // NotAnExpert: the path and why
};

// Loads the library at Path (a relative path is taken from the working
// folder, never from the loader's search path) and lists it under Name.
// The file is opened once, checked as IsExpertLibrary does and loaded from
// that open file, so nothing of a refused file runs, and a file changed
// after the check is not the one loaded; a FIFO or a device there is never
// opened. The record is listed before its entry runs, so whatever the
// entry registers keeps it loaded. It does not look at Name: the caller
// refuses a name already listed.
TExpertOpen OpenExpertLibrary(const std::string& Name, const std::string& Path);

// The libraries loaded into the running host, which belong to the add-in
// library: each stays loaded until the add-in unloads, when its terminate
// procedure runs (an exception from it is ignored) and it is freed, in
// load order.
bool IsExpertLoaded(const std::string& Name);
std::vector<std::string> LoadedExpertNames();
void UnloadLoadedExperts();

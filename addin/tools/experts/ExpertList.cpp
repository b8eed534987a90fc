// The expert manager's store, its load checks and the list of the libraries
// it loaded into the running host.
#include "ExpertList.h"

#include "AddinKey.h"
#include "IdeKey.h"
#include "registry/Registry.h"
#include "rtl/Ansi.h"
#include "winapi/Library.h"

#include <QFileInfo>

#include <memory>

namespace {

// Keeps expert lists and window options in the registry, and loads expert libraries into the
// process. The store functions hold no state: each one opens the key it needs, so a read gives
// what the store holds at that moment. The loading side shares one list, GLoaded.
// OpenExpertLibrary adds a record there and returns the library's entry with the address of the
// record's Terminate field. The caller then runs the entry, and Unload later calls whatever was
// put in that field.
const std::string kExpertsKey = std::string(kAddinKey) + "\\Experts";
// The deletes open these full paths, while reads and writes open kExpertsKey and name "Disabled"
// or "Comments" as a section, so both spellings must stay in step.
const std::string kDisabledKey = kExpertsKey + "\\Disabled";
const std::string kCommentsKey = kExpertsKey + "\\Comments";
const char* const kOptions = "ExpertManager";
const char* const kEntry = "INITEXPERT0016";

// Cuts at the first "=", so a path may hold one but a name may not: "Foo=/a/b=c.so" gives "Foo"
// and "/a/b=c.so". A line without "=" is all name.
std::pair<std::string, std::string> SplitLine(const std::string& line) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return {line, std::string()};
    return {line.substr(0, eq), line.substr(eq + 1)};
}

struct LoadedExpert {
    std::string Name;
    std::string Path;
    winapi::TPinnedLibrary Library;
    TExpertTerminateProc Terminate = nullptr;
};

// Belongs to the add-in library: its destructor runs when the library
// unloads (the host unloads it after releasing the experts).
struct TLoadedList {
    // Held by pointer so that a record keeps its address when the vector grows; callers of
    // OpenExpertLibrary hold a pointer into it.
    std::vector<std::unique_ptr<LoadedExpert>> Items;
    ~TLoadedList() { Unload(); }
    void Unload() {
        // The list is emptied before any terminate procedure runs: one that asks for the loaded
        // experts finds none, and a second Unload has nothing to run twice.
        std::vector<std::unique_ptr<LoadedExpert>> items = std::move(Items);
        Items.clear();
        for (auto& e : items) {
            try {
                // Must come before Free, since the procedure's code lies in the library. Its
                // exception is dropped so that the remaining experts are still unloaded.
                if (e->Terminate) e->Terminate();
            } catch (...) {
            }
            e->Library.Free();
        }
    }
    LoadedExpert* Find(const std::string& Name) {
        for (auto& e : Items)
            if (AnsiSameText(e->Name, Name)) return e.get();
        return nullptr;
    }
};

TLoadedList GLoaded;

}  // namespace

// --- the store ---------------------------------------------------------------

TExpertManagerOptions TExpertStore::ReadOptions() {
    TRegIniFile reg(kAddinKey);
    TExpertManagerOptions o;
    o.Hints = reg.ReadBool(kOptions, "Hints", o.Hints);
    o.ExpOnLoad = reg.ReadBool(kOptions, "ExpOnLoad", o.ExpOnLoad);
    o.Toolbar = reg.ReadBool(kOptions, "Toolbar", o.Toolbar);
    o.SaveOnExit = reg.ReadBool(kOptions, "SaveOnExit", o.SaveOnExit);
    return o;
}

void TExpertStore::SaveOptions(const TExpertManagerOptions& Options) {
    TRegIniFile reg(kAddinKey);
    reg.Update([&] {
        reg.WriteBool(kOptions, "Hints", Options.Hints);
        reg.WriteBool(kOptions, "ExpOnLoad", Options.ExpOnLoad);
        // Value names ignore case, so this is the value ReadOptions reads as "Toolbar". SaveOnExit
        // is left out here; WriteSaveOnExit stores it.
        reg.WriteBool(kOptions, "ToolBar", Options.Toolbar);
    });
}

void TExpertStore::WriteSaveOnExit(bool SaveOnExit) {
    TRegIniFile(kAddinKey).WriteBool(kOptions, "SaveOnExit", SaveOnExit);
}

// Appends to both vectors without clearing them, so the caller passes empty ones for a fresh list.
void TExpertStore::ReadLists(std::vector<TExpertRecord>& Active, std::vector<TExpertRecord>& Disabled) {
    std::vector<std::string> active, disabled, comments;
    TRegIniFile(kIdeKey).ReadSectionValues("Experts", active);
    {
        TRegIniFile reg(kExpertsKey);
        reg.ReadSectionValues("Comments", comments);
        reg.ReadSectionValues("Disabled", disabled);
    }
    auto commentOf = [&](const std::string& name) {
        for (const std::string& line : comments) {
            auto [n, text] = SplitLine(line);
            if (AnsiSameText(n, name)) return text;
        }
        return std::string();
    };
    for (auto [lines, records] : {std::pair{&active, &Active}, std::pair{&disabled, &Disabled}})
        for (const std::string& line : *lines) {
            auto [name, path] = SplitLine(line);
            records->push_back({name, path, commentOf(name)});
        }
}

// Leaves the other list alone: moving an expert also takes a DeleteFromList on its old list.
void TExpertStore::WritePath(const std::string& Name, const std::string& Path, bool Active) {
    if (Active)
        TRegIniFile(kIdeKey).WriteString("Experts", Name, Path);
    else
        TRegIniFile(kExpertsKey).WriteString("Disabled", Name, Path);
}

// Keyed by name alone, so a comment survives a move between the lists, and entries of the same
// name in both share it.
void TExpertStore::WriteComment(const std::string& Name, const std::string& Comment) {
    TRegIniFile(kExpertsKey).WriteString("Comments", Name, Comment);
}

void TExpertStore::DeleteFromList(const std::string& Name, bool Active) {
    TRegIniFile(Active ? std::string(kIdeExpertsKey) : kDisabledKey).DeleteKey("", Name);
}

void TExpertStore::DeleteEntry(const std::string& Name, bool Active) {
    DeleteFromList(Name, Active);
    TRegIniFile(kCommentsKey).DeleteKey("", Name);
}

// --- load checks ---------------------------------------------------------------

bool IsExpertLibrary(const std::string& FileName, std::string* Reason) {
    std::string why;
    const bool ok = winapi::TPinnedLibrary::Check(FileName, kEntry, why) == winapi::TLibraryLoad::Loaded;
    // Reason is written only on failure; after a success it keeps its old content.
    if (!ok && Reason) *Reason = FileName + ": " + why;
    return ok;
}

// "/opt/x/Foo.1.so" gives "Foo"; a file name starting with a dot, or a path ending in "/", gives
// an empty name.
std::string ExpertNameOf(const std::string& Path) {
    const size_t slash = Path.rfind('/');
    std::string name = slash == std::string::npos ? Path : Path.substr(slash + 1);
    const size_t dot = name.find('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

TExpertOpen OpenExpertLibrary(const std::string& Name, const std::string& Path) {
    const std::string file = Path.empty() || Path[0] == '/'
                                 ? Path
                                 : QStringToFileName(QFileInfo(FileNameToQString(Path)).absoluteFilePath());
    auto rec = std::make_unique<LoadedExpert>();
    std::string why;
    switch (rec->Library.Load(file, kEntry, why)) {
    case winapi::TLibraryLoad::Loaded:
        break;
    case winapi::TLibraryLoad::Held:
        // The new record is dropped unlisted, so Unload never touches a module that this call did
        // not load.
        return {TExpertOpenResult::Held, nullptr, nullptr, {}};
    default:
        return {TExpertOpenResult::NotAnExpert, nullptr, nullptr, Path + ": " + why};
    }
    auto init = reinterpret_cast<TExpertInitProc>(rec->Library.Symbol(kEntry));
    if (!init) return {TExpertOpenResult::NotAnExpert, nullptr, nullptr, Path + ": " + kEntry + " not found"};
    rec->Name = Name;
    rec->Path = file;
    // Taken before the move, which leaves rec null. The record itself stays where it is, so the
    // address holds until Unload destroys it.
    TExpertTerminateProc* terminate = &rec->Terminate;
    GLoaded.Items.push_back(std::move(rec));
    return {TExpertOpenResult::Opened, init, terminate, {}};
}

// --- the loaded list ------------------------------------------------------------

bool IsExpertLoaded(const std::string& Name) { return GLoaded.Find(Name) != nullptr; }

std::vector<std::string> LoadedExpertNames() {
    std::vector<std::string> v;
    for (auto& e : GLoaded.Items) v.push_back(e->Name);
    return v;
}

void UnloadLoadedExperts() { GLoaded.Unload(); }

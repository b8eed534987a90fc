// The expert manager's lists without its window, in a private store: the
// three lists and their comments land under the host's and the add-in's
// keys and read back with comments matched by name without regard to case;
// the options keep their defaults and save as one change; and the load
// checks open only a regular file that exports the entry (as the loader
// finds it, not as section headers claim) and that no other user can
// change, list it under its name, refuse a second module of the same file,
// and free it again; nothing of a refused file runs.
#include "registry/Registry.h"
#include "support/PoisonedStore.h"
#include "ExpertList.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

const char* const kIdeKey = "\\Software\\Borland\\Delphi\\2.0";
const char* const kExpertsKey = "\\Software\\Zorv\\Quorvane\\Experts";
const char* const kAddinKey = "\\Software\\Zorv\\Quorvane";

fs::path Work() { return fs::path(std::getenv("QV_TEST_WORK_DIR")); }

std::vector<std::string> Lines(const char* key, const char* section) {
    std::vector<std::string> lines;
    TRegIniFile(key).ReadSectionValues(section, lines);
    return lines;
}

void EraseAll() {
    TRegIniFile(kIdeKey).EraseSection("Experts");
    TRegIniFile(kExpertsKey).EraseSection("Disabled");
    TRegIniFile(kExpertsKey).EraseSection("Comments");
    TRegIniFile(kAddinKey).EraseSection("ExpertManager");
}

}  // namespace

void PrintTo(const TExpertRecord& r, std::ostream* os) {
    *os << "{" << r.Name << ", " << r.Path << ", " << r.Comment << "}";
}

TEST(ExpertStore, ListsAndCommentsRoundTripUnderTheirKeys) {
    EraseAll();
    TExpertStore::WritePath("Alpha", "/x/alpha.so", true);
    TExpertStore::WritePath("Gamma", "/x/a=b.so", true);  // only the first "=" ends the name
    TExpertStore::WritePath("beta", "/y/beta.so", false);
    TExpertStore::WriteComment("ALPHA", "first");
    TExpertStore::WriteComment("Beta", "second");

    EXPECT_EQ(Lines(kIdeKey, "Experts"), (std::vector<std::string>{"Alpha=/x/alpha.so", "Gamma=/x/a=b.so"}));
    EXPECT_EQ(Lines(kExpertsKey, "Disabled"), (std::vector<std::string>{"beta=/y/beta.so"}));
    EXPECT_EQ(Lines(kExpertsKey, "Comments"), (std::vector<std::string>{"ALPHA=first", "Beta=second"}));

    std::vector<TExpertRecord> active, disabled;
    TExpertStore::ReadLists(active, disabled);
    EXPECT_EQ(active, (std::vector<TExpertRecord>{{"Alpha", "/x/alpha.so", "first"}, {"Gamma", "/x/a=b.so", ""}}));
    EXPECT_EQ(disabled, (std::vector<TExpertRecord>{{"beta", "/y/beta.so", "second"}}));

    // Moving between the lists deletes from one list only; removing deletes
    // the comment too.
    TExpertStore::DeleteFromList("alpha", true);
    TExpertStore::DeleteEntry("BETA", false);
    EXPECT_EQ(Lines(kIdeKey, "Experts"), (std::vector<std::string>{"Gamma=/x/a=b.so"}));
    EXPECT_TRUE(Lines(kExpertsKey, "Disabled").empty());
    EXPECT_EQ(Lines(kExpertsKey, "Comments"), (std::vector<std::string>{"ALPHA=first"}));
}

TEST(ExpertStore, OptionsDefaultToOnAndSaveAsOneChange) {
    EraseAll();
    const TExpertManagerOptions fresh = TExpertStore::ReadOptions();
    EXPECT_TRUE(fresh.Hints && fresh.ExpOnLoad && fresh.Toolbar && fresh.SaveOnExit);

    TExpertStore::SaveOptions({false, false, false, true});
    EXPECT_EQ(Lines(kAddinKey, "ExpertManager"), (std::vector<std::string>{"Hints=0", "ExpOnLoad=0", "ToolBar=0"}));
    TExpertStore::WriteSaveOnExit(false);
    const TExpertManagerOptions read = TExpertStore::ReadOptions();
    EXPECT_FALSE(read.Hints || read.ExpOnLoad || read.Toolbar || read.SaveOnExit);

    // A save stopped at its last value leaves the old set whole.
    qvtest::TPoisonedValue poison("ToolBar", "1");
    ASSERT_TRUE(poison.Ok());
    EXPECT_ANY_THROW(TExpertStore::SaveOptions({true, true, true, true}));
    EXPECT_EQ(Lines(kAddinKey, "ExpertManager"),
              (std::vector<std::string>{"Hints=0", "ExpOnLoad=0", "ToolBar=0", "SaveOnExit=0"}));
}

TEST(ExpertLoadChecks, ExpertNameIsTheFileNameCutBeforeItsFirstDot) {
    for (const auto& [path, name] : std::vector<std::pair<std::string, std::string>>{
             {"/a/b/Ext.so.1", "Ext"}, {"plain", "plain"}, {"dir.x/name", "name"}, {"/a/.hidden", ""}})
        EXPECT_EQ(ExpertNameOf(path), name) << path;
}

TEST(ExpertLoadChecks, OnlyARegularExpertLibraryIsOpenedAndListed) {
    const fs::path dir = Work() / "load-checks";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.so");
    ASSERT_EQ(mkfifo((dir / "fifo.so").c_str(), 0600), 0);
    std::ofstream(dir / "text.so") << "not a library";
    fs::create_symlink(dir / "fifo.so", dir / "link.so");
    fs::copy_file(TEST_ADDIN_PATH, dir / "Ext.so");

    // None of these reaches the loader; the FIFO would block it for good.
    struct Case {
        const char* Label;
        std::string Path;
    };
    for (const Case& c :
         {Case{"empty", ""}, Case{"missing", (dir / "none.so").string()}, Case{"folder", (dir / "folder.so").string()},
          Case{"fifo", (dir / "fifo.so").string()}, Case{"link to a fifo", (dir / "link.so").string()},
          Case{"device", "/dev/zero"}, Case{"text", (dir / "text.so").string()}, Case{"no entry", "/proc/self/exe"}}) {
        const TExpertOpen o = OpenExpertLibrary("Ext", c.Path);
        EXPECT_EQ(o.Result, TExpertOpenResult::NotAnExpert) << c.Label;
        EXPECT_EQ(o.Init, nullptr) << c.Label;
    }
    EXPECT_TRUE(LoadedExpertNames().empty());
    EXPECT_TRUE(IsExpertLibrary((dir / "Ext.so").string()));
    EXPECT_FALSE(IsExpertLibrary("/proc/self/exe"));

    // A relative path is the working folder's file, not one the loader
    // would search for.
    const fs::path was = fs::current_path();
    fs::current_path(dir);
    const TExpertOpen opened = OpenExpertLibrary("Ext", "Ext.so");
    fs::current_path(was);
    ASSERT_EQ(opened.Result, TExpertOpenResult::Opened);
    EXPECT_NE(opened.Init, nullptr);
    ASSERT_NE(opened.Terminate, nullptr);
    EXPECT_TRUE(IsExpertLoaded("EXT"));
    EXPECT_EQ(LoadedExpertNames(), (std::vector<std::string>{"Ext"}));

    // The same module under another name is already in the process.
    EXPECT_EQ(OpenExpertLibrary("Other", (dir / "Ext.so").string()).Result, TExpertOpenResult::Held);
    EXPECT_EQ(LoadedExpertNames(), (std::vector<std::string>{"Ext"}));

    // Unloading runs the terminate procedure the entry handed out, ignores
    // its exception, and frees the library.
    static int terminated = 0;
    *opened.Terminate = [] {
        ++terminated;
        throw std::runtime_error("terminate failed");
    };
    UnloadLoadedExperts();
    EXPECT_EQ(terminated, 1);
    EXPECT_TRUE(LoadedExpertNames().empty());
    EXPECT_EQ(::dlopen((dir / "Ext.so").c_str(), RTLD_LAZY | RTLD_NOLOAD), nullptr);
}

namespace {

bool MarkerRan() { return fs::exists(Work() / "marker"); }

// A copy of the marker library at Path, with its folder's and its own
// owner and mode as given.
void PlaceMarker(const fs::path& path, mode_t folderMode, mode_t fileMode, uid_t folderOwner = 0, uid_t fileOwner = 0) {
    fs::create_directories(path.parent_path());
    fs::copy_file(MARKER_ADDIN_PATH, path, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chmod(path.c_str(), fileMode), 0);
    ASSERT_EQ(::chown(path.c_str(), fileOwner, fileOwner), 0);
    ASSERT_EQ(::chmod(path.parent_path().c_str(), folderMode), 0);
    ASSERT_EQ(::chown(path.parent_path().c_str(), folderOwner, folderOwner), 0);
}

// Reads the whole output of a command.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char b[4096];
        while (size_t n = std::fread(b, 1, sizeof b, p)) out.append(b, n);
        ::pclose(p);
    }
    return out;
}

}  // namespace

// Another user's library, or one in a file or folder that others may
// write, runs another user's code: it is refused with the reason, and its
// constructor never runs. A link counts where it lies as well as where it
// leads.
TEST(ExpertLoadChecks, LibrariesOthersCanChangeAreRefusedUnrun) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    const uid_t other = 65534;
    const fs::path dir = Work() / "owners";
    fs::remove_all(dir);
    fs::create_directories(dir);
    struct Case {
        const char* Label;
        mode_t FolderMode, FileMode;
        uid_t FolderOwner, FileOwner;
        const char* Reason;  // empty: accepted
    } cases[] = {
        {"ours", 0755, 0755, 0, 0, ""},
        {"file anyone may write", 0755, 0757, 0, 0, "may be written by other users (mode 0757)"},
        {"file the group may write", 0755, 0775, 0, 0, "may be written by other users"},
        {"another user's file", 0755, 0755, 0, other, "is owned by another user (uid 65534)"},
        {"folder anyone may write", 0777, 0755, 0, 0, "folder"},
        {"sticky folder anyone may write", 01777, 0755, 0, 0, "may be written by other users (mode 1777)"},
        {"another user's folder", 0755, 0755, other, 0, "is owned by another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        fs::remove(Work() / "marker");
        const fs::path lib = dir / (std::to_string(&c - cases)) / "Mark.so";
        PlaceMarker(lib, c.FolderMode, c.FileMode, c.FolderOwner, c.FileOwner);
        std::string why;
        const bool accepted = IsExpertLibrary(lib.string(), &why);
        const TExpertOpen o = OpenExpertLibrary("Mark" + std::to_string(&c - cases), lib.string());
        if (!*c.Reason) {
            EXPECT_TRUE(accepted) << why;
            EXPECT_EQ(o.Result, TExpertOpenResult::Opened);
            EXPECT_TRUE(MarkerRan());  // the marker shows a load
            continue;
        }
        EXPECT_FALSE(accepted);
        EXPECT_EQ(why.rfind(lib.string() + ": ", 0), 0u) << why;
        EXPECT_NE(why.find(c.Reason), std::string::npos) << why;
        EXPECT_EQ(o.Result, TExpertOpenResult::NotAnExpert);
        EXPECT_EQ(o.Init, nullptr);
        EXPECT_NE(o.Reason.find(c.Reason), std::string::npos) << o.Reason;
        EXPECT_FALSE(MarkerRan());
    }
    // A link to a good library is as good as the folder it lies in.
    PlaceMarker(dir / "good" / "Mark.so", 0755, 0755);
    for (const auto& [folderMode, accepted] : {std::pair{mode_t(0755), true}, std::pair{mode_t(01777), false}}) {
        const fs::path links = dir / ("links" + std::to_string(folderMode));
        fs::create_directories(links);
        fs::create_symlink(dir / "good" / "Mark.so", links / "Mark.so");
        ASSERT_EQ(::chmod(links.c_str(), folderMode), 0);
        std::string why;
        EXPECT_EQ(IsExpertLibrary((links / "Mark.so").string(), &why), accepted) << folderMode << " " << why;
    }
    UnloadLoadedExperts();
}

// Section headers are not what the loader reads: a copy of the marker
// library whose section headers point the symbol table's names at a copy
// that names the entry, while the names the loader reads (through the
// dynamic segment) no longer do. nm, which reads the section headers, sees
// the entry; the check does not, and the library never runs.
TEST(ExpertLoadChecks, SectionHeadersClaimingTheEntryDoNotCount) {
    std::string image = qvtest::Read(MARKER_ADDIN_PATH);
    ASSERT_GT(image.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    ASSERT_EQ(eh.e_ident[EI_CLASS], ELFCLASS64);
    ASSERT_EQ(eh.e_shentsize, sizeof(Elf64_Shdr));
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    size_t strIndex = 0;
    for (size_t i = 0; i < eh.e_shnum; ++i)
        if (section(i).sh_type == SHT_DYNSYM) strIndex = section(i).sh_link;
    ASSERT_NE(strIndex, 0u);
    Elf64_Shdr strs = section(strIndex);
    const std::string names = image.substr(strs.sh_offset, strs.sh_size);
    const size_t at = names.find("INITEXPERT0016");
    ASSERT_NE(at, std::string::npos);
    // The loader's names: the entry renamed in place.
    image[strs.sh_offset + at + 13] = '7';
    // The section headers' names: the old table, appended to the file.
    while (image.size() % 8) image += '\0';
    strs.sh_offset = image.size();
    image += names;
    std::memcpy(image.data() + eh.e_shoff + strIndex * sizeof strs, &strs, sizeof strs);

    const fs::path dir = Work() / "faked";
    fs::create_directories(dir);
    const fs::path lib = dir / "Faked.so";
    qvtest::Write(lib, image);
    ASSERT_EQ(::chmod(lib.c_str(), 0755), 0);
    const std::string nm = Output("nm -D --defined-only '" + lib.string() + "'");
    EXPECT_NE(nm.find("INITEXPERT0016"), std::string::npos) << nm;

    fs::remove(Work() / "marker");
    std::string why;
    EXPECT_FALSE(IsExpertLibrary(lib.string(), &why));
    EXPECT_NE(why.find("exports INITEXPERT0016"), std::string::npos) << why;
    const TExpertOpen o = OpenExpertLibrary("Faked", lib.string());
    EXPECT_EQ(o.Result, TExpertOpenResult::NotAnExpert);
    EXPECT_FALSE(MarkerRan());
    // The loader agrees: it does not find the entry (and loading it is
    // what runs the constructor).
    void* h = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(::dlsym(h, "INITEXPERT0016"), nullptr);
    ::dlclose(h);
    EXPECT_TRUE(MarkerRan());
    fs::remove(Work() / "marker");
}

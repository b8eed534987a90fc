// The expert manager's lists without its window, in a private store: the
// three lists and their comments land under the host's and the add-in's
// keys and read back with comments matched by name without regard to case;
// the options keep their defaults and save as one change; and the load
// checks open only a regular file that exports the entry, list it under its
// name, refuse a second module of the same path, and free it again.
#include "registry/Registry.h"
#include "support/PoisonedStore.h"
#include "ExpertList.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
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

// The settings store: case rules, listing order, typed values, sections,
// several processes at once, a store another process holds, stores that
// are damaged, foreign, read-only for a while or on a full file system,
// updates that land in one piece, store paths that name what a save would
// refuse, nodes swapped in at the store's name and journals beside it that
// are not its own.
#include "StoreFixture.h"
#include "registry/Registry.h"
#include "rtl/Ansi.h"
#include "support/MountNamespace.h"
#include "support/ReachableFolder.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <random>
#include <set>

namespace {

const char kKey[] = "\\Software\\Zorv\\Quorvane";

using Names = std::vector<std::string>;

Names Section(TRegIniFile& ini, const std::string& section) {
    Names n;
    ini.ReadSection(section, n);
    return n;
}

// Runs `body` in a child process and returns its exit status (or -1 when it
// did not exit normally); with `asNobody` the child first drops root, so a
// file mode of 0444 binds it.
int InChild(const std::function<int()>& body, bool asNobody = false) {
    pid_t pid = fork();
    if (pid == 0) {
        int rc = 99;
        try {
            if (asNobody && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(98);
            if (asNobody && access(std::getenv("QV_REGISTRY_FILE"), F_OK) != 0) _exit(96);
            rc = body();
        } catch (...) {
            rc = 97;
        }
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST_F(StoreTest, NamesIgnoreCaseAndKeepTheCaseFirstWritten) {
    TRegIniFile ini(kKey);
    ini.WriteString("", "ToolBar", "1");
    EXPECT_EQ(ini.ReadString("", "Toolbar", "x"), "1");
    EXPECT_TRUE(ini.ValueExists("", "TOOLBAR"));

    ini.WriteString("", "TOOLBAR", "2");  // same value: no second entry, first spelling stays
    EXPECT_EQ(Section(ini, ""), Names{"ToolBar"});
    EXPECT_EQ(ini.ReadString("", "toolbar", "x"), "2");

    ini.WriteString("Experts\\Disabled", "MyExpert", "yes");
    EXPECT_EQ(ini.ReadString("EXPERTS\\disabled", "myexpert", ""), "yes");
    EXPECT_TRUE(ini.SectionExists("experts"));

    // Letters of code page 1252 fold too ("é" / "É"), other bytes stay apart.
    ini.WriteString("", "Caf\xE9", "a");
    EXPECT_EQ(ini.ReadString("", "CAF\xC9", ""), "a");
    EXPECT_EQ(ini.ReadString("", "CAF\xC8", "none"), "none");

    // Another object on the same key, written through a differently cased path.
    TRegIniFile other("software\\ZORV\\quorvane\\");
    EXPECT_EQ(other.ReadString("", "TOOLBAR", ""), "2");
    TRegistryStore store;
    EXPECT_EQ(store.SubKeys("Software"), Names{"Zorv"});
}

TEST_F(StoreTest, ListingKeepsCreationOrder) {
    TRegIniFile ini(kKey);
    for (const char* n : {"Zeta", "alpha", "Mid", "beta"}) ini.WriteString("List", n, n);
    EXPECT_EQ(Section(ini, "List"), (Names{"Zeta", "alpha", "Mid", "beta"}));

    ini.WriteString("List", "ZETA", "changed");  // rewriting keeps the place
    ini.DeleteKey("List", "alpha");
    ini.WriteString("List", "Alpha", "again");  // a deleted value comes back at the end
    Names lines;
    ini.ReadSectionValues("List", lines);
    EXPECT_EQ(lines, (Names{"Zeta=changed", "Mid=Mid", "beta=beta", "Alpha=again"}));

    TRegistryStore store;
    store.CreateKey(std::string(kKey) + "\\b");
    store.CreateKey(std::string(kKey) + "\\A");
    EXPECT_EQ(store.SubKeys(kKey), (Names{"List", "b", "A"}));
}

TEST_F(StoreTest, IntegersAndBooleansAreText) {
    TRegIniFile ini(kKey);
    ini.WriteInteger("S", "Neg", -2147483647 - 1);
    ini.WriteBool("S", "On", true);
    ini.WriteBool("S", "Off", false);
    EXPECT_EQ(ini.ReadString("S", "Neg", ""), "-2147483648");
    EXPECT_EQ(ini.ReadString("S", "On", ""), "1");
    EXPECT_EQ(ini.ReadString("S", "Off", ""), "0");
    EXPECT_EQ(ini.ReadInteger("S", "Neg", 0), -2147483647 - 1);
    EXPECT_TRUE(ini.ReadBool("S", "On", false));
    EXPECT_FALSE(ini.ReadBool("S", "Off", true));

    // Text that is no integer, or one out of range, reads as the default.
    constexpr int kDef = -77;
    struct {
        const char* text;
        int expected;
    } cases[] = {{"12", 12},
                 {" 7", 7},
                 {"+3", 3},
                 {"$1F", 31},
                 {"0x10", 16},
                 {"$FFFFFFFF", -1},
                 {"", kDef},
                 {"7 ", kDef},
                 {"abc", kDef},
                 {"12x", kDef},
                 {"2147483648", kDef},
                 {"-", kDef},
                 {"99999999999999999999", kDef}};
    for (const auto& c : cases) {
        ini.WriteString("S", "V", c.text);
        EXPECT_EQ(ini.ReadInteger("S", "V", kDef), c.expected) << c.text;
    }
    ini.WriteString("S", "V", "2");
    EXPECT_TRUE(ini.ReadBool("S", "V", false));  // any non-zero number is true
    EXPECT_TRUE(ini.ReadBool("S", "Missing", true));
    EXPECT_EQ(ini.ReadInteger("Missing", "Missing", 42), 42);
}

TEST_F(StoreTest, OpeningCreatesTheKeyAndSectionsAreSubKeys) {
    {
        TRegIniFile ini("\\Software\\Zorv\\Fresh");
        EXPECT_TRUE(ini.SectionExists(""));
        EXPECT_FALSE(ini.SectionExists("Never"));
        Names n{"stale"};
        ini.ReadSection("Never", n);
        EXPECT_TRUE(n.empty());
        EXPECT_EQ(ini.ReadString("Never", "x", "def"), "def");
        EXPECT_FALSE(ini.SectionExists("Never"));  // reading creates nothing

        ini.WriteString("A\\B\\C", "v", "1");
        ini.WriteString("A", "w", "2");
        ini.WriteString("Keep", "k", "3");
        ini.EraseSection("a");  // with everything below it
        EXPECT_FALSE(ini.SectionExists("A\\B"));
        EXPECT_FALSE(ini.ValueExists("A\\B\\C", "v"));
        EXPECT_EQ(ini.ReadString("Keep", "k", ""), "3");

        ini.DeleteKey("Keep", "K");
        EXPECT_FALSE(ini.ValueExists("Keep", "k"));
        EXPECT_TRUE(ini.SectionExists("Keep"));
        ini.DeleteKey("Keep", "absent");  // no error
    }
    TRegistryStore store;
    EXPECT_TRUE(store.KeyExists("SOFTWARE\\zorv\\fresh"));
    EXPECT_THROW(store.DeleteKey("\\"), ERegistryError);
    EXPECT_FALSE(store.DeleteKey("Software\\Nothing"));
}

TEST_F(StoreTest, DefaultPathFollowsTheEnvironment) {
    EXPECT_EQ(TRegistryStore::DefaultPath(), file_);
    unsetenv("QV_REGISTRY_FILE");
    std::string config = (dir_ / "cfg").string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    EXPECT_EQ(TRegistryStore::DefaultPath(), config + "/quorvane/registry.db");
    {
        TRegIniFile ini(kKey);  // creates the folders
        ini.WriteString("", "a", "b");
    }
    EXPECT_TRUE(std::filesystem::exists(config + "/quorvane/registry.db"));
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(TRegistryStore::DefaultPath(), dir_.string() + "/.config/quorvane/registry.db");
}

TEST_F(StoreTest, SeveralProcessesWriteAtOnce) {
    constexpr int kProcs = 3, kWrites = 60;
    std::vector<pid_t> pids;
    for (int p = 0; p < kProcs; ++p) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int rc = 0;
            try {
                TRegIniFile ini(kKey);
                for (int i = 0; i < kWrites; ++i) {
                    ini.WriteInteger("Shared", "P" + std::to_string(p) + "_" + std::to_string(i), i);
                    if (ini.ReadInteger("Shared", "P" + std::to_string(p) + "_0", -1) != 0) rc = 2;
                }
                TRegIniFile(kKey).WriteString("Own" + std::to_string(p), "done", "1");
            } catch (const std::exception& e) {
                fprintf(stderr, "writer %d: %s\n", p, e.what());
                rc = 1;
            }
            _exit(rc);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    TRegIniFile ini(kKey);
    Names names = Section(ini, "Shared");
    ASSERT_EQ(names.size(), size_t(kProcs * kWrites));
    for (int p = 0; p < kProcs; ++p) {
        // Each writer's values appear in the order that writer made them.
        std::string prefix = "P" + std::to_string(p) + "_";
        int next = 0;
        for (const auto& n : names) {
            if (n.rfind(prefix, 0) == 0) {
                EXPECT_EQ(n, prefix + std::to_string(next++));
            }
        }
        EXPECT_EQ(next, kWrites);
        EXPECT_EQ(ini.ReadString("Own" + std::to_string(p), "done", ""), "1");
    }
}

// Another process holds the store's write lock: readers go on with what
// was committed, and a writer waits for its turn instead of failing.
TEST_F(StoreTest, AHeldStoreStillReadsAndAWriterWaitsItsTurn) {
    TRegIniFile(kKey).WriteString("S", "V", "old");
    int holding[2], release[2];
    ASSERT_EQ(pipe(holding), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        sqlite3* db = nullptr;
        char c = 0;
        bool ok =
            sqlite3_open(file_.c_str(), &db) == SQLITE_OK &&
            sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE vals SET data = 'held'", nullptr, nullptr, nullptr) == SQLITE_OK;
        ok = write(holding[1], ok ? "1" : "0", 1) == 1 && ok;
        ok = read(release[0], &c, 1) == 1 && ok;
        usleep(200 * 1000);
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        sqlite3_close(db);
        _exit(ok ? 0 : 1);
    }
    char held = 0;
    ASSERT_EQ(read(holding[0], &held, 1), 1);
    ASSERT_EQ(held, '1');
    {
        TRegIniFile ini(kKey);
        EXPECT_EQ(ini.ReadString("S", "V", ""), "old");
        ASSERT_EQ(write(release[1], "g", 1), 1);
        ini.WriteString("S", "V", "new");
        EXPECT_EQ(ini.ReadString("S", "V", ""), "new");
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(TRegIniFile(kKey).ReadString("S", "V", ""), "new");
}

TEST_F(StoreTest, ForeignOrDamagedFileIsReportedAndLeftAlone) {
    // Not a database at all.
    WriteFile(file_, "[Settings]\nToolbar=1\n");
    try {
        TRegIniFile ini(kKey);
        FAIL() << "no error for a text file";
    } catch (const ERegistryError& e) {
        EXPECT_NE(std::string(e.what()).find(file_), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("damaged or not a settings store"), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(file_), "[Settings]\nToolbar=1\n");

    // Another program's database.
    std::filesystem::remove(file_);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t(x); INSERT INTO t VALUES(1)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    std::string before = ReadFile(file_);
    EXPECT_THROW(TRegIniFile ini(kKey), ERegistryError);
    EXPECT_EQ(ReadFile(file_), before);

    // A store of ours with a damaged page: the error comes as an exception
    // from the call that meets it, and the bytes stay as they were.
    std::filesystem::remove(file_);
    {
        TRegIniFile ini(kKey);
        for (int i = 0; i < 400; ++i) ini.WriteString("Big", "Value" + std::to_string(i), std::string(100, 'v'));
    }
    std::string bytes = ReadFile(file_);
    ASSERT_GT(bytes.size(), 4 * 4096u);
    for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 31));
    WriteFile(file_, bytes);
    EXPECT_THROW(
        {
            TRegIniFile ini(kKey);
            Names n;
            ini.ReadSection("Big", n);
            ini.WriteString("Big", "more", "x");
        },
        ERegistryError);
    EXPECT_EQ(ReadFile(file_), bytes);
}

// A small store, closed, as bytes: two keys, three values.
std::string SmallStore(const std::string& file) {
    {
        TRegistryStore store(file);
        store.SetValue("Software\\Zorv", "Alpha", "one");
        store.SetValue("Software\\Zorv", "Beta", "two");
        store.SetValue("Software\\Zorv\\Sub", "Gamma", "three");
    }
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The page size and the first page of each table and index of a store.
std::map<std::string, size_t> PageOffsets(const std::string& file) {
    sqlite3* db = nullptr;
    std::map<std::string, size_t> at;
    EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT name, rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master", -1,
                       &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        at[reinterpret_cast<const char*>(sqlite3_column_text(st, 0))] =
            static_cast<size_t>(sqlite3_column_int64(st, 1) - 1) * static_cast<size_t>(sqlite3_column_int64(st, 2));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return at;
}

// Damage of every kind a flipped byte makes is refused when the store is
// opened, with the reason, and the file stays as it was: in the header, in
// the tables' layout, in a page's own header, in a row, and in an index
// entry (which would otherwise hide a listed value from a look-up and let a
// second one of the same name in).
TEST_F(StoreTest, DamagedStoreIsRefusedWhenOpened) {
    const std::string sound = SmallStore(file_);
    ASSERT_FALSE(std::filesystem::exists(file_ + "-wal"));
    const auto pages = PageOffsets(file_);
    ASSERT_EQ(pages.size(), 4u);
    const size_t pageSize = static_cast<unsigned char>(sound[16]) << 8 | static_cast<unsigned char>(sound[17]);
    struct Flip {
        const char* name;
        const char* page;  // "" for the file's first page
        const char* find;  // the bytes to change on that page; none: at `offset`
        size_t offset;
        unsigned char mask;
        const char* says;
    };
    const Flip flips[] = {
        {"magic", "", nullptr, 0, 0x20, "damaged or not a settings store"},
        {"page size", "", nullptr, 16, 0x03, "damaged or not a settings store"},
        {"application id", "", nullptr, 68, 0x01, "database of another program"},
        {"layout version", "", nullptr, 60, 0x04, "unknown layout"},
        {"a column in the layout", "", "parent INTEGER", 1, 0x02, "damaged or not a settings store"},
        {"a table's name in the layout", "", "TABLE vals", 6, 0x01, "damaged or not a settings store"},
        {"page type of the values", "vals", nullptr, 0, 0x08, "damaged or not a settings store"},
        {"cell count of the keys", "keys", nullptr, 4, 0x01, "damaged or not a settings store"},
        {"index entry of a value", "sqlite_autoindex_vals_1", "ALPHA", 0, 0x03, "damaged or not a settings store"},
        {"folded name of a value", "vals", "ALPHA", 1, 0x01, "damaged or not a settings store"},
        {"name of a value", "vals", "Alpha", 2, 0x01, "damaged or not a settings store"},
        {"name of a key", "keys", "Sub", 0, 0x02, "damaged or not a settings store"},
    };
    for (const Flip& f : flips) {
        SCOPED_TRACE(f.name);
        std::string bytes = sound;
        size_t at = *f.page ? pages.at(f.page) : 0;
        if (f.find) {
            const size_t hit = bytes.find(f.find, at);
            ASSERT_NE(hit, std::string::npos);
            ASSERT_LT(hit - at, pageSize);
            at = hit;
        }
        bytes[at + f.offset] = static_cast<char>(bytes[at + f.offset] ^ f.mask);
        WriteFile(file_, bytes);
        try {
            TRegistryStore store(file_);
            ADD_FAILURE() << "opened; Alpha is " << store.GetValue("Software\\Zorv", "Alpha").value_or("missing");
        } catch (const ERegistryError& e) {
            EXPECT_NE(std::string(e.what()).find(f.says), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("it was left unchanged"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(file_), bytes);
    }
}

// Any single flipped bit of what the store holds (its bytes that are not
// zero): the store is refused and left as it was, or what it lists is what
// it answers, one value to a name, and writing a listed value again keeps
// it one.
TEST_F(StoreTest, AStoreWithAFlippedBitIsRefusedOrConsistent) {
    const std::string sound = SmallStore(file_);
    std::vector<size_t> used;
    for (size_t i = 0; i < sound.size(); ++i)
        if (sound[i] != 0) used.push_back(i);
    std::mt19937 rng(2912);
    int refused = 0;
    for (int i = 0; i < 300; ++i) {
        std::string bytes = sound;
        const size_t at = used[rng() % used.size()];
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
        WriteFile(file_, bytes);
        SCOPED_TRACE("byte " + std::to_string(at));
        std::unique_ptr<TRegistryStore> store;
        try {
            store = std::make_unique<TRegistryStore>(file_);
        } catch (const ERegistryError&) {
            ++refused;
            EXPECT_EQ(ReadFile(file_), bytes);
            continue;
        }
        try {
            for (const char* key : {"Software\\Zorv", "Software\\Zorv\\Sub"}) {
                const auto values = store->Values(key);
                std::set<std::string> seen;
                for (const auto& [name, value] : values) {
                    EXPECT_EQ(store->GetValue(key, name), value) << name;
                    EXPECT_TRUE(seen.insert(AnsiUpperCase(name)).second) << name;
                    store->SetValue(key, name, value);
                }
                EXPECT_EQ(store->Values(key), values);
            }
        } catch (const ERegistryError& e) {
            ADD_FAILURE() << "accepted when opened, then: " << e.what();
        }
    }
    EXPECT_GT(refused, 0);
    std::cout << refused << " of 300 flipped stores refused, the rest answer as they list\n";
}

// SQLite takes a file of one byte for an empty one; laying out a store
// there would overwrite it. An empty file still becomes a store.
TEST_F(StoreTest, OneByteFileIsRefusedAndAnEmptyOneLaidOut) {
    for (const std::string& one : {std::string("x"), std::string(1, '\0')}) {
        WriteFile(file_, one);
        try {
            TRegistryStore store(file_);
            ADD_FAILURE() << "a one-byte file was taken";
        } catch (const ERegistryError& e) {
            EXPECT_NE(std::string(e.what()).find("damaged or not a settings store"), std::string::npos) << e.what();
        }
        EXPECT_EQ(ReadFile(file_), one);
    }
    WriteFile(file_, "");
    TRegistryStore(file_).SetValue("K", "V", "x");
    EXPECT_EQ(TRegistryStore(file_).GetValue("K", "V"), "x");
}

TEST_F(StoreTest, ReadOnlyStoreFailsOnWriteAndKeepsTheOldValue) {
    // The child runs as user 65534 when this is root: the store lies where
    // that user can reach it.
    qvtest::ReachableFolder work("store");
    ASSERT_TRUE(MoveStoreTo(work));
    {
        TRegIniFile ini(kKey);
        ini.WriteString("", "Dll", "old");
    }
    std::string before = ReadFile(file_);
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir_.c_str(), 0555), 0);
    int rc = InChild(
        [] {
            TRegIniFile ini(kKey);  // opening a read-only store still works
            if (ini.ReadString("", "dll", "") != "old") return 1;
            try {
                ini.WriteString("", "Dll", "new");
                return 2;  // the write claimed success
            } catch (const ERegistryError& e) {
                if (std::string(e.what()).find("read-only") == std::string::npos) return 3;
            }
            if (ini.ReadString("", "dll", "") != "old") return 4;
            try {
                TRegIniFile("\\Software\\Other").WriteInteger("S", "I", 1);
                return 5;
            } catch (const ERegistryError&) {
            }
            return 0;
        },
        true);
    chmod(dir_.c_str(), 0755);
    chmod(file_.c_str(), 0644);
    if (rc == 98) GTEST_SKIP() << "cannot drop to user 65534 here";
    if (rc == 96) GTEST_SKIP() << "user 65534 cannot reach " << file_ << " (the temporary folder is closed to it)";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(file_), before);
}

// A store read while its file is read-only (in a folder its user may
// write) leaves no file behind that stops the next writer: once the mode is
// back, a new connection writes, and so does one opened during the spell.
TEST_F(StoreTest, ReadOnlySpellLeavesTheStoreWritableAfterwards) {
    qvtest::ReachableFolder work("spell");
    ASSERT_TRUE(MoveStoreTo(work));
    TRegIniFile(kKey).WriteString("", "Dll", "old");
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(dir_.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown(file_.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(file_.c_str(), 0444), 0);
    const std::string file = file_;
    const int rc = InChild(
        [&] {
            TRegIniFile during(kKey);
            if (during.ReadString("", "Dll", "") != "old") return 1;
            if (TRegIniFile(kKey).ReadString("", "Dll", "") != "old") return 2;
            for (const char* extra : {"-wal", "-shm"}) {
                struct stat st;
                if (stat((file + extra).c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) return 3;
            }
            try {
                during.WriteString("", "Dll", "spell");
                return 4;
            } catch (const ERegistryError& e) {
                if (std::string(e.what()).find("read-only") == std::string::npos) return 5;
            }
            if (chmod(file.c_str(), 0644) != 0) return 6;
            TRegIniFile(kKey).WriteString("", "Dll", "after");
            if (during.ReadString("", "Dll", "") != "after") return 7;
            during.WriteString("", "Dll", "during");
            return TRegIniFile(kKey).ReadString("", "Dll", "") == "during" ? 0 : 8;
        },
        true);
    if (rc == 98) GTEST_SKIP() << "cannot drop to user 65534 here";
    if (rc == 96) GTEST_SKIP() << "user 65534 cannot reach " << file_ << " (the temporary folder is closed to it)";
    EXPECT_EQ(rc, 0);
}

// A full file system: the shared memory cannot grow, yet the store reads;
// a write fails without harm, and with room again the same connection
// writes.
TEST_F(StoreTest, FullFileSystemStillReads) {
    const std::string dir = dir_.string() + "/full", file = dir + "/registry.db";
    std::filesystem::create_directories(dir);
    const int rc = InChild([&] {
        if (!qvtest::PrivateMounts() || mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k") != 0) return 77;
        setenv("QV_REGISTRY_FILE", file.c_str(), 1);
        {
            TRegIniFile ini(kKey);
            for (int i = 0; i < 20; ++i) ini.WriteInteger("S", "V" + std::to_string(i), i);
        }
        const std::string filler = dir + "/filler";
        {
            std::ofstream out(filler, std::ios::binary);
            const std::string block(4096, 'x');
            while (out.write(block.data(), block.size()) && out.flush()) {
            }
        }
        TRegIniFile ini(kKey);
        for (int i = 0; i < 20; ++i)
            if (ini.ReadInteger("S", "V" + std::to_string(i), -1) != i) return 1;
        try {
            ini.WriteString("S", "new", "x");
            return 2;
        } catch (const ERegistryError&) {
        }
        if (ini.ReadInteger("S", "V19", -1) != 19 || ini.ValueExists("S", "new")) return 3;
        std::filesystem::remove(filler);
        ini.WriteString("S", "new", "x");
        return TRegIniFile(kKey).ReadString("S", "new", "") == "x" ? 0 : 4;
    });
    if (rc == 77) GTEST_SKIP() << "cannot mount a small tmpfs here";
    EXPECT_EQ(rc, 0);
}

// An update lands whole or not at all: one that throws half-way leaves the
// old values, and a writer killed at random moments leaves one generation
// of values throughout, never a mix.
TEST_F(StoreTest, UpdateLandsWholeOrNotAtAll) {
    constexpr int kValues = 40;
    auto writeAll = [](TRegIniFile& ini, int generation) {
        ini.Update([&] {
            ini.WriteInteger("", "Count", generation);
            for (int i = 0; i < kValues; ++i) ini.WriteInteger("List", std::to_string(i), generation);
        });
    };
    auto generations = [] {
        TRegIniFile ini(kKey);
        std::set<int> seen{ini.ReadInteger("", "Count", -1)};
        for (int i = 0; i < kValues; ++i) seen.insert(ini.ReadInteger("List", std::to_string(i), -1));
        return seen;
    };
    {
        TRegIniFile ini(kKey);
        writeAll(ini, 1);
        EXPECT_THROW(ini.Update([&] {
            ini.WriteInteger("", "Count", 2);
            ini.WriteInteger("List", "0", 2);
            throw ERegistryError("failed half-way");
        }),
                     ERegistryError);
    }
    EXPECT_EQ(generations(), std::set<int>{1});

    // Each kill falls after the writer's first update, at a random moment
    // of the ones that follow.
    std::mt19937 rng(2026);
    for (int round = 0; round < 12; ++round) {
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        const int first = 100 * (round + 2);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TRegIniFile ini(kKey);
            writeAll(ini, first);
            if (write(started[1], "s", 1) != 1) _exit(1);
            for (int g = first + 1;; ++g) writeAll(ini, g);
        }
        char c = 0;
        ASSERT_EQ(read(started[0], &c, 1), 1);
        close(started[0]);
        close(started[1]);
        usleep(rng() % 8000);
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::set<int> seen = generations();
        ASSERT_EQ(seen.size(), 1u) << "after kill " << round;
        EXPECT_GE(*seen.begin(), first);
    }
}

// A store deleted (or replaced) while a connection is open: the next write
// makes the store again, as at first start, rather than writing into the
// deleted file where nothing would ever read it; so does a folder deleted
// with it. Another process sees the values.
TEST_F(StoreTest, StoreDeletedWhileOpenIsMadeAgainByTheNextWrite) {
    for (const bool folderToo : {false, true}) {
        TRegIniFile ini(kKey);
        ini.WriteString("S", "Old", "1");
        std::filesystem::remove(file_);
        if (folderToo) std::filesystem::remove_all(dir_);
        ini.Update([&] {
            ini.WriteString("S", "A", "x");
            ini.WriteInteger("S", "N", 7);
        });
        ASSERT_TRUE(std::filesystem::exists(file_)) << folderToo;
        TRegIniFile other(kKey);
        EXPECT_EQ(other.ReadString("S", "A", ""), "x") << folderToo;
        EXPECT_EQ(other.ReadInteger("S", "N", 0), 7) << folderToo;
        EXPECT_FALSE(other.ValueExists("S", "Old")) << folderToo;
    }
    // Replaced by another store: the writes go to the file the path names.
    TRegIniFile ini(kKey);
    const std::string moved = file_ + ".new";
    {
        setenv("QV_REGISTRY_FILE", moved.c_str(), 1);
        TRegIniFile(kKey).WriteString("S", "From", "new");
        setenv("QV_REGISTRY_FILE", file_.c_str(), 1);
    }
    std::filesystem::rename(moved, file_);
    ini.WriteString("S", "B", "y");
    TRegIniFile other(kKey);
    EXPECT_EQ(other.ReadString("S", "From", ""), "new");
    EXPECT_EQ(other.ReadString("S", "B", ""), "y");
}

// A store path is followed as a save follows it: not through another
// user's link in a sticky folder that all may write, and never into a
// device, FIFO or folder, which are refused by name with nothing made
// beside them. Links need root to be given another owner, devices to be
// made; without it those rows are left out.
TEST_F(StoreTest, PathsASaveRefusesAreRefused) {
    const std::string shared = (dir_ / "shared").string(), target = (dir_ / "target.db").string();
    std::filesystem::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const bool root = ::geteuid() == 0;
    struct PathCase {
        const char* name;
        std::string path;
        std::function<bool()> make;  // false: cannot be made here
        const char* refusal;         // nullptr: the store opens
    };
    const PathCase cases[] = {
        {"another user's link in a shared folder", shared + "/theirs",
         [&] {
             return ::symlink(target.c_str(), (shared + "/theirs").c_str()) == 0 &&
                    ::lchown((shared + "/theirs").c_str(), 65534, 65534) == 0;
         },
         "is reached through a symbolic link that may not be followed"},
        {"my link in a shared folder", shared + "/mine",
         [&] { return ::symlink(target.c_str(), (shared + "/mine").c_str()) == 0; }, nullptr},
        {"a FIFO", (dir_ / "fifo").string(), [&] { return ::mkfifo((dir_ / "fifo").c_str(), 0600) == 0; },
         "is not a regular file"},
        {"a device", (dir_ / "null").string(),
         [&] { return ::mknod((dir_ / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, "is not a regular file"},
        {"a link to a device", (dir_ / "tonull").string(),
         [&] { return ::symlink("null", (dir_ / "tonull").c_str()) == 0; }, "is not a regular file"},
        {"a folder", (dir_ / "folder").string(), [&] { return std::filesystem::create_directory(dir_ / "folder"); },
         "is not a regular file"},
        {"a path ending in a slash", (dir_ / "slash.db/").string(), [] { return true; },
         "ends in \"/\", which names a folder"},
        {"a loop of links", (dir_ / "loopA").string(),
         [&] {
             return ::symlink("loopB", (dir_ / "loopA").c_str()) == 0 &&
                    ::symlink("loopA", (dir_ / "loopB").c_str()) == 0;
         },
         "is reached through a loop of symbolic links"},
        {"another user's folder link in the middle", shared + "/theirdir/store.db",
         [&] {
             std::filesystem::create_directory(dir_ / "sub");
             return ::symlink((dir_ / "sub").c_str(), (shared + "/theirdir").c_str()) == 0 &&
                    ::lchown((shared + "/theirdir").c_str(), 65534, 65534) == 0;
         },
         "is reached through a symbolic link that may not be followed"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.make()) {
            EXPECT_FALSE(root) << "could not make it as root";
            continue;
        }
        setenv("QV_REGISTRY_FILE", c.path.c_str(), 1);
        std::filesystem::remove(target);
        try {
            TRegIniFile ini(kKey);
            ini.WriteString("S", "N", "v");
            EXPECT_EQ(c.refusal, nullptr) << "opened";
            EXPECT_EQ(TRegIniFile(kKey).ReadString("S", "N", ""), "v");
        } catch (const ERegistryError& e) {
            ASSERT_NE(c.refusal, nullptr) << e.what();
            EXPECT_EQ(std::string(e.what()),
                      "Settings store \"" + c.path + "\" " + c.refusal +
                          (std::string(c.refusal) == "is not a regular file" ? "; it was left unchanged"
                                                                             : "; it was not opened"));
        }
        // Refused: nothing made at the link's target or beside the path.
        EXPECT_EQ(std::filesystem::exists(target), c.refusal == nullptr);
        EXPECT_FALSE(std::filesystem::exists(c.path + "-journal"));
    }
    struct stat st {};
    EXPECT_TRUE(::lstat((dir_ / "fifo").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

namespace {

constexpr int kFive = 5;

void WriteFive() {
    TRegIniFile ini(kKey);
    for (int i = 0; i < kFive; ++i) ini.WriteInteger("S", "V" + std::to_string(i), i);
}

int CountFive() {
    TRegIniFile ini(kKey);
    int found = 0;
    for (int i = 0; i < kFive; ++i) found += ini.ReadInteger("S", "V" + std::to_string(i), -1) == i;
    return found;
}

// A rollback journal that, rolled back, would cut a store down to nothing:
// no records, and no pages before its transaction.
std::string StrayJournal() {
    std::string j(512, '\0');
    const unsigned char magic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::copy(std::begin(magic), std::end(magic), j.begin());
    const auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) j[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    put(8, 0);        // records
    put(12, 0x5eed);  // nonce
    put(16, 0);       // pages before
    put(20, 512);     // sector size
    put(24, 4096);    // page size
    return j;
}

}  // namespace

// A node put at the store's name after the store looked at it (by a member
// of a shared folder, say), or another file: the store neither opens nor
// journals it, says what it found, and once the store is back every value
// is there. Devices need root to be made; without it that row is left out.
TEST_F(StoreTest, NodeSwappedInAfterTheCheckIsRefused) {
    const std::string aside = file_ + ".aside";
    struct NodeCase {
        const char* name;
        std::function<bool(const std::string&)> make;
        const char* says;
    };
    const NodeCase cases[] = {
        {"a FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666) == 0; },
         "is not a regular file; it was left unchanged"},
        // Reads give zeros and writes fail, as on a full disk.
        {"a device", [](const std::string& at) { return ::mknod(at.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
         "is not a regular file; it was left unchanged"},
        {"a copy of the store", [&](const std::string& at) { return std::filesystem::copy_file(aside, at); },
         "was replaced by another file while it was being opened; it was not opened"},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file_);
        WriteFive();
        const int rc = InChild([&] {
            alarm(60);  // a store that blocks on the node fails rather than hangs
            bool made = false;
            SetRegistryCheckedHook([&](const std::string&) {
                SetRegistryCheckedHook({});
                made = ::rename(file_.c_str(), aside.c_str()) == 0 && c.make(file_);
            });
            try {
                TRegIniFile ini(kKey);
                ini.WriteString("S", "New", "x");
                return made ? 1 : 77;
            } catch (const ERegistryError& e) {
                if (!made) return 77;
                std::cerr << e.what() << "\n";
                return std::string(e.what()) == "Settings store \"" + file_ + "\" " + c.says ? 0 : 2;
            }
        });
        if (rc == 77) {
            EXPECT_NE(::geteuid(), 0u) << "could not make it as root";
        } else {
            EXPECT_EQ(rc, 0);
            for (const char* extra : {"-journal", "-wal", "-shm"})
                EXPECT_FALSE(std::filesystem::exists(file_ + extra)) << extra;
            struct stat st {};
            EXPECT_EQ(::lstat(file_.c_str(), &st), 0) << "what was put there was not left";
        }
        if (std::filesystem::exists(aside)) {
            std::filesystem::remove(file_);
            std::filesystem::rename(aside, file_);
        }
        EXPECT_EQ(CountFive(), kFive);
        EXPECT_FALSE(TRegIniFile(kKey).ValueExists("S", "New"));
    }
}

// A journal beside the store that is not the store's own, left by anything
// else or put there by another user, is never rolled back onto the store:
// the store says which it is, and keeps every value. Another user's file
// needs root to be made.
TEST_F(StoreTest, AJournalThatIsNotTheStoresIsNeverRolledBack) {
    const std::string journal = file_ + "-journal", stray = (dir_ / "stray").string();
    struct JournalCase {
        const char* name;
        const char* suffix;
        const char* kind;
        std::function<bool(const std::string&)> make;
        const char* why;
    };
    const auto theirs = [&](const std::string& at) {
        WriteFile(at, StrayJournal());
        return ::chown(at.c_str(), 65534, 65534) == 0;
    };
    const JournalCase cases[] = {
        {"a link to a journal", "-journal", "journal",
         [&](const std::string& at) { return ::symlink(stray.c_str(), at.c_str()) == 0; }, "a symbolic link"},
        {"a journal's second name", "-journal", "journal",
         [&](const std::string& at) { return ::link(stray.c_str(), at.c_str()) == 0; }, "a file with other names"},
        {"another user's journal", "-journal", "journal", theirs, "another user's file"},
        {"a FIFO", "-journal", "journal", [](const std::string& at) { return ::mkfifo(at.c_str(), 0666) == 0; },
         "not a regular file"},
        {"another user's log", "-wal", "journal", theirs, "another user's file"},
        {"another user's shared memory", "-shm", "shared-memory file", theirs, "another user's file"},
    };
    for (const JournalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string beside = file_ + c.suffix;
        std::filesystem::remove(file_);
        std::filesystem::remove(beside);
        WriteFive();
        WriteFile(stray, StrayJournal());
        if (!c.make(beside)) {
            EXPECT_NE(::geteuid(), 0u) << "could not make it as root";
            std::filesystem::remove(beside);
            continue;
        }
        const std::string expected = "Settings store \"" + file_ + "\" has a " + c.kind + " \"" + beside +
                                     "\" that is not its own (" + c.why + "); it was left unchanged";
        const int rc = InChild([&] {
            alarm(60);
            try {
                TRegIniFile ini(kKey);
                return ini.ReadInteger("S", "V0", -1) == 0 ? 1 : 3;
            } catch (const ERegistryError& e) {
                std::cerr << e.what() << "\n";
                return e.what() == expected ? 0 : 2;
            }
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(ReadFile(stray), StrayJournal());
        std::filesystem::remove(beside);
        EXPECT_EQ(CountFive(), kFive);
    }
}

// A member of a shared folder swapping a node in and out at the store's
// name while values are written, each by a connection of its own as regtool
// makes them: every value reported written is there afterwards. The node is
// a device where devices can be made (reads give zeros, writes fail), else
// a FIFO.
TEST_F(StoreTest, ValuesWrittenWhileNodesAreSwappedInAreKept) {
    WriteFive();
    const std::string node = (dir_ / "node").string();
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
        ASSERT_NE(::geteuid(), 0u) << "could not make a device as root";
        ASSERT_EQ(::mkfifo(node.c_str(), 0666), 0);
    }
    const auto swap = [&] { return ::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, node.c_str(), RENAME_EXCHANGE); };
    const pid_t swapper = fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) {
        // The node stays in briefly, the store longer: most writes go
        // through, and many meet the node at some step.
        std::minstd_rand rng(45);
        for (;;) {
            if (swap() != 0) _exit(1);
            usleep(rng() % 300);
            if (swap() != 0) _exit(1);
            usleep(500 + rng() % 2500);
        }
    }
    constexpr int kWrites = 300;
    int reported[2];
    ASSERT_EQ(pipe(reported), 0);
    const int rc = InChild([&] {
        alarm(120);
        for (int i = 0; i < kWrites; ++i) {
            try {
                TRegistryStore(file_).SetValue("Race", "V" + std::to_string(i), "x");
                if (write(reported[1], &i, sizeof i) != sizeof i) return 1;
            } catch (const ERegistryError&) {
                usleep(300);  // a refusal is quick: no run of them while one node is in
            }
        }
        return 0;
    });
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    close(reported[1]);
    EXPECT_EQ(rc, 0);
    struct stat st {};
    if (::lstat(file_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        ASSERT_EQ(swap(), 0);
    }

    std::vector<int> written;
    for (int i = 0; read(reported[0], &i, sizeof i) == sizeof i;) written.push_back(i);
    close(reported[0]);
    EXPECT_FALSE(std::filesystem::exists(node + "-journal"));
    TRegistryStore store(file_);
    int missing = 0;
    for (int i : written) missing += store.GetValue("Race", "V" + std::to_string(i)) != "x";
    EXPECT_EQ(missing, 0) << "of " << written.size() << " reported written";
    EXPECT_EQ(CountFive(), kFive);
    std::cout << written.size() << " of " << kWrites << " writes reported done while nodes were swapped in\n";
}

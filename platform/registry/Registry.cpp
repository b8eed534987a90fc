// The settings store over SQLite (see Registry.h).
//
// Schema: `keys` is the tree (the root is row 1, its parent NULL), `vals`
// the values of each key. Both carry the name as written and a folded copy
// that the unique constraints and look-ups use, so names ignore case but
// keep it. Row ids grow, so ordering by id lists in creation order.
//
// The store runs in SQLite's write-ahead log mode, so readers never hold up
// a writer and a writer never waits for readers; a store that cannot be
// switched (read-only) keeps its rollback journal and still reads. Every
// change is one short transaction that takes the write lock up front (BEGIN
// IMMEDIATE). A busy store is waited for in short, jittered sleeps rather
// than SQLite's own, which sleep up to 100 ms at a time and let a waiting
// writer lose its turn again and again; what still comes back busy is tried
// again as a whole, and only a store busy for the whole timeout fails.
//
// A store this process may only read, and one whose shared-memory file
// cannot grow (a full file system), is read as it stands on disk
// ("immutable"): SQLite would otherwise make its log and shared-memory files
// with the store's own read-only mode, and the next writer could not use
// them. Such a connection is made again as soon as the file changes or a
// write is asked for, so the store writes again when the spell is over.
//
// Every connection checks the store whole before its first call: a damaged
// store is refused as it stands rather than read wrongly or written into.
//
// SQLite opens the store's files through the store's own layer (StoreVfs):
// the store itself only where it is the regular file the path named when it
// was looked at, and a journal, log or shared memory only where it is the
// store's own, so nothing else ever gets a journal and no journal that is
// not the store's is ever rolled back onto it.
#include "registry/Registry.h"

#include "StoreVfs.h"

#include "rtl/Ansi.h"
#include "rtl/AtomicFile.h"
#include "rtl/SysUtils.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>

namespace {

// "QVRG": marks a file as one of our stores.
constexpr int kApplicationId = 0x51565247;
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 15000;
constexpr sqlite3_int64 kRootId = 1;
constexpr const char* kKeysTable =
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, parent INTEGER, name TEXT NOT NULL, fold TEXT NOT NULL,"
    " UNIQUE(parent, fold))";
constexpr const char* kValsTable = "CREATE TABLE vals(id INTEGER PRIMARY KEY, key INTEGER NOT NULL, name TEXT NOT NULL,"
                                   " fold TEXT NOT NULL, data TEXT NOT NULL, UNIQUE(key, fold))";

// Names compare case-blind in code page 1252, as the system's own upper case.
std::string Fold(const std::string& s) { return AnsiUpperCase(s); }

std::vector<std::string> SplitKeyPath(const std::string& key) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : key) {
        if (c == '\\') {
            if (!cur.empty()) parts.push_back(std::move(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(std::move(cur));
    return parts;
}

void MakeParentDirs(const std::string& path) {
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
        std::string dir = path.substr(0, pos);
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return;  // open reports it
    }
}

// A store that stayed busy: told apart so that the whole call is tried
// again; callers see it as the ERegistryError it is.
class EStoreBusy : public ERegistryError {
  public:
    using ERegistryError::ERegistryError;
};

using Clock = std::chrono::steady_clock;

std::function<void(const std::string&)>& CheckedHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// A short random sleep: waiting writers wake at different moments, and one
// of them takes the lock soon after it is freed.
void BusySleep() {
    thread_local std::minstd_rand rng(std::random_device{}());
    std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 1800));
}

}  // namespace

struct TRegistryStore::Impl {
    sqlite3* db = nullptr;
    std::string path;   // as given, for messages
    std::string file;   // the file it names, links followed as a save follows them
    std::string query;  // what the check found there, for the file layer
    std::map<std::string, sqlite3_stmt*> stmts;
    // Set while the store is read as it stands on disk: the failure that made
    // it so (what a write reports), and the file as it was then.
    int immutableRc = 0;
    struct stat immutableStat {};
    // The file the connection opened; a store deleted or replaced since is
    // opened (or made) again before the next write, which would otherwise
    // land in the deleted file and be lost without a word.
    struct stat openStat {};
    bool openStatKnown = false;
    // The extended code of the last failure.
    int lastRc = 0;

    ~Impl() { Close(); }

    void Close() {
        for (auto& [sql, st] : stmts) sqlite3_finalize(st);
        stmts.clear();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }

    [[noreturn]] void Damaged(const std::string& why) {
        lastRc = SQLITE_CORRUPT;
        throw ERegistryError("Settings store \"" + path + "\" is damaged or not a settings store (" + why +
                             "); it was left unchanged");
    }

    // A file the store's file layer would not open: the store (something
    // else put at its name since it was checked) or one beside it.
    [[noreturn]] void Refused(const storevfs::Refusal& r) {
        lastRc = SQLITE_CANTOPEN;
        if (!r.kind.empty())
            throw ERegistryError("Settings store \"" + path + "\" has a " + r.kind + " \"" + r.file +
                                 "\" that is not its own (" + r.why + "); it was left unchanged");
        if (r.replaced)
            throw ERegistryError("Settings store \"" + path +
                                 "\" was replaced by another file while it was being opened; it was not opened");
        throw ERegistryError("Settings store \"" + path + "\" is not a regular file; it was left unchanged");
    }

    [[noreturn]] void Fail(int rc, const std::string& what) {
        if ((rc & 0xFF) == SQLITE_CANTOPEN) {
            if (const storevfs::Refusal r = storevfs::TakeRefusal(); !r.why.empty()) Refused(r);
        }
        if (db && sqlite3_extended_errcode(db) != SQLITE_OK && (rc & 0xFF) == sqlite3_errcode(db))
            rc = sqlite3_extended_errcode(db);
        lastRc = rc;
        std::string msg = db && sqlite3_errcode(db) == (rc & 0xFF) ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        switch (rc & 0xFF) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            Damaged(msg);
        case SQLITE_READONLY:
            throw ERegistryError("Settings store \"" + path + "\" is read-only: cannot " + what);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            throw EStoreBusy("Settings store \"" + path + "\" stayed busy: cannot " + what);
        default:
            throw ERegistryError("Settings store \"" + path + "\": cannot " + what + " (" + msg + ")");
        }
    }

    sqlite3_stmt* Prepare(const std::string& sql, const std::string& what) {
        auto it = stmts.find(sql);
        if (it != stmts.end()) {
            sqlite3_reset(it->second);
            sqlite3_clear_bindings(it->second);
            return it->second;
        }
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) Fail(rc, what);
        stmts.emplace(sql, st);
        return st;
    }

    void Exec(const char* sql, const std::string& what) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) Fail(rc, what);
    }

    // Runs a statement without rows to the end.
    void Run(sqlite3_stmt* st, const std::string& what) {
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
            sqlite3_reset(st);
            Fail(rc, what);
        }
        sqlite3_reset(st);
    }

    // Steps once; true on a row.
    bool Step(sqlite3_stmt* st, const std::string& what) {
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqlite3_reset(st);
        Fail(rc, what);
    }

    sqlite3_int64 PragmaInt(const char* sql, const std::string& what) {
        sqlite3_stmt* st = Prepare(sql, what);
        sqlite3_int64 v = Step(st, what) ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_reset(st);
        return v;
    }

    static void BindText(sqlite3_stmt* st, int i, const std::string& s) {
        sqlite3_bind_text(st, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }

    static std::string ColumnText(sqlite3_stmt* st, int i) {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(st, i));
        int n = sqlite3_column_bytes(st, i);
        return p ? std::string(p, static_cast<size_t>(n)) : std::string();
    }

    // The id of the child `name` of `parent`, or 0.
    sqlite3_int64 Child(sqlite3_int64 parent, const std::string& name, const std::string& what) {
        sqlite3_stmt* st = Prepare("SELECT id FROM keys WHERE parent = ?1 AND fold = ?2", what);
        sqlite3_bind_int64(st, 1, parent);
        BindText(st, 2, Fold(name));
        sqlite3_int64 id = Step(st, what) ? sqlite3_column_int64(st, 0) : 0;
        sqlite3_reset(st);
        return id;
    }

    // The key's id, or 0 when it is missing.
    sqlite3_int64 Find(const std::string& key, const std::string& what) {
        sqlite3_int64 id = kRootId;
        for (const auto& part : SplitKeyPath(key)) {
            id = Child(id, part, what);
            if (id == 0) break;
        }
        return id;
    }

    // The key's id, creating what is missing; inside a write transaction.
    sqlite3_int64 Create(const std::string& key, const std::string& what) {
        sqlite3_int64 id = kRootId;
        for (const auto& part : SplitKeyPath(key)) {
            sqlite3_int64 child = Child(id, part, what);
            if (child == 0) {
                sqlite3_stmt* st = Prepare("INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)", what);
                sqlite3_bind_int64(st, 1, id);
                BindText(st, 2, part);
                BindText(st, 3, Fold(part));
                Run(st, what);
                child = sqlite3_last_insert_rowid(db);
            }
            id = child;
        }
        return id;
    }

    // A transaction that rolls back unless committed. Write transactions take
    // the write lock at once, so two writers never deadlock on an upgrade.
    // Inside a transaction already (an update in one piece), a call's own
    // transaction is a savepoint of it, so that a failed call still undoes
    // only itself.
    class Transaction {
      public:
        Transaction(Impl& d, bool write, std::string what) : d_(d), what_(std::move(what)) {
            if (write && d_.immutableRc) d_.Fail(d_.immutableRc, what_);
            nested_ = sqlite3_get_autocommit(d_.db) == 0;
            d_.Exec(nested_ ? "SAVEPOINT call" : write ? "BEGIN IMMEDIATE" : "BEGIN", what_);
        }
        ~Transaction() {
            if (done_) return;
            sqlite3_exec(d_.db, nested_ ? "ROLLBACK TO call; RELEASE call" : "ROLLBACK", nullptr, nullptr, nullptr);
        }
        void Commit() {
            d_.Exec(nested_ ? "RELEASE call" : "COMMIT", what_);
            done_ = true;
        }

      private:
        Impl& d_;
        std::string what_;
        bool nested_ = false;
        bool done_ = false;
    };

    void Resolve();
    [[noreturn]] void FailOpen(int rc);
    void Open();
    void OpenImmutable(int why);
    bool ImmutableIsStale() const;
    bool FileGone() const;
    void Initialise();
    bool Validate(const std::string& what);
    void Check(const std::string& what);
    void UseWriteAheadLog();

    // The busy handler's deadline, from the first busy answer of a call.
    Clock::time_point busySince{};
    bool busyWaiting = false;

    static int OnBusy(void* self, int count) {
        auto* d = static_cast<Impl*>(self);
        (void)count;
        if (!d->busyWaiting) {
            d->busySince = Clock::now();
            d->busyWaiting = true;
        }
        if (Clock::now() - d->busySince >= std::chrono::milliseconds(kBusyTimeoutMs)) return 0;
        BusySleep();
        return 1;
    }

    // A failure to map the shared memory that every reader of a store in
    // write-ahead log mode needs.
    static bool SharedMemoryFailed(int rc) {
        return rc == SQLITE_IOERR_SHMOPEN || rc == SQLITE_IOERR_SHMSIZE || rc == SQLITE_IOERR_SHMMAP ||
               rc == SQLITE_IOERR_SHMLOCK;
    }

    // Runs one call of the store, trying it again as a whole while the store
    // answers busy, until the timeout has passed since the first busy answer.
    // A store read as it stands is opened again first when the call writes
    // or the file has changed; one whose shared memory fails is read as it
    // stands from then on.
    template <class F>
    auto RetryWrite(F&& f) -> decltype(f()) {
        return Retry(std::forward<F>(f), true);
    }
    template <class F>
    auto Retry(F&& f, bool write = false) -> decltype(f()) {
        busyWaiting = false;
        const bool outermost = !db || sqlite3_get_autocommit(db) != 0;
        if (!db || (outermost && immutableRc && (write || ImmutableIsStale())) || (outermost && write && FileGone())) {
            Close();
            MakeParentDirs(path);
            Open();
        }
        for (;;) {
            try {
                storevfs::TakeRefusal();
                return f();
            } catch (const EStoreBusy&) {
                if (!busyWaiting) {
                    busySince = Clock::now();
                    busyWaiting = true;
                }
                if (Clock::now() - busySince >= std::chrono::milliseconds(kBusyTimeoutMs)) throw;
                BusySleep();
            } catch (const ERegistryError&) {
                if (!outermost || immutableRc || !SharedMemoryFailed(lastRc)) throw;
                OpenImmutable(lastRc);
            }
        }
    }
};

void TRegistryStore::Impl::Initialise() {
    const std::string what = "open it";
    // Reading the header is what tells a foreign or damaged file apart. The
    // reads share one snapshot, as another process may be laying out the
    // store right now.
    {
        Transaction read(*this, false, what);
        if (Validate(what)) return;
    }

    // An empty file: lay out the store. Another process may be doing the
    // same, so look again once the write lock is held.
    Transaction tx(*this, true, "create it");
    if (Validate(what)) return;
    Exec((std::string(kKeysTable) + ";" + kValsTable +
          ";"
          "INSERT INTO keys(id, parent, name, fold) VALUES(1, NULL, '', '');"
          "PRAGMA application_id = 1364611655;"
          "PRAGMA user_version = 1;")
             .c_str(),
         "create it");
    static_assert(kApplicationId == 1364611655 && kSchemaVersion == 1);
    tx.Commit();
}

// True for a sound store of ours, false for an empty file; anything else
// (another program's database, an unknown layout, a damaged store) throws.
// Inside a transaction.
bool TRegistryStore::Impl::Validate(const std::string& what) {
    const sqlite3_int64 app = PragmaInt("PRAGMA application_id", what);
    if (app == kApplicationId) {
        if (PragmaInt("PRAGMA user_version", what) != kSchemaVersion)
            throw ERegistryError("Settings store \"" + path + "\" has an unknown layout; it was left unchanged");
        Check(what);
        return true;
    }
    if (app != 0 || PragmaInt("SELECT count(*) FROM sqlite_master", what) != 0)
        throw ERegistryError("Settings store \"" + path +
                             "\" is a database of another program, not a settings store; it was left unchanged");
    // SQLite takes a file of one byte for an empty one; it is not, and laying
    // out a store would overwrite it. The lock held keeps a writer's pages
    // from landing in between.
    struct stat st;
    if (PragmaInt("PRAGMA page_count", what) == 0 && ::stat(file.c_str(), &st) == 0 && st.st_size != 0)
        Damaged(sqlite3_errstr(SQLITE_NOTADB));
    return false;
}

// A store of ours is checked whole when opened (it is small): SQLite's own
// check of its pages and indexes (a damaged index would hide a listed value
// from a look-up and let a second value of the same name in), its tables as
// they were laid out, the root key, and each folded name against its name.
void TRegistryStore::Impl::Check(const std::string& what) {
    sqlite3_stmt* st = Prepare("PRAGMA integrity_check", what);
    std::string verdict = Step(st, what) ? ColumnText(st, 0) : std::string();
    sqlite3_reset(st);
    if (verdict != "ok") {
        std::replace(verdict.begin(), verdict.end(), '\n', ' ');  // one line for a message box
        Damaged(verdict);
    }

    const std::vector<std::string> layout = {
        "table keys keys " + std::string(kKeysTable), "index sqlite_autoindex_keys_1 keys ",
        "index sqlite_autoindex_vals_1 vals ", "table vals vals " + std::string(kValsTable)};
    std::vector<std::string> found;
    // Objects added beside them (a trigger, an index) are not damage.
    st = Prepare("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || coalesce(sql, '') FROM sqlite_master"
                 " WHERE name IN ('keys', 'vals', 'sqlite_autoindex_keys_1', 'sqlite_autoindex_vals_1') ORDER BY name",
                 what);
    while (Step(st, what)) found.push_back(ColumnText(st, 0));
    sqlite3_reset(st);
    if (found != layout) Damaged("its tables are not the store's");

    if (PragmaInt("SELECT count(*) FROM keys WHERE id = 1 AND parent IS NULL AND fold = ''", what) != 1)
        Damaged("its root key is missing");
    st = Prepare("SELECT name, fold FROM keys UNION ALL SELECT name, fold FROM vals", what);
    bool folded = true;
    while (folded && Step(st, what)) folded = Fold(ColumnText(st, 0)) == ColumnText(st, 1);
    sqlite3_reset(st);
    if (!folded) Damaged("a name does not match its folded copy");
}

namespace {

// The file's path as an SQLite URI, every byte but the plain ones escaped.
std::string FileUri(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// Opens the store: for writing where this process may write it; else as it
// stands, unless a writer's log is there to be read with it (the log and the
// shared memory then exist already, and reading makes no file).
void TRegistryStore::Impl::Open() {
    immutableRc = 0;
    Resolve();
    if (const auto hook = CheckedHook()) hook(file);  // a copy: the hook may take itself away
    // Links resolved, the last step follows none: a link put there since
    // fails the open, and so does any other file than the one checked.
    storevfs::TakeRefusal();
    const int rc = sqlite3_open_v2((FileUri(file) + query).c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI,
                                   storevfs::Name());
    if (rc != SQLITE_OK) FailOpen(rc);
    if (sqlite3_db_readonly(db, "main") == 1 && !(Exists(file + "-wal") && Exists(file + "-shm")))
        return OpenImmutable(SQLITE_READONLY);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_handler(db, &Impl::OnBusy, this);
    // A folder this process may not write cannot take the shared memory.
    if (sqlite3_db_readonly(db, "main") == 1) {
        const int probe = sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
        if ((probe & 0xFF) == SQLITE_CANTOPEN) {
            // Not a file beside it that the layer refused: that is no spell.
            if (const storevfs::Refusal r = storevfs::TakeRefusal(); !r.why.empty()) {
                Close();
                Refused(r);
            }
        }
        if ((probe & 0xFF) == SQLITE_READONLY || (probe & 0xFF) == SQLITE_CANTOPEN) return OpenImmutable(probe);
    }
    try {
        Retry([&] { Initialise(); });
    } catch (...) {
        Close();  // a refused store is not used by a later call either
        throw;
    }
    if (!immutableRc) UseWriteAheadLog();
    openStatKnown = ::stat(file.c_str(), &openStat) == 0;
}

// Finds the file the store's path names, by the rule a save follows: a link
// that another user put in a shared sticky folder is not followed. Only a
// regular file (or none yet) is a store: SQLite would block on a FIFO, write
// into a device, and leave its journal beside either. The open that follows
// takes the file found here or, where none was, a regular one.
void TRegistryStore::Impl::Resolve() {
    if (std::string why; !SaveTarget(path, file, why))
        throw ERegistryError("Settings store \"" + path + "\" " + why + "; it was not opened");
    struct stat st {};
    query.clear();
    if (::lstat(file.c_str(), &st) != 0) return;
    if (!S_ISREG(st.st_mode))
        throw ERegistryError("Settings store \"" + path + "\" is not a regular file; it was left unchanged");
    query = storevfs::CheckedQuery(st);
}

// A failed open: the handle SQLite still made is not used by a later call.
void TRegistryStore::Impl::FailOpen(int rc) {
    try {
        Fail(rc, "open it");
    } catch (...) {
        Close();
        throw;
    }
}

// True when the path no longer names the file the connection has open.
bool TRegistryStore::Impl::FileGone() const {
    if (!openStatKnown || immutableRc) return false;
    struct stat now {};
    if (::stat(file.c_str(), &now) != 0) return errno == ENOENT;
    return now.st_ino != openStat.st_ino || now.st_dev != openStat.st_dev;
}

// Reads the store as it stands on disk, with no lock, log or shared memory;
// `why` is what a write is told.
void TRegistryStore::Impl::OpenImmutable(int why) {
    Close();
    immutableRc = why;
    Resolve();
    ::stat(file.c_str(), &immutableStat);
    storevfs::TakeRefusal();
    const int rc = sqlite3_open_v2((FileUri(file) + (query.empty() ? "?" : query + "&") + "immutable=1").c_str(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW, storevfs::Name());
    if (rc != SQLITE_OK) FailOpen(rc);
    sqlite3_extended_result_codes(db, 1);
    // Checked as a writable one is: a store read as it stands is no less
    // damaged. An empty file stays empty.
    try {
        Transaction read(*this, false, "open it");
        Validate("open it");
    } catch (...) {
        Close();  // the next call opens and checks it again
        throw;
    }
}

// True when the file read as it stands may have changed since: another
// writer, a new mode, or a log that appeared.
bool TRegistryStore::Impl::ImmutableIsStale() const {
    struct stat now {};
    if (::stat(file.c_str(), &now) != 0) return true;
    const auto same = [](const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    };
    return now.st_ino != immutableStat.st_ino || now.st_size != immutableStat.st_size ||
           now.st_mode != immutableStat.st_mode || !same(now.st_mtim, immutableStat.st_mtim) ||
           !same(now.st_ctim, immutableStat.st_ctim) || Exists(file + "-wal");
}

// Switches a store of ours to the write-ahead log once; a store that cannot
// take it (read-only, or held by another process for the whole timeout)
// keeps its journal, which works all the same.
void TRegistryStore::Impl::UseWriteAheadLog() {
    if (sqlite3_db_readonly(db, "main") == 1) return;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr) != SQLITE_OK) return;
    std::string mode;
    if (sqlite3_step(st) == SQLITE_ROW) mode = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    if (mode == "wal") return;
    busyWaiting = false;
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
}

TRegistryStore::TRegistryStore(const std::string& path) : d_(std::make_unique<Impl>()), path_(path) {
    d_->path = path;
    if (path.empty()) throw ERegistryError("No settings store file given");
    MakeParentDirs(path);
    d_->Open();
}

TRegistryStore::~TRegistryStore() = default;

std::string TRegistryStore::DefaultPath() {
    if (const char* p = std::getenv("QV_REGISTRY_FILE"); p && *p) return p;
    std::string base;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home) throw ERegistryError("Cannot find the settings store: HOME is not set");
        base = std::string(home) + "/.config";
    }
    return base + "/quorvane/registry.db";
}

void SetRegistryCheckedHook(std::function<void(const std::string& file)> hook) { CheckedHook() = std::move(hook); }

void TRegistryStore::Update(const std::function<void()>& body) {
    if (d_->db && sqlite3_get_autocommit(d_->db) == 0) return body();
    d_->RetryWrite([&] {
        Impl::Transaction tx(*d_, true, "save the settings");
        body();
        tx.Commit();
    });
}

bool TRegistryStore::ReadOnly() const { return sqlite3_db_readonly(d_->db, "main") == 1; }

void TRegistryStore::CreateKey(const std::string& key) {
    d_->RetryWrite([&] {
        const std::string what = "create key \"" + key + "\"";
        if (d_->Find(key, what) != 0) return;
        Impl::Transaction tx(*d_, true, what);
        d_->Create(key, what);
        tx.Commit();
    });
}

bool TRegistryStore::KeyExists(const std::string& key) {
    return d_->Retry([&]() -> bool {
        Impl::Transaction tx(*d_, false, "read it");
        return d_->Find(key, "read it") != 0;
    });
}

bool TRegistryStore::DeleteKey(const std::string& key) {
    return d_->RetryWrite([&]() -> bool {
        const std::string what = "delete key \"" + key + "\"";
        if (SplitKeyPath(key).empty()) throw ERegistryError("The root key cannot be deleted");
        Impl::Transaction tx(*d_, true, what);
        sqlite3_int64 id = d_->Find(key, what);
        if (id == 0) return false;
        const char* tree = "WITH RECURSIVE sub(id) AS (SELECT ?1 UNION ALL"
                           " SELECT keys.id FROM keys JOIN sub ON keys.parent = sub.id) ";
        sqlite3_stmt* st = d_->Prepare(std::string(tree) + "DELETE FROM vals WHERE key IN sub", what);
        sqlite3_bind_int64(st, 1, id);
        d_->Run(st, what);
        st = d_->Prepare(std::string(tree) + "DELETE FROM keys WHERE id IN sub", what);
        sqlite3_bind_int64(st, 1, id);
        d_->Run(st, what);
        tx.Commit();
        return true;
    });
}

std::vector<std::string> TRegistryStore::SubKeys(const std::string& key) {
    return d_->Retry([&]() -> std::vector<std::string> {
        const std::string what = "read it";
        Impl::Transaction tx(*d_, false, what);
        std::vector<std::string> names;
        sqlite3_int64 id = d_->Find(key, what);
        if (id == 0) return names;
        sqlite3_stmt* st = d_->Prepare("SELECT name FROM keys WHERE parent = ?1 ORDER BY id", what);
        sqlite3_bind_int64(st, 1, id);
        while (d_->Step(st, what)) names.push_back(Impl::ColumnText(st, 0));
        sqlite3_reset(st);
        return names;
    });
}

std::optional<std::string> TRegistryStore::GetValue(const std::string& key, const std::string& name) {
    return d_->Retry([&]() -> std::optional<std::string> {
        const std::string what = "read it";
        Impl::Transaction tx(*d_, false, what);
        sqlite3_int64 id = d_->Find(key, what);
        if (id == 0) return std::nullopt;
        sqlite3_stmt* st = d_->Prepare("SELECT data FROM vals WHERE key = ?1 AND fold = ?2", what);
        sqlite3_bind_int64(st, 1, id);
        Impl::BindText(st, 2, Fold(name));
        std::optional<std::string> r;
        if (d_->Step(st, what)) r = Impl::ColumnText(st, 0);
        sqlite3_reset(st);
        return r;
    });
}

void TRegistryStore::SetValue(const std::string& key, const std::string& name, const std::string& value) {
    d_->RetryWrite([&] {
        const std::string what = "write value \"" + name + "\" of key \"" + key + "\"";
        Impl::Transaction tx(*d_, true, what);
        sqlite3_int64 id = d_->Create(key, what);
        sqlite3_stmt* st = d_->Prepare("INSERT INTO vals(key, name, fold, data) VALUES(?1, ?2, ?3, ?4)"
                                       " ON CONFLICT(key, fold) DO UPDATE SET data = excluded.data",
                                       what);
        sqlite3_bind_int64(st, 1, id);
        Impl::BindText(st, 2, name);
        Impl::BindText(st, 3, Fold(name));
        Impl::BindText(st, 4, value);
        d_->Run(st, what);
        tx.Commit();
    });
}

bool TRegistryStore::DeleteValue(const std::string& key, const std::string& name) {
    return d_->RetryWrite([&]() -> bool {
        const std::string what = "delete value \"" + name + "\" of key \"" + key + "\"";
        Impl::Transaction tx(*d_, true, what);
        sqlite3_int64 id = d_->Find(key, what);
        if (id == 0) return false;
        sqlite3_stmt* st = d_->Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2", what);
        sqlite3_bind_int64(st, 1, id);
        Impl::BindText(st, 2, Fold(name));
        d_->Run(st, what);
        bool deleted = sqlite3_changes(d_->db) > 0;
        tx.Commit();
        return deleted;
    });
}

std::vector<std::pair<std::string, std::string>> TRegistryStore::Values(const std::string& key) {
    return d_->Retry([&]() -> std::vector<std::pair<std::string, std::string>> {
        const std::string what = "read it";
        Impl::Transaction tx(*d_, false, what);
        std::vector<std::pair<std::string, std::string>> values;
        sqlite3_int64 id = d_->Find(key, what);
        if (id == 0) return values;
        sqlite3_stmt* st = d_->Prepare("SELECT name, data FROM vals WHERE key = ?1 ORDER BY id", what);
        sqlite3_bind_int64(st, 1, id);
        while (d_->Step(st, what)) values.emplace_back(Impl::ColumnText(st, 0), Impl::ColumnText(st, 1));
        sqlite3_reset(st);
        return values;
    });
}

// ---- TRegIniFile ----

TRegIniFile::TRegIniFile(const std::string& keyPath) : store_(std::make_unique<TRegistryStore>()), key_(keyPath) {
    // A read-only store still reads; its writes fail when they happen.
    if (!store_->ReadOnly()) store_->CreateKey(key_);
}

TRegIniFile::~TRegIniFile() = default;

std::string TRegIniFile::SectionKey(const std::string& Section) const {
    return Section.empty() ? key_ : key_ + "\\" + Section;
}

std::string TRegIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) {
    auto v = store_->GetValue(SectionKey(Section), Ident);
    return v ? *v : Default;
}

void TRegIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    store_->SetValue(SectionKey(Section), Ident, Value);
}

int TRegIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int Default) {
    auto v = store_->GetValue(SectionKey(Section), Ident);
    return v ? StrToIntDef(*v, Default) : Default;
}

void TRegIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

bool TRegIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TRegIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

void TRegIniFile::ReadSection(const std::string& Section, std::vector<std::string>& Names) {
    Names.clear();
    for (auto& [name, value] : store_->Values(SectionKey(Section))) Names.push_back(name);
}

void TRegIniFile::ReadSectionValues(const std::string& Section, std::vector<std::string>& NameEqualsValue) {
    NameEqualsValue.clear();
    for (auto& [name, value] : store_->Values(SectionKey(Section))) NameEqualsValue.push_back(name + "=" + value);
}

void TRegIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    store_->DeleteValue(SectionKey(Section), Ident);
}

void TRegIniFile::EraseSection(const std::string& Section) {
    // Erasing "" would take the key itself, which stays open: empty it instead.
    if (SplitKeyPath(Section).empty()) {
        for (auto& [name, value] : store_->Values(key_)) store_->DeleteValue(key_, name);
        for (auto& sub : store_->SubKeys(key_)) store_->DeleteKey(key_ + "\\" + sub);
        return;
    }
    store_->DeleteKey(SectionKey(Section));
}

bool TRegIniFile::ValueExists(const std::string& Section, const std::string& Ident) {
    return store_->GetValue(SectionKey(Section), Ident).has_value();
}

void TRegIniFile::Update(const std::function<void()>& Body) { store_->Update(Body); }

bool TRegIniFile::SectionExists(const std::string& Section) { return store_->KeyExists(SectionKey(Section)); }

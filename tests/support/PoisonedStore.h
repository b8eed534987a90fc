// A settings store that refuses one value, as a save stopped half-way would
// meet it: while a TPoisonedValue lives, every write of that text to a value
// of that name fails. A test saves a set whose last value is the poisoned
// one and checks that the store kept the old set whole.
#pragma once

#include <sqlite3.h>

#include <cstdlib>
#include <string>

namespace qvtest {

class TPoisonedValue {
  public:
    // The store named by QV_REGISTRY_FILE, as every program finds it.
    TPoisonedValue(const std::string& name, const std::string& data) : path_(std::getenv("QV_REGISTRY_FILE")) {
        const std::string when = " WHEN NEW.name = " + Quoted(name) + " COLLATE NOCASE AND NEW.data = " + Quoted(data) +
                                 " BEGIN SELECT RAISE(ABORT, 'poisoned value'); END;";
        ok_ = Exec("CREATE TRIGGER poison_insert BEFORE INSERT ON vals" + when +
                   "CREATE TRIGGER poison_update BEFORE UPDATE ON vals" + when);
    }
    ~TPoisonedValue() { Exec("DROP TRIGGER IF EXISTS poison_insert; DROP TRIGGER IF EXISTS poison_update;"); }
    TPoisonedValue(const TPoisonedValue&) = delete;
    TPoisonedValue& operator=(const TPoisonedValue&) = delete;

    // False when the triggers could not be made.
    bool Ok() const { return ok_; }

  private:
    static std::string Quoted(const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("''") : std::string(1, c);
        return q + "'";
    }
    bool Exec(const std::string& sql) const {
        sqlite3* db = nullptr;
        bool ok = sqlite3_open(path_.c_str(), &db) == SQLITE_OK;
        if (ok) sqlite3_busy_timeout(db, 5000);
        ok = ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

    std::string path_;
    bool ok_ = false;
};

}  // namespace qvtest

// The settings store: the stand-in for the current user's registry hive.
//
// One SQLite file per user holds a tree of keys; each key holds string
// values. Key and value names ignore case (ASCII and code page 1252 letters)
// and keep the case they were first written with; a key's values and
// sub-keys list in the order they were created. Every change runs in its own
// write transaction, so several processes may use the store at once; the
// changes of an Update land together or not at all. A file
// that is not a store of ours, or a damaged one, raises ERegistryError and
// is left as it is; so does every write that the store cannot take. So does
// a store whose name names anything but a regular file when it is opened,
// or that has a journal beside it that is not its own (a link, a node,
// another user's file, one with other names): such a journal is never
// rolled back onto it.
//
// Key paths are relative to the user's root and separated by backslashes
// ("Software\\Zorv\\Quorvane"); a leading backslash and empty parts are
// ignored, so "" and "\\" name the root itself.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

class ERegistryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One connection to the store file.
class TRegistryStore {
  public:
    // Opens (and creates, when missing) the store at `path`.
    explicit TRegistryStore(const std::string& path = DefaultPath());
    ~TRegistryStore();
    TRegistryStore(const TRegistryStore&) = delete;
    TRegistryStore& operator=(const TRegistryStore&) = delete;

    // $QV_REGISTRY_FILE, else $XDG_CONFIG_HOME/quorvane/registry.db, with
    // ~/.config in place of an unset XDG_CONFIG_HOME.
    static std::string DefaultPath();

    const std::string& Path() const { return path_; }
    // True when the store can only be read, for now.
    bool ReadOnly() const;

    void CreateKey(const std::string& key);
    bool KeyExists(const std::string& key);
    // Deletes the key with all its sub-keys and values; false when missing.
    // The root cannot be deleted.
    bool DeleteKey(const std::string& key);
    // Names of the direct sub-keys; empty when the key is missing.
    std::vector<std::string> SubKeys(const std::string& key);

    std::optional<std::string> GetValue(const std::string& key, const std::string& name);
    // Creates the key when missing. An existing value keeps its name's case
    // and its place in the listing.
    void SetValue(const std::string& key, const std::string& name, const std::string& value);
    bool DeleteValue(const std::string& key, const std::string& name);
    // The key's values as (name, value); empty when the key is missing.
    std::vector<std::pair<std::string, std::string>> Values(const std::string& key);

    // Runs `body` in one write transaction: its changes land whole, or not
    // at all when it throws or the process dies. The store stays locked for
    // writers meanwhile, so the body only talks to the store. An Update
    // inside another joins it.
    void Update(const std::function<void()>& body);

  private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    std::string path_;
};

// For tests: `hook` runs with the store's file each time the store has
// checked what its path names and is about to open it; an empty function
// takes it away.
void SetRegistryCheckedHook(std::function<void(const std::string& file)> hook);

// Settings of one key, read and written by section and value name. A
// section is a sub-key of the key (it may hold backslashes itself); the
// section "" is the key. Integers are stored as decimal text, booleans as
// "0" and "1".
class TRegIniFile {
  public:
    // Opens `keyPath` under the current user's root, creating it.
    explicit TRegIniFile(const std::string& keyPath);
    ~TRegIniFile();
    TRegIniFile(const TRegIniFile&) = delete;
    TRegIniFile& operator=(const TRegIniFile&) = delete;

    const std::string& FileName() const { return key_; }

    std::string ReadString(const std::string& Section, const std::string& Ident, const std::string& Default);
    void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
    int ReadInteger(const std::string& Section, const std::string& Ident, int Default);
    void WriteInteger(const std::string& Section, const std::string& Ident, int Value);
    bool ReadBool(const std::string& Section, const std::string& Ident, bool Default);
    void WriteBool(const std::string& Section, const std::string& Ident, bool Value);

    // Replaces the contents of Names with the section's value names.
    void ReadSection(const std::string& Section, std::vector<std::string>& Names);
    // Replaces the contents with "name=value" lines.
    void ReadSectionValues(const std::string& Section, std::vector<std::string>& NameEqualsValue);
    void DeleteKey(const std::string& Section, const std::string& Ident);
    void EraseSection(const std::string& Section);
    bool ValueExists(const std::string& Section, const std::string& Ident);
    bool SectionExists(const std::string& Section);
    // Runs Body's reads and writes as one change of the store (see
    // TRegistryStore::Update).
    void Update(const std::function<void()>& Body);

  private:
    std::string SectionKey(const std::string& Section) const;

    std::unique_ptr<TRegistryStore> store_;
    std::string key_;
};

// Streams and the string list of the class library. Streams are what every
// reader and writer of files is written against (file, memory, and the
// atomic-replace stream of AtomicFile.h); the string list is the general
// list of texts with optional objects, sorting and duplicate rules.
#pragma once

#include "rtl/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

class EStreamError : public Exception {
  public:
    using Exception::Exception;
};
class EFCreateError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
// Also what the bounded reader of outside bytes raises (bytes/ByteSource.h),
// with the text of the format it reads.
class EReadError : public EStreamError {
  public:
    using EStreamError::EStreamError;
    EReadError() : EStreamError("Stream read error") {}
};
class EWriteError : public EStreamError {
  public:
    using EStreamError::EStreamError;
};
class EStringListError : public Exception {
  public:
    using Exception::Exception;
};

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
  public:
    virtual ~TStream() = default;
    // Reads up to count bytes; fewer only at the end of the data (or after an
    // I/O error). Never raises.
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; fewer only when the medium refuses more.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Returns the new position. Seeking before the start raises EStreamError.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual int64_t Size();
    virtual void SetSize(int64_t size) = 0;

    int64_t Position() { return Seek(0, soCurrent); }
    void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
    // All or nothing: EReadError "Stream read error" / EWriteError "Stream write error".
    void ReadBuffer(void* buffer, int64_t count);
    void WriteBuffer(const void* buffer, int64_t count);
    void WriteBuffer(const std::string& bytes) { WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size())); }
    // Copies count bytes from source's position; count 0 copies all of source
    // from its start. Returns the number copied.
    int64_t CopyFrom(TStream& source, int64_t count);
};

// File modes: one access mode, optionally or-ed with a share mode (share modes
// are accepted and ignored: there is no mandatory locking here).
constexpr uint16_t fmCreate = 0xFFFF;  // create or truncate, read/write
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareCompat = 0x0000;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// Buffered: small reads are served from a 64 KiB read-ahead and small writes
// gathered before they reach the file. Errors of gathered bytes surface at
// Flush(), which Seek, Size, SetSize and Handle call first (and at Commit of
// the atomic stream); the destructor flushes too but cannot report.
class TFileStream : public TStream {
  public:
    // EFCreateError "Cannot create file <path>" / EFOpenError "Cannot open file <path>".
    TFileStream(const std::string& fileName, uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override;
    void SetSize(int64_t size) override;
    // EWriteError "Stream write error" when gathered bytes cannot be written.
    void Flush();
    // The descriptor, with pending writes flushed and the read-ahead dropped.
    int Handle();
    const std::string& FileName() const { return fileName_; }

  protected:
    // Adopts a descriptor open for reading and writing at offset 0 (used by
    // the atomic-replace stream).
    TFileStream(int fd, std::string fileName);
    // Closes without flushing: pending writes are discarded.
    void CloseHandle();
    void Adopt(int fd, std::string fileName);
    // Hands over the descriptor (call Flush first); the stream is closed after.
    int ReleaseHandle();

  private:
    bool FlushWrite();
    bool DropReadAhead();
    int64_t RawRead(char* p, int64_t count);
    int64_t RawWrite(const char* p, int64_t count);

    int fd_ = -1;
    std::string fileName_;
    bool canWrite_ = false;
    bool writeError_ = false;
    int64_t osPos_ = 0;      // the descriptor's own offset
    std::vector<char> buf_;  // read-ahead [rpos_, rlen_) or pending writes [0, wlen_)
    size_t rpos_ = 0, rlen_ = 0, wlen_ = 0;
};

class TMemoryStream : public TStream {
  public:
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    void SetSize(int64_t size) override;

    void* Memory() { return data_.data(); }
    const void* Memory() const { return data_.data(); }
    const std::vector<uint8_t>& Bytes() const { return data_; }
    void Clear();
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& dest);
    // Replaces the file atomically (temporary file + rename).
    void SaveToFile(const std::string& fileName);

  private:
    std::vector<uint8_t> data_;
    int64_t pos_ = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

// Texts with an optional object pointer each (not owned). Sorted lists keep
// their order on Add and find by binary search; comparison follows
// CaseSensitive (1252 case folding when off, the default).
class TStringList {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    // EStringListError "List index out of bounds (<i>)" on a bad index.
    const std::string& operator[](int index) const { return Strings(index); }
    const std::string& Strings(int index) const;
    void SetStrings(int index, const std::string& s);
    void* Objects(int index) const;
    void SetObjects(int index, void* obj);

    // Sorted: Add puts the text in order and applies Duplicates (dupIgnore
    // returns the existing index, dupError raises "String list does not allow
    // duplicates"). Returns the index of the text.
    int Add(const std::string& s);
    int AddObject(const std::string& s, void* obj);
    void AddStrings(const TStringList& other);
    // Not allowed on a sorted list ("Operation not allowed on sorted string list").
    void Insert(int index, const std::string& s);
    void InsertObject(int index, const std::string& s, void* obj);
    void Delete(int index);
    void Clear() { items_.clear(); }
    void Exchange(int a, int b);
    int IndexOf(const std::string& s) const;
    int IndexOfObject(const void* obj) const;
    // Binary search on a sorted list: true when found (index = first match),
    // else index = insertion point.
    bool Find(const std::string& s, int& index) const;
    void Sort();

    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool value);

    // "name=value" entries.
    std::string Names(int index) const;
    std::string ValueFromIndex(int index) const;
    std::string Values(const std::string& name) const;
    void SetValues(const std::string& name, const std::string& value);  // empty value deletes
    int IndexOfName(const std::string& name) const;

    // Every text followed by LineBreak (CR LF by default). Setting splits at
    // CR, LF and CR LF; a final line break adds no empty line.
    std::string Text() const;
    void SetText(const std::string& text);
    std::string LineBreak = "\r\n";
    // Comma-separated, texts quoted with '"' when they are empty or hold
    // blanks, control characters, commas or quotes. Setting also splits at unquoted blanks, as the class library does.
    std::string CommaText() const;
    void SetCommaText(const std::string& text);

    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);
    void SaveToStream(TStream& stream) const;
    // Replaces the file atomically (temporary file + rename).
    void SaveToFile(const std::string& fileName) const;

  private:
    struct Item {
        std::string s;
        void* obj = nullptr;
    };
    int Compare(const std::string& a, const std::string& b) const;
    void CheckIndex(int index, bool allowEnd = false) const;
    std::vector<Item> items_;
    bool sorted_ = false;
    bool caseSensitive_ = false;
    TDuplicates duplicates_ = dupIgnore;
};

// The bounded reader every byte from outside goes through, and the small
// output streams the savers write to. Readers never trust a length from a
// file: every read names an offset and a size, both checked in 64 bits
// against what the source holds, so a bad file gives an error text instead
// of a crash, a hang or a huge allocation. The explorer's readers, the
// Windows stand-ins' resource, version and copy-data readers, the add-in's
// image file readers and its resource database stream all go through it.
// Its errors are the class library's stream errors (rtl/Classes.h):
// EReadError with the format's text, EWriteError with the platform's.
#pragma once

#include "rtl/Classes.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

class TAtomicFileStream;

namespace bytes {

// A file or a memory block that can be read at any offset.
class TByteSource {
  public:
    virtual ~TByteSource() = default;
    virtual uint64_t Size() const = 0;
    // Copies up to n bytes from offset; returns how many came in.
    virtual size_t ReadAt(uint64_t offset, void* dst, size_t n) = 0;

    // True when [offset, offset + len) lies inside the source.
    bool Holds(uint64_t offset, uint64_t len) const {
        const uint64_t size = Size();
        return offset <= size && len <= size - offset;
    }
    // Reads exactly n bytes or returns false.
    bool ReadExact(uint64_t offset, void* dst, size_t n) { return Holds(offset, n) && ReadAt(offset, dst, n) == n; }
    // Reads [offset, offset + len) into a vector after checking the bounds,
    // so the allocation never exceeds the source.
    std::vector<uint8_t> ReadBlock(uint64_t offset, uint64_t len);
};

// A regular file read with positioned reads. Opening a folder, a FIFO or a
// device fails without blocking, as a missing file does.
class TFileSource : public TByteSource {
  public:
    ~TFileSource() override;
    // Returns nullptr when the path is not a regular file that can be read.
    static std::unique_ptr<TFileSource> Open(const std::string& path);
    // Reads a file the caller has open and keeps open (it is not closed
    // here); nullptr when it is not a regular file.
    static std::unique_ptr<TFileSource> Borrow(int fd);
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, void* dst, size_t n) override;

  private:
    TFileSource(int fd, uint64_t size, bool owned) : fd_(fd), size_(size), owned_(owned) {}
    int fd_;
    uint64_t size_;
    bool owned_;
};

// Bytes held in memory (tests, fuzzers, data already read).
class TMemorySource : public TByteSource {
  public:
    explicit TMemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint64_t Size() const override { return bytes_.size(); }
    size_t ReadAt(uint64_t offset, void* dst, size_t n) override;

  private:
    std::vector<uint8_t> bytes_;
};

// Bytes in memory that the caller owns and keeps alive while this is read,
// for an image handed over by pointer that is not worth copying.
class TSpanSource : public TByteSource {
  public:
    explicit TSpanSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    uint64_t Size() const override { return bytes_.size(); }
    size_t ReadAt(uint64_t offset, void* dst, size_t n) override;

  private:
    std::span<const uint8_t> bytes_;
};

// Small reads through one cached window, so that walking thousands of
// 8-byte records costs a handful of system calls.
class TCachedReader {
  public:
    explicit TCachedReader(TByteSource& src, size_t window = 64 * 1024) : src_(src), kWindow(window) {}
    uint64_t Size() const { return src_.Size(); }
    // Reads exactly n bytes at offset or returns false.
    bool Read(uint64_t offset, void* dst, size_t n);

  private:
    TByteSource& src_;
    const size_t kWindow;
    std::vector<uint8_t> buf_;
    uint64_t bufStart_ = 0;
};

inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, uint16_t(v));
    PutU16(p + 2, uint16_t(v >> 16));
}

// Checked little-endian access to a region of a source [start, start +
// size), read on demand in pages that are kept for later lookups. A tree
// of small structures scattered over a large region (a resource directory
// in front of megabytes of data) thus costs memory for the pages it
// touches, not for the region. The cache is dropped whole when it passes
// its budget. Every getter throws EReadError(text) for a field that is not
// wholly inside the region or that the source no longer delivers.
class TPagedView {
  public:
    TPagedView() = default;
    TPagedView(TByteSource* src, uint64_t start, uint64_t size, std::string errorText)
        : src_(src), start_(start), size_(size), error_(std::move(errorText)) {}

    uint64_t Size() const { return size_; }
    bool Holds(uint64_t offset, uint64_t len) const { return offset <= size_ && len <= size_ - offset; }
    void Need(uint64_t offset, uint64_t len) const {
        if (!Holds(offset, len)) Fail();
    }
    // Raises the view's error, for a structure that is in range but malformed.
    [[noreturn]] void Fail() const { throw EReadError(error_); }
    uint8_t U8(uint64_t off) {
        uint8_t b;
        Copy(off, &b, 1);
        return b;
    }
    uint16_t U16(uint64_t off) {
        uint8_t b[2];
        Copy(off, b, 2);
        return GetU16(b);
    }
    uint32_t U32(uint64_t off) {
        uint8_t b[4];
        Copy(off, b, 4);
        return GetU32(b);
    }
    uint64_t U64(uint64_t off) {
        uint8_t b[8];
        Copy(off, b, 8);
        return uint64_t(GetU32(b)) | (uint64_t(GetU32(b + 4)) << 32);
    }
    // Copies n bytes at off through the page cache.
    void Copy(uint64_t off, void* dst, size_t n);
    // Reads a block straight from the source, past the cache: data is
    // read once and is not worth keeping.
    std::vector<uint8_t> Block(uint64_t off, uint64_t len) const;

  private:
    static constexpr size_t kPage = 4096;
    static constexpr size_t kBudgetPages = 2048;  // 8 MiB
    const uint8_t* Page(uint64_t index);

    TByteSource* src_ = nullptr;
    uint64_t start_ = 0;
    uint64_t size_ = 0;
    std::string error_;
    std::unordered_map<uint64_t, std::unique_ptr<uint8_t[]>> pages_;
    uint64_t lastIndex_ = UINT64_MAX;
    const uint8_t* last_ = nullptr;
};

// Checked little-endian access to a block already in memory. Every getter
// throws EReadError(text) when the field is not wholly inside the block.
class TByteView {
  public:
    TByteView() = default;
    TByteView(const uint8_t* data, uint64_t size, std::string errorText = "Stream read error")
        : data_(data), size_(size), error_(std::move(errorText)) {}
    explicit TByteView(std::span<const uint8_t> s, std::string errorText = "Stream read error")
        : TByteView(s.data(), s.size(), std::move(errorText)) {}

    uint64_t Size() const { return size_; }
    const uint8_t* Data() const { return data_; }
    bool Holds(uint64_t offset, uint64_t len) const { return offset <= size_ && len <= size_ - offset; }
    void Need(uint64_t offset, uint64_t len) const {
        if (!Holds(offset, len)) throw EReadError(error_);
    }
    uint8_t U8(uint64_t off) const {
        Need(off, 1);
        return data_[off];
    }
    uint16_t U16(uint64_t off) const {
        Need(off, 2);
        return uint16_t(data_[off] | (data_[off + 1] << 8));
    }
    uint32_t U32(uint64_t off) const {
        Need(off, 4);
        return uint32_t(data_[off]) | (uint32_t(data_[off + 1]) << 8) | (uint32_t(data_[off + 2]) << 16) |
               (uint32_t(data_[off + 3]) << 24);
    }
    int32_t I32(uint64_t off) const { return int32_t(U32(off)); }
    // Big-endian, as PNG headers hold their numbers.
    uint32_t U32BE(uint64_t off) const {
        Need(off, 4);
        return (uint32_t(data_[off]) << 24) | (uint32_t(data_[off + 1]) << 16) | (uint32_t(data_[off + 2]) << 8) |
               uint32_t(data_[off + 3]);
    }
    uint64_t U64(uint64_t off) const { return uint64_t(U32(off)) | (uint64_t(U32(off + 4)) << 32); }
    std::span<const uint8_t> Span(uint64_t off, uint64_t len) const {
        Need(off, len);
        return {data_ + off, size_t(len)};
    }
    TByteView Sub(uint64_t off, uint64_t len) const {
        Need(off, len);
        return TByteView(data_ + off, len, error_);
    }
    TByteView From(uint64_t off) const {
        Need(off, 0);
        return TByteView(data_ + off, size_ - off, error_);
    }

  private:
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    std::string error_;
};

// A read position in bytes held in memory: each read says only how many
// bytes it takes, is checked against what is left and moves past them. A
// read that does not fit throws EReadError(text) and leaves the position
// where it was. The text is a literal (or outlives the cursor), so making a
// cursor for a single read costs nothing.
class TByteCursor {
  public:
    explicit TByteCursor(std::span<const uint8_t> bytes, uint64_t position = 0,
                         const char* errorText = "Stream read error")
        : bytes_(bytes), error_(errorText) {
        Seek(position);
    }

    uint64_t Position() const { return pos_; }
    uint64_t Size() const { return bytes_.size(); }
    uint64_t Remaining() const { return bytes_.size() - pos_; }
    bool Holds(uint64_t n) const { return n <= Remaining(); }
    void Need(uint64_t n) const {
        if (!Holds(n)) Fail();
    }
    void Seek(uint64_t position) {
        if (position > bytes_.size()) Fail();
        pos_ = position;
    }
    void Skip(uint64_t n) {
        Need(n);
        pos_ += n;
    }
    uint8_t Peek() const {
        Need(1);
        return bytes_[pos_];
    }
    uint8_t U8() {
        const uint8_t v = Peek();
        ++pos_;
        return v;
    }
    uint16_t U16() { return GetU16(Take(2)); }
    uint32_t U32() { return GetU32(Take(4)); }
    uint64_t U64() {
        const uint8_t* p = Take(8);
        return uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32);
    }
    std::span<const uint8_t> Bytes(uint64_t n) { return {Take(n), size_t(n)}; }
    std::string Chars(uint64_t n) { return std::string(reinterpret_cast<const char*>(Take(n)), size_t(n)); }
    // That many little-endian UTF-16 code units.
    std::u16string Utf16(uint64_t units);
    // UTF-16 up to a NUL unit, which is read and not returned, or up to the
    // last whole unit; never fails.
    std::u16string Utf16Z();

  private:
    [[noreturn]] void Fail() const { throw EReadError(error_); }
    const uint8_t* Take(uint64_t n) {
        Need(n);
        const uint8_t* p = bytes_.data() + pos_;
        pos_ += n;
        return p;
    }

    std::span<const uint8_t> bytes_;
    uint64_t pos_ = 0;
    const char* error_;
};

// Where the savers write.
class TOutStream {
  public:
    virtual ~TOutStream() = default;
    virtual void Write(const void* data, size_t n) = 0;

    void WriteU8(uint8_t v) { Write(&v, 1); }
    void WriteU16(uint16_t v) {
        uint8_t b[2];
        PutU16(b, v);
        Write(b, 2);
    }
    void WriteU32(uint32_t v) {
        uint8_t b[4];
        PutU32(b, v);
        Write(b, 4);
    }
    void WriteStr(const std::string& s) { Write(s.data(), s.size()); }
    void WriteBytes(std::span<const uint8_t> s) { Write(s.data(), s.size()); }
};

class TMemoryOut : public TOutStream {
  public:
    void Write(const void* data, size_t n) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
    std::vector<uint8_t> bytes;
};

// Writes a file through the platform's atomic replace: the target keeps its
// old content until Commit puts the whole new one in place (through symbolic
// links, keeping the mode; other hard links to the target keep the old
// content). Destroying it without Commit leaves any old file as it was.
// Failures, a file the user may not write included, throw EWriteError with
// the platform's text.
class TFileOut : public TOutStream {
  public:
    explicit TFileOut(const std::string& path);
    ~TFileOut() override;
    void Write(const void* data, size_t n) override;
    void Commit();

  private:
    std::unique_ptr<TAtomicFileStream> out_;
};

}  // namespace bytes

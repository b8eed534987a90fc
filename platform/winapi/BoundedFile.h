// Random access to an outside file that never trusts a number read from it:
// every read is checked against the file's size, and large reads against a
// cap given by the caller. The resource and version readers go through it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace winapi {

// A file is not what its header claims; readers turn it into their own
// "not found" answer.
class EBadImage : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class BoundedFile {
  public:
    // Opens a regular file read-only; throws EBadImage for anything else.
    explicit BoundedFile(const std::string& path);
    ~BoundedFile();
    BoundedFile(const BoundedFile&) = delete;
    BoundedFile& operator=(const BoundedFile&) = delete;

    uint64_t Size() const { return size_; }
    bool Has(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    void Read(uint64_t offset, void* buffer, uint64_t length) const;
    std::vector<uint8_t> Bytes(uint64_t offset, uint64_t length, uint64_t cap) const;
    uint8_t U8(uint64_t offset) const;
    uint16_t U16(uint64_t offset) const;
    uint32_t U32(uint64_t offset) const;
    uint64_t U64(uint64_t offset) const;

  private:
    int fd_ = -1;
    uint64_t size_ = 0;
};

// Little-endian fields of a buffer already in memory, bounds-checked.
class BoundedBytes {
  public:
    BoundedBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Size() const { return size_; }
    bool Has(size_t offset, size_t length) const { return offset <= size_ && length <= size_ - offset; }
    uint8_t U8(size_t offset) const;
    uint16_t U16(size_t offset) const;
    uint32_t U32(size_t offset) const;
    const uint8_t* At(size_t offset, size_t length) const;

  private:
    const uint8_t* data_;
    size_t size_;
};

} // namespace winapi

// Bounded reads of outside files; see BoundedFile.h.
#include "winapi/BoundedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace winapi {

BoundedFile::BoundedFile(const std::string& path) {
    // O_NONBLOCK so that a FIFO given as a file name cannot hang the open.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw EBadImage("cannot open " + path);
    struct stat st {};
    // The check is made on the open descriptor, not the path, so the file examined is the one
    // later read.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        // A constructor that throws gets no destructor call, so the descriptor is closed here by
        // hand.
        fd_ = -1;
        throw EBadImage("not a regular file: " + path);
    }
    // Taken once: Has keeps judging by this size even if the file later grows or shrinks.
    size_ = static_cast<uint64_t>(st.st_size);
}

BoundedFile::~BoundedFile() {
    if (fd_ >= 0) ::close(fd_);
}

void BoundedFile::Read(uint64_t offset, void* buffer, uint64_t length) const {
    if (!Has(offset, length)) throw EBadImage("read beyond the end of the file");
    auto* p = static_cast<uint8_t*>(buffer);
    while (length > 0) {
        ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR) continue;
        // Zero means the file has shrunk since it was opened; going on would loop forever.
        if (n <= 0) throw EBadImage("read error");
        p += n;
        offset += static_cast<uint64_t>(n);
        length -= static_cast<uint64_t>(n);
    }
}

std::vector<uint8_t> BoundedFile::Bytes(uint64_t offset, uint64_t length, uint64_t cap) const {
    // Checked before the vector is allocated, since Read compares the length with the file size
    // only afterwards.
    if (length > cap) throw EBadImage("block larger than allowed");
    std::vector<uint8_t> out(length);
    if (length) Read(offset, out.data(), length);
    return out;
}

uint8_t BoundedFile::U8(uint64_t offset) const {
    uint8_t b;
    Read(offset, &b, 1);
    return b;
}

uint16_t BoundedFile::U16(uint64_t offset) const {
    uint8_t b[2];
    Read(offset, b, 2);
    // Low byte first: bytes 34 12 (hex) give 0x1234.
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t BoundedFile::U32(uint64_t offset) const {
    uint8_t b[4];
    Read(offset, b, 4);
    // Widened before shifting, because a top byte of 0x80 or more would not fit a signed int.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

uint64_t BoundedFile::U64(uint64_t offset) const {
    return uint64_t(U32(offset)) | uint64_t(U32(offset + 4)) << 32;
}

// The pointer leads into the caller's buffer, which must outlive it; length 0 at the very end is
// accepted.
const uint8_t* BoundedBytes::At(size_t offset, size_t length) const {
    if (!Has(offset, length)) throw EBadImage("field beyond the end of the block");
    return data_ + offset;
}

uint8_t BoundedBytes::U8(size_t offset) const { return *At(offset, 1); }

uint16_t BoundedBytes::U16(size_t offset) const {
    const uint8_t* b = At(offset, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t BoundedBytes::U32(size_t offset) const {
    const uint8_t* b = At(offset, 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

} // namespace winapi

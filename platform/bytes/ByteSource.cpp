// Positioned reads of regular files and of memory blocks, the cursor's
// text reads, and the writer used for every saved resource, over the
// platform's atomic replace.
#include "bytes/ByteSource.h"

#include "rtl/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace bytes {

std::vector<uint8_t> TByteSource::ReadBlock(uint64_t offset, uint64_t len) {
    if (!Holds(offset, len)) throw EReadError();
    std::vector<uint8_t> out(static_cast<size_t>(len));
    // A file can shrink after its size was taken, so the count that came in is checked as well as
    // the bounds. A length of 0 skips the read and gives an empty vector.
    if (len && ReadAt(offset, out.data(), size_t(len)) != len) throw EReadError();
    return out;
}

// Serves small reads from a window that is refilled starting at the requested offset. Walking
// forward therefore hits the window often, while a step back before its start reloads it.
bool TCachedReader::Read(uint64_t offset, void* dst, size_t n) {
    if (!src_.Holds(offset, n)) return false;
    if (n > kWindow) return src_.ReadAt(offset, dst, n) == n;
    // With 65536 bytes cached from 0, 8 bytes at 65532 would end at 65540, so the window is
    // reloaded from 65532.
    if (offset < bufStart_ || offset + n > bufStart_ + buf_.size()) {
        const uint64_t left = src_.Size() - offset;
        buf_.resize(size_t(left < kWindow ? left : kWindow));
        bufStart_ = offset;
        if (src_.ReadAt(offset, buf_.data(), buf_.size()) != buf_.size()) {
            // bufStart_ has already moved, so the half-filled window is emptied; otherwise the
            // next read there would be served from it.
            buf_.clear();
            return false;
        }
    }
    if (n) std::memcpy(dst, buf_.data() + (offset - bufStart_), n);
    return true;
}

std::u16string TByteCursor::Utf16(uint64_t units) {
    // For example, 2^63 units would double to 0, and Take(0) would succeed. Passing here is not
    // enough: with 10 bytes left, 6 units pass, then Take(12) throws.
    Need(units);  // before the doubling below can wrap
    const uint8_t* p = Take(units * 2);
    std::u16string out(size_t(units), u'\0');
    for (size_t i = 0; i < out.size(); ++i) out[i] = char16_t(GetU16(p + 2 * i));
    return out;
}

std::u16string TByteCursor::Utf16Z() {
    std::u16string out;
    // An odd last byte stays unread.
    while (Holds(2)) {
        const char16_t c = char16_t(U16());
        if (c == 0) break;
        out.push_back(c);
    }
    return out;
}

// The pointer holds only until a later call drops the cache, so Copy uses it at once.
const uint8_t* TPagedView::Page(uint64_t index) {
    if (index == lastIndex_) return last_;
    auto it = pages_.find(index);
    if (it == pages_.end()) {
        if (pages_.size() >= kBudgetPages) pages_.clear();
        const uint64_t at = index * kPage;
        // The last page may be short: a view of 5000 bytes gives page 1 only 904. The index must
        // lie inside the view, or the subtraction wraps; Copy checks that first.
        const size_t n = size_t(std::min<uint64_t>(kPage, size_ - at));
        auto page = std::make_unique<uint8_t[]>(kPage);
        if (src_->ReadAt(start_ + at, page.get(), n) != n) {
            // The cache may just have been cleared, freeing the page behind last_. No real index
            // reaches this value, since indexes are offsets divided by 4096.
            lastIndex_ = UINT64_MAX;
            throw EReadError(error_);
        }
        it = pages_.emplace(index, std::move(page)).first;
    }
    lastIndex_ = index;
    last_ = it->second.get();
    return last_;
}

void TPagedView::Copy(uint64_t off, void* dst, size_t n) {
    Need(off, n);
    auto* out = static_cast<uint8_t*>(dst);
    while (n) {
        const uint64_t index = off / kPage;
        const size_t in = size_t(off % kPage);
        // Splits at page borders: 4 bytes at 4094 take 2 from page 0, then 2 from the start of
        // page 1.
        const size_t k = std::min(n, kPage - in);
        std::memcpy(out, Page(index) + in, k);
        out += k;
        off += k;
        n -= k;
    }
}

std::vector<uint8_t> TPagedView::Block(uint64_t off, uint64_t len) const {
    Need(off, len);
    // The view's size was given by its creator, so the source is asked too before len sizes the
    // allocation.
    if (!src_->Holds(start_ + off, len)) throw EReadError(error_);
    std::vector<uint8_t> out(static_cast<size_t>(len));
    if (len && src_->ReadAt(start_ + off, out.data(), size_t(len)) != len) throw EReadError(error_);
    return out;
}

std::unique_ptr<TFileSource> TFileSource::Open(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from blocking the open; the type check then
    // refuses everything that is not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return nullptr;
    struct stat st {};
    // Asks the open descriptor, not the path, so type and size belong to the very file that will
    // be read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TFileSource>(new TFileSource(fd, uint64_t(st.st_size), true));
}

// Reads use pread, so the caller's own file position does not move.
std::unique_ptr<TFileSource> TFileSource::Borrow(int fd) {
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return nullptr;
    return std::unique_ptr<TFileSource>(new TFileSource(fd, uint64_t(st.st_size), false));
}

TFileSource::~TFileSource() {
    if (owned_) ::close(fd_);
}

size_t TFileSource::ReadAt(uint64_t offset, void* dst, size_t n) {
    // The size was fixed at open; a file that shrinks since gives a short read.
    if (offset >= size_) return 0;
    // Subtracting avoids a sum that could wrap: size 100, offset 90 and n 20 leave 10.
    if (n > size_ - offset) n = size_t(size_ - offset);
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(dst);
    while (done < n) {
        // pread may deliver less than asked, so the loop goes on from what is done. End of file
        // and errors both end it with a short count, which callers compare with n.
        const ssize_t r = ::pread(fd_, p + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += size_t(r);
    }
    return done;
}

namespace {

size_t CopyFrom(std::span<const uint8_t> bytes, uint64_t offset, void* dst, size_t n) {
    if (offset >= bytes.size()) return 0;
    if (n > bytes.size() - offset) n = size_t(bytes.size() - offset);
    // An empty read may come with a null dst, which memcpy must not get.
    if (n) std::memcpy(dst, bytes.data() + offset, n);
    return n;
}

}  // namespace

size_t TMemorySource::ReadAt(uint64_t offset, void* dst, size_t n) { return CopyFrom(bytes_, offset, dst, n); }

size_t TSpanSource::ReadAt(uint64_t offset, void* dst, size_t n) { return CopyFrom(bytes_, offset, dst, n); }

// Like Write and Commit, turns the platform's exception into EWriteError with the same message, so
// savers handle one error type.
TFileOut::TFileOut(const std::string& path) {
    try {
        out_ = std::make_unique<TAtomicFileStream>(path);
    } catch (const ::Exception& e) {
        throw EWriteError(e.Message);
    }
}

// Without Commit the temporary goes and the old file stays.
TFileOut::~TFileOut() = default;

void TFileOut::Write(const void* data, size_t n) {
    try {
        out_->WriteBuffer(data, static_cast<int64_t>(n));
    } catch (const ::Exception& e) {
        throw EWriteError(e.Message);
    }
}

void TFileOut::Commit() {
    try {
        out_->Commit();
    } catch (const ::Exception& e) {
        throw EWriteError(e.Message);
    }
}

}  // namespace bytes

// The grep window's file readers. Reads go through pread on a descriptor
// opened read-only, so other programs may keep writing the file; every
// length is bounded by the buffer it lands in.
#include "GrepStrm.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grep {

int OpenAnyLength(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) return ::open(path.c_str(), flags | O_CLOEXEC);
    int dir = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    size_t at = 0;
    while (dir >= 0) {
        while (at < path.size() && path[at] == '/') ++at;
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        size_t next = end;
        while (next < path.size() && path[next] == '/') ++next;
        const std::string name = at < end ? path.substr(at, end - at) : std::string(".");
        const bool last = next >= path.size();
        const int fd = ::openat(dir, name.c_str(), last ? flags | O_CLOEXEC : O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int err = errno;
        ::close(dir);
        errno = err;
        if (last) return fd;
        dir = fd;
        at = next;
    }
    return -1;
}

int StatAnyLength(const std::string& path, struct stat& st, bool follow) {
    if (path.size() < PATH_MAX) return follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    const size_t slash = path.find_last_of('/', path.size() - 2);
    if (slash == std::string::npos) return -1;
    const int dir = OpenAnyLength(path.substr(0, slash + 1), O_PATH | O_DIRECTORY);
    if (dir < 0) return -1;
    std::string name = path.substr(slash + 1);
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    const int r = ::fstatat(dir, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
    ::close(dir);
    return r;
}

TGrepStream::TGrepStream(const std::string& fileName) {
    // A FIFO or a device put where a file was would block the open or never
    // end a read: the open does not wait, and only regular files are read,
    // up to the size they had when opened.
    FHandle = OpenAnyLength(fileName, O_RDONLY | O_NONBLOCK);
    struct stat st {};
    if (FHandle >= 0 && (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(FHandle);
        FHandle = -1;
    }
    if (FHandle < 0) throw EFOpenError("Cannot open file " + fileName);
    FOpenSize = static_cast<int64_t>(st.st_size);
}

TGrepStream::~TGrepStream() {
    if (FHandle >= 0) ::close(FHandle);
}

int64_t TGrepStream::Size() const {
    struct stat st {};
    return ::fstat(FHandle, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

int64_t TGrepStream::Read(void* buffer, int64_t count) {
    auto* out = static_cast<unsigned char*>(buffer);
    int64_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(FHandle, out + done, static_cast<size_t>(count - done), FPosition + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    FPosition += done;
    return done;
}

std::string ByteToHex(unsigned char b) {
    static const char digits[] = "0123456789ABCDEF";
    return {digits[b >> 4], digits[b & 15]};
}

std::string ExpandTabs(const std::string& src, int width) {
    std::string out;
    out.reserve(src.size() * 2);
    for (char c : src) {
        if (c == '\t') {
            do out += ' ';
            while (out.size() % width != 0);
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatHexLine(const unsigned char*& cursor, int64_t& counter, int64_t end) {
    static const char digits[] = "0123456789ABCDEF";
    std::string row(75, ' ');
    int64_t count = end - counter;
    if (count > 16) count = 16;
    if (count < 0) count = 0;
    uint32_t shown = static_cast<uint32_t>(counter);
    for (int i = 7; i >= 0; --i, shown >>= 4) row[i] = digits[shown & 15];
    for (int k = 0; k < count; ++k) {
        unsigned char b = cursor[k];
        row[10 + 3 * k] = digits[b >> 4];
        row[11 + 3 * k] = digits[b & 15];
        row[59 + k] = (b < 32 || b > 127) ? '.' : static_cast<char>(b);
    }
    cursor += count;
    counter += count;
    return row;
}

void UpperCaseBuffer(unsigned char* buffer, int64_t length) {
    for (int64_t i = 0; i < length; ++i)
        if (buffer[i] >= 'a' && buffer[i] <= 'z') buffer[i] -= 32;
}

std::string TFileLines::ReadTextLine() {
    char buf[1024];
    int64_t n = Read(buf, sizeof buf);
    int64_t len = 0;
    // A line ends at CR and at LF alike, so LF-only files show their own line.
    while (len < n && len < 1023 && buf[len] != '\r' && buf[len] != '\n' && buf[len] != '\0') ++len;
    std::string line(buf, static_cast<size_t>(len));
    if (line.find('\t') != std::string::npos) line = ExpandTabs(line, 2);
    return line;
}

std::string TFileLines::ReadHexLine() {
    unsigned char buf[16];
    int64_t n = Read(buf, sizeof buf);
    const unsigned char* cursor = buf;
    int64_t counter = 0;
    return FormatHexLine(cursor, counter, n);
}

void TBinScan::SetToken(const std::string& token) {
    if (token != FScanToken) FScanToken = token;
}

int32_t TBinScan::SearchBuffer(int64_t base, bool lastChunk) {
    const int64_t len = static_cast<int64_t>(FScanToken.size());
    const auto* token = reinterpret_cast<const unsigned char*>(FScanToken.data());
    // Full chunks leave a match that reaches their last byte to the next
    // chunk, which starts len bytes back; the last chunk takes it.
    const int64_t lastStart = lastChunk ? FChunkCount - len : FChunkCount - len - 1;
    int32_t hits = 0;
    int64_t p = 0;
    while (p <= lastStart) {
        const void* first = std::memchr(FBuffer + p, token[0], static_cast<size_t>(lastStart - p + 1));
        if (!first) break;
        int64_t s = static_cast<const unsigned char*>(first) - FBuffer;
        if (std::memcmp(FBuffer + s + 1, token + 1, static_cast<size_t>(len - 1)) == 0) {
            ++hits;
            if (FOnFound) FOnFound(base + s + 1);
        }
        p = s + 1;
    }
    return hits;
}

int64_t TBinScan::ScanForToken() {
    const int64_t len = static_cast<int64_t>(FScanToken.size());
    // An empty token matches nothing, and one that fills a whole chunk could
    // never be found by moving back its length: both end at once.
    if (len == 0 || len >= kChunkSize) return 0;
    int64_t hits = 0;
    SetPosition(0);
    for (;;) {
        int64_t base = Position();
        // A file that grows while it is scanned ends where it ended at the open.
        const int64_t want = std::min<int64_t>(kChunkSize, std::max<int64_t>(0, FOpenSize - base));
        FChunkCount = static_cast<int32_t>(Read(FBuffer, want));
        if (FChunkCount == 0) break;
        if (FFoldCase) UpperCaseBuffer(FBuffer, FChunkCount);
        bool last = FChunkCount < kChunkSize;
        hits += SearchBuffer(base, last);
        if (last) break;
        if (FOnChunk && !FOnChunk()) break;
        SetPosition(Position() - len);
    }
    return hits;
}

}  // namespace grep

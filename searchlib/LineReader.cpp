// Line-by-line reading in text mode over a 2048-byte, fully buffered
// stream: CR LF reads as LF, a lone CR stays, byte 26 ends the file.
#include "LineReader.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sievex {

int LineReader::open(const char* fileName) {
    close();
    if (!fileName) return 0;
    int fd;
    // A FIFO without a writer would block the open, and a device may never
    // end: the open does not wait, and only regular files are read, as the
    // file grep reads them. Files whose offsets do not fit the 32-bit
    // position are refused too.
    do fd = ::open(fileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return 0;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size >= INT_MAX) {
        ::close(fd);
        return 0;
    }
    fd_ = fd;
    rawPos_ = rawLen_ = 0;
    rawBase_ = 0;
    rawEnd_ = ctrlZ_ = eof_ = false;
    lastPos_ = 0;
    return 1;
}

int LineReader::close() {
    if (fd_ < 0) return -1;
    int r = ::close(fd_);
    fd_ = -1;
    return r == 0 ? 0 : -1;
}

int LineReader::rawByte() {
    if (rawPos_ == rawLen_) {
        if (rawEnd_) return -1;
        rawBase_ += static_cast<int64_t>(rawLen_);
        rawPos_ = rawLen_ = 0;
        ssize_t r;
        do r = ::read(fd_, raw_, sizeof raw_);
        while (r < 0 && errno == EINTR);
        if (r <= 0) {
            rawEnd_ = true;
            return -1;
        }
        rawLen_ = static_cast<size_t>(r);
    }
    return raw_[rawPos_++];
}

int LineReader::peekRaw() {
    if (rawPos_ == rawLen_) {
        // Refill, keeping the position right: nothing before raw_[0] is
        // needed again.
        int c = rawByte();
        if (c < 0) return -1;
        --rawPos_;
        return c;
    }
    return raw_[rawPos_];
}

int LineReader::textByte() {
    if (ctrlZ_) return -1;
    int c = rawByte();
    if (c < 0) return -1;
    if (c == 26) {
        ctrlZ_ = true;
        return -1;
    }
    if (c == '\r' && peekRaw() == '\n') {
        ++rawPos_;
        return '\n';
    }
    return c;
}

char* LineReader::readLine() {
    if (fd_ < 0 || !line_) return line_;
    lastPos_ = rawBase_ + static_cast<int64_t>(rawPos_);
    size_t n = 0;
    bool any = false;
    while (n < LineMax) {
        int c = textByte();
        if (c < 0) {
            eof_ = true;
            break;
        }
        any = true;
        line_[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (any) line_[n] = '\0';
    return line_;
}

}  // namespace sievex

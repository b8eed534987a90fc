// A file read the way the C run time's text mode reads it on the system this
// engine came from: CR LF becomes LF (also when the pair is split between
// two reads), a lone CR stays, byte 26 ends the file. It remembers where it
// removed each CR, so every text position maps back to its true file offset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sievex {

class TextFile {
  public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // 0 on success, else the error number of the open; a folder gives
    // EISDIR, anything else that is not a regular file ENXIO.
    int open(const char* name);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    // Size of the file when it was opened.
    int64_t size() const { return size_; }

    // Reads up to n (>= 2) text bytes into dst. Returns the count, 0 at the
    // end of the text, or -1 with errno set when the read fails.
    long read(unsigned char* dst, size_t n);
    // From the next read on, CRs stay where they are (byte 26 still ends
    // the text), so text positions are file offsets: for a reader that
    // takes the CR off the few lines it looks at itself.
    void keepCr(bool on) { keepCr_ = on; }

    // The true file offset of text position t; t must not lie before the
    // last position passed to forget().
    int64_t fileOffset(int64_t t) const;
    // Positions before t will not be asked for again.
    void forget(int64_t t);

  private:
    int fd_ = -1;
    int64_t size_ = -1;
    int64_t textPos_ = 0;
    bool pendingCr_ = false;
    bool eof_ = false;
    bool keepCr_ = false;
    // Bytes read from the file so far: a short read that reaches the size
    // the file had when opened is its end, without another read.
    int64_t rawRead_ = 0;
    // Text positions of the LFs whose CR was removed, from head_ on.
    std::vector<int64_t> crLf_;
    size_t head_ = 0;
    int64_t crBefore_ = 0;
};

// Finds the first byte equal to a or b in [p, end), or end.
const unsigned char* findEither(const unsigned char* p, const unsigned char* end, unsigned char a, unsigned char b);
// Whether the processor has AVX2 (the scans use it when it does).
bool haveAvx2();
// Counts the LF bytes in [p, end).
size_t countLf(const unsigned char* p, const unsigned char* end);

}  // namespace sievex

// The line reader: a text file read line by line, in text mode, into a
// buffer the caller owns, with the true file offset of each line.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sievex {

class LineReader {
  public:
    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader() { close(); }

    int open(const char* fileName);  // 1 or 0
    char* readLine();
    int eof() const { return fd_ < 0 ? 1 : (eof_ ? 1 : 0); }
    int close();  // 0, or -1 when closing fails or nothing is open
    int lastPos() const { return static_cast<int>(lastPos_); }
    char* setBuffer(char* buffer) {
        line_ = buffer;
        return buffer;
    }
    bool isOpen() const { return fd_ >= 0; }

    static constexpr size_t StreamBuffer = 2048;
    static constexpr size_t LineMax = 1023;

  private:
    int rawByte();   // next raw byte or -1
    int peekRaw();   // the raw byte after the current one, or -1
    int textByte();  // next text byte or -1 at the end of the text

    int fd_ = -1;
    unsigned char raw_[StreamBuffer];
    size_t rawPos_ = 0, rawLen_ = 0;
    int64_t rawBase_ = 0;  // file offset of raw_[0]
    bool rawEnd_ = false, ctrlZ_ = false, eof_ = false;
    char* line_ = nullptr;
    int64_t lastPos_ = 0;
};

}  // namespace sievex

// The grep window's two file readers: TFileLines reads one text or hex line
// at a file offset for the hit list, TBinScan finds every occurrence of a
// literal byte string in a file for a binary search. Both hold one small
// buffer and never the file, so a hit list or a scan costs the same for a
// file of any size.
#pragma once

#include "rtl/Classes.h"

#include <cstdint>
#include <sys/stat.h>
#include <string>

namespace grep {

// A read-only file that other readers and writers may share; the base of
// both readers. A file that cannot be opened raises EFOpenError, as every
// other file stream does.
class TGrepStream {
  public:
    explicit TGrepStream(const std::string& fileName);
    virtual ~TGrepStream();
    TGrepStream(const TGrepStream&) = delete;
    TGrepStream& operator=(const TGrepStream&) = delete;

    int64_t Size() const;
    int64_t Position() const { return FPosition; }
    void SetPosition(int64_t pos) { FPosition = pos < 0 ? 0 : pos; }
    // Reads at most count bytes at the position and advances it; short at
    // the end of the file, 0 past it.
    int64_t Read(void* buffer, int64_t count);

  protected:
    int64_t FOpenSize = 0;  // the file's size when it was opened

  private:
    int FHandle = -1;
    int64_t FPosition = 0;
};

class TFileLines : public TGrepStream {
  public:
    using TGrepStream::TGrepStream;
    // The line at the position: ends at CR, LF or NUL, at most 1023 bytes,
    // tabs expanded to a width of 2.
    std::string ReadTextLine();
    // The 75-character hex row of the next 16 bytes.
    std::string ReadHexLine();
};

using TFoundProc = void (*)(int64_t offset);
// Called after each full chunk; false ends the scan there.
using TChunkProc = bool (*)();

class TBinScan : public TGrepStream {
  public:
    static constexpr int kChunkSize = 32768;

    using TGrepStream::TGrepStream;
    void SetToken(const std::string& token);
    void SetOnFound(TFoundProc proc) { FOnFound = proc; }
    void SetOnChunk(TChunkProc proc) { FOnChunk = proc; }
    bool FFoldCase = false;
    // Scans from the start of the file; calls the callback with the 1-based
    // offset of every match, overlapping ones included, in file order, up
    // to the size the file had when it was opened.
    int64_t ScanForToken();

  private:
    int32_t SearchBuffer(int64_t base, bool lastChunk);

    unsigned char FBuffer[kChunkSize];
    int32_t FChunkCount = 0;
    std::string FScanToken;
    TFoundProc FOnFound = nullptr;
    TChunkProc FOnChunk = nullptr;
};

// Opens a path of any length: one past the system's limit is walked a
// folder at a time with openat. Returns the descriptor or -1 with errno.
int OpenAnyLength(const std::string& path, int flags);
// stat (follow) or lstat of a path of any length; 0 on success.
int StatAnyLength(const std::string& path, struct stat& st, bool follow);

// Copies src with every tab widened to the next multiple of width.
std::string ExpandTabs(const std::string& src, int width);
// One hex row: 8 offset digits, two blanks, 16 hex pairs, a blank, 16
// characters; 75 characters whatever the count. Advances cursor and counter.
std::string FormatHexLine(const unsigned char*& cursor, int64_t& counter, int64_t end);
std::string ByteToHex(unsigned char b);
void UpperCaseBuffer(unsigned char* buffer, int64_t length);

}  // namespace grep

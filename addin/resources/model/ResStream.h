// TResStream: the stream through which the resource expert reads and writes
// its files (database, binary resource files, script, listings, unit).
//
// Read mode loads the whole file once, within a size cap, and reads it
// through the platform's bounded cursor: every read is checked against the
// bytes that remain and a short read throws EResFormat, so a damaged
// database can never make a reader run past its end, loop, or ask for a
// huge allocation. Create mode collects the output in memory up to
// SpillSize; a larger output goes on through the atomic file as a stream,
// so memory stays bounded whatever an output holds (a data file of any size
// appended, a script that dumps it). Commit replaces the target through a
// temporary file in the same folder, so a failure half-way leaves the
// previous file whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bytes/ByteSource.h"
#include "rtl/AtomicFile.h"
#include "rtl/SysUtils.h"

// Bytes ran out, or a field held what its format does not allow.
class EResFormat : public EReadError {
  public:
    explicit EResFormat(const std::string& Msg);
};

class TResStream {
  public:
    enum TMode { smCreate, smRead };

    // Largest file read mode accepts; a database or resource file is far
    // smaller, so anything beyond is refused rather than loaded.
    static constexpr int64_t MaxReadSize = int64_t(256) << 20;
    // Bytes of output held in memory before create mode streams to the file.
    static constexpr size_t SpillSize = size_t(1) << 20;

    // smRead opens and loads Path (the rtl's file errors propagate); smCreate
    // starts an empty output for Path, written by Commit.
    TResStream(const std::string& Path, TMode Mode);
    // A read stream over bytes in memory (fuzzing, tests).
    explicit TResStream(std::vector<uint8_t> Bytes);

    const std::string& FileName() const { return FPath; }
    // The bytes held: the whole of a read stream or of an output that has
    // stayed in memory.
    const std::vector<uint8_t>& Bytes() const { return FData; }
    // The file read, as it was when read (read mode from a file only).
    const TFileStamp& Stamp() const { return FStamp; }

    int64_t Position() const { return FPos; }
    void SetPosition(int64_t Pos);
    int64_t Size() const { return FBase + int64_t(FData.size()); }
    int64_t Remaining() const { return Size() - FPos; }
    void SeekEnd() { FPos = Size(); }

    // Writes the output to the file named at construction, atomically;
    // returns the stamp of the file written.
    TFileStamp Commit();

    // Raw data.
    void Write(const void* Buf, size_t Count);
    void ReadBuffer(void* Buf, size_t Count);
    void WriteByte(uint8_t V) { Write(&V, 1); }
    void WriteWord(uint16_t V);
    void WriteDWord(uint32_t V);
    void WriteDouble(double V);
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDWord();
    double ReadDouble();
    // Overwrites bytes already written (sizes filled in after their content).
    void PatchWord(int64_t Pos, uint16_t V);
    void PatchDWord(int64_t Pos, uint32_t V);

    // Database helpers.
    void WriteBool(bool V);                     // 2 bytes, 1 or 0
    bool ReadBool();                            // True only for 1
    void WriteString(const std::string& Text);  // counted: 32-bit length, bytes
    // A counted string; its length is checked against the bytes that remain.
    // Only the first Keep characters are kept, the rest is skipped.
    std::string ReadString(size_t Keep = std::string::npos);
    void WriteLine(const std::string& Text);  // text, CR LF
    void WriteTaggedWord(uint16_t Group, uint8_t Field, uint16_t V);
    void WriteTaggedDWord(uint16_t Group, uint8_t Field, uint32_t V);
    void WriteTaggedByte(uint16_t Group, uint8_t Field, uint8_t V);
    void WriteTaggedString(uint16_t Group, uint8_t Field, const std::string& Text);
    void WriteTaggedVersion(uint16_t Group, uint8_t Field, uint8_t A, uint8_t B, uint8_t C, uint8_t D);
    void WriteTagHeader(uint16_t Group, uint8_t Field, uint8_t Length);
    std::string ReadShortString(uint8_t Length);
    void WriteSectionEnd() { WriteDWord(0xFFFF0000u); }
    void WriteFileEnd() { WriteDWord(0xFFFFFFFFu); }

    // Binary resource helpers.
    int PadToDWord();
    int PadWordToDWord();
    // Text converted from code page 1252 to UTF-16, at most 255 characters,
    // no terminator; returns the bytes written.
    int WriteWide(const std::string& Text);
    // Copies a file's bytes (a form file of kind 258 without its own 16-bit
    // header); a missing file adds nothing. Returns the bytes written.
    int64_t AppendFile(const std::string& FileName, int Kind);

    // Entry headers with an ordinal type and name. Begin writes the header
    // with a provisional size and returns where it stands; End fills in the
    // size of the data written since.
    int64_t BeginRes32(uint16_t Type, uint16_t Name, uint16_t MemoryFlags, uint16_t LanguageId);
    void EndRes32(int64_t Header);
    int64_t BeginRes16(uint16_t Type, uint16_t Name, uint16_t MemoryFlags);
    void EndRes16(int64_t Header);
    // The empty entry that opens every 32-bit file.
    void WriteEmptyRes32();

    // Script helpers.
    void BeginStringTable();
    void EndStringTable();

  private:
    void Need(size_t Count) const;
    // A cursor on the next Count bytes, which the position then passes.
    bytes::TByteCursor Take(size_t Count);

    // Create mode: moves the bytes held in memory to the end of the output
    // file, opening it first.
    void Spill();

    std::string FPath;
    TMode FMode;
    // The bytes from FBase on; those before it are in FOut already.
    std::vector<uint8_t> FData;
    std::unique_ptr<TAtomicFileStream> FOut;
    int64_t FBase = 0;
    std::vector<uint8_t> FSpilledRead;  // bytes read back from FOut
    TFileStamp FStamp;
    int64_t FPos = 0;
};

// TResStream: bounded reads over a loaded file, buffered writes committed
// through a temporary file. See ResStream.h for why.
#include "ResStream.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

#include "rtl/Ansi.h"
#include "rtl/AtomicFile.h"
#include "rtl/Classes.h"

// Keeps one position, FPos, over a file image whose first FBase bytes may already be in the output
// file and whose rest is in FData. Typed reads go through Take, which checks the count before the
// position moves; typed writes go through Write, which hands FData to Spill when it grows to
// SpillSize. Sizes known only after their content are patched by moving FPos back and restoring
// it, which works on both sides of FBase. Output must be finished with Commit.
EResFormat::EResFormat(const std::string& Msg) : EReadError(Msg) {}

// Create mode opens no file here; that waits for the first Spill or for Commit.
TResStream::TResStream(const std::string& Path, TMode Mode) : FPath(Path), FMode(Mode) {
    if (Mode == smCreate) return;
    TFileStream F(Path, fmOpenRead);
    // The stamp comes from the open handle and before the bytes are read, so it belongs to the
    // file loaded even if the path is replaced meanwhile.
    FStamp = FileStampOf(F.Handle());
    int64_t Size = F.Size();
    // Tested before the resize, so an oversized file costs no memory.
    if (Size < 0 || Size > MaxReadSize) throw EResFormat("File too large: " + Path);
    FData.resize(size_t(Size));
    if (Size > 0) F.ReadBuffer(FData.data(), Size);
}

TResStream::TResStream(std::vector<uint8_t> Bytes) : FMode(smRead), FData(std::move(Bytes)) {}

// The end itself is a valid position, but nothing beyond it, so a later write cannot leave a gap.
void TResStream::SetPosition(int64_t Pos) {
    if (Pos < 0 || Pos > Size()) throw EResFormat("Seek outside the stream");
    FPos = Pos;
}

TFileStamp TResStream::Commit() {
    if (FMode != smCreate) throw EResFormat("Stream is not open for writing");
    // An output that never spilled is written in one go; otherwise the rest in memory must follow
    // the streamed part before the commit.
    if (!FOut)
        return AtomicWriteFile(FPath, [this](TStream& S) {
            if (!FData.empty()) S.WriteBuffer(FData.data(), int64_t(FData.size()));
        });
    Spill();
    return FOut->Commit();
}

void TResStream::Spill() {
    if (!FOut) FOut = std::make_unique<TAtomicFileStream>(FPath);
    if (FData.empty()) return;
    // Patches and reads back move the file's own position, so it is set to the end of the streamed
    // part before each append.
    FOut->SetPosition(FBase);
    FOut->WriteBuffer(FData.data(), int64_t(FData.size()));
    // FBase grows by what FData loses, which keeps Size() and the meaning of FPos unchanged.
    FBase += int64_t(FData.size());
    FData.clear();
}

void TResStream::Need(size_t Count) const {
    if (uint64_t(Count) > uint64_t(Remaining())) throw EResFormat("Unexpected end of data");
}

bytes::TByteCursor TResStream::Take(size_t Count) {
    Need(Count);
    // The range may start before FBase and end after it; spilling first puts all of it in the
    // file.
    if (FPos < FBase) {
        // Output read back (a header's size field) from the part already
        // streamed to the file.
        Spill();
        FSpilledRead.resize(Count);
        FOut->SetPosition(FPos);
        FOut->ReadBuffer(FSpilledRead.data(), int64_t(Count));
        FPos += int64_t(Count);
        return bytes::TByteCursor(FSpilledRead);
    }
    bytes::TByteCursor C(FData, uint64_t(FPos - FBase));
    FPos += int64_t(Count);
    return C;
}

void TResStream::Write(const void* Buf, size_t Count) {
    if (Count == 0) return;
    if (FPos < FBase) {
        // A size patched into what is already in the file.
        Spill();
        FOut->SetPosition(FPos);
        FOut->WriteBuffer(Buf, int64_t(Count));
        FPos += int64_t(Count);
        // A write that starts in the streamed part may run past its end. FData is empty after the
        // spill, so FBase alone must take up the growth.
        FBase = std::max(FBase, FPos);
        return;
    }
    size_t At = size_t(FPos - FBase), End = At + Count;
    // Grows only when the write passes the end; a patch inside the buffer keeps the size.
    if (End > FData.size()) FData.resize(End);
    std::memcpy(FData.data() + At, Buf, Count);
    FPos += int64_t(Count);
    // Only create mode spills, and only after the whole write, so the buffer can exceed SpillSize
    // by one write.
    if (FMode == smCreate && FData.size() >= SpillSize) Spill();
}

void TResStream::ReadBuffer(void* Buf, size_t Count) {
    const auto Bytes = Take(Count).Bytes(Count);
    if (Count) std::memcpy(Buf, Bytes.data(), Count);
}

// Bytes are split by hand, low byte first, so the layout does not depend on the host: 0x1234 is
// written as 34 12.
void TResStream::WriteWord(uint16_t V) {
    uint8_t B[2] = {uint8_t(V), uint8_t(V >> 8)};
    Write(B, 2);
}

void TResStream::WriteDWord(uint32_t V) {
    uint8_t B[4] = {uint8_t(V), uint8_t(V >> 8), uint8_t(V >> 16), uint8_t(V >> 24)};
    Write(B, 4);
}

void TResStream::WriteDouble(double V) {
    uint64_t Bits;
    std::memcpy(&Bits, &V, 8);
    WriteDWord(uint32_t(Bits));
    WriteDWord(uint32_t(Bits >> 32));
}

uint8_t TResStream::ReadByte() { return Take(1).U8(); }

uint16_t TResStream::ReadWord() { return Take(2).U16(); }

uint32_t TResStream::ReadDWord() { return Take(4).U32(); }

double TResStream::ReadDouble() {
    // Two statements fix the order of the reads; within one expression the compiler could call
    // them in either order.
    uint64_t Lo = ReadDWord();
    uint64_t Hi = ReadDWord();
    uint64_t Bits = Lo | (Hi << 32);
    double V;
    std::memcpy(&V, &Bits, 8);
    return V;
}

void TResStream::PatchWord(int64_t Pos, uint16_t V) {
    int64_t Keep = FPos;
    FPos = Pos;
    WriteWord(V);
    FPos = Keep;
}

void TResStream::PatchDWord(int64_t Pos, uint32_t V) {
    int64_t Keep = FPos;
    FPos = Pos;
    WriteDWord(V);
    FPos = Keep;
}

void TResStream::WriteBool(bool V) { WriteWord(V ? 1 : 0); }

bool TResStream::ReadBool() { return ReadWord() == 1; }

void TResStream::WriteString(const std::string& Text) {
    WriteDWord(uint32_t(Text.size()));
    Write(Text.data(), Text.size());
}

// Take checks Len before the string is built. The position passes all Len bytes whatever Keep is:
// length 300 with Keep 255 returns 255 characters and moves on by 304.
std::string TResStream::ReadString(size_t Keep) {
    uint32_t Len = ReadDWord();
    const auto Bytes = Take(Len).Bytes(Len);
    return std::string(reinterpret_cast<const char*>(Bytes.data()), std::min<size_t>(Len, Keep));
}

void TResStream::WriteLine(const std::string& Text) {
    Write(Text.data(), Text.size());
    Write("\r\n", 2);
}

// Read back as one 32-bit value, the length is the lowest byte and the field the next: group
// 0x00E0, field 1, length 4 gives 0x00E00104.
void TResStream::WriteTagHeader(uint16_t Group, uint8_t Field, uint8_t Length) {
    uint8_t B[4] = {Length, Field, uint8_t(Group), uint8_t(Group >> 8)};
    Write(B, 4);
}

// The length byte says 4 though 2 bytes follow. ReadDefaults takes the size from the field's type,
// so reader and writer must agree on that type.
void TResStream::WriteTaggedWord(uint16_t Group, uint8_t Field, uint16_t V) {
    WriteTagHeader(Group, Field, 4);
    WriteWord(V);
}

void TResStream::WriteTaggedDWord(uint16_t Group, uint8_t Field, uint32_t V) {
    WriteTagHeader(Group, Field, 4);
    WriteDWord(V);
}

void TResStream::WriteTaggedByte(uint16_t Group, uint8_t Field, uint8_t V) {
    WriteTagHeader(Group, Field, 4);
    WriteByte(V);
}

void TResStream::WriteTaggedString(uint16_t Group, uint8_t Field, const std::string& Text) {
    // The length has one byte in the header, so longer text is cut to 255.
    size_t Len = std::min<size_t>(Text.size(), 255);
    WriteTagHeader(Group, Field, uint8_t(Len));
    Write(Text.data(), Len);
}

void TResStream::WriteTaggedVersion(uint16_t Group, uint8_t Field, uint8_t A, uint8_t B, uint8_t C, uint8_t D) {
    WriteTagHeader(Group, Field, 4);
    uint8_t P[4] = {A, B, C, D};
    Write(P, 4);
}

std::string TResStream::ReadShortString(uint8_t Length) { return Take(Length).Chars(Length); }

int TResStream::PadToDWord() {
    int N = 0;
    while (FPos % 4 != 0) {
        WriteByte(0);
        ++N;
    }
    return N;
}

// Adds exactly two bytes, so it aligns only from an even position.
int TResStream::PadWordToDWord() {
    if (FPos % 4 == 0) return 0;
    WriteWord(0);
    return 2;
}

int TResStream::WriteWide(const std::string& Text) {
    std::u16string W = AnsiToUtf16(Text.size() > 255 ? Text.substr(0, 255) : Text);
    if (W.size() > 255) W.resize(255);
    for (char16_t C : W) WriteWord(uint16_t(C));
    return int(W.size() * 2);
}

int64_t TResStream::AppendFile(const std::string& FileName, int Kind) {
    struct stat St;
    if (FileName.empty() || ::stat(FileName.c_str(), &St) != 0 || !S_ISREG(St.st_mode)) return 0;
    TFileStream F(FileName, fmOpenRead);
    int64_t Count = F.Size();
    if (Count > MaxReadSize) throw EResFormat("File too large: " + FileName);
    if (Kind == 258) {
        // A 16-bit form file starts with its own resource header: 0xFF, type,
        // the form's name up to its NUL, flags and size.
        int64_t Offset = 3;
        char C = 1;
        F.SetPosition(3);
        while (F.Read(&C, 1) == 1 && C != 0) ++Offset;
        // Skips the NUL, 2 bytes of flags and 4 of size. For the name FORM1 the offset goes from 3
        // to 8 and then to 15.
        Offset += 1 + 6;
        // C is still nonzero when the file ended before a NUL; such a file, or one shorter than
        // its header, adds nothing.
        if (C != 0 || Offset > Count) return 0;
        F.SetPosition(Offset);
        Count -= Offset;
    }
    constexpr int64_t Chunk = 16384;
    std::vector<uint8_t> Buf(size_t(std::min(Count, Chunk)));
    int64_t Done = 0;
    while (Done < Count) {
        int64_t N = std::min(Chunk, Count - Done);
        F.ReadBuffer(Buf.data(), N);
        Write(Buf.data(), size_t(N));
        Done += N;
    }
    return Done;
}

// The header is 32 bytes long, and 0xFFFF before the type and the name marks each as a number. The
// first field is the size that EndRes32 fills in.
int64_t TResStream::BeginRes32(uint16_t Type, uint16_t Name, uint16_t MemoryFlags, uint16_t LanguageId) {
    int64_t Head = FPos;
    WriteDWord(0);
    WriteDWord(32);
    WriteWord(0xFFFF);
    WriteWord(Type);
    WriteWord(0xFFFF);
    WriteWord(Name);
    WriteDWord(0);
    WriteWord(MemoryFlags);
    WriteWord(LanguageId);
    WriteDWord(0);
    WriteDWord(0);
    return Head;
}

// Counts everything after the header, padding included if it has been written already.
void TResStream::EndRes32(int64_t Header) { PatchDWord(Header, uint32_t(FPos - Header - 32)); }

int64_t TResStream::BeginRes16(uint16_t Type, uint16_t Name, uint16_t MemoryFlags) {
    int64_t Head = FPos;
    WriteByte(0xFF);
    WriteWord(Type);
    WriteByte(0xFF);
    WriteWord(Name);
    WriteWord(MemoryFlags);
    WriteDWord(0);
    return Head;
}

// The size stands at offset 8 of the 12-byte header.
void TResStream::EndRes16(int64_t Header) { PatchDWord(Header + 8, uint32_t(FPos - Header - 12)); }

void TResStream::WriteEmptyRes32() {
    WriteDWord(0);
    WriteDWord(32);
    WriteWord(0xFFFF);
    WriteWord(0);
    WriteWord(0xFFFF);
    WriteWord(0);
    for (int I = 0; I < 4; ++I) WriteDWord(0);
}

void TResStream::BeginStringTable() {
    WriteLine("STRINGTABLE DISCARDABLE");
    WriteLine("BEGIN");
}

void TResStream::EndStringTable() {
    WriteLine("END");
    WriteLine("");
}

// Shared file pieces of data files and images; see ResKindFiles.h.
#include "ResKindFiles.h"

#include "ResStream.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"

// Reads the oldest database entries, the first bytes of a file, and a file as script words.
// ReadOldRecords stays one header ahead: it already holds the next header while it decides whether
// that one still belongs to the current entry.
void ReadOldRecords(TResStream& S, uint32_t EndTag, const std::function<void(const TOldRecord&)>& OnEntry) {
    TOldRecord R;
    uint32_t Header = S.ReadDWord();
    while (Header != EndTag) {
        bool Consumed = false;
        // Both lambdas see the current Header by reference: 0x0205 is field 2 with 5 bytes of
        // text.
        auto Field = [&] { return uint8_t(Header >> 8); };
        auto Len = [&] { return uint8_t(Header); };
        if (Field() == 1) {
            R.Id = S.ReadWord();
            Header = S.ReadDWord();
            Consumed = true;
        }
        // Fields are taken in rising order, so a 1 after a 2 starts the next entry. The end tag is
        // tested first so that its bytes are not taken for a field.
        if (Header != EndTag && Field() == 2) {
            R.Name = S.ReadShortString(Len());
            Header = S.ReadDWord();
            Consumed = true;
        }
        if (Header != EndTag && Field() == 3) {
            R.FileName = S.ReadShortString(Len());
            Header = S.ReadDWord();
            Consumed = true;
        }
        if (Header != EndTag && Field() == 4) {
            R.Letters = S.ReadShortString(Len());
            Header = S.ReadDWord();
            Consumed = true;
        }
        if (!Consumed) throw EResFormat("Unknown field");
        OnEntry(R);
    }
}

std::vector<uint8_t> ReadFileHead(const std::string& Path, size_t Max) {
    TFileStream F(Path, fmOpenRead);
    std::vector<uint8_t> B(Max);
    int64_t N = F.Read(B.data(), int64_t(Max));
    B.resize(size_t(N < 0 ? 0 : N));
    return B;
}

void DumpFileWords(const std::string& Path, const std::function<void(const std::string&)>& Line) {
    TFileStream F(Path, fmOpenRead);
    int64_t Size = F.Size();
    if (Size > TResStream::MaxReadSize) throw EResFormat("File too large: " + Path);
    constexpr int64_t Chunk = 16384;
    // The spare byte takes the zero that fills an odd last word: 5 bytes need 6. Only the last
    // piece can be odd, as Chunk is even.
    std::vector<uint8_t> Buf(size_t(std::min<int64_t>(Size, Chunk)) + 1);
    int64_t Done = 0;
    while (Done < Size) {
        int64_t N = std::min(Chunk, Size - Done);
        F.ReadBuffer(Buf.data(), N);
        Done += N;
        if (N % 2) Buf[size_t(N)] = 0;
        int64_t Words = (N + 1) / 2;
        for (int64_t W = 0; W < Words; ++W) {
            if (W % 8 == 0) Line("  ");
            unsigned V = Buf[size_t(2 * W)] | (Buf[size_t(2 * W + 1)] << 8);
            bool LastOfFile = Done == Size && W == Words - 1;
            Line(Format(LastOfFile ? "0x%.*x" : "0x%.*x,", {4, V}));
        }
    }
}

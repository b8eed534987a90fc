// Bounded readers of icon, cursor and bitmap files; see ResImageFile.h.
#include "ResImageFile.h"

#include <cstring>

namespace {
// Reads icon, cursor and bitmap files held in memory, checking each size and offset before any
// byte it governs is read. An icon or cursor file goes directory first; once an entry's range is
// known to lie in the file, its image header is decoded into the same record. A bitmap file gets
// only its size fields compared. Failures leave by exception, so a caller gets a complete result
// or none.
uint16_t W16(const uint8_t* P) {
    return uint16_t(P[0] | (P[1] << 8));
}
uint32_t D32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
// PNG stores its numbers high byte first, unlike the directory and bitmap fields: 00 00 01 00 is
// 256 here.
uint32_t B32(const uint8_t* P) {
    return uint32_t(P[3]) | uint32_t(P[2]) << 8 | uint32_t(P[1]) << 16 | uint32_t(P[0]) << 24;
}

const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void Bad(const char* Why) {
    throw EImageFile(Why);
}

// Reads the image's own header: a PNG's IHDR, or a bitmap info header of
// the 12-byte or the 40-byte-and-longer form.
void ReadImageHeader(const uint8_t* P, uint32_t Bytes, TIconImage& I) {
    if (Bytes >= 8 && std::memcmp(P, PngSignature, 8) == 0) {
        // 26 bytes reach through the colour type at offset 25, the last byte read in this branch.
        if (Bytes < 26 || std::memcmp(P + 12, "IHDR", 4) != 0) Bad("PNG image without its header");
        uint32_t W = B32(P + 16), H = B32(P + 20);
        uint8_t Depth = P[24], ColorType = P[25];
        // Samples per pixel by colour type, with 0 for the undefined types 1 and 5. Type 6 at
        // depth 8 gives 4 * 8 = 32 bits per pixel.
        static const uint8_t Channels[7] = {1, 0, 3, 1, 2, 0, 4};
        if (ColorType > 6 || Channels[ColorType] == 0) Bad("PNG image of an unknown colour type");
        if (W == 0 || H == 0 || W > 32767 || H > 32767) Bad("PNG image of impossible size");
        I.ImageWidth = W;
        // Doubled to agree with bitmap images in icons, whose header height counts the colour rows
        // and the mask rows together: a PNG 256 high gives 512.
        I.ImageHeight = 2 * H;
        I.ImagePlanes = 1;
        I.ImageBitCount = uint16_t(Depth * Channels[ColorType]);
        return;
    }
    if (Bytes < 12) Bad("image too short for its header");
    uint32_t HeaderSize = D32(P);
    if (HeaderSize == 12) {
        I.ImageWidth = W16(P + 4);
        I.ImageHeight = W16(P + 6);
        I.ImagePlanes = W16(P + 8);
        I.ImageBitCount = W16(P + 10);
    } else {
        // Together the two limits prove that at least 40 bytes are present, which covers the reads
        // up to offset 15.
        if (HeaderSize < 40 || HeaderSize > Bytes) Bad("image header larger than the image");
        // Read as signed, so a negative height, which marks a top-down bitmap, is refused below.
        int32_t W = int32_t(D32(P + 4)), H = int32_t(D32(P + 8));
        if (W <= 0 || H <= 0 || W > 65535 || H > 65535) Bad("image of impossible size");
        I.ImageWidth = uint32_t(W);
        I.ImageHeight = uint32_t(H);
        I.ImagePlanes = W16(P + 12);
        I.ImageBitCount = W16(P + 14);
    }
    if (I.ImageWidth == 0 || I.ImageHeight == 0) Bad("image of no size");
}
} // namespace

TIconFile ParseIconFile(const uint8_t* Data, size_t Size, uint16_t Type) {
    if (Size < 6) Bad("no directory header");
    TIconFile F;
    F.Reserved = W16(Data);
    F.Type = W16(Data + 2);
    uint16_t Count = W16(Data + 4);
    if (F.Reserved != 0 || F.Type != Type) Bad("not a file of this kind");
    if (Count == 0 || Count > MaxIconImages) Bad("image count out of range");
    uint64_t DirEnd = 6 + uint64_t(Count) * 16;
    if (DirEnd > Size) Bad("directory runs past the end of the file");
    for (uint16_t N = 0; N < Count; ++N) {
        const uint8_t* E = Data + 6 + size_t(N) * 16;
        TIconImage I;
        I.Width = E[0];
        I.Height = E[1];
        I.ColorCount = E[2];
        I.Reserved = E[3];
        I.Planes = W16(E + 4);
        I.BitCount = W16(E + 6);
        I.Bytes = D32(E + 8);
        I.Offset = D32(E + 12);
        // The sum is made in 64 bits; in 32 bits an offset of 0xFFFFFFF0 with 0x20 bytes would
        // wrap to 0x10 and pass. ReadImageHeader relies on this check having come first.
        if (I.Offset < DirEnd || uint64_t(I.Offset) + I.Bytes > Size) Bad("image outside the file");
        ReadImageHeader(Data + I.Offset, I.Bytes, I);
        F.Images.push_back(I);
    }
    return F;
}

TBitmapFile ParseBitmapFile(const uint8_t* Data, size_t Size) {
    if (Size < 2 || Data[0] != 'B' || Data[1] != 'M') Bad("not a bitmap file");
    if (Size < 14 + 12) Bad("bitmap file too short");
    TBitmapFile B;
    B.FileSize = D32(Data + 2);
    uint32_t BitsOffset = D32(Data + 10);
    uint32_t InfoSize = D32(Data + 14);
    // The header's sizes must fit each other and the file.
    if (B.FileSize > Size || B.FileSize < 14 + 12) Bad("file size field does not match the file");
    if (InfoSize < 12 || uint64_t(14) + InfoSize > B.FileSize) Bad("info header does not fit");
    // The sum cannot wrap, because the line before has already held InfoSize within FileSize.
    if (BitsOffset < 14 + InfoSize || BitsOffset > B.FileSize) Bad("bits outside the bitmap");
    B.DataSize = B.FileSize - 14;
    return B;
}

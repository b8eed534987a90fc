// Bounded readers of icon, cursor and bitmap files; see ResImageFile.h.
#include "ResImageFile.h"

#include "bytes/ByteSource.h"

#include <cstring>

namespace {

// Turns the raw bytes of an icon, cursor or bitmap file into a small record of checked offsets and
// sizes. The two parse functions at the end wrap the caller's bytes in a bounded view and run the
// matching private reader, and a failed read leaves them as EImageFile just as a failed check
// does. For icons the directory is checked first, then each entry in turn, and the entry's bytes
// go to ReadImageHeader as a view of their own.
const uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void Bad(const char* Why) { throw EImageFile(Why); }

// Reads the image's own header: a PNG's IHDR, or a bitmap info header of
// the 12-byte or the 40-byte-and-longer form.
void ReadImageHeader(const bytes::TByteView& P, TIconImage& I) {
    const uint64_t Bytes = P.Size();
    if (Bytes >= 8 && std::memcmp(P.Span(0, 8).data(), PngSignature, 8) == 0) {
        // Signature 8, chunk length 4 and chunk name 4 put the width at byte 16; the colour type
        // at byte 25 is the last one read, hence 26.
        if (Bytes < 26 || std::memcmp(P.Span(12, 4).data(), "IHDR", 4) != 0) Bad("PNG image without its header");
        uint32_t W = P.U32BE(16), H = P.U32BE(20);
        uint8_t Depth = P.U8(24), ColorType = P.U8(25);
        // Samples per pixel, indexed by colour type; 0 marks the numbers PNG leaves undefined.
        // Depth 8 with colour type 6 gives 8 * 4 = 32 bits.
        static const uint8_t Channels[7] = {1, 0, 3, 1, 2, 0, 4};
        if (ColorType > 6 || Channels[ColorType] == 0) Bad("PNG image of an unknown colour type");
        if (W == 0 || H == 0 || W > 32767 || H > 32767) Bad("PNG image of impossible size");
        I.ImageWidth = W;
        // Doubled to match a bitmap in an icon, whose height counts colour and mask: 256 becomes
        // 512. The 32767 limit keeps the result within 16 bits.
        I.ImageHeight = 2 * H;
        I.ImagePlanes = 1;
        I.ImageBitCount = uint16_t(Depth * Channels[ColorType]);
        return;
    }
    if (Bytes < 12) Bad("image too short for its header");
    uint32_t HeaderSize = P.U32(0);
    if (HeaderSize == 12) {
        I.ImageWidth = P.U16(4);
        I.ImageHeight = P.U16(6);
        I.ImagePlanes = P.U16(8);
        I.ImageBitCount = P.U16(10);
    } else {
        if (HeaderSize < 40 || HeaderSize > Bytes) Bad("image header larger than the image");
        // Read as signed, so a top-down bitmap's negative height is refused.
        int32_t W = P.I32(4), H = P.I32(8);
        if (W <= 0 || H <= 0 || W > 65535 || H > 65535) Bad("image of impossible size");
        I.ImageWidth = uint32_t(W);
        I.ImageHeight = uint32_t(H);
        I.ImagePlanes = P.U16(12);
        I.ImageBitCount = P.U16(14);
    }
    if (I.ImageWidth == 0 || I.ImageHeight == 0) Bad("image of no size");
}

TIconFile IconFile(const bytes::TByteView& V, uint16_t Type) {
    if (V.Size() < 6) Bad("no directory header");
    TIconFile F;
    F.Reserved = V.U16(0);
    F.Type = V.U16(2);
    uint16_t Count = V.U16(4);
    if (F.Reserved != 0 || F.Type != Type) Bad("not a file of this kind");
    if (Count == 0 || Count > MaxIconImages) Bad("image count out of range");
    uint64_t DirEnd = 6 + uint64_t(Count) * 16;
    if (DirEnd > V.Size()) Bad("directory runs past the end of the file");
    for (uint16_t N = 0; N < Count; ++N) {
        const uint64_t E = 6 + uint64_t(N) * 16;
        TIconImage I;
        I.Width = V.U8(E);
        I.Height = V.U8(E + 1);
        I.ColorCount = V.U8(E + 2);
        I.Reserved = V.U8(E + 3);
        I.Planes = V.U16(E + 4);
        I.BitCount = V.U16(E + 6);
        I.Bytes = V.U32(E + 8);
        I.Offset = V.U32(E + 12);
        // The sum is taken in 64 bits, so an offset near 4 GiB cannot wrap round to a small end.
        if (I.Offset < DirEnd || uint64_t(I.Offset) + I.Bytes > V.Size()) Bad("image outside the file");
        ReadImageHeader(V.Sub(I.Offset, I.Bytes), I);
        F.Images.push_back(I);
    }
    return F;
}

TBitmapFile BitmapFile(const bytes::TByteView& V) {
    if (V.Size() < 2 || V.U8(0) != 'B' || V.U8(1) != 'M') Bad("not a bitmap file");
    if (V.Size() < 14 + 12) Bad("bitmap file too short");
    TBitmapFile B;
    B.FileSize = V.U32(2);
    uint32_t BitsOffset = V.U32(10);
    uint32_t InfoSize = V.U32(14);
    // The header's sizes must fit each other and the file.
    if (B.FileSize > V.Size() || B.FileSize < 14 + 12) Bad("file size field does not match the file");
    if (InfoSize < 12 || uint64_t(14) + InfoSize > B.FileSize) Bad("info header does not fit");
    // InfoSize is at most FileSize - 14 by now, so this 32-bit sum cannot overflow.
    if (BitsOffset < 14 + InfoSize || BitsOffset > B.FileSize) Bad("bits outside the bitmap");
    B.DataSize = B.FileSize - 14;
    return B;
}
}  // namespace

// A field the checks above missed is still refused as a bad file.
TIconFile ParseIconFile(const uint8_t* Data, size_t Size, uint16_t Type) {
    try {
        return IconFile(bytes::TByteView(Data, Size), Type);
    } catch (const EReadError& e) {
        Bad(e.what());
    }
}

TBitmapFile ParseBitmapFile(const uint8_t* Data, size_t Size) {
    try {
        return BitmapFile(bytes::TByteView(Data, Size));
    } catch (const EReadError& e) {
        Bad(e.what());
    }
}

// Cursor preview decoding and icon image choice; see CurImage.h.
#include "CurImage.h"

#include <cstdlib>

namespace {
uint32_t D32(const uint8_t* P) {
    return uint32_t(P[0]) | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24;
}
uint16_t W16(const uint8_t* P) { return uint16_t(P[0] | (P[1] << 8)); }

// Header and two-colour table in front of the masks.
constexpr uint32_t MaskStart = 48;
constexpr uint32_t RowBytes = 4;
} // namespace

TCursorPicture DecodeCursorPreview(const uint8_t* Data, size_t Size) {
    TCursorPicture out;
    TIconFile F;
    try {
        F = ParseIconFile(Data, Size, 2);
    } catch (const EImageFile&) {
        return out;
    }
    // The parser has checked that the image lies inside the file, and so
    // does every read below against its byte count.
    const TIconImage& I = F.Images.front();
    const int W = I.Width, H = I.Height;
    if (W == 0 || H == 0 || W > 32 || H > 32) return out;
    const uint8_t* P = Data + I.Offset;
    if (I.Bytes < MaskStart + 2 * RowBytes * uint32_t(H)) return out;
    if (D32(P) != 40 || W16(P + 14) != 1 || I.ImageWidth > 32) return out;
    const uint8_t* Xor = P + MaskStart;
    const uint8_t* And = Xor + RowBytes * uint32_t(H);
    out.Width = W;
    out.Height = H;
    out.Pixels.resize(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y) {
        // The file keeps its rows bottom-up.
        const size_t row = size_t(H - 1 - y) * RowBytes;
        for (int x = 0; x < W; ++x) {
            const int shift = 7 - x % 8;
            const bool a = (And[row + size_t(x / 8)] >> shift) & 1;
            const bool o = (Xor[row + size_t(x / 8)] >> shift) & 1;
            uint32_t c;
            if (a && !o) c = 0x00000000u;
            else if (!a && o) c = 0xFFFFFFFFu;
            else c = 0xFF000000u;
            out.Pixels[size_t(y) * size_t(W) + size_t(x)] = c;
        }
    }
    return out;
}

size_t NearestIconImage(const TIconFile& File, int Size) {
    size_t best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < File.Images.size(); ++i) {
        const TIconImage& I = File.Images[i];
        const long w = I.Width ? I.Width : 256, h = I.Height ? I.Height : 256;
        const long d = std::labs(w - Size) + std::labs(h - Size);
        if (bestDistance < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

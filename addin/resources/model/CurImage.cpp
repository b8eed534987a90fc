// Cursor preview decoding and icon image choice; see CurImage.h.
#include "CurImage.h"

#include "bytes/ByteSource.h"

#include <cstdlib>

namespace {
// Header and two-colour table in front of the masks.
constexpr uint32_t MaskStart = 48;
constexpr uint32_t RowBytes = 4;

TCursorPicture Decode(const bytes::TByteView& P, const TIconImage& I) {
    TCursorPicture out;
    const int W = I.Width, H = I.Height;
    if (W == 0 || H == 0 || W > 32 || H > 32) return out;
    if (P.Size() < MaskStart + 2 * RowBytes * uint32_t(H)) return out;
    if (P.U32(0) != 40 || P.U16(14) != 1 || I.ImageWidth > 32) return out;
    const uint64_t Xor = MaskStart;
    const uint64_t And = Xor + RowBytes * uint32_t(H);
    std::vector<uint32_t> pixels(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y) {
        // The file keeps its rows bottom-up.
        const size_t row = size_t(H - 1 - y) * RowBytes;
        for (int x = 0; x < W; ++x) {
            const int shift = 7 - x % 8;
            const bool a = (P.U8(And + row + size_t(x / 8)) >> shift) & 1;
            const bool o = (P.U8(Xor + row + size_t(x / 8)) >> shift) & 1;
            uint32_t c;
            if (a && !o)
                c = 0x00000000u;
            else if (!a && o)
                c = 0xFFFFFFFFu;
            else
                c = 0xFF000000u;
            pixels[size_t(y) * size_t(W) + size_t(x)] = c;
        }
    }
    out.Width = W;
    out.Height = H;
    out.Pixels = std::move(pixels);
    return out;
}
}  // namespace

TCursorPicture DecodeCursorPreview(const uint8_t* Data, size_t Size) {
    try {
        // The parser has checked that the image lies inside the file, and
        // the view checks every read below against the image's byte count.
        const TIconFile F = ParseIconFile(Data, Size, 2);
        const TIconImage& I = F.Images.front();
        return Decode(bytes::TByteView(Data, Size).Sub(I.Offset, I.Bytes), I);
    } catch (const EImageFile&) {
        return {};
    } catch (const EReadError&) {
        return {};
    }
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

// The PNG check; see PngCheck.h.
#include "bytes/PngCheck.h"

#include "bytes/ByteSource.h"

#include <algorithm>
#include <cstring>

namespace bytes {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint32_t kMaxPngNumber = 0x7FFFFFFF;  // the format's limit for lengths and sides

bool Is(std::span<const uint8_t> type, const char* name) { return std::memcmp(type.data(), name, 4) == 0; }

// Bits per pixel of a valid depth and colour type, else 0.
unsigned BitsPerPixel(uint8_t depth, uint8_t color) {
    const bool small = depth == 1 || depth == 2 || depth == 4;
    const bool wide = depth == 8 || depth == 16;
    switch (color) {
    case 0:
        return small || wide ? depth : 0;
    case 3:
        return small || depth == 8 ? depth : 0;
    case 2:
        return wide ? 3u * depth : 0;
    case 4:
        return wide ? 2u * depth : 0;
    case 6:
        return wide ? 4u * depth : 0;
    default:
        return 0;
    }
}

// Adds the filtered rows of a width x height pass to Total; false as soon
// as Total passes Limit (so nothing here overflows 64 bits).
bool AddPass(uint64_t width, uint64_t height, unsigned bpp, uint64_t limit, uint64_t& total) {
    if (width == 0 || height == 0) return true;
    const uint64_t row = 1 + (width * bpp + 7) / 8;  // filter byte and the pixels; width * bpp < 2^37
    if (row > limit || height > (limit - total) / row) return false;
    total += row * height;
    return true;
}

}  // namespace

bool IsPng(std::span<const uint8_t> Data) { return Data.size() >= 8 && std::memcmp(Data.data(), kSignature, 8) == 0; }

std::optional<TPngInfo> CheckPng(std::span<const uint8_t> Data) {
    if (!IsPng(Data)) return std::nullopt;
    const TByteView d(Data);
    TPngInfo info;
    bool header = false, ended = false;
    uint64_t p = 8;
    while (!ended) {
        if (!d.Holds(p, 8)) return std::nullopt;
        const uint32_t length = d.U32BE(p);
        const auto type = d.Span(p + 4, 4);
        if (length > kMaxPngNumber || !d.Holds(p + 8, uint64_t(length) + 4)) return std::nullopt;
        if (!header) {
            if (!Is(type, "IHDR") || length != 13) return std::nullopt;
            info.Width = d.U32BE(p + 8);
            info.Height = d.U32BE(p + 12);
            info.BitDepth = d.U8(p + 16);
            info.ColorType = d.U8(p + 17);
            const uint8_t interlace = d.U8(p + 20);
            if (info.Width == 0 || info.Height == 0 || info.Width > kMaxPngNumber || info.Height > kMaxPngNumber ||
                interlace > 1 || BitsPerPixel(info.BitDepth, info.ColorType) == 0)
                return std::nullopt;
            info.Interlaced = interlace == 1;
            header = true;
        } else if (Is(type, "IDAT")) {
            info.CompressedBytes += length;
        } else if (Is(type, "IEND")) {
            ended = true;
        }
        p += 12 + uint64_t(length);
    }
    if (info.CompressedBytes == 0) return std::nullopt;

    // The rows, with one filter byte each, must come out of the compressed
    // bytes (a zlib header and its checksum among them).
    const unsigned bpp = BitsPerPixel(info.BitDepth, info.ColorType);
    const uint64_t limit = info.CompressedBytes * kDeflateMaxRatio;
    const uint64_t w = info.Width, h = info.Height;
    if (!info.Interlaced) {
        if (!AddPass(w, h, bpp, limit, info.RawBytes)) return std::nullopt;
    } else {
        // Adam7: each pass's first column and row, and its steps.
        static const uint8_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        for (const auto& s : kPasses) {
            const uint64_t pw = w > s[0] ? (w - s[0] + s[2] - 1) / s[2] : 0;
            const uint64_t ph = h > s[1] ? (h - s[1] + s[3] - 1) / s[3] : 0;
            if (!AddPass(pw, ph, bpp, limit, info.RawBytes)) return std::nullopt;
        }
    }
    return info;
}

}  // namespace bytes

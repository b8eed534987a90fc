// DIB decoding and the icon, cursor and bitmap file forms. The decoder
// works on the resource's own bytes: the size of every row, table and mask
// is computed in 64 bits and checked against the data before any pixel is
// touched, so the picture it allocates is never larger than 32 pixels per
// byte of input.
#include "ResImage.h"

#include "bytes/PngCheck.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace lanterix {

namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr int64_t kMaxSide = 32767;  // what a QImage side can hold safely
constexpr uint64_t kRlePixelsPerByte = 255;

// One colour component of a 16- or 32-bit pixel. max is the mask moved down to bit 0, so it is
// also the largest value the component can take.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;
    uint8_t Get(uint32_t v) const {
        // An absent mask has max 0, so this return also keeps the division below from dividing by
        // zero.
        if (!mask) return 0;
        const uint32_t x = (v & mask) >> shift;
        // Scales to 0..255 with rounding: in a 5-bit channel (max 31), 16 gives (4080 + 15) / 31 =
        // 132 and 31 gives 255. The product is 64-bit because a wide mask would overflow 32 bits.
        return uint8_t((uint64_t(x) * 255 + max / 2) / max);
    }
};

Channel MakeChannel(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask) {
        c.shift = std::countr_zero(mask);
        c.max = mask >> c.shift;
    }
    return c;
}

// Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
// units, so 12 bytes.
uint64_t RowBytes(int64_t width, unsigned bpp) { return ((uint64_t(width) * bpp + 31) / 32) * 4; }

// Paints run-length data over a picture the caller has already filled, so pixels that deltas or
// early line ends skip keep that fill. Reads past the data throw EReadError, which DecodeDib turns
// into EInvalidGraphic.
void DecodeRle(TByteView bits, const TDibInfo& info, const std::vector<QRgb>& pal, QImage& img) {
    const int64_t w = info.Width, h = info.Height;
    const bool four = info.Compression == kBiRle4;
    // An index beyond a short colour table gives black instead of reading outside the vector.
    auto color = [&](unsigned idx) { return idx < pal.size() ? pal[idx] : qRgb(0, 0, 0); };
    int64_t x = 0, y = 0;  // y counts rows from the bottom; deltas may run far past the picture
    uint64_t p = 0;
    auto put = [&](unsigned idx) {
        // The bounds test is what keeps writes inside the picture, since deltas and literal runs
        // can move x past the right edge. x advances even when nothing is drawn.
        if (x < w && y < h) reinterpret_cast<QRgb*>(img.scanLine(int(h - 1 - y)))[x] = color(idx);
        ++x;
    };
    // Data that stops without an end marker is accepted; the rows it did not reach keep the fill
    // colour.
    while (p + 1 < bits.Size() && y < h) {
        const uint8_t n = bits.U8(p), v = bits.U8(p + 1);
        p += 2;
        if (n) {
            // In 4-bit data the two nibbles of v alternate, high one first: v = 0x12 with n = 3
            // paints 1, 2, 1.
            for (unsigned i = 0; i < n && x < w; ++i) put(four ? ((i & 1) ? (v & 0x0F) : (v >> 4)) : v);
            continue;
        }
        if (v == 0) {
            x = 0;
            ++y;
        } else if (v == 1) {
            break;
        } else if (v == 2) {
            // A delta moves the position right and up and draws nothing. Both bytes are unsigned,
            // so x and y never go backwards here.
            x += bits.U8(p);
            y += bits.U8(p + 1);
            p += 2;
        } else {
            // Literal pixels: a 4-bit run of 5 takes (5 + 1) / 2 = 3 bytes.
            const uint64_t bytes = four ? (v + 1) / 2 : v;
            const TByteView run = bits.Sub(p, bytes);
            for (unsigned i = 0; i < v; ++i)
                put(four ? ((i & 1) ? (run.U8(i / 2) & 0x0F) : (run.U8(i / 2) >> 4)) : run.U8(i));
            // Literal runs are padded to an even length, so those 3 bytes advance p by 4. Without
            // this the next pair would be read out of step.
            p += (bytes + 1) & ~uint64_t(1);
        }
    }
}

}  // namespace

TDibInfo ReadDibInfo(std::span<const uint8_t> dib, bool icon, const char* errorText) {
    try {
        const TByteView d(dib, errorText);
        TDibInfo info;
        info.HeaderSize = d.U32(0);
        int64_t rawHeight;
        // The core header has unsigned 16-bit sides, so such a picture is never top-down.
        if (info.HeaderSize == 12) {
            info.Core = true;
            info.Width = d.U16(4);
            rawHeight = d.U16(6);
            info.BitCount = d.U16(10);
        } else if (info.HeaderSize >= 40) {
            info.Width = d.I32(4);
            rawHeight = d.I32(8);
            info.BitCount = d.U16(14);
            info.Compression = d.U32(16);
            info.ColorCount = d.U32(32);
        } else {
            throw EInvalidGraphic(errorText);
        }
        // The fields above sit at fixed offsets; this makes sure that the whole header, at the
        // length it claims, is present.
        d.Need(0, info.HeaderSize);
        info.TopDown = rawHeight < 0 && !icon;
        info.Height = rawHeight < 0 ? -rawHeight : rawHeight;
        // An icon's stored height covers both halves: 64 means a 32-row picture.
        if (icon) info.Height /= 2;
        const unsigned bpp = info.BitCount;
        if (bpp <= 8) {
            const uint64_t full = uint64_t(1) << bpp;
            // A count of 0 means a full table, and larger counts are cut to it: at 4 bits both 0
            // and 300 become 16. Above 8 bits the count is kept as given, because a table may
            // still lie before the pixels.
            if (info.Core || info.ColorCount == 0 || info.ColorCount > full) info.ColorCount = full;
        }
        info.ColorTableBytes = info.ColorCount * (info.Core ? 3 : 4);
        // Only a 40-byte header is followed by separate masks; longer headers hold them inside, so
        // adding them there would shift BitsOffset.
        if (info.HeaderSize == 40 && info.Compression == kBiBitfields)
            info.ColorTableBytes += 12;
        else if (info.HeaderSize == 40 && info.Compression == kBiAlphaBitfields)
            info.ColorTableBytes += 16;
        info.BitsOffset = info.HeaderSize + info.ColorTableBytes;
        return info;
    } catch (const EReadError&) {
        throw EInvalidGraphic(errorText);
    }
}

QImage DecodeDib(std::span<const uint8_t> dib, bool icon) {
    const char* err = icon ? kInvalidIcon : kInvalidBitmap;
    const TDibInfo info = ReadDibInfo(dib, icon, err);
    try {
        const TByteView d(dib, err);
        const unsigned bpp = info.BitCount;
        const int64_t w = info.Width, h = info.Height;
        // Limiting the sides first keeps the later size products far from 64-bit overflow and the
        // int casts exact.
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) throw EInvalidGraphic(err);
        const bool rle = (info.Compression == kBiRle8 && bpp == 8) || (info.Compression == kBiRle4 && bpp == 4);
        const bool fields = info.Compression == kBiBitfields || info.Compression == kBiAlphaBitfields;
        if (!(info.Compression == kBiRgb || rle || (fields && (bpp == 16 || bpp == 32)))) throw EInvalidGraphic(err);
        if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) throw EInvalidGraphic(err);
        // DecodeRle writes bottom-up only, and an icon's AND mask is found from a fixed row size,
        // which run-length data does not have.
        if (rle && (icon || info.TopDown)) throw EInvalidGraphic(err);

        std::vector<QRgb> pal;
        if (bpp <= 8) {
            const uint64_t step = info.Core ? 3 : 4;
            // Sub checks the whole table against the data before the loop. Entries are stored
            // blue, green, red.
            const TByteView table = d.Sub(info.HeaderSize, info.ColorCount * step);
            for (uint64_t i = 0; i < info.ColorCount; ++i)
                pal.push_back(qRgb(table.U8(i * step + 2), table.U8(i * step + 1), table.U8(i * step)));
        }
        Channel r, g, b, a;
        if (fields) {
            const uint64_t at = 40;  // after a 40-byte header, or inside a longer one
            r = MakeChannel(d.U32(at));
            g = MakeChannel(d.U32(at + 4));
            b = MakeChannel(d.U32(at + 8));
            if (info.Compression == kBiAlphaBitfields || info.HeaderSize >= 56) a = MakeChannel(d.U32(at + 12));
        } else if (bpp == 16) {
            r = MakeChannel(0x7C00), g = MakeChannel(0x03E0), b = MakeChannel(0x001F);
        } else if (bpp == 32) {
            r = MakeChannel(0x00FF0000), g = MakeChannel(0x0000FF00), b = MakeChannel(0x000000FF);
            // A V4 or V5 header names its alpha mask even without bit fields.
            if (info.HeaderSize >= 56 && !icon) a = MakeChannel(d.U32(52));
        }

        // The picture is allocated only once the data can fill it: rows
        // must all be there, and run-length data may skip pixels, but not
        // more than a run's 255 pixels per byte.
        const TByteView bits = d.From(info.BitsOffset);
        const uint64_t stride = RowBytes(w, bpp);
        // For example, a 1000 x 1000 run-length picture needs at least 3921 bytes, as 255 * 3922
        // is the first multiple to reach 1,000,000.
        if (rle ? uint64_t(w) * uint64_t(h) > kRlePixelsPerByte * (bits.Size() + 1)
                : !bits.Holds(0, stride * uint64_t(h)))
            throw EInvalidGraphic(err);
        QImage img(int(w), int(h), (icon || a.mask) ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (img.isNull()) throw EInvalidGraphic(err);
        if (rle) {
            img.fill(pal.empty() ? qRgb(0, 0, 0) : pal[0]);
            DecodeRle(bits, info, pal, img);
            return img;
        }

        bool anyAlpha = false;
        for (int64_t row = 0; row < h; ++row) {
            const uint8_t* src = bits.Data() + stride * uint64_t(row);
            const int64_t line = info.TopDown ? row : h - 1 - row;
            auto* out = reinterpret_cast<QRgb*>(img.scanLine(int(line)));
            for (int64_t x = 0; x < w; ++x) {
                QRgb c;
                switch (bpp) {
                case 1:
                case 4:
                case 8: {
                    const uint64_t bit = uint64_t(x) * bpp;
                    // Pixels are packed from the high bits down: at 4 bits, x = 0 shifts by 4 and
                    // x = 1 by 0; at 1 bit, x = 10 reads byte 1 shifted by 5.
                    const unsigned idx = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
                    c = idx < pal.size() ? pal[idx] : qRgb(0, 0, 0);
                    break;
                }
                case 16: {
                    const uint32_t v = GetU16(src + x * 2);
                    c = qRgba(r.Get(v), g.Get(v), b.Get(v), a.mask ? a.Get(v) : 255);
                    break;
                }
                case 24:
                    c = qRgb(src[x * 3 + 2], src[x * 3 + 1], src[x * 3]);
                    break;
                default: {
                    const uint32_t v = GetU32(src + x * 4);
                    if (icon) {
                        c = qRgba(src[x * 4 + 2], src[x * 4 + 1], src[x * 4], src[x * 4 + 3]);
                        // One nonzero alpha byte anywhere decides for the whole icon, so the mask
                        // can be applied only after every pixel has been read.
                        anyAlpha |= src[x * 4 + 3] != 0;
                    } else {
                        c = qRgba(r.Get(v), g.Get(v), b.Get(v), a.mask ? a.Get(v) : 255);
                    }
                }
                }
                out[x] = c;
            }
        }
        if (icon) {
            // The AND mask gives transparency, unless a 32-bit image carries
            // its own alpha. A missing mask leaves the picture opaque.
            const uint64_t maskAt = stride * uint64_t(h);
            // The mask has its own row size, at 1 bit per pixel: a 48-pixel row needs 6 bytes and
            // takes 8.
            const uint64_t maskStride = RowBytes(w, 1);
            const bool haveMask = bits.Holds(maskAt, maskStride * uint64_t(h));
            for (int64_t row = 0; row < h; ++row) {
                auto* out = reinterpret_cast<QRgb*>(img.scanLine(int(h - 1 - row)));
                const uint8_t* m = haveMask ? bits.Data() + maskAt + maskStride * uint64_t(row) : nullptr;
                for (int64_t x = 0; x < w; ++x) {
                    if (bpp == 32 && anyAlpha) continue;
                    const bool clear = m && ((m[x / 8] >> (7 - x % 8)) & 1);
                    // Forcing alpha to 255 matters for 32-bit icons whose alpha bytes are all 0,
                    // which would otherwise be invisible.
                    out[x] = clear ? qRgba(0, 0, 0, 0) : (out[x] | 0xFF000000u);
                }
            }
        }
        return img;
    } catch (const EReadError&) {
        throw EInvalidGraphic(err);
    }
}

QImage IconFromResource(std::span<const uint8_t> data, bool isIcon) {
    if (!isIcon) {
        // Checked first because subspan past the end is undefined. The 4 bytes skipped are the hot
        // spot.
        if (data.size() < 4) throw EInvalidGraphic(kInvalidIcon);
        data = data.subspan(4);
    }
    if (IsPng(data)) {
        // Qt's decoder believes the image's chunk lengths and sizes: only
        // an image whose bytes can hold what it claims reaches it.
        if (!CheckPng(data)) throw EInvalidGraphic(kInvalidIcon);
        QImage img = QImage::fromData(data.data(), int(std::min<size_t>(data.size(), 0x7FFFFFFF)), "PNG");
        if (img.isNull()) throw EInvalidGraphic(kInvalidIcon);
        return img.convertToFormat(QImage::Format_ARGB32);
    }
    return DecodeDib(data, true);
}

void SaveIconFile(TOutStream& out, std::span<const uint8_t> data, bool isIcon) {
    // Decoding comes before the first write, so a bad image throws with nothing written; it also
    // guarantees the 4 hot spot bytes read below. The decoded picture supplies only the width and
    // height.
    const QImage img = IconFromResource(data, isIcon);
    uint16_t field1 = 1, field2 = 32;  // planes and bit count, or the hot spot
    uint8_t colors = 0;
    std::span<const uint8_t> image = data;
    if (!isIcon) {
        field1 = GetU16(data.data());
        field2 = GetU16(data.data() + 2);
        image = data.subspan(4);
    }
    if (!IsPng(image)) {
        const TDibInfo info = ReadDibInfo(image, true, kInvalidIcon);
        if (isIcon) field2 = info.BitCount;
        // 4 bits give 16 colours; from 8 bits up the count does not fit the byte and stays 0.
        if (info.BitCount < 8) colors = uint8_t(1u << info.BitCount);
    }
    out.WriteU16(0);
    out.WriteU16(isIcon ? 1 : 2);
    out.WriteU16(1);
    // A side of 256 or more does not fit the byte either and is written as 0.
    out.WriteU8(img.width() >= 256 ? 0 : uint8_t(img.width()));
    out.WriteU8(img.height() >= 256 ? 0 : uint8_t(img.height()));
    out.WriteU8(colors);
    out.WriteU8(0);
    out.WriteU16(field1);
    out.WriteU16(field2);
    out.WriteU32(uint32_t(image.size()));
    // The image starts right after the fields written here: 6 bytes of file header and a 16-byte
    // entry.
    out.WriteU32(22);
    out.WriteBytes(image);
}

void SaveBitmapFile(TOutStream& out, std::span<const uint8_t> dib) {
    // Only the header is parsed, so a bad one throws before any output, but the pixels are not
    // checked.
    const TDibInfo info = ReadDibInfo(dib, false, kInvalidBitmap);
    out.WriteU16(0x4D42);
    out.WriteU32(uint32_t(uint64_t(dib.size()) + 14));
    out.WriteU16(0);
    out.WriteU16(0);
    // With a 40-byte header and 256 colours, BitsOffset is 40 + 1024 = 1064 and this field is
    // 1078.
    out.WriteU32(uint32_t(14 + info.BitsOffset));
    out.WriteBytes(dib);
}

}  // namespace lanterix

// Pictures from resource bytes: our own decoder of device-independent
// bitmaps (1, 4, 8, 16, 24 and 32 bits per pixel, RLE, bit fields, core and
// info headers, icon masks), the icon and cursor builder that stands in for
// the platform's icon-from-resource call, and the writers of the ".ICO",
// ".CUR" and ".BMP" file forms. Every field is checked against the bytes
// that hold it; a bad image raises EInvalidGraphic.
#pragma once

#include "bytes/ByteSource.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace lanterix {

// Every read goes through the platform's bounded reader.
using namespace bytes;

class EInvalidGraphic : public std::runtime_error {
  public:
    explicit EInvalidGraphic(const std::string& msg) : std::runtime_error(msg) {}
};

inline const char* const kInvalidBitmap = "Bitmap image is not valid";
inline const char* const kInvalidIcon = "Icon image is not valid";

// What a DIB header says, with sizes worked out in 64 bits.
struct TDibInfo {
    uint32_t HeaderSize = 0;
    int64_t Width = 0;
    int64_t Height = 0;  // rows of the picture (an icon's XOR half)
    bool TopDown = false;
    uint16_t BitCount = 0;
    uint32_t Compression = 0;
    uint64_t ColorCount = 0;       // colour table entries
    uint64_t ColorTableBytes = 0;  // including the masks that follow a 40-byte header
    uint64_t BitsOffset = 0;       // from the start of the DIB
    bool Core = false;
};

// Parses the header; `icon` halves the height (XOR and AND halves).
// Throws EInvalidGraphic(errorText) when the header cannot be read.
TDibInfo ReadDibInfo(std::span<const uint8_t> dib, bool icon, const char* errorText);

// Decodes a DIB without file header. Bitmaps give Format_RGB32 (or ARGB32
// when the header names an alpha mask); icons give Format_ARGB32 with the
// AND mask, or the alpha channel of a 32-bit image, as transparency.
QImage DecodeDib(std::span<const uint8_t> dib, bool icon);

// RT_ICON data (a DIB or a PNG image) or RT_CURSOR data (hot spot, then the
// image) as a picture.
QImage IconFromResource(std::span<const uint8_t> data, bool isIcon);
// Writes one icon or cursor resource as an icon file (type 1) or a cursor
// file (type 2, with its hot spot). The bytes are checked first, so only a
// picture that decodes is written.
void SaveIconFile(TOutStream& out, std::span<const uint8_t> data, bool isIcon);
// Writes the 14-byte bitmap file header and then the DIB unchanged.
void SaveBitmapFile(TOutStream& out, std::span<const uint8_t> dib);

}  // namespace lanterix

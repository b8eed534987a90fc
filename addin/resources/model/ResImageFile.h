// Readers of the image files that bitmaps, icons and cursors name: icon and
// cursor files (a directory of images) and bitmap files. They take the
// file's bytes, check every offset and size against them, and either give
// back what the writers need or throw EImageFile; nothing they return points
// outside the bytes, so the writers copy without further checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rtl/SysUtils.h"

class EImageFile : public Exception {
  public:
    using Exception::Exception;
};

// One image of an icon or cursor file: its directory entry, where its bytes
// are, and what its own header says.
struct TIconImage {
    uint8_t Width = 0, Height = 0, ColorCount = 0, Reserved = 0;
    uint16_t Planes = 0, BitCount = 0;  // icons; the hot spot's x and y in cursors
    uint32_t Bytes = 0, Offset = 0;
    // From the image itself (a device-independent bitmap or a PNG). Height is
    // the bitmap's full height, colour and mask together, as cursor groups
    // give it.
    uint32_t ImageWidth = 0, ImageHeight = 0;
    uint16_t ImagePlanes = 0, ImageBitCount = 0;

    uint16_t HotX() const { return Planes; }
    uint16_t HotY() const { return BitCount; }
    // The bit count for a group entry: the directory's, else the image's.
    uint16_t GroupBitCount() const { return BitCount ? BitCount : ImageBitCount; }
};

struct TIconFile {
    uint16_t Reserved = 0, Type = 0;
    std::vector<TIconImage> Images;
};

// More images than any real icon holds; a directory beyond it is refused.
constexpr size_t MaxIconImages = 1024;

// Type is 1 for an icon file, 2 for a cursor file.
TIconFile ParseIconFile(const uint8_t* Data, size_t Size, uint16_t Type);

// A bitmap file: the bitmap (the file from its 15th byte on) is DataSize
// bytes long, as its file header says and the file holds.
struct TBitmapFile {
    uint32_t FileSize = 0;
    uint32_t DataSize = 0;
};
TBitmapFile ParseBitmapFile(const uint8_t* Data, size_t Size);

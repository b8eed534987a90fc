// The pictures that the image editors show of icon and cursor files, taken
// from the file's bytes: the cursor preview (the first image of a cursor
// file, a monochrome image of at most 32 by 32 pixels, with its AND and XOR
// masks) and the choice of the image that stands for an icon file. Every
// field is checked against the bytes; a file that is cut or lies gives an
// empty picture, never a read outside them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ResImageFile.h"

// Pixels as 0xAARRGGBB, top row first. What a cursor's masks mean: AND 1
// and XOR 0 is transparent, AND 0 gives black (XOR 0) or white (XOR 1), and
// AND 1 with XOR 1 (the screen inverted) is drawn black.
struct TCursorPicture {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    bool Empty() const { return Pixels.empty(); }
};

// Larger cursor files are not read for a preview.
constexpr size_t MaxPreviewFileSize = 1 << 20;

// The first image of a cursor file, when it has one bit per pixel and at
// most 32 rows of 32 pixels; an empty picture otherwise.
TCursorPicture DecodeCursorPreview(const uint8_t* Data, size_t Size);

// The index of the image of an icon or cursor directory whose size is
// nearest to Size by Size pixels (a width or height of 0 in the directory
// means 256); the first of equals wins.
size_t NearestIconImage(const TIconFile& File, int Size);

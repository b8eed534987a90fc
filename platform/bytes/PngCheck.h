// The check a PNG image passes before any decoder sees it. A decoder trusts
// the image's own numbers: a chunk that claims 2 GB in a file of 958 bytes
// makes it allocate 2 GB before it finds the bytes missing, and a header
// that claims a huge picture makes it allocate the picture. Here every chunk
// must lie inside the data, and the picture's rows must fit in what its
// compressed data can give at deflate's best ratio, so the memory a decode
// of an image that passes takes is bounded by the image's size. The
// explorer and the resource editor both call it before handing a PNG image
// to Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace bytes {

// Deflate gives at most 258 bytes for 2 bits of input.
constexpr uint64_t kDeflateMaxRatio = 1032;

struct TPngInfo {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint8_t BitDepth = 0;
    uint8_t ColorType = 0;
    bool Interlaced = false;
    uint64_t CompressedBytes = 0;  // the IDAT chunks' data together
    uint64_t RawBytes = 0;         // the filtered rows the compressed data must give
};

// True when Data begins with the PNG signature.
bool IsPng(std::span<const uint8_t> Data);

// The header of a PNG image whose chunks, from the signature to IEND, all
// lie inside Data, whose header is valid and whose rows its IDAT data can
// hold; nothing for any other bytes. CRCs are left to the decoder.
std::optional<TPngInfo> CheckPng(std::span<const uint8_t> Data);

}  // namespace bytes

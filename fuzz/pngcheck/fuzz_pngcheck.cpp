// Feeds arbitrary bytes to the PNG check. What it lets through must be
// bounded by the bytes: its compressed data lies inside them, and the rows
// it promises fit what that data can give.
#include "bytes/PngCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const auto info = bytes::CheckPng({Data, Size});
    if (!info) return 0;
    if (!bytes::IsPng({Data, Size}) || info->CompressedBytes == 0 || info->CompressedBytes > Size ||
        info->RawBytes > info->CompressedBytes * bytes::kDeflateMaxRatio || info->Width == 0 || info->Height == 0)
        __builtin_trap();
    return 0;
}

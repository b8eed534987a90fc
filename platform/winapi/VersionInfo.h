// The version service: size, read and query of a file's version resource
// (VS_VERSIONINFO), in its 32-bit form (UTF-16 keys, type words) and its
// 16-bit form (8-bit keys). The resource is found in PE, NE, .RES files and
// in our own binaries through ResourceImage. Every walk over the block is
// bounded by the block's own size and by its parent's: a truncated block, or
// a length of 0 or beyond its parent, ends the walk with "no version
// information" (size 0, or false) and never loops.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace winapi {

struct VS_FIXEDFILEINFO {
    uint32_t dwSignature;  // 0xFEEF04BD
    uint32_t dwStrucVersion;
    uint32_t dwFileVersionMS;
    uint32_t dwFileVersionLS;
    uint32_t dwProductVersionMS;
    uint32_t dwProductVersionLS;
    uint32_t dwFileFlagsMask;
    uint32_t dwFileFlags;
    uint32_t dwFileOS;
    uint32_t dwFileType;
    uint32_t dwFileSubtype;
    uint32_t dwFileDateMS;
    uint32_t dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr uint32_t VS_FFI_SIGNATURE = 0xFEEF04BD;

// Size in bytes of the version resource of `fileName`; 0 when it has none,
// when the file is missing, or when the resource is not a valid block.
uint32_t GetFileVersionInfoSize(const std::string& fileName);

// Copies at most `len` bytes of the version resource into `data`.
bool GetFileVersionInfo(const std::string& fileName, uint32_t len, void* data);

// Looks up `subBlock` in the `blockSize` bytes at `block`:
//   "\"                                     VS_FIXEDFILEINFO, len = 52
//   "\StringFileInfo\<lang><codepage>\<name>" the text; len in characters
//                                             (UTF-16 units in the 32-bit
//                                             form, bytes in the 16-bit form)
//   "\VarFileInfo\Translation"                pairs of 16-bit numbers, len in bytes
// Keys ignore case. `value` points into `block`.
bool VerQueryValue(const void* block, uint32_t blockSize, const std::string& subBlock, const void** value,
                   uint32_t* len);

// A text value as 8-bit text in code page 1252, cut at its first NUL.
std::optional<std::string> VerQueryString(const void* block, uint32_t blockSize, const std::string& subBlock);

// The fixed file information, when "\" holds a valid one.
std::optional<VS_FIXEDFILEINFO> VerQueryFixed(const void* block, uint32_t blockSize);

}  // namespace winapi

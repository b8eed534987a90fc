// Resources of executable and resource files, and of our own binaries.
//
// The shared walker (resdir) lists the resources of a PE (32- and 64-bit) or
// NE executable and of a 32- or 16-bit .RES file; here it also reads the
// resource image an ELF file carries in its section ".qvres". Our own libraries and programs get that
// section at build time (cmake/QvResources.cmake), so they load their string
// tables, message tables and other resources through the same code that reads
// a foreign file. Every number read from a file is checked before it is used.
#pragma once

#include "bytes/ByteSource.h"
#include "resdir/ResDir.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace winapi {

// A file is not what its header claims, or a number in it points outside
// it: the bounded reader's error. Readers turn it into their own "not
// found" answer.
using EBadImage = ::EReadError;

// Resource types the system uses by number.
enum : uint16_t {
    RT_STRING = 6,
    RT_MESSAGETABLE = 11,
    RT_VERSION = 16,
};

// A resource type or name, and one resource, as the shared walker lists them.
using ResName = resdir::TResName;
using ResourceEntry = resdir::TResEntry;

enum class ImageKind { PE32, PE64, NE, Res32, Res16, Elf };

class ResourceImage {
  public:
    // Reads the resource directory of `path`; throws EBadImage when the file
    // is missing or none of the formats above.
    static ResourceImage Open(const std::string& path);

    ImageKind Kind() const { return kind_; }
    const std::vector<ResourceEntry>& Entries() const { return entries_; }
    // The entry of a numbered type and number in the language the
    // platform's lookup takes among several: neutral, else U.S. English,
    // else the first in the directory; nullptr if none.
    const ResourceEntry* Find(uint16_t type, uint16_t id) const;
    // First entry of a numbered type.
    const ResourceEntry* FindFirst(uint16_t type) const;
    // The entry's bytes; throws EBadImage when they lie outside the file.
    std::vector<uint8_t> Data(const ResourceEntry& entry) const;

  private:
    ResourceImage() = default;
    std::shared_ptr<bytes::TByteSource> file_;
    ImageKind kind_ = ImageKind::Res32;
    std::vector<ResourceEntry> entries_;
};

// The file of the library or program that holds `addressInModule` (dladdr).
std::string ModuleFileName(const void* addressInModule);

// The file of the module whose code calls this. Inline and with hidden
// visibility, so each library and program resolves its own anchor.
inline std::string ThisModuleFile() {
    static const char anchor = 0;
    return ModuleFileName(&anchor);
}

// The bytes of resource (type, id) of a file, or nothing.
std::optional<std::vector<uint8_t>> LoadResourceData(const std::string& file, uint16_t type, uint16_t id);

// String `id` of the string tables of a file, in code page 1252; empty when
// the string or the file is missing.
std::string LoadStr(const std::string& file, unsigned id);

// Text of message `id` of the message tables of a file, in code page 1252.
std::optional<std::string> LoadMessage(const std::string& file, uint32_t id);

// Message `id` of the message table of one language, as FormatMessage gives
// it from a module: language 0 takes the language-neutral table, else US
// English, else the first table; any other language only its own table.
// The escapes %0 %n %r %t %b %% %. %! and "% " are applied. There are no
// arguments, so inserts (%1 .. %99) stay as written instead of failing.
std::optional<std::string> FormatModuleMessage(const std::string& file, uint32_t id, uint16_t language);
// The escape step alone.
std::string ApplyMessageEscapes(const std::string& text);

}  // namespace winapi

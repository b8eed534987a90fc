// The one walker of resource directories: PE (32- and 64-bit), NE, and the
// 32- and 16-bit .RES forms, read through the bounded reader. It lists what
// a file holds (type, name, language, memory flags, place and size of the
// data) and leaves every policy to its callers: the version and string
// services look resources up by number, the explorer builds its sorted tree
// of types on the same walk. Where a format keeps more than the common entry
// says (the PE directory tree with its data entries, the NE alignment shift
// and per-type records), the walker hands that over too, so no caller walks
// the bytes again. Every number read from the file is checked before use; a
// structure outside the file raises EReadError with the view's text.
#pragma once

#include "bytes/ByteSource.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace resdir {

// A resource type or name: a number, or a text (which may be empty).
struct TResName {
    uint16_t Id = 0;
    std::u16string Name;
    bool IsString = false;
    bool IsId() const { return !IsString; }
};

// One resource as every format can tell it.
struct TResEntry {
    TResName Type;
    TResName Name;
    uint16_t Language = 0;
    uint16_t MemoryFlags = 0;
    uint64_t Offset = 0;  // of the data in the file; kUnmappedOffset when no PE section holds it
    uint32_t Size = 0;
};

// The offset of PE data outside every section: no source holds it, so a
// read of it fails as a read past the end does.
constexpr uint64_t kUnmappedOffset = UINT64_MAX;

// No real file holds more; a hostile directory that points back at itself
// many times stops here instead of growing without end.
constexpr size_t kMaxEntries = 65536;
// The error of a file that holds more.
inline constexpr const char* kTooManyResources = "too many resources";
// Likewise for the UTF-16 units of the string names of a file's entries.
constexpr size_t kMaxNameUnits = size_t(1) << 22;

// --- PE ----------------------------------------------------------------------

struct TPeSection {
    char Name[8] = {};
    uint32_t VirtualSize = 0;
    uint32_t VirtualAddress = 0;
    uint32_t SizeOfRawData = 0;
    uint32_t PointerToRawData = 0;
};

// What the headers of a PE image say about its resources.
struct TPeHeaders {
    bool Is64 = false;
    std::vector<TPeSection> Sections;
    uint32_t ResourceRva = 0;  // 0: no resource directory
    uint32_t ResourceSize = 0;
    // The file offset of [rva, rva + length) through the section that holds
    // it; throws EReadError when no section holds it whole.
    uint64_t RvaToOffset(uint32_t rva, uint32_t length) const;
};

// Reads the optional header and the section table of the image whose "PE"
// signature stands at ntHeaders.
TPeHeaders ReadPeHeaders(bytes::TPagedView& file, uint64_t ntHeaders);

// The section table entry whose name, compared without case, is `name`;
// entries are read only up to the one found. Throws EReadError(errorText)
// when the file header or an entry read is not wholly in the file.
std::optional<TPeSection> FindPeSection(bytes::TByteSource& src, uint64_t ntHeaders, const std::string& name,
                                        const std::string& errorText);

// One entry of a directory table. Field is the name or id as stored (bit
// 31: offset of a counted UTF-16 name, read on demand with ReadPeName);
// Target points to a table (IsTable) or to a data entry (HasData, its RVA
// and size read). Nodes are small and kept in one array, so that a
// directory of thousands of resources costs little more than the file's
// own tables.
struct TPeNode {
    uint32_t Field = 0;
    uint32_t Target = 0;  // offset from the root, bit 31 cleared
    uint32_t Rva = 0;
    uint32_t Size = 0;
    uint32_t First = 0;  // the table's entries in Nodes, on the first two levels
    uint32_t Count = 0;
    bool IsTable = false;
    bool HasData = false;  // Target is a data entry below the type level
    bool Walked = false;   // the table's entries were read (First, Count)
};

// The three levels (type, name, language) as the file holds them, in file
// order. Tables below the language level are not followed, so a cycle
// cannot recurse; a name table reached twice (shared, or a loop back up the
// tree) is refused.
struct TPeDirectory {
    std::vector<TPeNode> Nodes;  // the types first, then each table's entries together
    uint32_t TypeCount = 0;
    uint64_t Root = 0;  // where the root table stands in the view

    std::span<const TPeNode> Types() const { return {Nodes.data(), TypeCount}; }
    std::span<const TPeNode> Children(const TPeNode& n) const { return {Nodes.data() + n.First, n.Count}; }
};

// Walks the directory whose root table stands at `root` in the view.
TPeDirectory WalkPeDirectory(bytes::TPagedView& view, uint64_t root);

// The string name of a node whose Field has bit 31 set, at most maxUnits of
// it, read from the view the directory was walked in. Names are read when
// asked for, so that names shared by many entries cost nothing in the walk.
std::u16string ReadPeName(bytes::TPagedView& view, const TPeDirectory& dir, const TPeNode& node,
                          size_t maxUnits = 0xFFFF);

// The common entries of a walked directory: every language of every name,
// plus data that hangs on a name directly (language 0). Data offsets come
// from the sections' mapping; data that no section holds whole is listed
// with kUnmappedOffset.
std::vector<TResEntry> PeEntries(bytes::TPagedView& view, const TPeDirectory& dir, const TPeHeaders& headers);

// --- NE ----------------------------------------------------------------------

struct TNeName {
    uint16_t Offset = 0;  // in units of 2^AlignShift bytes
    uint16_t Length = 0;  // likewise
    uint16_t Flags = 0;
    uint16_t Id = 0;                  // bit 15: number; else name offset in the table
    std::optional<std::string> Name;  // unset for a numbered resource
};

struct TNeType {
    uint16_t TypeId = 0;  // bit 15: number; else name offset in the table
    uint16_t Count = 0;
    uint32_t Reserved = 0;
    std::optional<std::string> TypeName;  // unset for a numbered type
    std::vector<TNeName> Names;
};

struct TNeTable {
    uint16_t AlignShift = 0;
    std::vector<TNeType> Types;  // file order
};

// Reads the resource table at `table` (a file offset). Throws EReadError
// when a record or a name is not wholly in the file or in the 64 KiB the
// table's 16-bit offsets can reach.
TNeTable ReadNeTable(bytes::TCachedReader& file, uint64_t table);

// The common entries; throws EReadError for a shift or a size that puts
// the data past any file.
std::vector<TResEntry> NeEntries(const TNeTable& table);

// --- .RES --------------------------------------------------------------------

// The entries of a resource file, and whether the walk reached its end
// (or trailing zero padding) rather than stopping at a header it could
// not take. A walk stops as soon as it has more than kMaxEntries entries
// (TooMany), so that what it keeps never grows beyond the limit.
struct TResWalk {
    std::vector<TResEntry> Entries;
    bool Complete = false;
    bool TooMany = false;
};

// A 32-bit image of `size` bytes at `base` (a file, or a section of one).
// The empty first entry is left out. A header that does not read fully, a
// name longer than 127 characters, or a next header that would not move
// forward or would pass the end stops the walk quietly, keeping what was
// read; an entry whose data runs past the end is kept and ends the walk.
TResWalk WalkRes32(bytes::TByteSource& src, uint64_t base, uint64_t size);
// The 16-bit form, with the same rules; names are 8-bit, at most 255.
TResWalk WalkRes16(bytes::TByteSource& src);
// The entries of a walk that reached its end; throws EReadError
// (kTooManyResources) for more entries than any real file holds, or
// EReadError(errorText) for a walk that stopped early.
std::vector<TResEntry> CompleteEntries(TResWalk walk, const std::string& errorText);

// --- any file ------------------------------------------------------------------

enum class TFileKind { PE32, PE64, NE, Res32, Res16 };

struct TFileWalk {
    TFileKind Kind = TFileKind::Res16;
    std::vector<TResEntry> Entries;
};

// Tells the form by its first bytes (MZ with a PE or NE header, the 32-bit
// form's empty first entry, else the 16-bit form) and lists its resources.
// Throws EReadError(errorText) for a file that is none of them or whose
// directory is damaged.
TFileWalk WalkFile(bytes::TByteSource& src, const std::string& errorText);

}  // namespace resdir

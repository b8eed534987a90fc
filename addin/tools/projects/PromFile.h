// The project manager's two file formats, apart from its window so that the
// sanitizer build tests them: the project group file (".OTL": one line per
// tree node, indented by tabs, a project's path after a byte 1) and the
// project source (".DPR"), read for its kind and the units it names.
//
// Both are outside files: they are read whole through a size-capped stream,
// and nothing in them can make the reader recurse, loop or allocate beyond
// the cap. A group file is written to a temporary file and renamed over the
// old one.
#pragma once

#include "rtl/AtomicFile.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"

#include <cstdint>
#include <string>
#include <vector>

namespace projects {

// A group file whose indentation jumps more than one level.
class EOtlLevelError : public Exception {
  public:
    using Exception::Exception;
};

// One tree node in tree order: Level 0 is a root, and each node's level is
// at most one deeper than the node before it. Text is code page 1252; Path
// holds the file system's bytes and is empty for a folder.
struct TOtlNode {
    int Level = 0;
    std::string Text;
    std::string Path;
    bool operator==(const TOtlNode&) const = default;
};

// The largest group file read; a larger one is refused.
constexpr int64_t kMaxOtlSize = 4 << 20;

// Reads a group file's bytes into nodes. Lines end at CR, LF or CR LF; the
// part from the first byte 1 on is the path; leading tabs and blanks give
// the level; a line that is exactly byte 26 adds no node. A line more than
// one level deeper than the node before it throws EOtlLevelError ("Invalid
// item level assignment"); Nodes then holds what was read before it.
void ParseOtl(const std::string& Bytes, std::vector<TOtlNode>& Nodes);
// ParseOtl over a file: EFOpenError when it cannot be opened, EReadError
// when it is larger than kMaxOtlSize or cannot be read. Stamp, when given,
// receives the stamp of the file opened (also when parsing fails).
void ReadOtlFile(const std::string& FileName, std::vector<TOtlNode>& Nodes, TFileStamp* Stamp = nullptr);
// The file's bytes: Level tabs, the text, and for a project byte 1 and the
// path; every line ends with CR LF. A text or path holding a CR or an LF
// would not read back, and throws EWriteError instead.
std::string FormatOtl(const std::vector<TOtlNode>& Nodes);
// False when a group file cannot hold the path: a CR or an LF in it would
// end its line.
bool OtlHoldsPath(const std::string& Path);
// The path for a message, each CR and LF in it shown as \r and \n.
std::string ShownPath(const std::string& Path);
// Replaces the file atomically; the old file stays when writing fails.
// Returns the stamp of the file written.
TFileStamp WriteOtlFile(const std::string& FileName, const std::vector<TOtlNode>& Nodes);

// A project's title: the file name without folder, cut before its first ".".
std::string ProjectTitle(const std::string& Path);

// One unit that a project source names.
struct TDprUnit {
    std::string Unit, File, Class;
    bool operator==(const TDprUnit&) const = default;
};

struct TDprDetails {
    std::string Kind;  // "EXE", "DLL", or empty when no header line was found
    std::vector<TDprUnit> Units;
};

// The largest project source read.
constexpr int64_t kMaxDprSize = 16 << 20;

// Reads a project source: the header line is the first line holding the
// upper-cased base name of the file (its kind "DLL" when it says LIBRARY);
// every other line holding " IN " names a unit. Texts come out upper-cased.
// EFOpenError / EReadError as ReadOtlFile.
TDprDetails ReadDprFile(const std::string& FileName);
TDprDetails ParseDpr(const std::string& FileName, const std::string& Bytes);

// A regular file that exists.
bool FileExists(const std::string& FileName);
// The file's last-write time in local time; false when it has none.
bool FileLastWrite(const std::string& FileName, TDateTime& When);
// FileName with its extension (from the last "." of the last path part)
// replaced by Ext, which holds its own ".".
std::string ChangeFileExt(const std::string& FileName, const std::string& Ext);

}  // namespace projects

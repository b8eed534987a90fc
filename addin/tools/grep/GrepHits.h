// The grep window's hit records: one record per hit, one per file with
// hits, both held for the search that made them together with its mode, and
// the texts the window's tree, hit list, viewer and editor make of them. No
// widgets: the window turns these texts and positions into its items.
//
// A file's hits are consecutive in the hit list, in file order; the tree
// keeps each file's first hit and count.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace grep {

class TFileLines;

// One hit; a field a mode does not use holds 0.
struct TGrepHit {
    int32_t LineText = 0;     // text mode: the callback's text argument, always nil
    int32_t TokenLength = 0;  // binary mode: the token's length in bytes
    int32_t LineNumber = 0;   // text mode: 1-based line
    int64_t Offset = 0;       // text: 0-based line start; binary: 1-based match start (64-bit:
                              // files past 2 GiB)
};

// A file with hits, in the order the search found it.
struct TGrepFile {
    std::string Path;
    int32_t LineCount = 0;  // text mode: the lines the engine scanned; binary mode: 0
    int64_t FirstHit = 0;   // its hits: FirstHit .. FirstHit + HitCount - 1 in the hit list
    int32_t HitCount = 0;
};

// The records of one search. Only Clear or the next search drops them,
// and the window runs neither while a search does.
class TGrepResults {
  public:
    // Drops every record; the mode stays with the window's last results.
    void Clear() {
        FHits.clear();
        FFiles.clear();
    }
    // Begins the records of a search in its mode.
    void Start(bool binary) {
        Clear();
        FBinary = binary;
    }
    bool Binary() const { return FBinary; }

    // Called for every hit, so kept inline.
    void AddLineHit(int32_t offset, int32_t lineNumber) {
        TGrepHit hit;
        hit.LineNumber = lineNumber;
        hit.Offset = offset;
        FHits.push_back(hit);
    }
    void AddOffsetHit(int64_t offset, int32_t tokenLength) {
        TGrepHit hit;
        hit.TokenLength = tokenLength;
        hit.Offset = offset;
        FHits.push_back(hit);
    }
    // The hits a file's node shows, its scan having reported `reported` and
    // its records starting at `first`: a scan that failed part way (0 or an
    // error) keeps the hits it recorded, so no record is left without a node.
    int32_t FileHits(int64_t first, int32_t reported) const;
    // Adds a file with hits; returns its index.
    int64_t AddFile(const std::string& path, int32_t lineCount, int64_t firstHit = 0, int32_t hitCount = 0);

    const std::deque<TGrepHit>& Hits() const { return FHits; }
    int64_t HitCount() const { return static_cast<int64_t>(FHits.size()); }
    const std::vector<TGrepFile>& Files() const { return FFiles; }
    // The file at an index a node holds, or nullptr when it is out of range.
    const TGrepFile* File(int64_t index) const;
    // The line count of the first file with this path, or nullptr.
    const int32_t* LineCountOf(const std::string& path) const;
    // A hit node's text: "Line N" for a text search, "Offset N" for a binary one.
    std::string HitText(size_t index) const;

  private:
    std::deque<TGrepHit> FHits;
    std::vector<TGrepFile> FFiles;
    bool FBinary = false;  // the mode of the search that made the records
};

// ASCII letters to upper case; other bytes as they are.
std::string UpperAscii(std::string s);
// The part of a path after its last "/".
std::string BaseName(const std::string& path);
// A file node's text: the file's name in upper case. The append form adds
// it to a buffer of many, without a string of its own.
void AppendFileNodeText(std::string& out, const std::string& path);
inline std::string FileNodeText(const std::string& path) {
    std::string text;
    AppendFileNodeText(text, path);
    return text;
}

// A file node's placeholder child stands for its hits until the node is
// opened; its text is Format("%09.9d%09.9d", [first hit, hit count]).
struct TPlaceholderText {
    char Text[48];
    int Size;
};
TPlaceholderText PlaceholderText(int64_t first, int64_t count);

// A row of the hit list, read from the hit's file: the line number (text
// mode), the offset, and the line's text (trimmed) or the hex row's bytes.
struct THitRow {
    std::string Line, Offset, Text;
};
THitRow HitRow(const TGrepHit& hit, bool binary, TFileLines& lines);

// Where the viewer selects a binary hit: its hex row and, in the row's
// character column, the token's start and end (cut at the row's end).
struct THexSelection {
    int64_t Row;
    int Start, End;
};
THexSelection HexSelection(const TGrepHit& hit);

// The editor's top line for a hit: a few lines of context above it.
inline int32_t EditorTopLine(int32_t line) { return line > 5 ? line - 5 : line; }

}  // namespace grep

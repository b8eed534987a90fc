// The two parts of a project that never reach the binary files: the free
// notes (one text) and the version history (dated entries in the order they
// were added, each stamped with the file and product versions of its day).
#pragma once

#include <cstdint>
#include <string>

#include "EntryList.h"
#include "rtl/DateTime.h"

class TResStream;

class TNotesResource {
  public:
    std::string Text;  // lines separated by CR LF

    void WriteSection(TResStream& S) const;
    void ReadSection(TResStream& S);
    void ReadOldSection(TResStream& S);
};

struct THistoryNode {
    THistoryNode* Next = nullptr;
    THistoryNode* Prev = nullptr;
    uint32_t ProductVer = 0;  // packed a.b.c.d, a in the top byte
    uint32_t FileVer = 0;
    TDateTime Date = 0;
    std::string Author;
    std::string Text;
};

// Current is the entry the last Add made; Delete takes a node of the list.
class THistoryResource : public TNodeList<THistoryNode> {
  public:
    void Add(uint32_t FileVer, uint32_t ProductVer, TDateTime Date, const std::string& Author, const std::string& Text);
    bool Delete(THistoryNode* Node);
    bool Contains(const THistoryNode* Node) const;

    // "01.02.03.04" to 0x01020304; raises EConvertError for any other form.
    static uint32_t PackVersionText(const std::string& Text);
    static std::string FormatPackedVersion(uint32_t Value);

    void WriteSection(TResStream& S) const;
    void ReadSection(TResStream& S);
    void ReadOldSection(TResStream& S);
    void WriteListing(const std::string& OutPath, const std::string& DrcPath) const;
};

// A date and time text of an older history section, read in the formats in
// force, with two-digit years on a 50-year window.
TDateTime ReadOldHistoryDate(const std::string& Text);

// TStringResource: the project's string table, named strings under 16-bit
// ids, and every way they leave or enter the project: the database section
// (current and older form), the string blocks of both binary forms, the
// STRINGTABLE blocks of the script, the identifier lines and the listing.
#pragma once

#include <cstdint>
#include <string>

#include "EntryList.h"

class TResStream;

struct TStringNode {
    TStringNode* Next = nullptr;
    TStringNode* Prev = nullptr;
    uint16_t Id = 0;
    std::string Name;  // at most 255 characters
    std::string Text;  // at most 255 characters, may hold escapes
};

class TStringResource : public TEntryList<TStringNode> {
  public:
    uint16_t Language;  // language id of the binary string blocks

    explicit TStringResource(uint16_t Language);

    bool Add(uint16_t Id, const std::string& Name, const std::string& Text);
    void Insert(uint16_t Id, const std::string& Name, const std::string& Text);
    bool Update(uint16_t OldId, uint16_t NewId, const std::string& Name, const std::string& Text);

    void WriteSection(TResStream& S) const;
    void ReadSection(TResStream& S);
    void ReadOldSection(TResStream& S);
    void WriteRes32(TResStream& S) const;
    void WriteRes16(TResStream& S) const;
    void WriteRcLines(TResStream& S) const;
    void WriteConstLines(TResStream& S) const;
    void WriteListing(const std::string& OutPath, const std::string& DrcPath) const;

  private:
    // Readers add in id order whatever order the file has.
    void AddRead(uint16_t Id, const std::string& Name, const std::string& Text);
};

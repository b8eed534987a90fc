// TMessageResource: the project's message tables. One list of messages,
// each with an id, a name, a severity and a facility (positions in their
// name lists) and one text per language, with the three name lists that go
// with them. The messages go into the database (four sections), into one
// 32-bit message-table resource per language, and into the identifier unit;
// 16-bit output has no message tables.
//
// All languages' texts of a message live in one string: per language a
// block made of its marker (the character 1, four upper-case hex digits of
// the language id, the character 1), the text, and the marker again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EntryList.h"
#include "ResKind.h"

// Names with their numbers, in list order.
using TNameList = std::vector<std::pair<std::string, uint32_t>>;

struct TMessageNode {
    TMessageNode* Next = nullptr;
    TMessageNode* Prev = nullptr;
    uint16_t Id = 0;
    uint32_t Code = 0;  // always MakeMessageCode(Id, Severity, Facility)
    std::string Name;
    std::string Text;      // the blocks of all languages
    int32_t Severity = 0;  // position in SeverityNames
    int32_t Facility = 0;  // position in FacilityNames
};

class TMessageResource : public TEntryList<TMessageNode>, public TResKind {
  public:
    TNameList SeverityNames;
    TNameList FacilityNames;
    TNameList LanguageNames;
    std::string DefaultLanguageName;
    uint32_t DefaultLanguage;

    TMessageResource(const std::string& DefaultLanguageName, uint32_t DefaultLanguage);

    bool Add(uint16_t Id, int32_t Severity, int32_t Facility, const std::string& Name, const std::string& Text);
    void Insert(uint16_t Id, int32_t Severity, int32_t Facility, const std::string& Name, const std::string& Text);
    bool Update(uint16_t OldId, uint16_t NewId, const std::string& Name, int32_t Severity, int32_t Facility,
                const std::string& Text);
    TMessageNode* FindByCode(uint16_t Id, int32_t Severity, int32_t Facility) const;
    static uint32_t MakeMessageCode(uint16_t Id, int32_t Severity, int32_t Facility);

    static std::string LanguageMarker(uint32_t Language);
    static std::string LanguageBlock(const std::string& Text, uint32_t Language);
    static std::string GetLanguageText(const std::string& Text, uint32_t Language);
    static std::string GetLanguageText(const TMessageNode* Node, uint32_t Language);
    std::string OtherLanguagesText(const std::string& Text, uint32_t Language) const;
    std::string SetLanguageText(const std::string& Text, uint32_t Language, const std::string& NewText) const;
    bool AddLanguage(uint32_t Language);
    void ChangeLanguageId(uint32_t OldLanguage, uint32_t NewLanguage);

    // TResKind.
    bool HasEntries() const override { return Count > 0; }
    void WriteSection(TResStream& S) const override;
    void ReadSection(uint32_t Tag, TResStream& S) override;
    void WriteRes32(TResStream& S) override;
    void WriteRes16(TResStream&) override {}  // no message tables in 16-bit files
    void WriteConstLines(TResStream& S) const override;

    void ReadSeverityNames(TResStream& S) { ReadNames(S, SeverityNames); }
    void ReadFacilityNames(TResStream& S) { ReadNames(S, FacilityNames); }
    void ReadLanguageNames(TResStream& S) { ReadNames(S, LanguageNames); }
    void ReadMessages(TResStream& S);

  private:
    static void ReadNames(TResStream& S, TNameList& List);
};

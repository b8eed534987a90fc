// TPopUpResource: popup help texts, one per help context number, each with
// the width of its window. Compiled into resources of type 256, whose data
// is the width as four digits, the text and a zero byte; the popup help
// window reads them back at run time.
#pragma once

#include <cstdint>
#include <string>

#include "EntryList.h"
#include "ResKind.h"

struct TPopUpNode {
    TPopUpNode* Next = nullptr;
    TPopUpNode* Prev = nullptr;
    uint16_t Id = 0;     // help context number
    uint16_t Width = 0;  // 0 to 9999 pixels
    std::string Text;
};

class TPopUpResource : public TEntryList<TPopUpNode>, public TResKind {
  public:
    static constexpr uint16_t PopupType = 256;
    static constexpr uint16_t MaxWidth = 9999;

    bool Add(uint16_t Id, uint16_t Width, const std::string& Text);
    void Insert(uint16_t Id, uint16_t Width, const std::string& Text);
    // True whenever OldId exists.
    bool Update(uint16_t OldId, uint16_t NewId, uint16_t Width, const std::string& Text);

    // The resource data of one entry.
    static std::string PopupData(uint16_t Width, const std::string& Text);

    // TResKind.
    bool HasEntries() const override { return Count > 0; }
    void WriteSection(TResStream& S) const override;
    void ReadSection(uint32_t Tag, TResStream& S) override;
    void WriteRes32(TResStream& S) override;
    void WriteRes16(TResStream& S) override;

    void ReadCurrentSection(TResStream& S);
    void ReadOldSection(TResStream& S);

  private:
    void AddRead(uint16_t Id, uint16_t Width, const std::string& Text);
};

// Popup help texts; see ResPopup.h.
#include "ResPopup.h"

#include <algorithm>

#include "ResOptions.h"
#include "ResStream.h"
#include "rtl/SysUtils.h"

// The data holds four digits, so a wider window is stored as the widest.
static uint16_t FitWidth(uint16_t W) { return std::min(W, TPopUpResource::MaxWidth); }

// Add, Insert and AddRead all build their nodes here, so a width is clamped whether it comes from
// a caller or from a stream: 12000 is stored as 9999.
static TPopUpNode* MakeNode(uint16_t Id, uint16_t Width, const std::string& Text) {
    auto* N = new TPopUpNode;
    N->Id = Id;
    N->Width = FitWidth(Width);
    N->Text = Text;
    return N;
}

// The number is looked up before a node is allocated, so a refused duplicate leaves nothing behind
// to free.
bool TPopUpResource::Add(uint16_t Id, uint16_t Width, const std::string& Text) {
    if (FindById(Id)) return false;
    return AddNode(MakeNode(Id, Width, Text));
}

void TPopUpResource::Insert(uint16_t Id, uint16_t Width, const std::string& Text) {
    if (FindById(Id)) return;
    InsertNode(MakeNode(Id, Width, Text));
}

// When NewId already belongs to another entry, nothing is changed and the result is still true.
bool TPopUpResource::Update(uint16_t OldId, uint16_t NewId, uint16_t Width, const std::string& Text) {
    TPopUpNode* P = FindById(OldId);
    if (!P) return false;
    if (OldId == NewId) {
        if (Text != P->Text) P->Text = Text;
        P->Width = FitWidth(Width);
        return true;
    }
    if (!FindById(NewId)) {
        // A new number goes through Delete and Insert instead of being written into the node. P is
        // not used after this point.
        Delete(OldId);
        Insert(NewId, Width, Text);
    }
    return true;
}

void TPopUpResource::AddRead(uint16_t Id, uint16_t Width, const std::string& Text) {
    ReadNode(MakeNode(Id, Width, Text));
}

// Width 250 with the text "Help" gives "0250Help" and a zero byte, 9 bytes in all. The zero counts
// in D.size(), the length both writers pass on.
std::string TPopUpResource::PopupData(uint16_t Width, const std::string& Text) {
    std::string D = Format("%4.4d", {int(FitWidth(Width))});
    D += Text;
    D += '\0';
    return D;
}

void TPopUpResource::WriteSection(TResStream& S) const {
    if (Count == 0) return;
    S.WriteDWord(0xF850);
    S.WriteDWord(uint32_t(Count));
    for (TPopUpNode* P = First; P; P = P->Next) {
        S.WriteWord(P->Id);
        S.WriteWord(P->Width);
        S.WriteString(P->Text);
    }
    S.WriteDWord(0xF8FF);
}

// The tag has been read by the caller. Each entry takes at least 8 bytes, so a count larger than
// the data ends in EResFormat.
void TPopUpResource::ReadCurrentSection(TResStream& S) {
    TReadScope Scope(*this);
    uint32_t N = S.ReadDWord();
    for (uint32_t I = 0; I < N; ++I) {
        uint16_t Id = S.ReadWord();
        uint16_t Width = S.ReadWord();
        std::string Text = S.ReadString();
        AddRead(Id, Width, Text);
    }
    // Takes the closing 0xF8FF, so that the stream stands at the section end mark OpenStream reads
    // next.
    S.ReadDWord();
}

// The older layout stores the number and the width as 32-bit values, of which the low 16 bits are
// kept.
void TPopUpResource::ReadOldSection(TResStream& S) {
    TReadScope Scope(*this);
    uint32_t N = S.ReadDWord();
    for (uint32_t I = 0; I < N; ++I) {
        uint16_t Id = uint16_t(S.ReadDWord());
        uint16_t Width = uint16_t(S.ReadDWord());
        std::string Text = S.ReadString();
        AddRead(Id, Width, Text);
    }
    S.ReadDWord();
}

void TPopUpResource::ReadSection(uint32_t Tag, TResStream& S) {
    if (Tag == 0xF850)
        ReadCurrentSection(S);
    else if (Tag == 0xF800)
        ReadOldSection(S);
    else
        throw EResFormat("Unknown section");
}

void TPopUpResource::WriteRes32(TResStream& S) {
    for (TPopUpNode* P = First; P; P = P->Next) {
        int64_t Head = S.BeginRes32(PopupType, P->Id, 0x0030, 0);
        std::string D = PopupData(P->Width, P->Text);
        S.Write(D.data(), D.size());
        // The data size is the popup data; the padding only aligns the next entry.
        EndRes32Data(S, Head);
        S.PadToDWord();
    }
}

// Entries follow one another without padding here, unlike in WriteRes32.
void TPopUpResource::WriteRes16(TResStream& S) {
    for (TPopUpNode* P = First; P; P = P->Next) {
        int64_t Head = S.BeginRes16(PopupType, P->Id, 0x3010);
        std::string D = PopupData(P->Width, P->Text);
        S.Write(D.data(), D.size());
        S.EndRes16(Head);
    }
}

// The string table and its files; see StringRes.h.
#include "StringRes.h"

#include "ResEscapes.h"
#include "ResIdent.h"
#include "ResPaths.h"
#include "ResStream.h"
#include "rtl/SysUtils.h"

// Keeps the project's strings as a linked list of nodes and turns that list into the database
// section, the 32-bit and 16-bit string blocks, the script, the constant lines and a plain
// listing. Edits and reads build their nodes through MakeNode, which enforces the 255-character
// limits. The binary and script writers share ForEachBlock, which groups entries by sixteen ids
// and so relies on the list being in ascending id order. Escapes stay unresolved in the list and
// the database; BinaryText resolves them on the way out.
static std::string Cut255(const std::string& S) { return S.size() > 255 ? S.substr(0, 255) : S; }

TStringResource::TStringResource(uint16_t Language) : Language(Language) {}

static TStringNode* MakeNode(uint16_t Id, const std::string& Name, const std::string& Text) {
    auto* N = new TStringNode;
    N->Id = Id;
    N->Name = Cut255(Name);
    N->Text = Cut255(Text);
    return N;
}

// A taken id is refused before a node is allocated, so nothing has to be freed on failure.
bool TStringResource::Add(uint16_t Id, const std::string& Name, const std::string& Text) {
    if (FindById(Id)) return false;
    return AddNode(MakeNode(Id, Name, Text));
}

void TStringResource::Insert(uint16_t Id, const std::string& Name, const std::string& Text) {
    if (Count > 0) {
        // Asked only when the list has entries. A node with this very id means the call changes
        // nothing, and the caller gets no sign of it.
        TStringNode* P = FindInsertPos(Id);
        if (P && P->Id == Id) return;
    }
    InsertNode(MakeNode(Id, Name, Text));
}

void TStringResource::AddRead(uint16_t Id, const std::string& Name, const std::string& Text) {
    ReadNode(MakeNode(Id, Name, Text));
}

// True only when the id changed, which replaces the node, so pointers to the old one are then
// stale. An edit under the same id happens in place and gives false, as do an unknown OldId and a
// NewId already taken.
bool TStringResource::Update(uint16_t OldId, uint16_t NewId, const std::string& Name, const std::string& Text) {
    TStringNode* P = FindById(OldId);
    if (!P) return false;
    // Copied before Delete below, because Name and Text may refer to strings inside the node being
    // deleted. Cutting first also makes the comparisons use what would be stored.
    std::string NewName = Cut255(Name), NewText = Cut255(Text);
    if (OldId == NewId) {
        if (NewName != P->Name) {
            // A name already in use ends the edit here, before the text is touched.
            if (FindByName(NewName, nullptr)) return false;
            P->Name = NewName;
        }
        if (NewText != P->Text) P->Text = NewText;
        return false;
    }
    if (FindById(NewId)) return false;
    Delete(OldId);
    Insert(NewId, NewName, NewText);
    return true;
}

void TStringResource::WriteSection(TResStream& S) const {
    S.WriteDWord(0xF150);
    S.WriteDWord(uint32_t(Count));
    for (TStringNode* P = First; P; P = P->Next) {
        S.WriteWord(P->Id);
        S.WriteString(P->Name);
        S.WriteString(P->Text);
    }
    S.WriteDWord(0xF1FF);
}

// Starts at the count: the opening tag 0xF150 that WriteSection puts first must already have been
// consumed.
void TStringResource::ReadSection(TResStream& S) {
    TReadScope Scope(*this);
    uint32_t N = S.ReadDWord();
    for (uint32_t I = 0; I < N; ++I) {
        uint16_t Id = S.ReadWord();
        std::string Name = S.ReadString(255);
        std::string Text = S.ReadString(255);
        AddRead(Id, Name, Text);
    }
    // The closing 0xF1FF is read only to move past it; its value is not checked.
    S.ReadDWord();
}

void TStringResource::ReadOldSection(TResStream& S) {
    // Tagged records in groups of fields 1 (id), 2 (name), 3 (text); a group
    // ends where a field number does not rise, and a field a group lacks
    // keeps the group before's value.
    TReadScope Scope(*this);
    uint16_t Id = 0;
    std::string Name, Text;
    int LastField = 0;
    for (;;) {
        // The low byte is the length and the next one the field number. The end mark 0xF1FF has to
        // be tested first, since it would otherwise decode as field 0xF1 and throw.
        uint32_t Header = S.ReadDWord();
        if (Header == 0xF1FF) break;
        uint8_t Len = uint8_t(Header), Field = uint8_t(Header >> 8);
        if (Field < 1 || Field > 3) throw EResFormat("Unknown field");
        // Fields 1, 2, 3, 1, 3 make two entries: the second 1 stores the first, and the second
        // keeps the first one's name.
        if (LastField && Field <= LastField) AddRead(Id, Name, Text);
        switch (Field) {
        case 1:
            Id = S.ReadWord();
            break;
        case 2:
            Name = S.ReadShortString(Len);
            break;
        case 3:
            Text = S.ReadShortString(Len);
            break;
        }
        LastField = Field;
    }
    // The last group has no successor to push it out. LastField is still 0 for a section without
    // records, so no empty entry appears.
    if (LastField) AddRead(Id, Name, Text);
}

// Calls Fn(block number, the sixteen slots) for every block with entries,
// in ascending order.
template <class Fn>
static void ForEachBlock(const TStringNode* First, Fn F) {
    const TStringNode* P = First;
    while (P) {
        // Id 100 falls in block 7, slot 4 (100 / 16 + 1 and 100 % 16). The highest id, 65535,
        // gives block 4096, which still fits the 16-bit block number.
        unsigned Block = P->Id / 16u + 1u;
        const TStringNode* Slots[16] = {};
        // Takes the run of neighbours in one block. Slots of unused ids stay null, and an unsorted
        // list would produce the same block more than once.
        while (P && P->Id / 16u + 1u == Block) {
            Slots[P->Id % 16u] = P;
            P = P->Next;
        }
        F(Block, Slots);
    }
}

static std::string BinaryText(const std::string& Text) {
    return Text.find('\\') != std::string::npos ? ResolveEscapes(Text) : Text;
}

void TStringResource::WriteRes32(TResStream& S) const {
    ForEachBlock(First, [&](unsigned Block, const TStringNode* const* Slots) {
        int64_t Head = S.BeginRes32(6, uint16_t(Block), 0x1030, Language);
        for (int I = 0; I < 16; ++I) {
            // A block holds sixteen strings without ids, so a gap or an empty text must still
            // leave its zero length to keep later strings in their places.
            if (!Slots[I] || Slots[I]->Text.empty()) {
                S.WriteWord(0);
                continue;
            }
            // The length word counts the UTF-16 units actually written.
            int64_t LenPos = S.Position();
            S.WriteWord(0);
            int Bytes = S.WriteWide(BinaryText(Slots[I]->Text));
            S.PatchWord(LenPos, uint16_t(Bytes / 2));
        }
        S.PadWordToDWord();
        S.EndRes32(Head);
    });
}

void TStringResource::WriteRes16(TResStream& S) const {
    ForEachBlock(First, [&](unsigned Block, const TStringNode* const* Slots) {
        int64_t Head = S.BeginRes16(6, uint16_t(Block), 0x1030);
        for (int I = 0; I < 16; ++I) {
            std::string T = Slots[I] ? BinaryText(Slots[I]->Text) : std::string();
            // The length is a single byte in this form, so the resolved text may not pass 255.
            if (T.size() > 255) T.resize(255);
            S.WriteByte(uint8_t(T.size()));
            S.Write(T.data(), T.size());
        }
        S.EndRes16(Head);
    });
}

void TStringResource::WriteRcLines(TResStream& S) const {
    if (Count == 0) return;
    S.WriteLine("// Strings");
    S.WriteLine("");
    ForEachBlock(First, [&](unsigned, const TStringNode* const* Slots) {
        S.BeginStringTable();
        for (int I = 0; I < 16; ++I) {
            // Script lines carry their own names, so gaps are skipped here, while an entry with
            // empty text is still written.
            if (!Slots[I]) continue;
            std::string Line = "   " + Slots[I]->Name;
            // Pads short names to a column of 32; longer ones are kept whole and push the literal
            // to the right.
            if (Slots[I]->Name.size() < 32) Line.append(32 - Slots[I]->Name.size(), ' ');
            // The literal compiles to the same characters the binary files hold.
            Line += " \"" + RcLiteralBody(BinaryText(Slots[I]->Text)) + "\"";
            S.WriteLine(Line);
        }
        S.EndStringTable();
    });
    S.WriteLine("// Strings End");
}

void TStringResource::WriteConstLines(TResStream& S) const {
    if (Count == 0) return;
    S.WriteLine("{ Strings IDs }");
    S.WriteLine("");
    TUnitIdentScope Scope;
    std::vector<std::string> Idents;
    size_t L = 0;
    // The first pass collects the identifiers and the widest length, so the second can align the
    // comments: with a widest of 10, a name of 4 gets 6 spaces. Each identifier is made once and
    // reused, so the measured and the written name agree.
    for (TStringNode* P = First; P; P = P->Next) {
        Idents.push_back(UnitIdent(P->Name));
        L = std::max(L, Idents.back().size());
    }
    size_t I = 0;
    for (TStringNode* P = First; P; P = P->Next, ++I)
        S.WriteLine(
            Format("Const %s = %5.5d; %s { %s }",
                   {Idents[I], int(P->Id), std::string(L - Idents[I].size(), ' '), PascalCommentText(P->Text)}));
    S.WriteLine("");
}

void TStringResource::WriteListing(const std::string& OutPath, const std::string& DrcPath) const {
    // Leaves before the stream is created, so an empty table does not produce a listing file.
    if (Count == 0 || OutPath.empty() || DrcPath.empty()) return;
    TResStream S(OutPath, TResStream::smCreate);
    S.WriteLine("Strings in : " + ExtractResFileName(DrcPath));
    S.WriteLine("");
    // Same column widths as the rows below: names are padded or cut to 32, and id 7 prints as
    // 00007.
    S.WriteLine(Format("%-32.32s %5.5s %s", {"String Name", "ID", "String"}));
    S.WriteLine("");
    for (TStringNode* P = First; P; P = P->Next)
        S.WriteLine(Format("%-32.32s %5.5d %s", {P->Name, int(P->Id), P->Text}));
    S.Commit();
}

// Message tables; see ResMsg.h.
#include "ResMsg.h"

#include <algorithm>

#include "ResEscapes.h"
#include "ResIdent.h"
#include "ResStream.h"
#include "rtl/SysUtils.h"

// Keeps the messages and their severity, facility and language names, and turns them into database
// sections, message-table resources and Pascal constants. A new object starts with four
// severities, three facilities and the default language; a names section read later replaces its
// list whole. Each message's code is derived from its id, severity and facility whenever a node is
// made or edited, and is not stored in the database. The texts are cut out of, and rebuilt into,
// one string by the language functions, which depend on LanguageNames to know which blocks to
// keep.
TMessageResource::TMessageResource(const std::string& DefaultLanguageName, uint32_t DefaultLanguage)
    : SeverityNames{{"Success", 0}, {"Information", 1}, {"Warning", 2}, {"Error", 3}},
      FacilityNames{{"Nil", 0}, {"System", 255}, {"Application", 4095}}, LanguageNames{{DefaultLanguageName,
                                                                                        DefaultLanguage}},
      DefaultLanguageName(DefaultLanguageName), DefaultLanguage(DefaultLanguage) {}

// Severity lands in the top two bits, facility from bit 16, the id below: id 5, severity 3,
// facility 255 give 0xC0FF0005. The shift drops all but the severity's low two bits, and a
// facility above 0x3FFF would carry into them.
uint32_t TMessageResource::MakeMessageCode(uint16_t Id, int32_t Severity, int32_t Facility) {
    return ((uint32_t(Severity) & 0xFFFFu) << 30) + ((uint32_t(Facility) & 0xFFFFu) << 16) + Id;
}

// The caller must hand the new node to the list. Filling in Code here keeps it in step for added,
// inserted and loaded messages alike.
static TMessageNode* MakeNode(uint16_t Id, int32_t Severity, int32_t Facility, const std::string& Name,
                              const std::string& Text) {
    auto* N = new TMessageNode;
    N->Id = Id;
    N->Severity = Severity;
    N->Facility = Facility;
    N->Name = Name;
    N->Text = Text;
    N->Code = TMessageResource::MakeMessageCode(Id, Severity, Facility);
    return N;
}

bool TMessageResource::Add(uint16_t Id, int32_t Severity, int32_t Facility, const std::string& Name,
                           const std::string& Text) {
    // Tested before the node is allocated, so a refused id leaves nothing to free.
    if (FindById(Id)) return false;
    return AddNode(MakeNode(Id, Severity, Facility, Name, Text));
}

void TMessageResource::Insert(uint16_t Id, int32_t Severity, int32_t Facility, const std::string& Name,
                              const std::string& Text) {
    if (FindById(Id)) return;
    InsertNode(MakeNode(Id, Severity, Facility, Name, Text));
}

// The result tells whether the message moved to a new id. An edit under the same id returns false
// although it is applied, as do a missing message and a refused change.
bool TMessageResource::Update(uint16_t OldId, uint16_t NewId, const std::string& Name, int32_t Severity,
                              int32_t Facility, const std::string& Text) {
    TMessageNode* P = FindById(OldId);
    if (!P) return false;
    if (OldId == NewId) {
        if (Name != P->Name) {
            // A name already in use refuses the whole edit, before any field has changed. An
            // unchanged name skips the search, which would find this message itself.
            if (FindByName(Name, nullptr)) return false;
            P->Name = Name;
        }
        if (Text != P->Text) P->Text = Text;
        P->Severity = Severity;
        P->Facility = Facility;
        P->Code = MakeMessageCode(P->Id, Severity, Facility);
        return false;
    }
    // Must come before Delete: Insert silently ignores a taken id, and the old message would be
    // lost.
    if (FindById(NewId)) return false;
    Delete(OldId);
    Insert(NewId, Severity, Facility, Name, Text);
    return true;
}

TMessageNode* TMessageResource::FindByCode(uint16_t Id, int32_t Severity, int32_t Facility) const {
    // The list is in id order, not code order: look at every node.
    uint32_t C = MakeMessageCode(Id, Severity, Facility);
    for (TMessageNode* P = First; P; P = P->Next)
        if (P->Code == C) return P;
    return nullptr;
}

// ---------------------------------------------------------------- languages

std::string TMessageResource::LanguageMarker(uint32_t Language) {
    // Appended in order: prefixing the literal made GCC 12 at -O3 warn of an
    // overlapping copy.
    std::string Marker(1, '\x01');
    Marker += IntToHex(int(Language & 0xFFFF), 4);
    Marker += '\x01';
    return Marker;
}

// Returns the block with both markers, or nothing when either is missing. Opening and closing
// markers are the same 6 characters, so the first two matches bound the block.
std::string TMessageResource::LanguageBlock(const std::string& Text, uint32_t Language) {
    if (Text.empty()) return {};
    std::string M = LanguageMarker(Language);
    size_t A = Text.find(M);
    if (A == std::string::npos) return {};
    size_t B = Text.find(M, A + 1);
    if (B == std::string::npos) return {};
    return Text.substr(A, B + M.size() - A);
}

std::string TMessageResource::GetLanguageText(const std::string& Text, uint32_t Language) {
    std::string B = LanguageBlock(Text, Language);
    // A block whose two markers overlap holds less than two markers' worth.
    if (B.size() < 12) return {};
    // Drops a marker of 6 characters from each end: the block for "Hi" is 14 long and leaves 2.
    // Overlapping markers share one character and make 11, which the test above turns away.
    return B.substr(6, B.size() - 12);
}

std::string TMessageResource::GetLanguageText(const TMessageNode* Node, uint32_t Language) {
    return Node ? GetLanguageText(Node->Text, Language) : std::string();
}

// Blocks come out in the order of LanguageNames, whatever their order in Text. A block whose
// language is not in that list is dropped.
std::string TMessageResource::OtherLanguagesText(const std::string& Text, uint32_t Language) const {
    if (Text.empty()) return {};
    std::string R;
    for (const auto& [Name, Number] : LanguageNames)
        if (Number != Language) R += LanguageBlock(Text, Number);
    return R;
}

// The new block goes last, which does no harm since blocks are found by marker. The result is only
// returned; the caller stores it.
std::string TMessageResource::SetLanguageText(const std::string& Text, uint32_t Language,
                                              const std::string& NewText) const {
    std::string M = LanguageMarker(Language);
    return OtherLanguagesText(Text, Language) + M + NewText + M;
}

// Each message gets its own name as a first text in the new language. LanguageNames is not touched
// here, so the language must also be listed there or the next rebuild of the text loses the block.
bool TMessageResource::AddLanguage(uint32_t Language) {
    std::string M = LanguageMarker(Language);
    for (TMessageNode* P = First; P; P = P->Next) P->Text += M + P->Name + M;
    return true;
}

void TMessageResource::ChangeLanguageId(uint32_t OldLanguage, uint32_t NewLanguage) {
    std::string M = LanguageMarker(NewLanguage);
    for (TMessageNode* P = First; P; P = P->Next) {
        // Taken out before Text is rebuilt, since the rebuild leaves the old language's block
        // behind. A message without such a block gets an empty one under the new id.
        std::string T = GetLanguageText(P->Text, OldLanguage);
        P->Text = OtherLanguagesText(P->Text, OldLanguage) + M + T + M;
    }
}

// ---------------------------------------------------------------- database

static void WriteNames(TResStream& S, const TNameList& List, uint32_t Tag) {
    // With no section written, a later read leaves the reader's list as it stands.
    if (List.empty()) return;
    S.WriteDWord(Tag);
    S.WriteDWord(uint32_t(List.size()));
    for (const auto& [Name, Number] : List) {
        S.WriteDWord(Number);
        S.WriteString(Name);
    }
    // The end tag is the section's tag with its low byte filled: 0xF900 closes with 0xF9FF.
    S.WriteDWord(Tag | 0xFF);
    S.WriteSectionEnd();
}

void TMessageResource::WriteSection(TResStream& S) const {
    WriteNames(S, SeverityNames, 0xF900);
    WriteNames(S, FacilityNames, 0xFA00);
    WriteNames(S, LanguageNames, 0xFB00);
    if (Count == 0) return;
    S.WriteDWord(0xFC00);
    S.WriteDWord(uint32_t(Count));
    for (TMessageNode* P = First; P; P = P->Next) {
        S.WriteWord(P->Id);
        S.WriteString(P->Name);
        S.WriteString(P->Text);
        S.WriteDWord(uint32_t(P->Severity));
        S.WriteDWord(uint32_t(P->Facility));
    }
    // No section end marker here, unlike after the name lists: the project adds the last one.
    S.WriteDWord(0xFCFF);
}

void TMessageResource::ReadNames(TResStream& S, TNameList& List) {
    List.clear();
    // Each entry reads its bytes first, so a false count ends at the file's
    // end instead of asking for room up front.
    uint32_t N = S.ReadDWord();
    for (uint32_t I = 0; I < N; ++I) {
        uint32_t Number = S.ReadDWord();
        std::string Name = S.ReadString();
        // The file has the number before the name; the pair holds them the other way round.
        List.emplace_back(std::move(Name), Number);
    }
    S.ReadDWord();
}

void TMessageResource::ReadMessages(TResStream& S) {
    TReadScope Scope(*this);
    uint32_t N = S.ReadDWord();
    for (uint32_t I = 0; I < N; ++I) {
        uint16_t Id = S.ReadWord();
        std::string Name = S.ReadString();
        std::string Text = S.ReadString();
        int32_t Sev = int32_t(S.ReadDWord());
        int32_t Fac = int32_t(S.ReadDWord());
        // The fields must be read in the order WriteSection wrote them; MakeNode works out the
        // code again.
        ReadNode(MakeNode(Id, Sev, Fac, Name, Text));
    }
    S.ReadDWord();
}

void TMessageResource::ReadSection(uint32_t Tag, TResStream& S) {
    switch (Tag) {
    case 0xF900:
        ReadSeverityNames(S);
        break;
    case 0xFA00:
        ReadFacilityNames(S);
        break;
    case 0xFB00:
        ReadLanguageNames(S);
        break;
    case 0xFC00:
        ReadMessages(S);
        break;
    default:
        throw EResFormat("Unknown section");
    }
}

// ---------------------------------------------------------------- outputs

void TMessageResource::WriteRes32(TResStream& S) {
    if (Count == 0) return;
    // Runs of consecutive codes, as list positions.
    std::vector<std::pair<const TMessageNode*, const TMessageNode*>> Blocks;
    for (const TMessageNode* P = First; P; P = P->Next) {
        // Codes 0x10, 0x11, 0x12, 0x20 make two blocks, 0x10 to 0x12 and 0x20 alone. A change of
        // severity or facility between neighbouring ids also starts a new block.
        if (!Blocks.empty() && P->Code == Blocks.back().second->Code + 1)
            Blocks.back().second = P;
        else
            Blocks.emplace_back(P, P);
    }
    for (const auto& [LangName, LangNumber] : LanguageNames) {
        uint16_t L = uint16_t(LangNumber);
        int64_t Head = S.BeginRes32(11, 1, 0x0030, L);
        int64_t Data = S.Position();
        S.WriteDWord(uint32_t(Blocks.size()));
        int64_t Table = S.Position();
        for (const auto& [Lo, Hi] : Blocks) {
            S.WriteDWord(Lo->Code);
            S.WriteDWord(Hi->Code);
            // Place for the offset of the block's first entry, unknown until the entries are
            // written.
            S.WriteDWord(0);
        }
        for (size_t B = 0; B < Blocks.size(); ++B) {
            // A table row is 12 bytes with the offset at byte 8, so block 1 is patched at Table +
            // 20. Offsets count from the block count at Data: with two blocks the first entry is
            // at 4 + 2 * 12 = 28.
            S.PatchDWord(Table + int64_t(B) * 12 + 8, uint32_t(S.Position() - Data));
            for (const TMessageNode* P = Blocks[B].first;; P = P->Next) {
                // A message with no text in this language still gets an entry, of 5 bytes.
                // Skipping it would shift the later messages of the block onto the wrong codes.
                std::string T = GetLanguageText(P->Text, L);
                // The length word counts the entry's bytes: 4 of head, the text, its
                // zero; a text too long for it is cut.
                if (T.size() > 0xFFFF - 5) T.resize(0xFFFF - 5);
                S.WriteWord(uint16_t(T.size() + 5));
                S.WriteWord(0);
                S.Write(T.data(), T.size());
                S.WriteByte(0);
                // Hi belongs to the block, so the test follows the write.
                if (P == Blocks[B].second) break;
            }
        }
        S.PadToDWord();
        S.EndRes32(Head);
    }
}

void TMessageResource::WriteConstLines(TResStream& S) const {
    TUnitIdentScope Scope;
    if (Count > 0) {
        S.WriteLine("{ Message IDs }");
        S.WriteLine("");
        std::vector<std::string> Idents;
        size_t Longest = 0;
        for (const TMessageNode* P = First; P; P = P->Next) {
            // All identifiers are made first because the padding needs the longest; the second
            // pass walks the list in the same order and picks them up by index.
            Idents.push_back(UnitIdent(P->Name));
            Longest = std::max(Longest, Idents.back().size());
        }
        size_t I = 0;
        for (const TMessageNode* P = First; P; P = P->Next, ++I) {
            std::string T = GetLanguageText(P->Text, DefaultLanguage).substr(0, 50);
            S.WriteLine(
                Format("Const %s = $%8.8x; %s { %s... }",
                       {Idents[I], P->Code, std::string(Longest - Idents[I].size(), ' '), PascalCommentText(T)}));
        }
        S.WriteLine("");
    }
    const struct {
        const TNameList& List;
        const char* Title;
        const char* Prefix;
    } Lists[] = {
        {SeverityNames, "Severity", "Sev_"}, {FacilityNames, "Facility", "Fac_"}, {LanguageNames, "Language", "Lan_"}};
    for (const auto& L : Lists) {
        if (L.List.empty()) continue;
        S.WriteLine(Format("{ %s Codes }", {L.Title}));
        S.WriteLine("");
        // The prefix is joined on before UnitIdent, so the identifier is formed from the whole, as
        // in "Sev_Error". Only the low 16 bits of the number are written.
        for (const auto& [Name, Number] : L.List)
            S.WriteLine(Format("Const %s = $%x;", {UnitIdent(L.Prefix + Name), Number & 0xFFFFu}));
        S.WriteLine("");
    }
}

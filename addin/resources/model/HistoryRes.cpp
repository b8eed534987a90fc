// Notes and version history in the database and the history listing; see
// HistoryRes.h.
#include "HistoryRes.h"

#include "ResPaths.h"
#include "ResStream.h"
#include "rtl/SysUtils.h"

// Stores the notes and the version history in database sections and prints the history as text.
// Each section is a tag, its data and an end tag; the readers start after the tag and consume the
// end tag. Both history readers pass their records to Add, so entries keep file order and join
// whatever the list already holds. Versions travel as one packed number and become text only for
// the listing.
void TNotesResource::WriteSection(TResStream& S) const {
    S.WriteDWord(0xF750);
    S.WriteString(Text);
    S.WriteDWord(0xF7FF);
}

void TNotesResource::ReadSection(TResStream& S) {
    Text = S.ReadString();
    S.ReadDWord();
}

// The old form holds a word with the line count, then each line as a length byte and its
// characters. Every line gets a CR LF, the last included, so lines a and b become "a\r\nb\r\n".
// Text is replaced only after all lines are read.
void TNotesResource::ReadOldSection(TResStream& S) {
    uint16_t Lines = S.ReadWord();
    std::string T;
    for (uint16_t I = 0; I < Lines; ++I) {
        uint8_t Len = S.ReadByte();
        T += S.ReadShortString(Len);
        T += "\r\n";
    }
    Text = T;
    S.ReadDWord();
}

// Does not look for duplicates; the list owns the new node and frees it.
void THistoryResource::Add(uint32_t FileVer, uint32_t ProductVer, TDateTime Date, const std::string& Author,
                           const std::string& Text) {
    auto* N = new THistoryNode;
    N->FileVer = FileVer;
    N->ProductVer = ProductVer;
    N->Date = Date;
    N->Author = Author;
    N->Text = Text;
    Append(N);
}

// Compares addresses only and never reads through Node.
bool THistoryResource::Contains(const THistoryNode* Node) const {
    if (!Node) return false;
    for (THistoryNode* P = First; P; P = P->Next)
        if (P == Node) return true;
    return false;
}

// Remove needs a node of this very list, so membership is tested first; null or a foreign node
// gives false and changes nothing.
bool THistoryResource::Delete(THistoryNode* Node) {
    if (!Contains(Node)) return false;
    Remove(Node);
    return true;
}

uint32_t THistoryResource::PackVersionText(const std::string& Text) {
    auto Part = [&](size_t From) {
        return uint32_t(StrToInt(From < Text.size() ? Text.substr(From, 2) : std::string())) & 0xFF;
    };
    return (Part(0) << 24) | (Part(3) << 16) | (Part(6) << 8) | Part(9);
}

std::string THistoryResource::FormatPackedVersion(uint32_t Value) {
    return Format("%02.2d.%02.2d.%02.2d.%02.2d",
                  {int(Value >> 24), int((Value >> 16) & 0xFF), int((Value >> 8) & 0xFF), int(Value & 0xFF)});
}

// An empty history writes nothing, not even its tags.
void THistoryResource::WriteSection(TResStream& S) const {
    if (Count == 0) return;
    S.WriteDWord(0xF450);
    S.WriteDWord(uint32_t(Count));
    for (THistoryNode* P = First; P; P = P->Next) {
        S.WriteDWord(P->FileVer);
        S.WriteDWord(P->ProductVer);
        S.WriteDouble(P->Date);
        S.WriteString(P->Author);
        S.WriteString(P->Text);
    }
    S.WriteDWord(0xF4FF);
}

// Entries are added as they are read, so those before a bad date stay in the list when the
// exception leaves.
void THistoryResource::ReadSection(TResStream& S) {
    uint32_t N = S.ReadDWord();
    for (uint32_t I = 0; I < N; ++I) {
        uint32_t FileVer = S.ReadDWord();
        uint32_t ProductVer = S.ReadDWord();
        // The range test that follows is written negated so that a NaN, which fails both
        // comparisons, is refused too.
        TDateTime Date = S.ReadDouble();
        // Only dates of years 1 to 9999 are dates.
        if (!(Date > -693594.0 && Date < 2958466.0)) throw EResFormat("Invalid date");
        std::string Author = S.ReadString();
        std::string Text = S.ReadString();
        Add(FileVer, ProductVer, Date, Author, Text);
    }
    S.ReadDWord();
}

void THistoryResource::ReadOldSection(TResStream& S) {
    // Groups of fields 1-5; a group ends where a field number does not rise,
    // and a field a group lacks keeps the value of the group before.
    uint32_t FileVer = 0, ProductVer = 0;
    TDateTime Date = 0;
    std::string Author, Text;
    int LastField = 0;
    for (;;) {
        uint32_t Header = S.ReadDWord();
        // Must be tested before the header is split, or the end tag would be taken for field 0xF4
        // with 255 characters.
        if (Header == 0xF4FF) break;
        // The low byte is the length and the next one the field number: 0x0408 announces 8
        // characters of field 4.
        uint8_t Len = uint8_t(Header), Field = uint8_t(Header >> 8);
        if (Field < 1 || Field > 5) throw EResFormat("Unknown field");
        // Runs before the new value is stored, while the variables still hold the finished group.
        // Fields 1, 3, 5, 1 add an entry at the second 1.
        if (LastField && Field <= LastField) Add(FileVer, ProductVer, Date, Author, Text);
        std::string V = S.ReadShortString(Len);
        switch (Field) {
        case 1:
            FileVer = PackVersionText(V);
            break;
        case 2:
            ProductVer = PackVersionText(V);
            break;
        case 3:
            // Drops the characters at offsets 8 and 9: "12/05/96 - 10:30" becomes "12/05/96
            // 10:30". A text of at most 10 characters keeps only its date.
            Date = ReadOldHistoryDate(V.substr(0, 8) + (V.size() > 10 ? V.substr(10) : std::string()));
            break;
        case 4:
            Author = V;
            break;
        case 5:
            Text = V;
            break;
        }
        LastField = Field;
    }
    // No later header closes the last group, so it is added here; a section without fields adds
    // nothing.
    if (LastField) Add(FileVer, ProductVer, Date, Author, Text);
}

TDateTime ReadOldHistoryDate(const std::string& Text) {
    // Two-digit years on a 50-year window, whatever the settings say: 96 is
    // 1996.
    TFormatSettings FS = FormatSettings();
    // Changed in a local copy, which leaves the settings in force as they are.
    FS.TwoDigitYearCenturyWindow = 50;
    return StrToDateTime(Text, FS);
}

void THistoryResource::WriteListing(const std::string& OutPath, const std::string& DrcPath) const {
    if (Count == 0 || DrcPath.empty() || OutPath.empty()) return;
    TResStream S(OutPath, TResStream::smCreate);
    S.WriteLine("History for : " + ExtractResFileName(DrcPath));
    S.WriteLine("");
    std::string PrevKey;
    bool HavePrev = false;
    for (THistoryNode* P = First; P; P = P->Next) {
        std::string Fv = FormatPackedVersion(P->FileVer), Pv = FormatPackedVersion(P->ProductVer);
        std::string When = DateTimeToStr(P->Date);
        std::string Key = Fv + Pv + When;
        // Neighbouring entries with equal versions and equal printed time share one heading. The
        // author is not part of the key, so a change of author alone starts no new one.
        if (!HavePrev || Key != PrevKey) {
            std::string Author = P->Author;
            if (Author.size() < 12) Author.append(12 - Author.size(), ' ');
            S.WriteLine("FileVer : " + Fv + " ProdVer : " + Pv + " Dated : " + When + " Author : " + Author);
        }
        PrevKey = Key;
        HavePrev = true;
        // Lines split at each CR; the character after it (the LF) is skipped.
        std::string Prefix = " = ";
        size_t I = 0;
        const std::string& T = P->Text;
        do {
            size_t Cr = T.find('\r', I);
            std::string Line = T.substr(I, Cr == std::string::npos ? std::string::npos : Cr - I);
            S.WriteLine(Prefix + Line);
            Prefix = "   ";
            I = Cr == std::string::npos ? T.size() + 1 : Cr + 2;
        } while (I <= T.size() && I < T.size());
    }
    S.WriteLine("");
    S.Commit();
}

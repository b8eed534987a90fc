// Version information in the database, both binary forms and the script;
// see VersionRes.h.
#include "VersionRes.h"

#include "ResEscapes.h"
#include "ResStream.h"

// Holds the project's version information and writes it as tagged database fields, as nested
// blocks for the 32-bit and 16-bit binary forms, and as a VERSIONINFO script. The constructor
// fills the name tables, and the part setters rebuild the dotted version text after each change,
// while ReadSection takes numbers and text separately from the file. Both binary forms run through
// WriteVersionInfo, where BeginBlock reserves a length word and EndBlock patches it, so a block
// must be closed after its children and before its next sibling starts.
static std::string Two(int32_t V) {
    std::string D = std::to_string(V < 0 ? -int64_t(V) : int64_t(V));
    if (D.size() < 2) D.insert(0, 2 - D.size(), '0');
    return V < 0 ? "-" + D : D;
}

std::string VersionText(int32_t A, int32_t B, int32_t C, int32_t D) {
    return Two(A) + "." + Two(B) + "." + Two(C) + "." + Two(D);
}

static std::string Hex4(uint16_t V) {
    static const char H[] = "0123456789ABCDEF";
    std::string R(4, '0');
    // Fills from the right, one hex digit per four bits, so 1033 gives "0409" with its leading
    // zero.
    for (int I = 3; I >= 0; --I, V >>= 4) R[size_t(I)] = H[V & 15];
    return R;
}

// Spaces and control characters count as blank, and so does an empty string. The unsigned cast
// keeps characters above 127 from comparing as negative and passing for blank.
static bool IsBlank(const std::string& S) {
    for (char C : S)
        if (static_cast<unsigned char>(C) > ' ') return false;
    return true;
}

static std::string Cut255(const std::string& S) { return S.size() > 255 ? S.substr(0, 255) : S; }

TVersionResource::TVersionResource() {
    // The combined entries are sums of a system in the high word and an environment in the low
    // one: VOS_NT_WINDOWS32 is 0x40000 + 4.
    OsTable = {{"VOS_UNKNOWN", 0},
               {"VOS_DOS", 0x10000},
               {"VOS_NT", 0x40000},
               {"VOS__WINDOWS16", 1},
               {"VOS__WINDOWS32", 4},
               {"VOS_DOS_WINDOWS16", 0x10001},
               {"VOS_DOS_WINDOWS32", 0x10004},
               {"VOS_NT_WINDOWS32", 0x40004}};
    TypeTable = {{"VFT_UNKNOWN", 0}, {"VFT_APP", 1}, {"VFT_DLL", 2},       {"VFT_DRV", 3},
                 {"VFT_FONT", 4},    {"VFT_VXD", 5}, {"VFT_STATIC_LIB", 7}};
    // Decimal Windows language ids. In the Bokmål entry the escape \xE5 ends at the "l", which is
    // not a hex digit; a following letter from a to f would be drawn into it.
    LanguageTable = {{"German", 1031},
                     {"U.S. English", 1033},
                     {"Castilian Spanish", 1034},
                     {"Finnish", 1035},
                     {"French", 1036},
                     {"Hebrew", 1037},
                     {"Hungarian", 1038},
                     {"Icelandic", 1039},
                     {"Italian", 1040},
                     {"Japanese", 1041},
                     {"Korean", 1042},
                     {"Dutch", 1043},
                     {"Norwegian - Bokm\xE5l", 1044},
                     {"Polish", 1045},
                     {"Brazilian Portuguese", 1046},
                     {"Rhaeto-Romanic", 1047},
                     {"Romanian", 1048},
                     {"Russian", 1049},
                     {"Croato-Serbian (Latin)", 1050},
                     {"Slovak", 1051},
                     {"Albanian", 1052},
                     {"Swedish", 1053},
                     {"Thai", 1054},
                     {"Turkish", 1055},
                     {"Urdu", 1056},
                     {"Bahasa", 1057},
                     {"Simplified Chinese", 2052},
                     {"Swiss German", 2055},
                     {"U.K. English", 2057},
                     {"Mexican Spanish", 2058},
                     {"Belgian French", 2060},
                     {"Swiss Italian", 2064},
                     {"Belgian Dutch", 2067},
                     {"Norwegian - Nynorsk", 2068},
                     {"Portuguese", 2070},
                     {"Serbo-Croatian (Cyrillic)", 2074},
                     {"Canadian French", 3084},
                     {"Swiss French", 4108}};
    CodePageTable = {{"7-bit ASCII", 0},
                     {"Windows, Japan (Shift - JIS X-0208)", 932},
                     {"Windows, Korea (Shift - KSC 5601)", 949},
                     {"Windows, Taiwan (GB5)", 950},
                     {"Unicode", 1200},
                     {"Windows, Latin-2 (Eastern European)", 1250},
                     {"Windows, Cyrillic", 1251},
                     {"Windows, Multilingual", 1252},
                     {"Windows, Greek", 1253},
                     {"Windows, Turkish", 1254},
                     {"Windows, Hebrew", 1255},
                     {"Windows, Arabic", 1256}};
    // Gives a fresh object version texts that match its starting numbers.
    FormatVersionText(false);
    FormatVersionText(true);
}

// Parts are numbered from 1 to 4, and another index changes nothing. A valid one rebuilds
// FileVersion from the four numbers, replacing whatever text was there.
void TVersionResource::SetFileVersionPart(int Index, int32_t Value) {
    switch (Index) {
    case 1:
        FileVer1 = Value;
        break;
    case 2:
        FileVer2 = Value;
        break;
    case 3:
        FileVer3 = Value;
        break;
    case 4:
        FileVer4 = Value;
        break;
    default:
        return;
    }
    FormatVersionText(false);
}

// Works as SetFileVersionPart does, for the product numbers and ProductVersion.
void TVersionResource::SetProductVersionPart(int Index, int32_t Value) {
    switch (Index) {
    case 1:
        ProdVer1 = Value;
        break;
    case 2:
        ProdVer2 = Value;
        break;
    case 3:
        ProdVer3 = Value;
        break;
    case 4:
        ProdVer4 = Value;
        break;
    default:
        return;
    }
    FormatVersionText(true);
}

void TVersionResource::FormatVersionText(bool Product) {
    if (Product)
        ProductVersion = VersionText(ProdVer1, ProdVer2, ProdVer3, ProdVer4);
    else
        FileVersion = VersionText(FileVer1, FileVer2, FileVer3, FileVer4);
}

// Keeps the full value in Date and its parts down to the minute beside it. The parts are what
// WriteSection and DosDateTime use, so seconds do not survive a save and reload.
void TVersionResource::SetDate(TDateTime Value) {
    Date = Value;
    uint16_t Sec, MSec;
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Minute, Sec, MSec);
}

// Exact, case-sensitive match. An unlisted name gives 0, the same value as VOS_UNKNOWN and
// VFT_UNKNOWN.
uint32_t TVersionResource::TableValue(const TNameTable& Table, const std::string& Name) {
    for (const auto& [N, V] : Table)
        if (N == Name) return V;
    return 0;
}

uint32_t TVersionResource::DosDateTime() const {
    // The packed year counts from 1980, so an earlier one, such as the 0 of a version never dated,
    // would wrap around; it gives 0 instead.
    if (Year < 1980 || Year > 2099) return 0;
    // DOS packing: year in bits 9 to 15, month in 5 to 8, day in 0 to 4. For 15 March 2000 this is
    // 20 * 512 + 3 * 32 + 15 = 0x286F.
    uint32_t D = uint32_t((Year - 1980) << 9) | uint32_t((Month & 15) << 5) | uint32_t(Day & 31);
    // Hour from bit 11 and minute from bit 5, with the seconds bits left at zero: 14:30 gives
    // 0x73C0, and with the date above the result is 0x286F73C0.
    uint32_t T = uint32_t((Hour & 31) << 11) | uint32_t((Minute & 63) << 5);
    return (D << 16) | T;
}

// Names the string table by language and character set: 1033 and 1252 give "040904E4".
// WriteVersionInfo and the script write the same pair again under Translation, and the two must
// agree for readers to find the strings.
std::string TVersionResource::TableKey() const { return Hex4(Language) + Hex4(CharSet); }

// The field numbers are the file format: ReadSection switches on them, so a new field needs a new
// number and a case there, and existing numbers must keep their meaning.
void TVersionResource::WriteSection(TResStream& S) const {
    constexpr uint16_t G = 0x00F0;
    S.WriteDWord(0xF000);
    S.WriteTaggedWord(G, 1, Language);
    S.WriteTaggedWord(G, 2, CharSet);
    S.WriteTaggedString(G, 3, FileOs);
    S.WriteTaggedString(G, 4, FileType);
    // One byte per part in the database, so parts from 0 to 255 come back as they were.
    S.WriteTaggedVersion(G, 5, uint8_t(FileVer1), uint8_t(FileVer2), uint8_t(FileVer3), uint8_t(FileVer4));
    S.WriteTaggedVersion(G, 6, uint8_t(ProdVer1), uint8_t(ProdVer2), uint8_t(ProdVer3), uint8_t(ProdVer4));
    S.WriteTaggedString(G, 7, CompanyName);
    S.WriteTaggedString(G, 8, FileDescription);
    // The length of 10 covers the five words that follow. Their order, day first, must match case
    // 9 of ReadSection.
    S.WriteTagHeader(G, 9, 10);
    S.WriteWord(Day);
    S.WriteWord(Month);
    S.WriteWord(Year);
    S.WriteWord(Hour);
    S.WriteWord(Minute);
    S.WriteTaggedString(G, 10, FileVersion);
    S.WriteTaggedString(G, 11, InternalName);
    S.WriteTaggedString(G, 12, LegalCopyright);
    S.WriteTaggedString(G, 13, OriginalFilename);
    S.WriteTaggedString(G, 14, Comments);
    S.WriteTaggedString(G, 15, LegalTrademarks);
    S.WriteTaggedString(G, 16, ProductName);
    S.WriteTaggedString(G, 17, ProductVersion);
    S.WriteTaggedString(G, 18, SpecialBuild);
    S.WriteTaggedString(G, 19, PrivateBuild);
    S.WriteDWord(0xF0FF);
}

// Expects the opening 0xF000 to be consumed already and reads until 0xF0FF. Fields are told apart
// by number, so their order does not matter, and one that is absent leaves its member as it was.
void TVersionResource::ReadSection(TResStream& S) {
    for (;;) {
        uint32_t Header = S.ReadDWord();
        if (Header == 0xF0FF) break;
        // The low byte is the length and the next the field number, so low bytes 0x0705 announce a
        // company name of five characters. Only the strings use Len; words, version parts and the
        // date have fixed sizes.
        uint8_t Len = uint8_t(Header), Field = uint8_t(Header >> 8);
        switch (Field) {
        case 1:
            Language = S.ReadWord();
            break;
        case 2:
            CharSet = S.ReadWord();
            break;
        case 3:
            FileOs = S.ReadShortString(Len);
            break;
        case 4:
            FileType = S.ReadShortString(Len);
            break;
        case 5:
            FileVer1 = S.ReadByte();
            FileVer2 = S.ReadByte();
            FileVer3 = S.ReadByte();
            FileVer4 = S.ReadByte();
            break;
        case 6:
            ProdVer1 = S.ReadByte();
            ProdVer2 = S.ReadByte();
            ProdVer3 = S.ReadByte();
            ProdVer4 = S.ReadByte();
            break;
        case 7:
            CompanyName = S.ReadShortString(Len);
            break;
        case 8:
            FileDescription = S.ReadShortString(Len);
            break;
        case 9: {
            Day = S.ReadWord();
            Month = S.ReadWord();
            Year = S.ReadWord();
            Hour = S.ReadWord();
            Minute = S.ReadWord();
            // Parts that make no date (a version never dated) give no date.
            TDateTime D, T;
            Date = TryEncodeDate(Year, Month, Day, D) ? D : 0;
            // Date and time are checked separately, so a valid time is still added when the date
            // part was rejected and left at 0.
            if (TryEncodeTime(Hour, Minute, 0, 0, T)) Date += T;
            break;
        }
        case 10:
            // The stored text is taken as it is and not rebuilt from the parts in field 5, so the
            // two may differ after loading.
            FileVersion = S.ReadShortString(Len);
            break;
        case 11:
            InternalName = S.ReadShortString(Len);
            break;
        case 12:
            LegalCopyright = S.ReadShortString(Len);
            break;
        case 13:
            OriginalFilename = S.ReadShortString(Len);
            break;
        case 14:
            Comments = S.ReadShortString(Len);
            break;
        case 15:
            LegalTrademarks = S.ReadShortString(Len);
            break;
        case 16:
            ProductName = S.ReadShortString(Len);
            break;
        case 17:
            ProductVersion = S.ReadShortString(Len);
            break;
        case 18:
            SpecialBuild = S.ReadShortString(Len);
            break;
        case 19:
            PrivateBuild = S.ReadShortString(Len);
            break;
        default:
            // Stops the read with an exception; fields read before this point have already changed
            // the object.
            throw EResFormat("Unknown field");
        }
    }
}

// Padding of version blocks counts from the start of the resource data.
static void PadFrom(TResStream& S, int64_t Base) {
    while ((S.Position() - Base) % 4 != 0) S.WriteByte(0);
}

// The VS_FIXEDFILEINFO structure: thirteen double words, 52 bytes, the value length
// WriteVersionInfo gives for the root block. Adding or dropping a write here breaks that length.
static void WriteFixedInfo(TResStream& S, const TVersionResource& V) {
    S.WriteDWord(0xFEEF04BDu);
    S.WriteDWord(0x00010000u);
    // Two parts share a double word, the first in the high half: 1 and 2 give 0x00010002. The
    // second must stay below 65536 or it carries into the first.
    S.WriteDWord(uint32_t(V.FileVer1) * 65536u + uint32_t(V.FileVer2));
    S.WriteDWord(uint32_t(V.FileVer3) * 65536u + uint32_t(V.FileVer4));
    S.WriteDWord(uint32_t(V.ProdVer1) * 65536u + uint32_t(V.ProdVer2));
    S.WriteDWord(uint32_t(V.ProdVer3) * 65536u + uint32_t(V.ProdVer4));
    S.WriteDWord(0);
    S.WriteDWord(0);
    S.WriteDWord(TVersionResource::TableValue(V.OsTable, V.FileOs));
    S.WriteDWord(TVersionResource::TableValue(V.TypeTable, V.FileType));
    S.WriteDWord(0);
    S.WriteDWord(V.DosDateTime());
    S.WriteDWord(0);
}

// WriteWide adds no terminator, so the zero word is written here.
static void WriteKey32(TResStream& S, const std::string& Key) {
    S.WriteWide(Key);
    S.WriteWord(0);
}

static void WriteKey16(TResStream& S, const std::string& Key) {
    S.Write(Key.data(), Key.size());
    S.WriteByte(0);
}

// A block's header: wLength (filled in by EndBlock), the value's length,
// in the 32-bit form the value's type (1 text, 0 binary), and the key
// (UTF-16 or 8-bit), padded. Gives where the block starts.
static int64_t BeginBlock(TResStream& S, int64_t Base, uint16_t ValueLength, uint16_t Type, const std::string& Key,
                          bool Is32) {
    int64_t Start = S.Position();
    // Holds the place of wLength, which is unknown until the children are written.
    S.WriteWord(0);
    // The unit depends on the form: text in the 32-bit form counts characters, while the 16-bit
    // form and binary values count bytes.
    S.WriteWord(ValueLength);
    if (Is32) {
        S.WriteWord(Type);
        WriteKey32(S, Key);
    } else {
        WriteKey16(S, Key);
    }
    // Makes the value or first child start on a multiple of 4 from Base. The 32-bit root header
    // takes 6 bytes, the key 30 and its terminator 2, so 38 is padded to 40; the 16-bit one comes
    // to 20 and needs none.
    PadFrom(S, Base);
    return Start;
}

// Counts from the block's own length word to the current position, so children and the padding
// between them are included. Call it before writing anything that belongs to the next block.
static void EndBlock(TResStream& S, int64_t Start) { S.PatchWord(Start, uint16_t(S.Position() - Start)); }

// One String block; its wLength runs to the value's terminator, and the
// padding after it is written but not counted.
static void WriteVerString32(TResStream& S, int64_t Base, const std::string& Key, const std::string& Value) {
    // The value length goes in as 0 because the number of UTF-16 units is known only after the
    // conversion.
    int64_t Start = BeginBlock(S, Base, 0, 1, Key, true);
    int Bytes = S.WriteWide(Cut255(Value));
    S.WriteWord(0);
    EndBlock(S, Start);
    // Start + 2 is the value length word, right after wLength. It counts characters with the
    // terminator: "1.0" writes 6 bytes and gives 6 / 2 + 1 = 4.
    S.PatchWord(Start + 2, uint16_t(Bytes / 2 + 1));
    PadFrom(S, Base);
}

static void WriteVerString16(TResStream& S, int64_t Base, const std::string& Key, const std::string& Value) {
    std::string V = Cut255(Value);
    // The 8-bit text is written unconverted, so its length with the terminator is known beforehand
    // and needs no later patch.
    int64_t Start = BeginBlock(S, Base, uint16_t(V.size() + 1), 0, Key, false);
    // A value has the same shape as a key here, bytes and a closing zero, so the key writer serves
    // for both.
    WriteKey16(S, V);
    EndBlock(S, Start);
    PadFrom(S, Base);
}

// The VS_VERSION_INFO block of either form. The two forms list the string
// values in different orders.
static void WriteVersionInfo(TResStream& S, const TVersionResource& V, bool Is32) {
    // The root's start becomes the origin for the padding of all nested blocks, so alignment does
    // not depend on where the resource lies in the stream.
    int64_t Base = BeginBlock(S, S.Position(), 52, 0, "VS_VERSION_INFO", Is32);
    WriteFixedInfo(S, V);

    int64_t Sfi = BeginBlock(S, Base, 0, 1, "StringFileInfo", Is32);
    // The key is the language and character set pair from TableKey; the string blocks below are
    // children of this one.
    int64_t Table = BeginBlock(S, Base, 0, 1, V.TableKey(), Is32);
    using TValues = std::pair<const char*, const std::string*>[12];
    // The tables hold pointers to the members of V, so no text is copied. Both have the same array
    // type, which lets the loop below choose one of them with a conditional expression.
    const TValues Values32 = {{"Comments", &V.Comments},
                              {"CompanyName", &V.CompanyName},
                              {"FileDescription", &V.FileDescription},
                              {"FileVersion", &V.FileVersion},
                              {"InternalName", &V.InternalName},
                              {"LegalCopyright", &V.LegalCopyright},
                              {"LegalTrademarks", &V.LegalTrademarks},
                              {"OriginalFilename", &V.OriginalFilename},
                              {"PrivateBuild", &V.PrivateBuild},
                              {"ProductName", &V.ProductName},
                              {"ProductVersion", &V.ProductVersion},
                              {"SpecialBuild", &V.SpecialBuild}};
    const TValues Values16 = {{"CompanyName", &V.CompanyName},
                              {"FileDescription", &V.FileDescription},
                              {"FileVersion", &V.FileVersion},
                              {"InternalName", &V.InternalName},
                              {"LegalCopyright", &V.LegalCopyright},
                              {"OriginalFilename", &V.OriginalFilename},
                              {"Comments", &V.Comments},
                              {"LegalTrademarks", &V.LegalTrademarks},
                              {"ProductName", &V.ProductName},
                              {"ProductVersion", &V.ProductVersion},
                              {"SpecialBuild", &V.SpecialBuild},
                              {"PrivateBuild", &V.PrivateBuild}};
    for (const auto& [Key, Value] : Is32 ? Values32 : Values16) {
        // A blank value gets no block at all, rather than one with an empty text.
        if (IsBlank(*Value)) continue;
        if (Is32)
            WriteVerString32(S, Base, Key, *Value);
        else
            WriteVerString16(S, Base, Key, *Value);
    }
    // Inner block first, then its parent. The padding after the last string is already written, so
    // both lengths include it and VarFileInfo starts aligned.
    EndBlock(S, Table);
    EndBlock(S, Sfi);

    int64_t Vfi = BeginBlock(S, Base, 0, 1, "VarFileInfo", Is32);
    // A binary value of 4 bytes: the language and character set words written next.
    int64_t Var = BeginBlock(S, Base, 4, 0, "Translation", Is32);
    S.WriteWord(V.Language);
    S.WriteWord(V.CharSet);
    EndBlock(S, Var);
    EndBlock(S, Vfi);
    // The root closes last, so its length spans the whole resource.
    EndBlock(S, Base);
}

void TVersionResource::WriteRes32(TResStream& S) const {
    // Resource type 16 is version information, and id 1 matches the "1 VERSIONINFO" of the script.
    // The language goes into the resource header as well as into the translation block.
    int64_t Head = S.BeginRes32(16, 1, 0x0030, Language);
    WriteVersionInfo(S, *this, true);
    S.EndRes32(Head);
}

void TVersionResource::WriteRes16(TResStream& S) const {
    // Same type and id as the 32-bit form, but this header is given no language.
    int64_t Head = S.BeginRes16(16, 1, 0x0030);
    WriteVersionInfo(S, *this, false);
    S.EndRes16(Head);
}

// Adds only the quotes. Text that may contain quotes or backslashes has to go through
// RcLiteralBody first.
static std::string Quoted(const std::string& S) { return "\"" + S + "\""; }

void TVersionResource::WriteRcLines(TResStream& S) const {
    // Taken once, so the date and the time in the heading belong to the same moment even around
    // midnight.
    TDateTime Now_ = Now();
    S.WriteLine("// Delphi Resource File");
    S.WriteLine("// Generated - " + DateToStr(Now_) + " @ " + TimeToStr(Now_));
    S.WriteLine("");
    S.WriteLine("// Version Info");
    S.WriteLine("");
    S.WriteLine("1 VERSIONINFO");
    auto Nums = [](int32_t A, int32_t B, int32_t C, int32_t D) {
        return std::to_string(A) + ", " + std::to_string(B) + ", " + std::to_string(C) + ", " + std::to_string(D);
    };
    S.WriteLine("FILEVERSION " + Nums(FileVer1, FileVer2, FileVer3, FileVer4));
    S.WriteLine("PRODUCTVERSION " + Nums(ProdVer1, ProdVer2, ProdVer3, ProdVer4));
    // The symbolic names go out as they are for the resource compiler to resolve; the binary forms
    // look them up with TableValue.
    S.WriteLine("FILEOS " + FileOs);
    S.WriteLine("FILETYPE " + FileType);
    S.WriteLine("{");
    S.WriteLine(" BLOCK " + Quoted("StringFileInfo"));
    S.WriteLine("  {");
    S.WriteLine("  BLOCK " + Quoted(TableKey()));
    S.WriteLine("   {");
    // Holds strings rather than pointers because the FileVersion text is a temporary, built from
    // the numbers and not from the FileVersion member. Blank values are written too, unlike in the
    // binary forms, and each literal ends in an explicit \000.
    const std::pair<const char*, std::string> Values[] = {
        {"CompanyName", CompanyName},
        {"FileDescription", FileDescription},
        {"FileVersion", VersionText(FileVer1, FileVer2, FileVer3, FileVer4)},
        {"InternalName", InternalName},
        {"LegalCopyright", LegalCopyright},
        {"OriginalFilename", OriginalFilename}};
    // Values are quoted so that any text compiles to itself.
    for (const auto& [Key, Value] : Values)
        S.WriteLine("    VALUE " + Quoted(Key) + ", " + Quoted(RcLiteralBody(Value) + "\\000"));
    S.WriteLine("   }");
    S.WriteLine("  }");
    S.WriteLine(" BLOCK " + Quoted("VarFileInfo"));
    S.WriteLine(" {");
    // The same pair as in the block name above, here as decimals: 1033, 1252 beside "040904E4".
    S.WriteLine("  VALUE " + Quoted("Translation") + ", " + std::to_string(Language) + ", " + std::to_string(CharSet));
    S.WriteLine(" }");
    S.WriteLine("}");
    S.WriteLine("");
    S.WriteLine("// Verinfo Ends");
    S.WriteLine("");
}

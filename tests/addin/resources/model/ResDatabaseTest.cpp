// The ".DRC" database: exact bytes of a new project, round trips of every
// list and every settings field, the three layouts, the error texts, and
// truncated or hostile files, which must end with the format's message and
// never with a crash, a hang or a huge allocation.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <map>

#include "ResTestUtil.h"
#include "rtl/DateTime.h"
#include "ResStream.h"
#include "Resources.h"

using namespace restest;

namespace {

// The fixture is built with this time and hand-made headers carry it too, so a saved file can be
// compared byte for byte with an expected one. A half day has an exact binary value, so no
// rounding can creep in.
constexpr double SaveTime = 35300.5;  // 23 August 1996, noon

// Byte builder for hand-made databases.
struct Bytes {
    // The append methods return the object itself, so calls chain in file order. A chain started
    // on a temporary `Bytes()` yields a reference to that temporary; it must be copied into a
    // `Bytes` value in the same statement, as the callers do.
    std::vector<uint8_t> B;
    Bytes& Raw(const std::string& S) {
        B.insert(B.end(), S.begin(), S.end());
        return *this;
    }
    Bytes& U8(uint8_t V) {
        B.push_back(V);
        return *this;
    }
    // Low byte first, whatever the host's byte order: 0xF0FF becomes FF F0. `U32` builds on this,
    // low half first, so the tag 0xF0FF written as 32 bits is FF F0 00 00.
    Bytes& U16(uint16_t V) { return U8(uint8_t(V)).U8(uint8_t(V >> 8)); }
    Bytes& U32(uint32_t V) { return U16(uint16_t(V)).U16(uint16_t(V >> 16)); }
    // Copies the bit pattern through `memcpy`, which avoids an aliasing violation, and emits the
    // low half first, so the eight bytes stand in the same order as the other integers.
    Bytes& F64(double D) {
        uint64_t X;
        std::memcpy(&X, &D, 8);
        return U32(uint32_t(X)).U32(uint32_t(X >> 32));
    }
    // A 32-bit length and then the bytes with no terminator: "A" becomes 01 00 00 00 41. The
    // untagged records and the notes text use this form.
    Bytes& Counted(const std::string& S) { return U32(uint32_t(S.size())).Raw(S); }
    // Four bytes: length, field number, 16-bit group. The length is written as given and not
    // checked against the payload. Many fixed-width fields carry 4 here although one or two bytes
    // follow, so the field number and not this length tells their width.
    Bytes& Tag(uint8_t Len, uint8_t Field, uint16_t Group = 0xF0) { return U8(Len).U8(Field).U16(Group); }
    // The length has a single byte, so `S` must hold at most 255 characters. With 300 the cast
    // would give 44 while `Raw` still appended all 300, and the fields after it would be out of
    // step.
    Bytes& TagStr(uint8_t Field, const std::string& S, uint16_t Group = 0xF0) {
        return Tag(uint8_t(S.size()), Field, Group).Raw(S);
    }
    Bytes& Zeros(size_t N) {
        B.insert(B.end(), N, 0);
        return *this;
    }
};

// The length is 6 + 8 + 16 = 30 bytes. The truncation test and the field number test use that 30
// as the offset of the first section, so a change here must be carried over to them.
Bytes CurrentHeader() { return Bytes().Raw("@#(20)").F64(SaveTime).Zeros(16); }

// A version section as Save writes it for an empty version record.
Bytes& EmptyVersion(Bytes& B) {
    B.U32(0xF000).Tag(4, 1).U16(0).Tag(4, 2).U16(0).TagStr(3, "").TagStr(4, "");
    B.Tag(4, 5).U32(0).Tag(4, 6).U32(0).TagStr(7, "").TagStr(8, "").Tag(10, 9).Zeros(10);
    B.TagStr(10, "00.00.00.00");
    for (uint8_t F = 11; F <= 16; ++F) B.TagStr(F, "");
    B.TagStr(17, "00.00.00.00").TagStr(18, "").TagStr(19, "");
    // The section marker 0xFFFF0000 is left to the caller, because the "@#(19)" layout has none.
    // Returning `B` lets a caller append it, or a wrong one, directly.
    return B.U32(0xF0FF);
}

// Reads from memory, so the path given to the project needs no file behind it. It still matters:
// error texts and the question about old files quote it.
bool OpenBytes(Project& P, const std::vector<uint8_t>& B) {
    TResStream S(B);
    return P.R->OpenStream(S);
}

class Database : public ResFixture {
  protected:
    Database() : ResFixture(SaveTime) {}
};

// Fills strings, version, history and notes with values that survive a save unchanged, since
// `ExpectSameProject` compares them exactly. The message tables are left as a new project has
// them.
void FillProject(TResources& R) {
    R.Strings.Insert(1, "S_ONE", "one");
    // 65535 is the highest id a 16-bit field can hold. It goes in before 16, so the list also has
    // to place an entry between two others. The text contains a backslash and the letter n, not a
    // line break.
    R.Strings.Insert(65535, "S_LAST", "last \\n line");
    // The byte E9 is above ASCII and is not valid UTF-8 on its own, so this text comes back intact
    // only if strings are stored as raw bytes. The explicit length 4 counts c, a, f and that byte.
    R.Strings.Insert(16, "S_SIXTEEN", std::string("caf\xE9", 4));
    TVersionResource& V = R.Version;
    V.Language = 1033;
    V.CharSet = 1252;
    V.FileOs = "VOS__WINDOWS32";
    V.FileType = "VFT_APP";
    for (int I = 1; I <= 4; ++I) {
        V.SetFileVersionPart(I, I);
        V.SetProductVersionPart(I, 10 + I);
    }
    V.CompanyName = "Zorv";
    V.FileDescription = "Desc";
    V.InternalName = "Int";
    V.LegalCopyright = "(c) 1996";
    V.OriginalFilename = "APP.EXE";
    V.Comments = "Comment";
    V.LegalTrademarks = "TM";
    V.ProductName = "Product";
    V.SpecialBuild = "Special";
    V.PrivateBuild = "Private";
    // Seconds must stay zero: the section stores the date as day, month, year, hour and minute, so
    // anything finer would be lost and the exact comparison of `Date` would fail.
    V.SetDate(EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0));
    // Versions are packed one byte per part, highest part first, so 0x01000001 is 1.0.0.1. The
    // fractions .25 and .5 are exact in a double. One entry has a text with a line break and the
    // other an empty text.
    R.History.Add(0x01000000, 0x01000001, 35000.25, "Kim", "First\r\nSecond");
    R.History.Add(0x01000002, 0x01000003, 35001.5, "Lee", "");
    R.Notes.Text = "Note line 1\r\nNote line 2";
}

void ExpectSameProject(const TResources& A, const TResources& B) {
    // The loop below tests just `P`, so equal counts are what keeps `Q` from running off its end.
    // A failed ASSERT leaves this helper alone; the calling test carries on.
    ASSERT_EQ(A.Strings.Count, B.Strings.Count);
    for (auto *P = A.Strings.First, *Q = B.Strings.First; P; P = P->Next, Q = Q->Next) {
        EXPECT_EQ(P->Id, Q->Id);
        EXPECT_EQ(P->Name, Q->Name);
        EXPECT_EQ(P->Text, Q->Text);
    }
    ASSERT_EQ(A.History.Count, B.History.Count);
    for (auto *P = A.History.First, *Q = B.History.First; P; P = P->Next, Q = Q->Next) {
        EXPECT_EQ(P->FileVer, Q->FileVer);
        EXPECT_EQ(P->ProductVer, Q->ProductVer);
        EXPECT_EQ(P->Date, Q->Date);
        EXPECT_EQ(P->Author, Q->Author);
        EXPECT_EQ(P->Text, Q->Text);
    }
    EXPECT_EQ(A.Notes.Text, B.Notes.Text);
    const TVersionResource &V = A.Version, &W = B.Version;
    EXPECT_EQ(V.Language, W.Language);
    EXPECT_EQ(V.CharSet, W.CharSet);
    EXPECT_EQ(V.FileOs, W.FileOs);
    EXPECT_EQ(V.FileType, W.FileType);
    // Gathering the eight parts into vectors lets one failure message show both versions whole.
    EXPECT_EQ(std::vector<int>(
                  {V.FileVer1, V.FileVer2, V.FileVer3, V.FileVer4, V.ProdVer1, V.ProdVer2, V.ProdVer3, V.ProdVer4}),
              std::vector<int>(
                  {W.FileVer1, W.FileVer2, W.FileVer3, W.FileVer4, W.ProdVer1, W.ProdVer2, W.ProdVer3, W.ProdVer4}));
    // Walks the text fields through pointers to members. The two version texts are included, so
    // they must agree as well as the numeric parts they stand beside. A text field added to the
    // version record has to be added here to be covered.
    for (auto M :
         {&TVersionResource::CompanyName, &TVersionResource::FileDescription, &TVersionResource::FileVersion,
          &TVersionResource::InternalName, &TVersionResource::LegalCopyright, &TVersionResource::OriginalFilename,
          &TVersionResource::Comments, &TVersionResource::LegalTrademarks, &TVersionResource::ProductName,
          &TVersionResource::ProductVersion, &TVersionResource::SpecialBuild, &TVersionResource::PrivateBuild})
        EXPECT_EQ(V.*M, W.*M);
    EXPECT_EQ(V.Date, W.Date);
}

}  // namespace

// Strings, history, notes and settings leave no trace in the file of a new project, not even an
// empty section. The version section is written although nothing is set, which is why `Loaded` is
// true after reading it back.
TEST_F(Database, NewProjectSavesExactBytesAndOpens) {
    Project P(Dir + "/NEW.DRC");
    P.R->Save();
    Bytes E = CurrentHeader();
    // Each section is closed by its own end tag and then by the marker 0xFFFF0000.
    EmptyVersion(E).U32(0xFFFF0000);
    // The message tables' name lists start filled, so their sections follow.
    E.U32(0xF900).U32(4).U32(0).Counted("Success").U32(1).Counted("Information").U32(2).Counted("Warning");
    E.U32(3).Counted("Error").U32(0xF9FF).U32(0xFFFF0000);
    E.U32(0xFA00).U32(3).U32(0).Counted("Nil").U32(255).Counted("System").U32(4095).Counted("Application");
    E.U32(0xFAFF).U32(0xFFFF0000);
    // The last of three name lists. Each has a 32-bit count followed by pairs of a 32-bit value
    // and a counted name; here there is one pair, 1033 and "US English".
    E.U32(0xFB00).U32(1).U32(1033).Counted("US English").U32(0xFBFF).U32(0xFFFF0000);
    E.U32(0xFFFFFFFF);
    EXPECT_EQ(ReadBytes(Dir + "/NEW.DRC"), E.B);
    EXPECT_EQ(P.Log.Lines.front(), std::make_pair(std::string(" Writing Binary Version Information..."), true));
    EXPECT_EQ(P.Log.Lines.back(), std::make_pair(std::string(" Ready"), false));

    // A second project reads the file, so nothing left in the memory of the first can make the
    // checks pass.
    Project Q(Dir + "/NEW.DRC");
    EXPECT_TRUE(Q.R->Open());
    EXPECT_TRUE(Q.R->Version.Loaded);
    EXPECT_TRUE(Q.Prompt.Errors.empty());
    EXPECT_EQ(Q.Log.Lines.front(), std::make_pair(std::string(" Reading Version information..."), true));
    EXPECT_EQ(Q.Log.Lines.back(), std::make_pair(std::string(" Ready"), false));
}

TEST_F(Database, FullRoundTripKeepsEveryListAndSetting) {
    Project P(Dir + "/FULL.DRC");
    FillProject(*P.R);
    TResEditorSettings& S = P.Settings;
    S.CompName = "c1";
    S.CopName = "c2";
    S.TradeMarks = "c3";
    S.FileOs = "VOS_NT";
    S.FileType = "VFT_DLL";
    S.StringPrefix = "S_";
    S.RcDataPrefix = "R_";
    S.MsgPrefix = "M_";
    S.DefaultLanguageName = "German";
    S.HistoryAuthor = "Kim";
    S.NoVerResource = S.SetVerToCurTime = S.AutoUpdate = S.FindNames = true;
    S.CompOnSave = S.IncVerOnLoad = S.AutoClip = false;
    S.DefaultsInDrc = true;
    S.Language = 0x0407;
    S.CharSet = 1252;
    // A negative value here and one above 65535 in the next line show that both fields keep a sign
    // and a full 32 bits.
    S.StartPage = -3;
    S.BumpResId = 100000;
    S.ConstFileName = "MYIDS.PAS";
    S.Is32BitResource = false;
    S.BitmapPrefix = "B_";
    S.IconPrefix = "I_";
    S.CursorPrefix = "C_";
    S.EncryptStrings = S.EncryptForms = true;
    S.EncryptMsg = S.EncryptRcData = false;
    S.ImageEditor = "gimp %s";
    S.Toolbar = false;
    S.Hints = true;
    // This flag on the resources object makes `Save` write the settings section. The setting of
    // the same name is just a stored field: the field number test leaves it false and still gets
    // the section.
    P.R->DefaultsInDrc = true;
    P.R->Save();
    using Lines = std::vector<std::pair<std::string, bool>>;
    // The whole log is compared, so the order of the sections is fixed too. Writing reports the
    // message tables in one line, while reading reports severities, facilities and languages one
    // by one.
    EXPECT_EQ(P.Log.Lines, (Lines{{" Writing Binary Version Information...", true},
                                  {" Writing Binary Strings...", true},
                                  {" Writing Binary History...", true},
                                  {" Writing Binary Project Notes...", true},
                                  {" Writing Binary Message Tables...", true},
                                  {" Writing Binary Defaults...", false},
                                  {" Ready", false}}));

    std::vector<uint8_t> B = ReadBytes(Dir + "/FULL.DRC");
    // The settings section stands last, before the file end marker.
    ASSERT_GE(B.size(), 12u);
    EXPECT_EQ(D32(B, B.size() - 12), 0xE0FFu);
    EXPECT_EQ(D32(B, B.size() - 8), 0xFFFF0000u);
    EXPECT_EQ(D32(B, B.size() - 4), 0xFFFFFFFFu);

    Project Q(Dir + "/FULL.DRC");
    // Both values are the opposite of what was saved, so the comparison of the settings holds only
    // if reading really overwrites them.
    Q.Settings.Toolbar = true;
    Q.Settings.Hints = false;
    ASSERT_TRUE(Q.R->Open());
    EXPECT_EQ(Q.Log.Lines, (Lines{{" Reading Version information...", true},
                                  {" Reading Strings...", true},
                                  {" Reading History...", true},
                                  {" Reading Project Notes...", true},
                                  {" Reading Severity Codes...", true},
                                  {" Reading Facility Codes...", true},
                                  {" Reading Language Information...", true},
                                  {" Reading Default settings...", true},
                                  {" Ready", false}}));
    ExpectSameProject(*P.R, *Q.R);
    EXPECT_TRUE(Q.Settings == P.Settings);
    // Settings read from the file also reach the resources object: `Is32BitResource` was saved as
    // false, and the bare constants file name is joined to the folder of the database.
    EXPECT_FALSE(Q.R->Is32Bit);
    EXPECT_TRUE(Q.R->DefaultsInDrc);
    EXPECT_EQ(Q.R->ConstsFileName, Dir + "/MYIDS.PAS");

    // Saved again, the bytes are the same.
    Q.R->Save();
    EXPECT_EQ(ReadBytes(Dir + "/FULL.DRC"), B);
}

TEST_F(Database, LongStringsAreCutInTaggedRecords) {
    Project P(Dir + "/LONG.DRC");
    // A tagged record has one length byte, so 300 characters must be cut to 255. Letting the
    // length wrap to 44 would leave 256 stray bytes in front of the next field; `ProductName`,
    // which comes later in the section, shows that the reader stays in step.
    P.R->Version.CompanyName = std::string(300, 'x');
    P.R->Version.ProductName = "after";
    P.R->Save();
    Project Q(Dir + "/LONG.DRC");
    ASSERT_TRUE(Q.R->Open());
    EXPECT_EQ(Q.R->Version.CompanyName, std::string(255, 'x'));
    EXPECT_EQ(Q.R->Version.ProductName, "after");
}

TEST_F(Database, ConstFileNameFromADatabaseNeverLeavesItsFolder) {
    // A parent path, an absolute path, a backslash path and an empty name. The name is replaced as
    // a whole by the default RES__IDS.PAS in the project's folder; its last part, such as
    // evil.pas, is not kept.
    for (std::string Bad : {"../evil.pas", "/tmp/evil.pas", "sub\\x.pas", ""}) {
        Project P(Dir + "/C.DRC");
        P.Settings.ConstFileName = Bad;
        // Without this the settings section would not be written, and the name under test would
        // not reach the second project.
        P.R->DefaultsInDrc = true;
        P.R->Save();
        Project Q(Dir + "/C.DRC");
        ASSERT_TRUE(Q.R->Open());
        EXPECT_EQ(Q.R->ConstsFileName, Dir + "/RES__IDS.PAS") << Bad;
    }
}

TEST_F(Database, EarlierLayoutHasNoReservedBytesAndNoMarkers) {
    Bytes B;
    // The header here is 14 bytes, 6 for the magic and 8 for the time, and the first section
    // follows at once. The file simply stops after its last section; no end marker is needed in
    // this layout.
    B.Raw("@#(19)").F64(SaveTime);
    EmptyVersion(B);
    // The count 2 is followed by two records, each a 16-bit id, a counted name and a counted text.
    B.U32(0xF150).U32(2).U16(7).Counted("A").Counted("alpha").U16(9).Counted("B").Counted("beta").U32(0xF1FF);
    B.U32(0xF750).Counted("notes").U32(0xF7FF);
    Project P("/x/E.DRC");
    EXPECT_TRUE(OpenBytes(P, B.B));
    EXPECT_TRUE(P.Prompt.Errors.empty());
    EXPECT_EQ(P.R->Strings.Count, 2);
    EXPECT_EQ(P.R->Notes.Text, "notes");
    EXPECT_TRUE(P.R->Version.Loaded);
    // 0xFCFF where a section tag stands ends the reading successfully.
    Bytes C = B;
    // The number after 0xFCFF is no section tag. Had the reader gone on, it would have failed on
    // it, so success shows that it stopped.
    C.U32(0xFCFF).U32(0x12345678);
    Project Q("/x/E.DRC");
    EXPECT_TRUE(OpenBytes(Q, C.B));
}

Bytes OldestFile() {
    Bytes B;
    // The magic has no number between the parentheses, and the header is 12 bytes. Sections follow
    // in the order version, strings, history, notes, without markers between them.
    B.Raw("@#()").F64(SaveTime);
    // Fields stand in the order 1, 7, 5, 9 and the others are absent, so the reader has to go by
    // field number and not by position.
    B.U32(0xF000).Tag(4, 1).U16(1031).TagStr(7, "Old Co").Tag(4, 5).U8(2).U8(0).U8(0).U8(7);
    B.Tag(10, 9).U16(23).U16(8).U16(1996).U16(16).U16(49).U32(0xF0FF);
    // Older strings: groups of fields 1-3; the second group lacks a name.
    B.U32(0xF100).Tag(4, 1).U16(20).TagStr(2, "S_A").TagStr(3, "text a");
    B.Tag(4, 1).U16(3).TagStr(3, "text b").U32(0xF1FF);
    // In this layout versions and date are texts. The date carries a two-digit year and has to be
    // parsed.
    B.U32(0xF400).TagStr(1, "01.02.03.04").TagStr(2, "05.06.07.08").TagStr(3, "23/08/96 @ 16:49");
    B.TagStr(4, "Kim").TagStr(5, "hist").U32(0xF4FF);
    // Notes are stored line by line: a 16-bit line count, then a one-byte length and the
    // characters of each line.
    B.U32(0xF700).U16(2).U8(1).Raw("A").U8(1).Raw("B").U32(0xF7FF);
    return B;
}

TEST_F(Database, OldestLayoutAsksAndReadsItsFixedOrder) {
    // The format settings are global and steer how date texts are parsed. By the Delphi rule, a
    // century window of 0 puts year 96 into the current century, which is 2096 at the clock set
    // below. The test still expects 1996, so the result must not depend on these two values.
    FormatSettings().ShortDateFormat = "dd/mm/yy";
    FormatSettings().DateSeparator = '/';
    FormatSettings().TwoDigitYearCenturyWindow = 0;
    SetClock([] { return EncodeDate(2026, 12, 17); });
    Project P("/x/OLD.DRC");
    // The answer has to be in place before opening, because the question is asked during the read.
    P.Prompt.Answer = TPromptAnswer::Yes;
    ASSERT_TRUE(OpenBytes(P, OldestFile().B));
    ASSERT_EQ(P.Prompt.Questions.size(), 1u);
    EXPECT_EQ(P.Prompt.Questions[0],
              "/x/OLD.DRC is a 16bit resource file, continuing will overwrite it with a 32bit version. Procede ?");
    EXPECT_TRUE(P.Prompt.Errors.empty());
    const TVersionResource& V = P.R->Version;
    EXPECT_TRUE(V.Loaded);
    EXPECT_EQ(V.Language, 1031);
    EXPECT_EQ(V.CompanyName, "Old Co");
    EXPECT_EQ(V.FileVer1, 2);
    EXPECT_EQ(V.FileVer4, 7);
    EXPECT_EQ(V.Date, EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0));
    // Ids out of order in the file are kept in id order; the missing name
    // comes from the group before.
    ASSERT_EQ(P.R->Strings.Count, 2);
    EXPECT_EQ(P.R->Strings.First->Id, 3);
    EXPECT_EQ(P.R->Strings.First->Name, "S_A");
    EXPECT_EQ(P.R->Strings.First->Text, "text b");
    EXPECT_EQ(P.R->Strings.Last->Id, 20);
    ASSERT_EQ(P.R->History.Count, 1);
    EXPECT_EQ(P.R->History.First->FileVer, 0x01020304u);
    EXPECT_EQ(P.R->History.First->ProductVer, 0x05060708u);
    // Two-digit year 96 is 1996.
    EXPECT_EQ(P.R->History.First->Date, EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0));
    // Each stored line gets its own CR LF, the last one included, so two lines give two line
    // breaks.
    EXPECT_EQ(P.R->Notes.Text, "A\r\nB\r\n");

    // Refusing is not an error: opening returns false without an error text, and no strings have
    // been taken over. Each answer gets a new project, so nothing carries over from the run
    // before.
    for (TPromptAnswer A : {TPromptAnswer::No, TPromptAnswer::Cancel}) {
        Project Q("/x/OLD.DRC");
        Q.Prompt.Answer = A;
        EXPECT_FALSE(OpenBytes(Q, OldestFile().B));
        EXPECT_TRUE(Q.Prompt.Errors.empty());
        EXPECT_EQ(Q.R->Strings.Count, 0);
    }
}

TEST_F(Database, CurrentLayoutReadsIdsOutOfOrderInOrder) {
    Bytes B = CurrentHeader();
    // The count 4 is the number of records in the file, not of the entries kept. The second record
    // with id 3 is read and dropped, which leaves 3, 5 and 9.
    B.U32(0xF150).U32(4);
    for (uint16_t Id : {5, 3, 9, 3}) B.U16(Id).Counted("N" + std::to_string(Id)).Counted("t");
    B.U32(0xF1FF).U32(0xFFFF0000).U32(0xFFFFFFFF);
    Project P("/x/O.DRC");
    ASSERT_TRUE(OpenBytes(P, B.B));
    std::vector<unsigned> Ids;
    for (auto* N = P.R->Strings.First; N; N = N->Next) Ids.push_back(N->Id);
    EXPECT_EQ(Ids, (std::vector<unsigned>{3, 5, 9}));
    EXPECT_FALSE(P.R->Version.Loaded);
}

// What a list looks like after reading: ids with the payload that marks
// which record of the file each came from, whether the back links mirror
// the forward ones, and the current entry.
struct ListState {
    std::vector<std::pair<unsigned, std::string>> Rows;
    bool BackLinks = true;
    int CurrentId = -1;
    // This start value is no valid position, so a state whose index was not filled in cannot match
    // a real one by chance.
    int CurrentIndex = -2;
    // Compares member by member, so a field added to the struct takes part without further work.
    // `PrintTo` should then show it as well.
    bool operator==(const ListState&) const = default;
};

// GoogleTest finds this function through the namespace of `ListState`, so it has to stay in the
// same one. Without it a failed comparison would show raw bytes.
void PrintTo(const ListState& S, std::ostream* O) {
    for (const auto& [Id, P] : S.Rows) *O << Id << ':' << P << ' ';
    *O << (S.BackLinks ? "linked" : "BROKEN LINKS") << ", current " << S.CurrentId << " at " << S.CurrentIndex;
}

template <class TList, class F>
ListState StateOf(const TList& L, F Payload) {
    // The walk follows `Next` alone and lets `Prev` trail one node behind, so a wrong back link is
    // recorded but does not stop the rows from being collected.
    ListState S;
    decltype(L.First) Prev = nullptr;
    for (auto* N = L.First; N; Prev = N, N = N->Next) {
        S.Rows.emplace_back(N->Id, Payload(*N));
        if (N->Prev != Prev) S.BackLinks = false;
    }
    // After the loop `Prev` is the last node reached, or null for an empty list, and `Last` must
    // equal it. A wrong `Count` is reported through the same flag.
    if (L.Last != Prev || int(S.Rows.size()) != L.Count) S.BackLinks = false;
    S.CurrentId = L.Current ? int(L.Current->Id) : -1;
    S.CurrentIndex = L.CurrentIndex;
    return S;
}

// A reader keeps the first record of each id, in ascending id order, and
// the current entry is the last one it added.
ListState ExpectedState(const std::vector<std::vector<uint16_t>>& Sections) {
    std::map<unsigned, std::string> Kept;
    int Last = -1, Record = 0;
    for (const auto& Ids : Sections)
        for (uint16_t Id : Ids) {
            // `emplace` leaves an existing entry alone and reports whether it inserted, which is
            // exactly the rule that the first record wins. `Record` advances for duplicates too,
            // because the R numbers count the records of the file. For {7, 3}, {3} the result is 3
            // with R1 and 7 with R0, and the current id is 3.
            if (Kept.emplace(Id, "R" + std::to_string(Record)).second) Last = Id;
            ++Record;
        }
    ListState S;
    for (const auto& [Id, P] : Kept) S.Rows.emplace_back(Id, P);
    S.CurrentId = Last;
    // The index is the position in id order, not in reading order. For the sections {10, 30, 20}
    // and {25, 30, 5, 10, 40, 40} the last id added is 40, at index 5 of 5, 10, 20, 25, 30, 40. An
    // empty list has id -1 but index 0.
    S.CurrentIndex = Last < 0 ? 0 : int(std::distance(Kept.begin(), Kept.find(unsigned(Last))));
    return S;
}

TEST_F(Database, ReadersKeepTheFirstOfEachIdInIdOrder) {
    // One section of each kind, in the current layouts and the oldest string
    // layout; R<n> marks the n-th record of the file.
    struct Kind {
        const char* Name;
        // The `int` is the running record number. It is passed by reference so that a second
        // section goes on counting where the first stopped.
        std::function<void(Bytes&, const std::vector<uint16_t>&, int&)> Section;
        std::function<ListState(const TResources&)> State;
    };
    auto Current = [](uint32_t Tag, std::function<void(Bytes&, uint16_t, const std::string&)> Record) {
        // Captured by value, since the returned function outlives this call and its parameters.
        return [=](Bytes& B, const std::vector<uint16_t>& Ids, int& N) {
            B.U32(Tag).U32(uint32_t(Ids.size()));
            for (uint16_t Id : Ids) Record(B, Id, "R" + std::to_string(N++));
            // The end tag is the section's high byte with FF below it: 0xF150 gives 0xF1FF and
            // 0xFC00 gives 0xFCFF.
            B.U32((Tag & 0xFF00) | 0xFF).U32(0xFFFF0000);
        };
    };
    auto ByName = [](const auto& N) { return N.Name; };
    // Popup records have no name, so their R mark travels in the text.
    auto ByText = [](const auto& N) { return N.Text; };
    const Kind Kinds[] = {
        {"strings",
         Current(0xF150, [](Bytes& B, uint16_t Id, const std::string& R) { B.U16(Id).Counted(R).Counted("t"); }),
         [&](const TResources& R) { return StateOf(R.Strings, ByName); }},
        {"oldest strings",
         [](Bytes& B, const std::vector<uint16_t>& Ids, int& N) {
             B.U32(0xF100);
             // There is no count in this form: field 1 starts a new group, and the end tag closes
             // the list. The section stands in a file with the current header, so it still needs
             // the marker after it.
             for (uint16_t Id : Ids) B.Tag(2, 1, 0xF1).U16(Id).TagStr(2, "R" + std::to_string(N++), 0xF1);
             B.U32(0xF1FF).U32(0xFFFF0000);
         },
         [&](const TResources& R) { return StateOf(R.Strings, ByName); }},
        {"popups", Current(0xF850, [](Bytes& B, uint16_t Id, const std::string& R) { B.U16(Id).U16(100).Counted(R); }),
         [&](const TResources& R) { return StateOf(*R.PopUp, ByText); }},
        {"data files",
         Current(0xF650, [](Bytes& B, uint16_t Id,
                            const std::string& R) { B.U16(Id).Counted(R).Counted("f.bin").U16(0).U16(10); }),
         [&](const TResources& R) { return StateOf(*R.RcData, ByName); }},
        {"icons",
         Current(0xF250, [](Bytes& B, uint16_t Id,
                            const std::string& R) { B.U16(Id).Counted(R).Counted("i.ico").U16(0).U16(0); }),
         [&](const TResources& R) { return StateOf(*R.Icons, ByName); }},
        {"messages",
         Current(0xFC00,
                 [](Bytes& B, uint16_t Id, const std::string& R) { B.U16(Id).Counted(R).Counted("").U32(0).U32(0); }),
         [&](const TResources& R) { return StateOf(*R.MsgTables, ByName); }},
    };
    std::vector<uint16_t> Dupes, Alternating, Descending;
    for (uint16_t I = 0; I < 40; ++I) Dupes.push_back(I);
    // Thirty equal ids at the upper end add a single entry, so the current one must stay 65535 at
    // index 40.
    for (int I = 0; I < 30; ++I) Dupes.push_back(65535);
    // Gives 0, 65535, 1, 65534 and so on: new ids land in the middle of the list, between the low
    // and the high ones. The last added is 65496, at index 40.
    for (uint16_t I = 0; I < 40; ++I) Alternating.insert(Alternating.end(), {I, uint16_t(65535 - I)});
    for (int I = 20; I >= 0; --I) Descending.push_back(uint16_t(I));
    // Of these six ids 21 alone is new. The duplicate 7 after it must not move the current entry
    // away from 21.
    Descending.insert(Descending.end(), {5, 5, 20, 0, 21, 7});
    // The row starting with 0x8000 has ids on both sides of the sign bit of a 16-bit number; a
    // signed comparison would sort 0x8000 before 0.
    const std::vector<std::vector<std::vector<uint16_t>>> Files = {
        {Dupes},
        {Alternating},
        {Descending},
        {{0x8000, 0x7FFF, 0xFFFF, 1, 0x8000, 0}},
        // A second section of the same kind merges into the first; the
        // records read earlier win.
        {{10, 30, 20}, {25, 30, 5, 10, 40, 40}},
        {{7, 3}, {3}},
    };
    for (const Kind& K : Kinds)
        for (const auto& Sections : Files) {
            Bytes B = CurrentHeader();
            // Restarts for each file, as `Record` does in `ExpectedState`; otherwise the R marks
            // would not match.
            int N = 0;
            for (const auto& Ids : Sections) K.Section(B, Ids, N);
            B.U32(0xFFFFFFFF);
            Project P("/x/O.DRC");
            ASSERT_TRUE(OpenBytes(P, B.B)) << K.Name;
            EXPECT_EQ(K.State(*P.R), ExpectedState(Sections)) << K.Name << ", first id " << Sections[0][0];
        }
}

TEST_F(Database, ErrorTexts) {
    struct Case {
        const char* What;
        std::vector<uint8_t> File;
        std::string Error;
    };
    Bytes Unknown = CurrentHeader();
    Unknown.U32(0x1234);
    Bytes BadMarker = CurrentHeader();
    // Just the lowest bit differs from the right marker. The error names the section that had been
    // read, F000, and not the wrong value.
    EmptyVersion(BadMarker).U32(0xFFFF0001);
    Bytes NoMarker = CurrentHeader();
    EmptyVersion(NoMarker);
    Bytes BadField = CurrentHeader();
    // Version fields end at 19 and settings fields at 35, so 20 here and 36 in the next case are
    // the first numbers past each range.
    BadField.U32(0xF000).Tag(4, 20).U16(0).U32(0xF0FF).U32(0xFFFF0000);
    Bytes BadSetting = CurrentHeader();
    BadSetting.U32(0xE000).Tag(4, 36, 0xE0).U8(1).U32(0xE0FF).U32(0xFFFF0000);
    Bytes HugeCount = CurrentHeader();
    // The count promises over four billion records and one follows. The reader must fail when the
    // data runs out and not reserve room for the count; the next three cases do the same with a
    // string length, the notes length and the history count.
    HugeCount.U32(0xF150).U32(0xFFFFFFFF).U16(1).Counted("a").Counted("b");
    Bytes HugeString = CurrentHeader();
    HugeString.U32(0xF150).U32(1).U16(1).U32(0x7FFFFFFF).Raw("abc");
    Bytes HugeNotes = CurrentHeader();
    HugeNotes.U32(0xF750).U32(0xFFFFFFF0);
    Bytes HugeHistory = CurrentHeader();
    HugeHistory.U32(0xF450).U32(0x10000000).U32(1).U32(2).F64(1).Counted("a");
    Bytes NanDate = CurrentHeader();
    // The two halves form the double 0x7FF8000000000000, a NaN. The rest of the record and the end
    // tag are well formed, so the date is the sole reason for the failure.
    NanDate.U32(0xF450).U32(1).U32(1).U32(2).U32(0).U32(0x7FF80000).Counted("a").Counted("b").U32(0xF4FF);
    Bytes PartialTag = CurrentHeader();
    // Half of a 32-bit tag. No identifier has been read whole, so the message reports 0 and not
    // F000.
    PartialTag.U16(0xF000);
    Bytes OldNoVersionEnd = Bytes().Raw("@#(19)").F64(0);
    OldNoVersionEnd.U32(0xF000).TagStr(7, "x");
    // Three of the sixteen reserved bytes. A file cut inside its header is reported as no valid
    // resource file, not as a section error.
    Bytes ShortHeader = Bytes().Raw("@#(20)").F64(0).Zeros(3);
    // Only the current layout ends at the file end marker.
    Bytes EarlierFileEnd = Bytes().Raw("@#(19)").F64(0).U32(0xFFFFFFFF);
    const std::string N = "/db/T.DRC";
    Case Cases[] = {
        {"empty file", {}, N + " is not a valid resource file"},
        {"short file", {'@', '#', '(', '2'}, N + " is not a valid resource file"},
        {"wrong magic", Bytes().Raw("@#[20)").Zeros(30).B, N + " is not a valid resource file"},
        {"short header", ShortHeader.B, N + " is not a valid resource file"},
        {"unknown tag", Unknown.B, "Unexpected Resource Indentifier 1234 in " + N},
        {"bad marker", BadMarker.B, "Resource Format Error readingIndentifier F000 in " + N},
        {"missing marker", NoMarker.B, "Resource Format Error readingIndentifier F000 in " + N},
        {"unknown version field", BadField.B, "Resource Format Error readingIndentifier F000 in " + N},
        {"unknown settings field", BadSetting.B, "Resource Format Error readingIndentifier E000 in " + N},
        {"huge count", HugeCount.B, "Resource Format Error readingIndentifier F150 in " + N},
        {"huge string", HugeString.B, "Resource Format Error readingIndentifier F150 in " + N},
        {"huge notes", HugeNotes.B, "Resource Format Error readingIndentifier F750 in " + N},
        {"huge history", HugeHistory.B, "Resource Format Error readingIndentifier F450 in " + N},
        {"history date that is no date", NanDate.B, "Resource Format Error readingIndentifier F450 in " + N},
        {"partial tag", PartialTag.B, "Resource Format Error readingIndentifier 0 in " + N},
        {"earlier layout, file end marker", EarlierFileEnd.B, "Unexpected Resource Indentifier FFFFFFFF in " + N},
        {"earlier layout, section cut", OldNoVersionEnd.B, "Resource Format Error readingIndentifier F000 in " + N},
    };
    for (const auto& C : Cases) {
        Project P(N);
        EXPECT_FALSE(OpenBytes(P, C.File)) << C.What;
        // Exactly one message per failed open; the ASSERT also protects the access to element 0
        // below.
        ASSERT_EQ(P.Prompt.Errors.size(), 1u) << C.What;
        EXPECT_EQ(P.Prompt.Errors[0], C.Error) << C.What;
    }
}

TEST_F(Database, HeaderOnlyFileIsAnEmptyProject) {
    Project P("/x/H.DRC");
    // Neither a section nor the end marker 0xFFFFFFFF is required: the data ending where a tag
    // could start counts as a normal end.
    EXPECT_TRUE(OpenBytes(P, CurrentHeader().B));
    EXPECT_FALSE(P.R->Version.Loaded);
    EXPECT_EQ(P.R->Strings.Count, 0);
}

TEST_F(Database, EveryTruncationEndsCleanly) {
    Project P(Dir + "/T.DRC");
    FillProject(*P.R);
    P.R->DefaultsInDrc = true;
    P.R->Save();
    std::vector<uint8_t> Full = ReadBytes(Dir + "/T.DRC");
    // Offsets where a whole section (with its end marker) has just been read.
    for (size_t L = 0; L < Full.size(); ++L) {
        std::vector<uint8_t> Cut(Full.begin(), Full.begin() + long(L));
        Project Q("/x/T.DRC");
        bool Ok = OpenBytes(Q, Cut);
        if (Ok) {
            EXPECT_TRUE(Q.Prompt.Errors.empty());
            // Only a cut right after the header or after a section end marker
            // reads as complete.
            EXPECT_TRUE(L == 30 || (L >= 34 && D32(Full, L - 4) == 0xFFFF0000u)) << L;
        } else {
            EXPECT_EQ(Q.Prompt.Errors.size(), 1u) << L;
        }
    }
}

TEST_F(Database, OpenFailsOnMissingFileWithTheFileError) {
    Project P(Dir + "/MISSING.DRC");
    // A missing file surfaces as an exception, unlike bad contents, which make opening return
    // false. The log must still end with Ready, so that line has to be written on the way out of a
    // failure too.
    EXPECT_THROW(P.R->Open(), Exception);
    EXPECT_EQ(P.Log.Lines.back().first, " Ready");
}

TEST_F(Database, SaveReplacesTheFileWholeAndLeavesNoTemporaryFile) {
    Project P(Dir + "/KEEP.DRC");
    FillProject(*P.R);
    P.R->Save();
    std::vector<uint8_t> Before = ReadBytes(Dir + "/KEEP.DRC");
    // A save that cannot write throws and creates nothing.
    Project Q(Dir + "/no/such/folder/KEEP.DRC");
    EXPECT_THROW(Q.R->Save(), Exception);
    EXPECT_EQ(ReadBytes(Dir + "/KEEP.DRC"), Before);
    // A smaller project saved over a larger one leaves no old tail behind.
    Project E(Dir + "/KEEP.DRC");
    E.R->Save();
    Project F(Dir + "/KEEP.DRC");
    EXPECT_TRUE(F.R->Open());
    EXPECT_EQ(F.R->Strings.Count, 0);
    // The smaller size shows that the old contents were replaced and not overwritten in place from
    // the start.
    EXPECT_LT(ReadBytes(Dir + "/KEEP.DRC").size(), Before.size());
    size_t Files = 0;
    // Adds 1 for each regular file in the folder. A leftover temporary file, from the good saves
    // or next to the database, would raise the total above 1.
    for (auto& D : std::filesystem::directory_iterator(Dir)) Files += D.is_regular_file();
    EXPECT_EQ(Files, 1u);
}

// Field numbers and payload widths of the version and settings sections,
// pinned by bytes built here: a round trip alone would not notice two
// fields swapped on both sides.
TEST_F(Database, VersionAndSettingsSectionsHaveTheirFieldNumbers) {
    Project P(Dir + "/F.DRC");
    TVersionResource& V = P.R->Version;
    V.Language = 0x0407;
    V.CharSet = 1250;
    V.FileOs = "os";
    V.FileType = "ty";
    for (int I = 1; I <= 4; ++I) {
        V.SetFileVersionPart(I, I);
        // Gives 256 to 259, whose low bytes are 0 to 3. The numeric field 6 keeps just those,
        // while the text in field 17 keeps the full numbers.
        V.SetProductVersionPart(I, 255 + I);  // the database keeps the low byte
    }
    // All ten texts differ, so two swapped fields change the bytes.
    const std::string Texts[] = {"co", "de", "in", "lc", "of", "cm", "lt", "pn", "sb", "pb"};
    V.CompanyName = Texts[0];
    V.FileDescription = Texts[1];
    V.InternalName = Texts[2];
    V.LegalCopyright = Texts[3];
    V.OriginalFilename = Texts[4];
    V.Comments = Texts[5];
    V.LegalTrademarks = Texts[6];
    V.ProductName = Texts[7];
    V.SpecialBuild = Texts[8];
    V.PrivateBuild = Texts[9];
    V.SetDate(EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0));
    Bytes Ver;
    Ver.U32(0xF000).Tag(4, 1).U16(0x0407).Tag(4, 2).U16(1250).TagStr(3, "os").TagStr(4, "ty");
    Ver.Tag(4, 5).U8(1).U8(2).U8(3).U8(4).Tag(4, 6).U8(0).U8(1).U8(2).U8(3);
    Ver.TagStr(7, "co").TagStr(8, "de").Tag(10, 9).U16(23).U16(8).U16(1996).U16(16).U16(49);
    Ver.TagStr(10, "01.02.03.04").TagStr(11, "in").TagStr(12, "lc").TagStr(13, "of").TagStr(14, "cm");
    Ver.TagStr(15, "lt").TagStr(16, "pn").TagStr(17, "256.257.258.259").TagStr(18, "sb").TagStr(19, "pb");
    Ver.U32(0xF0FF).U32(0xFFFF0000);

    TResEditorSettings& S = P.Settings;
    // Listed in the order of fields 1 to 10, so each string gets its own field number as its
    // value: field 4 holds "s4".
    std::string* Str[] = {
        &S.CompName,     &S.CopName,   &S.TradeMarks,          &S.FileOs,       &S.FileType, &S.StringPrefix,
        &S.RcDataPrefix, &S.MsgPrefix, &S.DefaultLanguageName, &S.HistoryAuthor};
    for (int I = 0; I < 10; ++I) *Str[I] = "s" + std::to_string(I + 1);
    bool* Bool[] = {&S.NoVerResource, &S.CompOnSave, &S.SetVerToCurTime, &S.IncVerOnLoad,
                    &S.AutoUpdate,    &S.AutoClip,   &S.FindNames,       &S.DefaultsInDrc};
    // The pattern is on, off, off and repeats, so a swap of two neighbours shows except between
    // the two that are both off.
    for (int I = 0; I < 8; ++I) *Bool[I] = I % 3 == 0;  // fields 11, 14 and 17 set
    S.Language = 0x0409;
    S.CharSet = 0x04E4;
    S.StartPage = 9;
    S.BumpResId = -2;
    S.ConstFileName = "U.PAS";
    S.Is32BitResource = false;
    S.BitmapPrefix = "s26";
    S.IconPrefix = "s27";
    S.CursorPrefix = "s28";
    S.EncryptStrings = true;
    S.EncryptMsg = false;
    S.EncryptForms = false;
    S.EncryptRcData = true;
    S.ImageEditor = "s33";
    S.Toolbar = false;
    S.Hints = true;
    Bytes Set;
    Set.U32(0xE000);
    for (uint8_t F = 1; F <= 10; ++F) Set.TagStr(F, "s" + std::to_string(F), 0xE0);
    for (uint8_t F = 11; F <= 18; ++F) Set.Tag(4, F, 0xE0).U8((F - 11) % 3 == 0);
    // Number 19 is not used in this section; the fields go from 18 straight to 20.
    Set.Tag(4, 20, 0xE0).U16(0x0409).Tag(4, 21, 0xE0).U16(0x04E4);
    // Both are 32 bits wide; -2 is stored in two's complement as 0xFFFFFFFE.
    Set.Tag(4, 22, 0xE0).U32(9).Tag(4, 23, 0xE0).U32(0xFFFFFFFE);
    Set.TagStr(24, "U.PAS", 0xE0).Tag(4, 25, 0xE0).U8(0);
    Set.TagStr(26, "s26", 0xE0).TagStr(27, "s27", 0xE0).TagStr(28, "s28", 0xE0);
    Set.Tag(4, 29, 0xE0).U8(1).Tag(4, 30, 0xE0).U8(0).Tag(4, 31, 0xE0).U8(0).Tag(4, 32, 0xE0).U8(1);
    Set.TagStr(33, "s33", 0xE0).Tag(4, 34, 0xE0).U8(0).Tag(4, 35, 0xE0).U8(1);
    // The file end marker is included so that these bytes can be compared with the very end of the
    // saved file.
    Set.U32(0xE0FF).U32(0xFFFF0000).U32(0xFFFFFFFF);

    P.R->DefaultsInDrc = true;
    P.R->Save();
    std::vector<uint8_t> B = ReadBytes(Dir + "/F.DRC");
    // Makes sure both ranges below lie inside the file before iterators are formed from them.
    ASSERT_GE(B.size(), 30 + Ver.B.size() + Set.B.size());
    EXPECT_EQ(std::vector<uint8_t>(B.begin() + 30, B.begin() + 30 + long(Ver.B.size())), Ver.B);
    // Measured from the end because the message table sections stand between the version and the
    // settings.
    EXPECT_EQ(std::vector<uint8_t>(B.end() - long(Set.B.size()), B.end()), Set.B);

    // The hand-made sections read back into the same record and version.
    Bytes File = CurrentHeader();
    File.B.insert(File.B.end(), Ver.B.begin(), Ver.B.end());
    File.B.insert(File.B.end(), Set.B.begin(), Set.B.end());
    Project Q("/x/F.DRC");
    ASSERT_TRUE(OpenBytes(Q, File.B));
    EXPECT_TRUE(Q.Settings == P.Settings);
    const TVersionResource& W = Q.R->Version;
    EXPECT_EQ(W.Language, 0x0407);
    EXPECT_EQ(W.CharSet, 1250);
    EXPECT_EQ(W.FileOs, "os");
    EXPECT_EQ(W.FileType, "ty");
    EXPECT_EQ(std::vector<int>(
                  {W.FileVer1, W.FileVer2, W.FileVer3, W.FileVer4, W.ProdVer1, W.ProdVer2, W.ProdVer3, W.ProdVer4}),
              std::vector<int>({1, 2, 3, 4, 0, 1, 2, 3}));
    EXPECT_EQ(std::vector<std::string>({W.CompanyName, W.FileDescription, W.InternalName, W.LegalCopyright,
                                        W.OriginalFilename, W.Comments, W.LegalTrademarks, W.ProductName,
                                        W.SpecialBuild, W.PrivateBuild}),
              std::vector<std::string>(std::begin(Texts), std::end(Texts)));
    EXPECT_EQ(W.FileVersion, "01.02.03.04");
    // The text keeps 256 although the first numeric part came back as 0, so the reader must take
    // it from field 17 and not rebuild it from the parts.
    EXPECT_EQ(W.ProductVersion, "256.257.258.259");
    EXPECT_EQ(W.Date, EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0));
}

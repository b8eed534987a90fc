// Message tables: codes, the language blocks of a message's text, the
// database sections of the messages and their name lists, the 32-bit
// message-table resources (read back here from the published layout and by
// windres's decompiler), and the identifier lines.
#include <gtest/gtest.h>

#include "ResKindTestUtil.h"
#include "rtl/DateTime.h"
#include "ResMsg.h"
#include "ResStream.h"

using namespace restest;

namespace {

// Fixture for the tests that write files, which they place under its Dir. The MsgModel tests work
// in memory and need no fixture.
class Msg : public ResFixture {};

// The literal is split because a hex escape takes in every hex digit that follows it: written in
// one piece, the digits 0409 would become part of the escape. The digits are the language id in
// hex, 0x0409 being 1033 and 0x0407 being 1031. A language's text stands between two copies of its
// marker.
const std::string M409 = "\x01"
                         "0409"
                         "\x01";
const std::string M407 = "\x01"
                         "0407"
                         "\x01";

// The entries of a MESSAGE_RESOURCE_DATA: per block (low, high) and the
// texts of its entries, with each entry's Length word.
struct MsgBlock {
    // Both ends are inclusive, so a block for a single message has Low equal to High.
    uint32_t Low, High;
    std::vector<std::pair<uint16_t, std::string>> Entries;
    // Lets whole tables be compared with one EXPECT_EQ, through the vector comparison.
    bool operator==(const MsgBlock&) const = default;
};

// The data starts with the number of blocks, followed by 12 bytes per block: low code, high code,
// and the offset of the first entry counted from the start of the data. Nothing stores the number
// of entries; it follows from the code range, so every code between Low and High must have an
// entry.
std::vector<MsgBlock> ParseMessageData(const std::vector<uint8_t>& D) {
    std::vector<MsgBlock> R;
    uint32_t N = D32(D, 0);
    for (uint32_t B = 0; B < N; ++B) {
        MsgBlock M{D32(D, 4 + 12 * B), D32(D, 8 + 12 * B), {}};
        size_t P = D32(D, 12 + 12 * B);
        for (uint32_t Id = M.Low; Id <= M.High; ++Id) {
            uint16_t Len = W16(D, P);
            EXPECT_EQ(W16(D, P + 2), 0) << "ANSI flag";
            // Reads up to the terminating zero. The text therefore comes from the zero and the
            // Length word is kept apart, which lets a test check the two against each other.
            std::string T(reinterpret_cast<const char*>(D.data() + P + 4));
            M.Entries.emplace_back(Len, T);
            // Length covers the whole entry including its own 4-byte header, so adding it leads
            // straight to the next entry.
            P += Len;
        }
        R.push_back(M);
    }
    return R;
}

}  // namespace

// The code is severity shifted by 30, facility shifted by 16 and the id, combined. For the first
// row that is 0xC0000000, 0x00020000 and 7. Severity 5 shifted by 30 is 0x140000000, of which 32
// bits leave 0x40000000. In the last row 0x10000 is cut to 0 and 0x10001 to 1 before shifting,
// which gives 0x00010001.
TEST(MsgModel, CodesFromSeverityFacilityAndId) {
    struct {
        uint16_t Id;
        int32_t Sev, Fac;
        uint32_t Code;
    } Cases[] = {
        {7, 3, 2, 0xC0020007},  // Error, Application (its position, not 4095)
        {5, 0, 0, 0x00000005},  //
        {5, 2, 0, 0x80000005},  //
        {65535, 1, 1, 0x4001FFFF},
        {1, 5, 0, 0x40000001},              // bits shifted out of 32 are dropped
        {1, 0, 0x3FFF, 0x3FFF0001},         // the facility fills bits 16-29
        {1, 0x10000, 0x10001, 0x00010001},  // only the low 16 bits of each count
    };
    for (const auto& C : Cases) EXPECT_EQ(TMessageResource::MakeMessageCode(C.Id, C.Sev, C.Fac), C.Code) << C.Id;
}

// Code is stored in each entry, so every path that changes id, severity or facility has to
// recompute it. Mind the argument order: Add and Insert take severity and facility before the
// name, Update takes them after it.
TEST(MsgModel, CodeFollowsEveryChange) {
    TMessageResource M("US English", 1033);
    ASSERT_TRUE(M.Add(5, 0, 0, "A", ""));
    ASSERT_TRUE(M.Add(9, 2, 0, "C", ""));
    EXPECT_EQ(M.First->Code, 5u);
    // In place: severity 0 to 2.
    EXPECT_FALSE(M.Update(5, 5, "A", 2, 0, "t"));
    EXPECT_EQ(M.First->Code, 0x80000005u);
    EXPECT_EQ(M.First->Text, "t");
    // Inserted in the middle, coded at once and found by code.
    M.Insert(7, 0, 1, "B", "");
    ASSERT_EQ(M.First->Next->Id, 7);
    EXPECT_EQ(M.First->Next->Code, 0x00010007u);
    EXPECT_EQ(M.FindByCode(7, 0, 1), M.First->Next);
    // A severity-0 message after a severity-2 one is still found.
    M.Insert(12, 0, 0, "D", "");
    // The list is ordered by id, not by code: code 12 stands behind 0x80000009. A search that
    // stopped at the first larger code would miss it.
    EXPECT_EQ(M.FindByCode(12, 0, 0), M.Last);
    EXPECT_EQ(M.FindByCode(12, 1, 0), nullptr);
    // A taken name changes nothing at all; a move to a taken id neither.
    EXPECT_FALSE(M.Update(7, 7, "A", 3, 0, "changed"));
    EXPECT_EQ(M.First->Next->Name, "B");
    EXPECT_EQ(M.First->Next->Code, 0x00010007u);
    // Id 9 exists already, so the move is refused and the entry keeps its place; the count stays
    // at four.
    EXPECT_FALSE(M.Update(7, 9, "B", 0, 0, ""));
    EXPECT_EQ(M.Count, 4);
    // A move to a free id re-keys the code.
    EXPECT_TRUE(M.Update(7, 3, "B", 1, 1, "x"));
    EXPECT_EQ(M.First->Id, 3);
    EXPECT_EQ(M.First->Code, 0x40010003u);
    EXPECT_EQ(M.FindById(7), nullptr);
}

// LanguageBlock returns the text with its markers, GetLanguageText without them, and
// OtherLanguagesText what remains for the other languages. A block needs both markers: text behind
// a single one belongs to no language and is not returned by any of the three.
TEST(MsgModel, LanguageBlocks) {
    TMessageResource M("US English", 1033);
    M.LanguageNames.emplace_back("German", 1031);
    EXPECT_EQ(TMessageResource::LanguageMarker(1033), M409);
    // Only the low 16 bits of the id go into the marker, as four upper-case hex digits.
    EXPECT_EQ(TMessageResource::LanguageMarker(0x1ABCD), "\x01"
                                                         "ABCD"
                                                         "\x01");
    const std::string Both = M409 + "Hello" + M409 + M407 + "Hallo" + M407;
    // A marker has 6 characters, so a complete block has at least 12. In the last row the two
    // markers share a character and make only 11: the block is still found, but its text must come
    // out empty, and a length computed as 11 minus 12 must not wrap around.
    struct {
        std::string Text;
        uint32_t Lang;
        std::string Block, Get, Others;
    } Cases[] = {
        {Both, 1033, M409 + "Hello" + M409, "Hello", M407 + "Hallo" + M407},
        {Both, 1031, M407 + "Hallo" + M407, "Hallo", M409 + "Hello" + M409},
        {Both, 1036, "", "", Both},  // no block: empty, every other block kept
        {"", 1033, "", "", ""},
        {M409 + "only one marker", 1033, "", "", ""},
        {M409 + M409, 1033, M409 + M409, "", ""},
        // Markers that share their character 1: a block too short to hold text.
        {"\x01"
         "0409"
         "\x01"
         "0409"
         "\x01",
         1033,
         "\x01"
         "0409"
         "\x01"
         "0409"
         "\x01",
         "", ""},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(TMessageResource::LanguageBlock(C.Text, C.Lang), C.Block) << C.Lang;
        EXPECT_EQ(TMessageResource::GetLanguageText(C.Text, C.Lang), C.Get) << C.Lang;
        EXPECT_EQ(M.OtherLanguagesText(C.Text, C.Lang), C.Others) << C.Lang;
    }
    // The set language's block moves behind the others.
    EXPECT_EQ(M.SetLanguageText(Both, 1033, "Hi"), M407 + "Hallo" + M407 + M409 + "Hi" + M409);
    // Setting a language that has no block yet creates one, here in an empty text.
    EXPECT_EQ(M.SetLanguageText("", 1031, "Neu"), M407 + "Neu" + M407);

    ASSERT_TRUE(M.Add(1, 0, 0, "MSG_ONE", Both));
    ASSERT_TRUE(M.Add(2, 0, 0, "MSG_TWO", ""));
    // A new language gives each message a block filled with the message's own name, so that there
    // is something to translate. This also holds for MSG_TWO, which had no text at all; 1036 is
    // 0x040C, hence the marker below.
    EXPECT_TRUE(M.AddLanguage(1036));
    EXPECT_EQ(TMessageResource::GetLanguageText(M.First, 1036), "MSG_ONE");
    EXPECT_EQ(M.Last->Text, "\x01"
                            "040C"
                            "\x01"
                            "MSG_TWO"
                            "\x01"
                            "040C"
                            "\x01");
    // Re-keying German to Swiss German keeps its text.
    M.LanguageNames[1] = {"Swiss German", 2055};
    // The list of names already carries the new id at this point; this call moves the texts from
    // the old id to the new one. Blocks of other languages must stay as they are, which the check
    // for 1033 confirms.
    M.ChangeLanguageId(1031, 2055);
    EXPECT_EQ(TMessageResource::GetLanguageText(M.First, 2055), "Hallo");
    EXPECT_EQ(TMessageResource::GetLanguageText(M.First, 1031), "");
    EXPECT_EQ(TMessageResource::GetLanguageText(M.First, 1033), "Hello");
}

// The messages are inserted as 9 then 2 and must come back in id order. The text with a line break
// and a closing brace shows that the database stores it raw, without the replacements made for
// source files.
TEST_F(Msg, DatabaseRoundTripAndEmptiedLists) {
    Project P(Dir + "/M.DRC");
    TMessageResource& M = *P.R->MsgTables;
    M.SeverityNames = {{"Fine", 0}, {"Bad", 3}};
    M.FacilityNames.clear();
    M.LanguageNames.emplace_back("German", 1031);
    M.Insert(9, 1, 0, "MSG_B", M409 + "b" + M409);
    M.Insert(2, 3, 2, "MSG_A", M409 + "a\r\n}" + M409 + M407 + "A" + M407);
    P.R->Save();

    Project Q(Dir + "/M.DRC");
    ASSERT_TRUE(Q.R->Open()) << (Q.Prompt.Errors.empty() ? "" : Q.Prompt.Errors[0]);
    const TMessageResource& N = *Q.R->MsgTables;
    EXPECT_EQ(N.SeverityNames, M.SeverityNames);
    // No facility section was written: the defaults stand.
    EXPECT_EQ(N.FacilityNames, (TNameList{{"Nil", 0}, {"System", 255}, {"Application", 4095}}));
    EXPECT_EQ(N.LanguageNames, M.LanguageNames);
    ASSERT_EQ(N.Count, 2);
    // The loop ends on A alone and steps B along with it. The ASSERT on the count before it is
    // what keeps B from becoming null too early.
    for (auto *A = M.First, *B = N.First; A; A = A->Next, B = B->Next) {
        EXPECT_EQ(A->Id, B->Id);
        EXPECT_EQ(A->Name, B->Name);
        EXPECT_EQ(A->Text, B->Text);
        EXPECT_EQ(A->Severity, B->Severity);
        EXPECT_EQ(A->Facility, B->Facility);
        EXPECT_EQ(A->Code, B->Code);
    }
    // Looks for the exact line, leading space included, together with the flag true, so a line
    // logged with the other flag does not count.
    auto Has = [&](const std::string& T) {
        return std::find(Q.Log.Lines.begin(), Q.Log.Lines.end(), std::make_pair(T, true)) != Q.Log.Lines.end();
    };
    EXPECT_TRUE(Has(" Reading Severity Codes..."));
    EXPECT_FALSE(Has(" Reading Facility Codes..."));
    EXPECT_TRUE(Has(" Reading Language Information..."));
    EXPECT_TRUE(Has(" Reading Message Tables..."));
}

TEST_F(Msg, TruncatedSectionsEndWithTheFormatError) {
    Project P(Dir + "/T.DRC");
    P.R->MsgTables->Insert(1, 0, 0, "MSG", M409 + "text" + M409);
    P.R->Save();
    std::vector<uint8_t> Full = ReadBytes(Dir + "/T.DRC");
    // Every cut inside the sections gives the error, never a crash.
    for (size_t Cut = 60; Cut < Full.size() - 4; Cut += 7) {
        WriteBytes(Dir + "/C.DRC", std::vector<uint8_t>(Full.begin(), Full.begin() + long(Cut)));
        Project Q(Dir + "/C.DRC");
        bool Ok = Q.R->Open();
        if (!Ok) {
            // A failed Open must have reported exactly one error. A cut that still opens is
            // accepted without further checks.
            ASSERT_EQ(Q.Prompt.Errors.size(), 1u) << Cut;
            // Searching backwards from position 0 can only match at the start, so this tests the
            // prefix and leaves the rest of the message free.
            EXPECT_EQ(Q.Prompt.Errors[0].rfind("Resource Format Error readingIndentifier ", 0), 0u)
                << Q.Prompt.Errors[0];
        }
    }
    // A count far beyond the bytes there ends at the file's end.
    std::vector<uint8_t> Huge = Full;
    // Moves byte by byte because the value need not be aligned. The four bytes behind the first
    // match are taken as the count and set to 0xFFFFFFFF. The bound keeps all eight bytes inside
    // the file. Without a match the file would stay intact, and the expected failure of Open would
    // not occur.
    for (size_t I = 30; I + 8 < Huge.size(); ++I)
        if (D32(Huge, I) == 0xFC00) {
            Huge[I + 4] = Huge[I + 5] = Huge[I + 6] = Huge[I + 7] = 0xFF;
            break;
        }
    WriteBytes(Dir + "/H.DRC", Huge);
    Project H(Dir + "/H.DRC");
    EXPECT_FALSE(H.R->Open());
    EXPECT_EQ(H.Prompt.Errors.size(), 1u);
}

// A block goes on as long as each code is exactly one above the last. Ids 1, 2, 3, 5 make two
// blocks because 4 is missing; a change of severity also starts a new one, even when the ids are
// consecutive. Blocks follow the id order and not the code order, so 0x40000001 comes before 2.
TEST_F(Msg, BlocksOfConsecutiveCodes) {
    struct {
        std::vector<std::tuple<uint16_t, int32_t, int32_t>> Msgs;  // id, severity, facility
        std::vector<std::pair<uint32_t, uint32_t>> Blocks;
    } Cases[] = {
        {{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {5, 0, 0}}, {{1, 3}, {5, 5}}},
        {{{1, 1, 0}, {2, 0, 0}}, {{0x40000001, 0x40000001}, {2, 2}}},
        {{{1, 0, 1}, {2, 0, 1}, {3, 2, 1}}, {{0x10001, 0x10002}, {0x80010003, 0x80010003}}},
        {{{65534, 0, 0}, {65535, 0, 0}}, {{65534, 65535}}},
    };
    for (const auto& C : Cases) {
        Project P(Dir + "/B.DRC");
        // Keeps the version resource out, so that the file has exactly two entries and the message
        // table is the one at index 1.
        P.R->NoVersion = true;
        for (const auto& [Id, Sev, Fac] : C.Msgs)
            P.R->MsgTables->Add(Id, Sev, Fac, "M" + std::to_string(Id), M409 + "t" + M409);
        P.R->Compile();
        auto E = CheckedR32(Dir + "/B.R32");
        ASSERT_EQ(E.size(), 2u);
        auto Blocks = ParseMessageData(E[1].Data);
        ASSERT_EQ(Blocks.size(), C.Blocks.size());
        for (size_t I = 0; I < Blocks.size(); ++I) {
            EXPECT_EQ(Blocks[I].Low, C.Blocks[I].first);
            EXPECT_EQ(Blocks[I].High, C.Blocks[I].second);
        }
    }
}

// The expected lengths are 4 header bytes, the text and its terminating zero: 4 + 10 + 1 = 15 for
// "0123456789", 11 for "second" and 5 for an empty text. M2 has no German text but still gets an
// entry of 5 bytes in the German table, because the block 1 to 2 must hold an entry for every code
// in its range.
TEST_F(Msg, OneTablePerLanguageWithExactEntries) {
    Project P(Dir + "/L.DRC");
    P.R->NoVersion = true;
    TMessageResource& M = *P.R->MsgTables;
    M.LanguageNames.emplace_back("German", 1031);
    M.Add(1, 0, 0, "M1", M409 + "0123456789" + M409 + M407 + "Null" + M407);
    M.Add(2, 0, 0, "M2", M409 + "second" + M409);  // no German block
    M.Add(4, 3, 2, "M4", M409 + "" + M409 + M407 + "\xE4" + M407);
    P.R->Compile();
    auto E = CheckedR32(Dir + "/L.R32");
    ASSERT_EQ(E.size(), 3u);
    // The tables come in the order of the language list, with the language given to the
    // constructor first and German second.
    const uint16_t Langs[] = {1033, 1031};
    const std::vector<MsgBlock> Want[] = {
        {{1, 2, {{15, "0123456789"}, {11, "second"}}}, {0xC0020004, 0xC0020004, {{5, ""}}}},
        {{1, 2, {{9, "Null"}, {5, ""}}}, {0xC0020004, 0xC0020004, {{6, "\xE4"}}}},
    };
    for (size_t L = 0; L < 2; ++L) {
        const Res32N& R = E[L + 1];
        // Resource type 11 is RT_MESSAGETABLE. Both tables have the name 1 and differ only in
        // their language.
        EXPECT_EQ(R.Type, 11);
        EXPECT_EQ(R.Name, 1);
        EXPECT_EQ(R.Language, Langs[L]);
        EXPECT_EQ(R.MemoryFlags, 0x0030);
        EXPECT_EQ(R.Offset % 4, 0u);
        EXPECT_EQ(ParseMessageData(R.Data), Want[L]);
    }
    // Entries follow each other unpadded: the first block's entries start
    // right after the 4 + 2 * 12 bytes of the block table.
    EXPECT_EQ(D32(E[1].Data, 12), 28u);
    // The second block's offset is at byte 24, as its record starts at 4 + 12 = 16 and the offset
    // is its third field. It must be 54, right behind the entries of 15 and 11 bytes.
    EXPECT_EQ(D32(E[1].Data, 24), 28u + 15 + 11);

    // windres reads the tables back: both languages, every text.
    std::string Out;
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", Dir + "/L.R32"}, &Out), 0) << Out;
    EXPECT_NE(Out.find("0123456789"), std::string::npos) << Out;
    EXPECT_NE(Out.find("second"), std::string::npos) << Out;
    EXPECT_NE(Out.find("Null"), std::string::npos) << Out;
    // A language id holds the primary language in its low 10 bits and the sublanguage above them:
    // 0x0407 splits into 7 and 1, 0x0409 into 9 and 1.
    EXPECT_NE(Out.find("LANGUAGE 7, 1"), std::string::npos) << Out;
    EXPECT_NE(Out.find("LANGUAGE 9, 1"), std::string::npos) << Out;

    // No message tables in the 16-bit form.
    P.R->MsgTables->Add(3, 0, 0, "M3", "");
    // The string gives the 16-bit file something to hold besides the messages that are left out.
    P.R->Strings.Add(1, "S", "s");
    P.R->Is32Bit = false;
    P.R->Compile();
    for (const auto& R : ParseRes16(ReadBytes(Dir + "/L.R16"))) EXPECT_NE(R.Type, 11);
}

TEST_F(Msg, IdentifierLines) {
    Project P(Dir + "/U.DRC");
    TMessageResource& M = *P.R->MsgTables;
    // Tests two conversions at once: the space and the dot are not allowed in a Pascal identifier
    // and become underscores, and the value is cut to its low 16 bits, $2345.
    M.FacilityNames.emplace_back("My Fac.Name", 0x12345);
    M.Add(7, 3, 2, "MSG_SEVEN", M409 + std::string(60, 'x') + M409);
    M.Add(8, 0, 0, "MSG_LONGEST_NAME", M409 + "close } early" + M409);
    std::string W;
    {
        TResStream S(Dir + "/x", TResStream::smCreate);
        M.WriteConstLines(S);
        W.assign(S.Bytes().begin(), S.Bytes().end());
    }
    // The notes line up two spaces behind the longest declaration. MSG_SEVEN is 7 characters
    // shorter than MSG_LONGEST_NAME, so it gets 7 + 2 = 9 spaces. A note shows at most 50
    // characters of the text without its language markers; the three dots follow even when nothing
    // was cut. Facilities are listed with their own values, so Application is $FFF here although
    // message codes use its position 2.
    EXPECT_EQ(SplitLines(W),
              (std::vector<std::string>{
                  "{ Message IDs }",
                  "",
                  "Const MSG_SEVEN = $C0020007;" + std::string(9, ' ') + "{ " + std::string(50, 'x') + "... }",
                  "Const MSG_LONGEST_NAME = $00000008;  { close ) early... }",
                  "",
                  "{ Severity Codes }",
                  "",
                  "Const Sev_Success = $0;",
                  "Const Sev_Information = $1;",
                  "Const Sev_Warning = $2;",
                  "Const Sev_Error = $3;",
                  "",
                  "{ Facility Codes }",
                  "",
                  "Const Fac_Nil = $0;",
                  "Const Fac_System = $FF;",
                  "Const Fac_Application = $FFF;",
                  "Const Fac_My_Fac_Name = $2345;",
                  "",
                  "{ Language Codes }",
                  "",
                  "Const Lan_US_English = $409;",
                  "",
              }));

    // A 16-bit unit leaves the messages out; a 32-bit one has them.
    P.R->Is32Bit = false;
    // Writes the unit next to the project file, replacing the one from an earlier call, so each
    // check reads the result of the latest setting.
    P.R->WriteConsts();
    EXPECT_EQ(ReadText(Dir + "/RES__IDS.PAS").find("Message"), std::string::npos);
    P.R->Is32Bit = true;
    P.R->WriteConsts();
    EXPECT_NE(ReadText(Dir + "/RES__IDS.PAS").find("{ Message IDs }"), std::string::npos);
    EXPECT_NE(std::find(P.Log.Lines.begin(), P.Log.Lines.end(),
                        std::make_pair(std::string(" Writing Consts for Message Table..."), false)),
              P.Log.Lines.end());
}

// The grep window's records without the window: its settings through a
// private store (the exact lines written, every field read back, the
// defaults of an empty store, the recent lists), and its hit records (the
// hits a file's node keeps, the node and list texts, the hex selection).
#include "GrepExpr.h"
#include "GrepHits.h"
#include "GrepSettings.h"
#include "GrepStrm.h"

#include "registry/Registry.h"
#include "support/PoisonedStore.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

using namespace grep;
namespace fs = std::filesystem;

namespace {

constexpr const char* kKey = "\\Software\\Zorv\\Quorvane";

std::vector<std::string> Lines(TRegIniFile& ini, const char* section) {
    std::vector<std::string> lines;
    ini.ReadSectionValues(section, lines);
    return lines;
}

void EraseAll(TRegIniFile& ini) {
    for (const char* s : {"GrepDefs", "GrepTokens", "GrepPaths", "GrepSpecs"}) ini.EraseSection(s);
}

}  // namespace

TEST(GrepSettings, EveryFieldReachesTheStoreAndComesBack) {
    TGrepSettings s;
    s.Sload = false;
    s.DeFocus = true;
    s.ExMru = false;
    s.Sc = false;
    s.Toolbar = false;
    s.Statusbar = false;
    s.HideSel = true;
    s.DelphiEditor = true;
    s.StayOnTop = true;
    s.InternalView = false;
    s.LastFileSpec = "*.p\xc3\xa9s;*.inc";
    s.LastToken = "caf\xe9 [a-z]+";
    s.Hints = false;
    s.CaseSens = true;
    s.Recurse = true;
    s.Left = -20;
    s.Top = 700;
    s.RtlDir = "/usr/src/rtl/";
    s.VclDir = "/usr/src/vcl/";
    s.FontName = "DejaVu Sans Mono";
    s.FontSize = 11;
    s.FontHeight = -15;
    s.FontColour = 0x00336699;
    s.FontStyle = 5;
    s.Tokens = {"first", "second"};
    s.Paths = {"/src/"};
    // Each field of the table differs from its default, so a field added to
    // the table without a value here fails.
    const TGrepSettings d;
    for (const TGrepSettingField& f : GrepSettingFields)
        std::visit([&](auto m) { EXPECT_NE(s.*m, d.*m) << f.Key; }, f.Member);

    TRegIniFile ini(kKey);
    EraseAll(ini);
    s.Save(ini);
    EXPECT_EQ(Lines(ini, "GrepDefs"), (std::vector<std::string>{"Sload=0",
                                                                "DeFocus=1",
                                                                "ExMru=0",
                                                                "Sc=0",
                                                                "Toolbar=0",
                                                                "Statusbar=0",
                                                                "HideSel=1",
                                                                "DelphiEditor=1",
                                                                "StayOnTop=1",
                                                                "InternalView=0",
                                                                "LastFileSpec=*.p\xc3\xa9s;*.inc",
                                                                "LastToken=caf\xe9 [a-z]+",
                                                                "Hints=0",
                                                                "CaseSens=1",
                                                                "Recurse=1",
                                                                "Left=-20",
                                                                "Top=700",
                                                                "RtlDir=/usr/src/rtl/",
                                                                "VclDir=/usr/src/vcl/",
                                                                "FontName=DejaVu Sans Mono",
                                                                "FontSize=11",
                                                                "FontHeight=-15",
                                                                "FontColour=3368601",
                                                                "FontStyle=5",
                                                                "GrepTokCount=2",
                                                                "GrepPathCount=1",
                                                                "GrepSpecCount=0"}));
    EXPECT_EQ(Lines(ini, "GrepTokens"), (std::vector<std::string>{"00=first", "01=second"}));
    EXPECT_EQ(Lines(ini, "GrepPaths"), (std::vector<std::string>{"00=/src/"}));

    TGrepSettings back;
    back.Load(ini);
    EXPECT_TRUE(back == s);

    // A shorter list leaves the old entries past its count, which no load reads.
    s.Tokens = {"only"};
    s.Save(ini);
    EXPECT_EQ(Lines(ini, "GrepTokens"), (std::vector<std::string>{"00=only", "01=second"}));
    back.Load(ini);
    EXPECT_EQ(back.Tokens, (std::vector<std::string>{"only"}));
}

// A save that fails at its last value leaves the whole old set: no list
// count without its entries, no field of the new set.
TEST(GrepSettings, ASaveThatFailsHalfWayLeavesTheOldSet) {
    TRegIniFile ini(kKey);
    EraseAll(ini);
    TGrepSettings old;
    old.Tokens = {"a", "b"};
    old.Paths = {"/old/"};
    old.Save(ini);
    TGrepSettings s = old;
    s.Hints = false;
    s.Tokens = {"w", "x", "y", "z"};
    s.Specs = {"*.pas", "poison"};
    {
        qvtest::TPoisonedValue poison("01", "poison");
        ASSERT_TRUE(poison.Ok());
        EXPECT_THROW(s.Save(ini), ERegistryError);
    }
    TGrepSettings back;
    back.Load(ini);
    EXPECT_TRUE(back == old);
    EXPECT_EQ(Lines(ini, "GrepTokens"), (std::vector<std::string>{"00=a", "01=b"}));
}

TEST(GrepSettings, AnEmptyStoreGivesTheDefaults) {
    TRegIniFile ini(kKey);
    EraseAll(ini);
    TGrepSettings s;
    s.Hints = false;
    s.Tokens = {"stale"};
    s.Load(ini);
    EXPECT_TRUE(s == TGrepSettings());
    // The defaults as a save writes them.
    s.Save(ini);
    EXPECT_EQ(Lines(ini, "GrepDefs"),
              (std::vector<std::string>{"Sload=1",
                                        "DeFocus=0",
                                        "ExMru=1",
                                        "Sc=1",
                                        "Toolbar=1",
                                        "Statusbar=1",
                                        "HideSel=0",
                                        "DelphiEditor=0",
                                        "StayOnTop=0",
                                        "InternalView=1",
                                        "LastFileSpec=*.*",
                                        "LastToken=",
                                        "Hints=1",
                                        "CaseSens=0",
                                        "Recurse=0",
                                        "Left=100",
                                        "Top=50",
                                        "RtlDir=C:\\Program Files\\Borland\\Delphi 2.0\\Source\\Rtl\\",
                                        "VclDir=C:\\Program Files\\Borland\\Delphi 2.0\\Source\\Vcl\\",
                                        "FontName=Courier New",
                                        "FontSize=8",
                                        "FontHeight=-14",
                                        "FontColour=0",
                                        "FontStyle=0",
                                        "GrepTokCount=0",
                                        "GrepPathCount=0",
                                        "GrepSpecCount=0"}));
}

TEST(GrepHits, RecordsOfASearch) {
    TGrepResults r;
    r.Start(false);
    r.AddLineHit(0, 1);
    r.AddLineHit(120, 7);
    EXPECT_EQ(r.AddFile("/a/unit1.pas", 40), 0);
    EXPECT_EQ(r.AddFile("/b/unit1.pas", 9), 1);
    EXPECT_EQ(r.HitText(1), "Line 7");
    EXPECT_EQ(r.File(1)->Path, "/b/unit1.pas");
    EXPECT_EQ(r.File(2), nullptr);
    EXPECT_EQ(r.File(-1), nullptr);
    ASSERT_NE(r.LineCountOf("/b/unit1.pas"), nullptr);
    EXPECT_EQ(*r.LineCountOf("/b/unit1.pas"), 9);
    EXPECT_EQ(r.LineCountOf("/c/none.pas"), nullptr);

    // A file's node shows the hits its scan reported; a scan that failed
    // (0 or an error) shows those it recorded, and none without records.
    struct Case {
        int64_t first;
        int32_t reported, expected;
    } cases[] = {{0, 2, 2}, {0, 0, 2}, {0, -5, 2}, {1, -5, 1}, {2, 0, 0}, {2, -5, -5}};
    for (const Case& c : cases) EXPECT_EQ(r.FileHits(c.first, c.reported), c.expected) << c.first << " " << c.reported;

    // Clear keeps the mode; the next search sets its own.
    r.Start(true);
    r.AddOffsetHit(4097, 3);
    EXPECT_EQ(r.Hits().size(), 1u);
    EXPECT_TRUE(r.Files().empty());
    EXPECT_EQ(r.HitText(0), "Offset 4097");
    r.Clear();
    EXPECT_TRUE(r.Binary());
    EXPECT_EQ(r.HitCount(), 0);

    EXPECT_EQ(FileNodeText("/src/d\xc3\xa9j\xc3\xa0/unit_a.pas"), "UNIT_A.PAS");
    EXPECT_EQ(FileNodeText("caf\xc3\xa9.inc"), "CAF\xc3\xa9.INC");  // only ASCII letters
}

TEST(GrepHits, PlaceholderText) {
    struct Case {
        int64_t first, count;
        const char* text;
    } cases[] = {{0, 1, "000000000000000001"},
                 {12345, 678, "000012345000000678"},
                 {999999999, 999999999, "999999999999999999"},
                 {7, 1000000000, "0000000071000000000"}};  // the formatter's wider field
    for (const Case& c : cases) {
        const TPlaceholderText t = PlaceholderText(c.first, c.count);
        const std::string text(t.Text, static_cast<size_t>(t.Size));
        EXPECT_EQ(text, c.text);
    }
}

TEST(GrepHits, ListRowsAndHexSelection) {
    const char* dir = std::getenv("QV_TEST_WORK_DIR");
    const fs::path p = fs::path(dir ? dir : fs::temp_directory_path().string()) / "rows.txt";
    std::ofstream(p, std::ios::binary) << "program P;\r\n  \tbegin x := 1;  \r\nend.\r\n";
    TFileLines lines(p.string());

    TGrepHit text;
    text.LineNumber = 2;
    text.Offset = 12;  // the line's start
    THitRow row = HitRow(text, false, lines);
    EXPECT_EQ(row.Line, "2");
    EXPECT_EQ(row.Offset, "12");
    EXPECT_EQ(row.Text, "begin x := 1;");

    TGrepHit bin;
    bin.Offset = 3;  // 1-based: "o"
    bin.TokenLength = 4;
    row = HitRow(bin, true, lines);
    EXPECT_EQ(row.Line, "");
    EXPECT_EQ(row.Offset, "2");
    // The hex row from the hit on, without its offset column.
    EXPECT_EQ(row.Text, " 6F 67 72 61 6D 20 50 3B 0D 0A 20 20 09 62 65 67  ogram P;..  .beg");

    // Character columns 59 to 74 hold the row's 16 bytes; a token is cut at
    // the row's end.
    struct Case {
        int64_t offset;
        int32_t length;
        THexSelection expected;
    } cases[] = {{1, 4, {0, 59, 63}}, {16, 4, {0, 74, 75}}, {17, 2, {1, 59, 61}}, {4096 * 16 + 3, 100, {4096, 61, 75}}};
    for (const Case& c : cases) {
        TGrepHit h;
        h.Offset = c.offset;
        h.TokenLength = c.length;
        const THexSelection s = HexSelection(h);
        EXPECT_EQ(s.Row, c.expected.Row) << c.offset;
        EXPECT_EQ(s.Start, c.expected.Start) << c.offset;
        EXPECT_EQ(s.End, c.expected.End) << c.offset;
    }

    EXPECT_EQ(EditorTopLine(1), 1);
    EXPECT_EQ(EditorTopLine(5), 5);
    EXPECT_EQ(EditorTopLine(6), 1);
    EXPECT_EQ(EditorTopLine(100), 95);
}

// Characters outside ASCII go to the engine as UTF-8 bytes: alone or in a
// sequence they are found as typed; in a bracket expression or before a
// repeat they would become another expression, and are refused.
TEST(GrepExpression, NonAsciiOnlyWhereBytesMeanTheCharacter) {
    const struct {
        const char* expression;  // UTF-8
        const char* refused;     // the start of the reason, or "" when searched
    } cases[] = {
        {"caf\xc3\xa9", ""},
        {"\xe4\xb8\xad|\xce\xa9x", ""},
        {"(\xc3\xa9)+ [a-z]* x?", ""},
        {"[]a] [^:] [[:alpha:]]+ \\[\xc3\xa9", ""},  // an escaped "[" opens nothing
        {"\xc3\xa9\\+", ""},                         // "\+" is no repeat
        {"[\xc3\xa9]", "A bracket expression"},
        {"x[^\xe4\xb8\xad]y", "A bracket expression"},
        {"[a-\xc3\xbf]", "A bracket expression"},
        {"[]\xc3\xa9]", "A bracket expression"},
        {"[[:alpha:]\xc3\xa9]", "A bracket expression"},
        {"caf\xc3\xa9+", "A repeat follows"},
        {"\xe4\xb8\xad*", "A repeat follows"},
        {"\xf0\x9f\x98\x80?", "A repeat follows"},
    };
    for (const auto& c : cases) {
        const std::string error = NonAsciiExpressionError(c.expression);
        EXPECT_EQ(error.substr(0, std::string(c.refused).size()), c.refused) << c.expression;
        EXPECT_EQ(error.empty(), *c.refused == 0) << c.expression;
    }
}

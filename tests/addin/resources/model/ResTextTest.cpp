// Text outputs: the resource script (compiled by windres to the same
// strings and version values as our binary file), the identifier unit
// (compiled and run through fpc), and the string and history listings.
#include <gtest/gtest.h>

#include <map>

#include "ResTestUtil.h"
#include "rtl/DateTime.h"
#include "ResStream.h"
#include "Resources.h"

using namespace restest;

namespace {

// Each test fills a Project's strings, version or history in memory, calls one writer or more, and
// reads the files back from its own scratch folder. Lines splits a text output for comparison line
// by line, while StringsOf turns a binary resource file into a map from string ID to text. The
// script test sends the same data down two paths, script through windres and direct compile, and
// expects equal maps. The clock has to be stopped before the writers run, because the script
// heading prints the time.
class Text : public ResFixture {
  protected:
    // The base class stops the clock at this time in SetUp, so the script heading reads 8/23/1996
    // @ 4:49:05 PM.
    Text() : ResFixture(EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 5, 0)) {}
};

// Returns the lines without their CR LF. A blank line gives an empty string, but the last CR LF
// adds no element: "a\r\n" gives one line, and "a\r\n\r\n" gives "a" and "".
std::vector<std::string> Lines(const std::string& T) {
    std::vector<std::string> R;
    size_t I = 0;
    while (I < T.size()) {
        size_t E = T.find("\r\n", I);
        EXPECT_NE(E, std::string::npos) << "every line ends with CR LF";
        // EXPECT_NE does not stop the function, and npos + 2 wraps round to 1, so without this
        // break the loop would start again from the second character and never end.
        if (E == std::string::npos) break;
        R.push_back(T.substr(I, E - I));
        I = E + 2;
    }
    return R;
}

// Every text an awkward string can hold: quotes, backslashes, escapes,
// line breaks, tabs, braces and code page 1252 characters.
const std::pair<uint16_t, std::string> Awkward[] = {
    {1, "plain"},
    {2, "say \"hi\""},
    {3, "c:\\dir\\file"},
    {4, "esc \\\" quote"},
    {5, "tab\\tand\\nline\\r"},
    {6, "lone \\"},
    {7, "brace } and { open"},
    {8, "octal \\101\\060"},
    {9, std::string("raw\r\nbreak\ttab")},
    {16, "caf\xE9 \x80"},
    {17, "last block \\\" and \\\\ and \\"},
    {18, ""},
};

// The number in each name equals its ID. The script test relies on this when it defines STR_n as n
// for windres.
void AddAwkward(TResources& R) {
    for (const auto& [Id, T] : Awkward) R.Strings.Insert(Id, "STR_" + std::to_string(Id), T);
}

// Empty slots are left out, since a string block stores an unused ID and an empty text alike, as
// length zero.
std::map<unsigned, std::u16string> StringsOf(const std::vector<uint8_t>& Res) {
    std::map<unsigned, std::u16string> M;
    for (const auto& E : ParseRes32(Res)) {
        // Type 6 is the string table. A block named N holds IDs from (N - 1) * 16, so block 2,
        // slot 1 is string 17.
        if (E.Type != 6) continue;
        auto S = StringBlock32(E.Data);
        for (unsigned I = 0; I < 16; ++I)
            if (!S[I].empty()) M[(E.Name - 1u) * 16u + I] = S[I];
    }
    return M;
}

}  // namespace

// The script and the binary file come from the same project, so a difference after windres has
// compiled the script points to a writer's quoting, escaping or numbering.
TEST_F(Text, ScriptCompilesToTheSameStringsAndVersion) {
    Project P(Dir + "/APP.DRC");
    AddAwkward(*P.R);
    TVersionResource& V = P.R->Version;
    V.Language = 1033;
    V.CharSet = 1252;
    V.FileOs = "VOS__WINDOWS32";
    V.FileType = "VFT_APP";
    V.SetFileVersionPart(1, 1);
    V.SetFileVersionPart(4, 12);
    V.CompanyName = "Zorv \"Q\" \\ Ltd";
    // A value of blanks alone still has to reach the script unchanged, as the FileDescription
    // check below shows.
    V.FileDescription = "   ";
    // The script is written before compiling, and the check on the first status line depends on
    // that order.
    P.R->WriteRcFile();
    P.R->Compile();
    std::string Script = ReadText(Dir + "/APP.RC");
    auto L = Lines(Script);
    ASSERT_GE(L.size(), 8u);
    EXPECT_EQ(L[0], "// Delphi Resource File");
    EXPECT_EQ(L[1], "// Generated - 8/23/1996 @ 4:49:05 PM");
    EXPECT_EQ(L[5], "1 VERSIONINFO");
    EXPECT_EQ(L[6], "FILEVERSION 1, 0, 0, 12");
    // The doubled backslash puts the four characters \000 into the script, which windres reads as
    // a terminating NUL.
    EXPECT_NE(Script.find("\r\n    VALUE \"FileVersion\", \"01.00.00.12\\000\"\r\n"), std::string::npos);
    EXPECT_NE(Script.find("\r\n    VALUE \"FileDescription\", \"   \\000\"\r\n"), std::string::npos);
    EXPECT_NE(Script.find("\r\n  VALUE \"Translation\", 1033, 1252\r\n"), std::string::npos);
    // A quote inside a text is doubled in the script. The name is padded to 32 columns and one
    // more space follows.
    EXPECT_NE(Script.find("\r\n   STR_2                            \"say \"\"hi\"\"\"\r\n"), std::string::npos);
    EXPECT_EQ(L.back(), "// Strings End");
    EXPECT_EQ(P.Log.Lines.front(), std::make_pair(std::string(" Writing RC File..."), false));

    // Code page 1252 makes windres read byte E9 as U+00E9 and byte 80 as U+20AC, as our binary
    // file must hold them.
    std::vector<std::string> Cmd = {
        "x86_64-w64-mingw32-windres", "--preprocessor=cpp", "--preprocessor-arg=-xc", "-c", "1252",
        "-DVOS__WINDOWS32=4",         "-DVFT_APP=1"};
    // The script writes names such as STR_2 instead of numbers, so the preprocessor needs a value
    // for each.
    for (const auto& [Id, T] : Awkward) Cmd.push_back("-DSTR_" + std::to_string(Id) + "=" + std::to_string(Id));
    Cmd.insert(Cmd.end(), {"-J", "rc", "-O", "res", Dir + "/APP.RC", Dir + "/FROMRC.res"});
    std::string Out;
    ASSERT_EQ(RunTool(Cmd, &Out), 0) << Out << Script;
    // Two independent readers must accept our binary file. Their exit status is what counts here;
    // the output is shown on failure.
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", Dir + "/APP.R32"}, &Out), 0) << Out;
    ASSERT_EQ(RunTool({"llvm-readobj-14", Dir + "/APP.R32"}, &Out), 0) << Out;
    auto Ours = StringsOf(ReadBytes(Dir + "/APP.R32"));
    auto Theirs = StringsOf(ReadBytes(Dir + "/FROMRC.res"));
    // Twelve texts less the empty one leave eleven. This also keeps the comparison below from
    // passing on two empty maps.
    EXPECT_EQ(Ours.size(), std::size(Awkward) - 1);  // the empty text is no string
    EXPECT_EQ(Ours, Theirs);

    // The version values the script gives match ours (the script adds an
    // explicit terminator to each value).
    std::string Dll = Dir + "/FROMRC.dll", Obj = Dir + "/FROMRC.o";
    // pefile reads PE images, not .res files, so the compiled script is turned into an object and
    // linked into a DLL first.
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "coff", Dir + "/FROMRC.res", Obj}, &Out), 0);
    ASSERT_EQ(RunTool({"x86_64-w64-mingw32-ld", "--dll", "-e", "0", "-o", Dll, Obj}, &Out), 0) << Out;
    // The temporary stream closes at the end of this statement, so the whole script is on disk
    // before Python starts.
    std::ofstream(Dir + "/v.py")
        << "import sys, pefile\npe = pefile.PE(sys.argv[1])\n"
           "for fi in pe.FileInfo:\n"
           "  for e in fi:\n"
           "    for st in getattr(e, 'StringTable', []):\n"
           "      for k, v in st.entries.items(): print(k.decode(), (v.decode('utf-8') if isinstance(v, "
           "bytes) else v).rstrip('\\0'))\n"
           "f = pe.VS_FIXEDFILEINFO[0]\nprint('FV', f.FileVersionMS, f.FileVersionLS)\n";
    ASSERT_EQ(RunTool({"/usr/bin/python3", Dir + "/v.py", Dll}, &Out), 0) << Out;
    EXPECT_NE(Out.find("CompanyName Zorv \"Q\" \\ Ltd\n"), std::string::npos) << Out;
    EXPECT_NE(Out.find("FileVersion 01.00.00.12\n"), std::string::npos) << Out;
    // The high half is 1 * 65536 + 0 and the low half is 0 * 65536 + 12.
    EXPECT_NE(Out.find("FV 65536 12\n"), std::string::npos) << Out;
}

TEST_F(Text, ScriptStringLineLayout) {
    Project P(Dir + "/L.DRC");
    // Forty characters overrun the 32-column name field: the name is kept whole and a single space
    // follows it.
    std::string Long(40, 'N');
    P.R->Strings.Insert(3, Long, "x");
    // An empty text still gets its line in the script, although the compiled file holds no string
    // for it.
    P.R->Strings.Insert(4, "Short", "");
    P.R->WriteRcFile();
    auto L = Lines(ReadText(Dir + "/L.RC"));
    std::vector<std::string> Tail(L.end() - 7, L.end());
    EXPECT_EQ(Tail,
              (std::vector<std::string>{"STRINGTABLE DISCARDABLE", "BEGIN", "   " + Long + " \"x\"",
                                        "   Short" + std::string(27, ' ') + " \"\"", "END", "", "// Strings End"}));
}

TEST_F(Text, NewProjectScriptIsHeadingAndVersionOnly) {
    Project P(Dir + "/N.DRC");
    // The closing version comment is written even with NoVersion set.
    P.R->NoVersion = true;
    P.R->WriteRcFile();
    auto L = Lines(ReadText(Dir + "/N.RC"));
    ASSERT_GE(L.size(), 3u);
    EXPECT_EQ(L[L.size() - 2], "// Verinfo Ends");
    // Lines drops the final CR LF, so an empty last element means the script ends in a blank line.
    EXPECT_EQ(L.back(), "");
    EXPECT_EQ(ReadText(Dir + "/N.RC").find("STRINGTABLE"), std::string::npos);
}

TEST_F(Text, IdentifierUnitCompilesAndHoldsTheIds) {
    Project P(Dir + "/U.DRC");
    AddAwkward(*P.R);
    // The highest 16-bit ID, with the longest name here. Its 19 characters set the column of the
    // comments.
    P.R->Strings.Insert(65535, "STR_MAX_LONGER_NAME", "end } of comment");
    P.R->Strings.Insert(65534, "STR_CTRL_Z", "before \x1A after");  // fpc stops reading at Ctrl-Z
    P.R->WriteConsts();
    // The unit has a fixed name and goes beside the database, whatever the database is called.
    std::string Unit = ReadText(Dir + "/RES__IDS.PAS");
    auto L = Lines(Unit);
    ASSERT_GE(L.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(L.begin(), L.begin() + 6),
              (std::vector<std::string>{"Unit Res__Ids;", "", "Interface", "", "{ Strings IDs }", ""}));
    // Comment braces in one column: extra spaces make up for shorter names.
    EXPECT_EQ(L[6], "Const STR_1 = 00001; " + std::string(19 - 5, ' ') + " { plain }");
    // A closing brace would end the Pascal comment early, so it becomes a parenthesis; the opening
    // one can stay.
    EXPECT_EQ(L[12], "Const STR_7 = 00007; " + std::string(14, ' ') + " { brace ) and { open }");
    EXPECT_EQ(std::vector<std::string>(L.end() - 5, L.end()),
              (std::vector<std::string>{"", "", "Implementation", "", "End."}));

    std::ofstream(Dir + "/t.pas") << "program t; uses Res__Ids; begin writeln(STR_1, ' ', STR_17, ' ', "
                                     "STR_MAX_LONGER_NAME, ' ', STR_CTRL_Z); end.\n";
    std::string Out;
    // The assertions in RunPascal return from that helper alone. This wrapper makes them end the
    // test too.
    ASSERT_NO_FATAL_FAILURE(RunPascal(Dir, Unit, Out));
    EXPECT_EQ(Out, "1 17 65535 65534\n");
}

TEST_F(Text, EmptyUnitIsTheFrameAlone) {
    Project P(Dir + "/E.DRC");
    P.R->WriteConsts();
    // Without strings, the heading for the IDs is left out as well.
    EXPECT_EQ(Lines(ReadText(Dir + "/RES__IDS.PAS")),
              (std::vector<std::string>{"Unit Res__Ids;", "", "Interface", "", "", "Implementation", "", "End."}));
    EXPECT_EQ(P.Log.Lines, (std::vector<std::pair<std::string, bool>>{{" Ready", false}}));
}

TEST_F(Text, StringListing) {
    Project P(Dir + "/APP.DRC");
    P.R->Strings.Insert(7, std::string(40, 'L'), "long name");
    P.R->Strings.Insert(12, "S", "a\\tb");
    // The heading shows the part after the last backslash, even when the test runs on Linux.
    P.R->Strings.WriteListing(Dir + "/S.TXT", "C:\\P\\APP.DRC");
    EXPECT_EQ(Lines(ReadText(Dir + "/S.TXT")),
              (std::vector<std::string>{
                  "Strings in : APP.DRC", "", "String Name" + std::string(21, ' ') + "    ID String", "",
                  std::string(32, 'L') + " 00007 long name", "S" + std::string(31, ' ') + " 00012 a\\tb"}));
    // Nothing without entries or without a database name.
    Project E(Dir + "/E.DRC");
    E.R->Strings.WriteListing(Dir + "/E.TXT", "X.DRC");
    // P has entries, so here the empty database name alone stops the file from being written.
    P.R->Strings.WriteListing(Dir + "/F.TXT", "");
    EXPECT_FALSE(Exists(Dir + "/E.TXT"));
    EXPECT_FALSE(Exists(Dir + "/F.TXT"));
}

TEST_F(Text, HistoryListingGroupsEntriesUnderHeadings) {
    Project P(Dir + "/H.DRC");
    THistoryResource& H = P.R->History;
    double D1 = EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0);
    H.Add(0x01000000, 0x01000001, D1, "Kim", "first\r\nsecond\r\nthird");
    // The versions and date match the entry before, so no new heading is written although the
    // author differs; the heading keeps Kim.
    H.Add(0x01000000, 0x01000001, D1, "Lee", "same heading");
    // A new file version starts a new heading. The long author is not cut, and an empty text still
    // gives its " = " line.
    H.Add(0x01000002, 0x01000001, D1, std::string(20, 'A'), "");
    H.WriteListing(Dir + "/H.TXT", "/p/H.DRC");
    EXPECT_EQ(
        Lines(ReadText(Dir + "/H.TXT")),
        (std::vector<std::string>{
            "History for : H.DRC", "",
            "FileVer : 01.00.00.00 ProdVer : 01.00.00.01 Dated : 8/23/1996 4:49:00 PM Author : Kim         ",
            " = first", "   second", "   third", " = same heading",
            "FileVer : 01.00.00.02 ProdVer : 01.00.00.01 Dated : 8/23/1996 4:49:00 PM Author : " + std::string(20, 'A'),
            " = ", ""}));
    THistoryResource Empty;
    Empty.WriteListing(Dir + "/E.TXT", "/p/H.DRC");
    EXPECT_FALSE(Exists(Dir + "/E.TXT"));
}

// The project group file and the project source reader without widgets:
// round trips with tabs and byte-1 paths, the ways a foreign file may break
// (level jumps, line ends of every kind, an end-of-file byte, oversize and
// missing files), and what a project source gives for the details dialog.
#include "PromFile.h"
#include "support/TestFiles.h"

#include "rtl/Classes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using projects::TDprUnit;
using projects::TOtlNode;

namespace {

using qvtest::Read;
using qvtest::WorkFolder;
using qvtest::Write;

// A node's level becomes that many leading tabs, and a path follows its text after byte 1. A node
// with an empty path gets no byte 1, which is how a folder differs from a project when read back.
TEST(OtlFile, WritesTabsAndPathsAndReadsThemBack) {
    const std::vector<TOtlNode> nodes = {{0, "Delphi Projects", ""},
                                         {1, "New Folder", ""},
                                         {2, "Demo", "C:\\P\\Demo.dpr"},
                                         {1, "Tools \xE9t\xE9", "/home/u/Tools.dpr"},
                                         {0, "Second root", ""}};
    const fs::path file = WorkFolder() / "round.otl";
    projects::WriteOtlFile(file.string(), nodes);
    // The literal is split after \x01 because a hex escape takes in the hex digits that follow it,
    // so the C of the path would otherwise join the escape.
    EXPECT_EQ(Read(file), "Delphi Projects\r\n\tNew Folder\r\n\t\tDemo\x01"
                          "C:\\P\\Demo.dpr\r\n\tTools \xE9t\xE9\x01/home/u/Tools.dpr\r\nSecond root\r\n");
    std::vector<TOtlNode> back;
    projects::ReadOtlFile(file.string(), back);
    EXPECT_EQ(back, nodes);
    // No temporary is left beside it.
    int files = 0;
    // rfind with position 0 is a prefix test, so whatever else the folder holds does not change
    // the count.
    for (auto& e : fs::directory_iterator(WorkFolder())) files += e.path().filename().string().rfind("round", 0) == 0;
    EXPECT_EQ(files, 1);
}

TEST(OtlFile, TwoHundredNodesKeepEveryPath) {
    std::vector<TOtlNode> nodes{{0, "Root", ""}};
    // The root and 199 children make 200 lines. Of i = 0 to 198, 67 are divisible by 3 and become
    // folders, which leaves the 132 byte-1 marks expected below. Since i = 0 is a level 1 folder,
    // the level 2 nodes after it never skip a level.
    for (int i = 0; i < 199; ++i)
        nodes.push_back(i % 3 == 0 ? TOtlNode{1, "F" + std::to_string(i), ""}
                                   : TOtlNode{2, "P" + std::to_string(i), "/p/" + std::to_string(i) + ".dpr"});
    const std::string bytes = projects::FormatOtl(nodes);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 200);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\x01'), 132);
    std::vector<TOtlNode> back;
    projects::ParseOtl(bytes, back);
    EXPECT_EQ(back, nodes);
}

TEST(OtlFile, ReadsForeignLineEndsIndentsAndEndMarker) {
    // Each row gives raw bytes and the nodes they must parse to. The two tabs before a first line
    // are dropped to level 0, so the single tab after it is still a valid child. A lone 0x1A at
    // the end yields no node, but 0x1A followed by byte 1 is a node with that text and an empty
    // path.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<TOtlNode> nodes;
    } cases[] = {
        {"lf and lone cr", "A\n\tB\x01/b.dpr\r\tC\rD", {{0, "A", ""}, {1, "B", "/b.dpr"}, {1, "C", ""}, {0, "D", ""}}},
        {"blanks indent too", "A\r\n B\r\n \tC\r\n", {{0, "A", ""}, {1, "B", ""}, {2, "C", ""}}},
        {"path from the first byte 1", "A\x01/x\x01y.dpr\r\n", {{0, "A", "/x\x01y.dpr"}}},
        {"end marker adds nothing", "A\r\n\tB\r\n\x1A", {{0, "A", ""}, {1, "B", ""}}},
        {"a back jump of several levels",
         "A\r\n\tB\r\n\t\tC\r\nD\r\n",
         {{0, "A", ""}, {1, "B", ""}, {2, "C", ""}, {0, "D", ""}}},
        {"empty line is an empty root", "A\r\n\r\nB\r\n", {{0, "A", ""}, {0, "", ""}, {0, "B", ""}}},
        {"first line is a root", "\t\tA\r\n\tB\r\n", {{0, "A", ""}, {1, "B", ""}}},
        {"empty file", "", {}},
        {"marker with a path mark is a folder", "\x1A\x01\r\n", {{0, "\x1A", ""}}},
    };
    for (const auto& c : cases) {
        std::vector<TOtlNode> nodes;
        projects::ParseOtl(c.bytes, nodes);
        EXPECT_EQ(nodes, c.nodes) << c.name;
    }
}

// FormatOtl has to write such a root so that ParseOtl does not take it for the end marker. The
// last row of the table above shows a form that reads back as a root.
TEST(OtlFile, RootNamedByTheEndMarkerSurvivesAWrite) {
    const std::vector<TOtlNode> nodes = {{0, "\x1A", ""}, {1, "\x1A", ""}};
    std::vector<TOtlNode> back;
    projects::ParseOtl(projects::FormatOtl(nodes), back);
    EXPECT_EQ(back, nodes);
}

// A line may be at most one level deeper than the one before it. Three has level 3 after a level 1
// node, so parsing throws there and After is not read, although its own level would be valid. The
// nodes read before the error stay in the caller's vector.
TEST(OtlFile, LevelJumpFailsAndKeepsWhatWasRead) {
    std::vector<TOtlNode> nodes;
    try {
        projects::ParseOtl("Root\r\n\tOne\x01/one.dpr\r\n\t\t\tThree\r\n\tAfter\r\n", nodes);
        // FAIL returns from the test, so the check of the nodes below runs only after the expected
        // exception.
        FAIL() << "no error";
    } catch (const projects::EOtlLevelError& e) {
        EXPECT_STREQ(e.what(), "Invalid item level assignment");
    }
    EXPECT_EQ(nodes, (std::vector<TOtlNode>{{0, "Root", ""}, {1, "One", "/one.dpr"}}));
}

TEST(OtlFile, MissingAndOversizeFilesAreRefused) {
    // The stale node shows that the output is emptied even when the file cannot be opened.
    std::vector<TOtlNode> nodes{{0, "stale", ""}};
    EXPECT_THROW(projects::ReadOtlFile((WorkFolder() / "none.otl").string(), nodes), EFOpenError);
    EXPECT_TRUE(nodes.empty());
    const fs::path big = WorkFolder() / "big.otl";
    {
        std::ofstream out(big, std::ios::binary);
        // Writing one byte at offset kMaxOtlSize makes the file kMaxOtlSize + 1 bytes long, the
        // smallest size over the limit, without writing the bytes before it. The inner block
        // closes the stream before the read.
        out.seekp(projects::kMaxOtlSize);
        out.put('A');
    }
    EXPECT_THROW(projects::ReadOtlFile(big.string(), nodes), EReadError);
    EXPECT_TRUE(nodes.empty());
}

TEST(OtlFile, FailedWriteLeavesTheOldFile) {
    const fs::path file = WorkFolder() / "keep" / "g.otl";
    Write(file, "Old\r\n");
    // The folder loses write permission while the file keeps its own, so the write is expected to
    // fail because nothing can be created or replaced in the folder.
    fs::permissions(file.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root bypasses permission bits, so the failure cannot be provoked when the test runs as root.
    if (::geteuid() != 0) {
        EXPECT_ANY_THROW(projects::WriteOtlFile(file.string(), {{0, "New", ""}}));
        EXPECT_EQ(Read(file), "Old\r\n");
    }
    // Write access comes back so that the folder can be emptied or reused. The EXPECT checks above
    // do not return, so a failed one still gets here.
    fs::permissions(file.parent_path(), fs::perms::owner_all);
}

// A CR or an LF in a path or a text would end its line and cut the tree
// after it: such a tree is never written, and the old file stays.
TEST(OtlFile, LineBreaksAreNeverWritten) {
    const fs::path file = WorkFolder() / "breaks.otl";
    Write(file, "Old\r\n");
    for (const TOtlNode& bad :
         {TOtlNode{1, "A", "/p/lf\nx.dpr"}, TOtlNode{1, "A", "/p/cr\rx.dpr"}, TOtlNode{1, "Two\r\nLines", ""}}) {
        SCOPED_TRACE(bad.Path + bad.Text);
        // Path and text are joined because a break in either one is refused; in the third case the
        // path is empty and the text holds the break.
        EXPECT_FALSE(projects::OtlHoldsPath(bad.Path + bad.Text));
        EXPECT_THROW(projects::FormatOtl({{0, "Root", ""}, bad}), EWriteError);
        EXPECT_THROW(projects::WriteOtlFile(file.string(), {{0, "Root", ""}, bad}), EWriteError);
        EXPECT_EQ(Read(file), "Old\r\n");
    }
    // Byte 1 and tabs are allowed inside a path: the reader splits at the first byte 1, and tabs
    // count as level only at the start of a line.
    EXPECT_TRUE(projects::OtlHoldsPath("/p/odd\x01\t name.dpr"));
    EXPECT_EQ(projects::ShownPath("/d/a\r\nb.dpr"), "/d/a\\r\\nb.dpr");
}

TEST(ProjectTitle, FileNameCutBeforeItsFirstDot) {
    EXPECT_EQ(projects::ProjectTitle("/a.b/Demo.dpr"), "Demo");
    EXPECT_EQ(projects::ProjectTitle("/a/Demo.v2.dpr"), "Demo");
    EXPECT_EQ(projects::ProjectTitle("Plain"), "Plain");
    // A dot in a folder name is no extension: the first call replaces .dpr, the second finds none
    // in the file name and appends.
    EXPECT_EQ(projects::ChangeFileExt("/a.b/Tools.dpr", ".DLL"), "/a.b/Tools.DLL");
    EXPECT_EQ(projects::ChangeFileExt("/a.b/Tools", ".EXE"), "/a.b/Tools.EXE");
}

TEST(DprFile, ProgramWithFormsAndPlainUnits) {
    const std::string src =
        "program Demo;\r\n\r\nuses\r\n  Forms,\r\n  DemoMain in 'DemoMain.pas' {MainForm},\r\n"
        "  Util in 'Util.pas';\r\n  Broken in 'Broken.pas' {NoEnd\r\n\r\n{$R *.RES}\r\n\r\nbegin\r\nend.\r\n";
    const auto d = projects::ParseDpr("/p/Demo.dpr", src);
    EXPECT_EQ(d.Kind, "EXE");
    // The source is read line by line and upper-cased, not parsed as Pascal, so Broken is listed
    // although the uses clause ended a line earlier. The form is "?" when the line has no brace
    // and empty when the brace is not closed. Without a brace the file part keeps its trailing
    // semicolon.
    EXPECT_EQ(d.Units, (std::vector<TDprUnit>{{"DEMOMAIN", "'DEMOMAIN.PAS'", "MAINFORM"},
                                              {"UTIL", "'UTIL.PAS';", "?"},
                                              {"BROKEN", "'BROKEN.PAS'", ""}}));
}

TEST(DprFile, LibraryHeaderAndHeaderRules) {
    EXPECT_EQ(projects::ParseDpr("/p/Tools.dpr", "library Tools;\nuses A in 'a.pas';\n").Kind, "DLL");
    // Only the first line naming the project is its header.
    const auto d = projects::ParseDpr("/p/Tools.dpr", "{ Tools in 'x.pas' }\nlibrary Tools;\n");
    // The comment line holds the project's name and so counts as the header. It does not say
    // library, which gives EXE whatever the next line says.
    EXPECT_EQ(d.Kind, "EXE");
    EXPECT_TRUE(d.Units.empty()) << "the header line names no unit";
    // A name without a dot has no base, so no line is the header and every
    // line naming a unit is listed.
    const auto n = projects::ParseDpr("/p/Nodot", "program Nodot;\nNodot in 'nodot.pas';\n");
    EXPECT_EQ(n.Kind, "");
    ASSERT_EQ(n.Units.size(), 1u);
    EXPECT_EQ(n.Units[0].Unit, "NODOT");
}

TEST(DprFile, ReadsTheSampleProjectAndRefusesBadFiles) {
    const auto d = projects::ReadDprFile(QV_SOURCE_DIR "/platform/idehost/sample/Sample.dpr");
    EXPECT_EQ(d.Kind, "EXE");
    // Its opening comment says "open in the host": any line holding " IN "
    // is a row, comments too.
    ASSERT_EQ(d.Units.size(), 4u);
    // The text before " IN " is taken whole as the unit name, comment brace included.
    EXPECT_EQ(d.Units[0].Unit, "{ A SMALL PROJECT TO OPEN");
    EXPECT_EQ(std::vector<TDprUnit>(d.Units.begin() + 1, d.Units.end()),
              (std::vector<TDprUnit>{
                  {"MAIN", "'MAIN.PAS',", "?"}, {"HELPERS", "'HELPERS.PAS',", "?"}, {"TEXTS", "'TEXTS.PAS';", "?"}}));
    EXPECT_THROW(projects::ReadDprFile((WorkFolder() / "none.dpr").string()), EFOpenError);
    EXPECT_FALSE(projects::FileExists(WorkFolder().string()));
}

TEST(FileDate, LastWriteTimeInTheDetailsFormat) {
    const fs::path f = WorkFolder() / "dated.dpr";
    Write(f, "x");
    struct tm t {};
    // tm counts years from 1900 and months from 0, so 2 is March. With tm_isdst at -1, mktime
    // works out daylight saving itself.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_hour = 7;
    t.tm_min = 9;
    t.tm_isdst = -1;
    const time_t when = ::mktime(&t);
    // The file clock may have another epoch than the system clock, so the time is converted and
    // not copied.
    fs::last_write_time(f, fs::file_time_type::clock::from_sys(std::chrono::system_clock::from_time_t(when)));
    TDateTime dt = 0;
    ASSERT_TRUE(projects::FileLastWrite(f.string(), dt));
    // Minutes are nn, because mm stands for the month in these format strings. The expected text
    // is local time, as mktime read it.
    EXPECT_EQ(FormatDateTime("ddd dd mmm yyyy @ hh:nn", dt), "Thu 05 Mar 2026 @ 07:09");
    EXPECT_FALSE(projects::FileLastWrite((WorkFolder() / "none").string(), dt));
}

}  // namespace

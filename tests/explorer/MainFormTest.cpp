// The explorer's window on real files: PE files linked from resource
// scripts, wine's NE fonts, synthetic NE files and both binary resource
// forms. Each kind is selected and its view checked; saving and copying
// go through fake dialog, clipboard and message services; hostile version
// blocks end the walk; a screenshot shows the opened file.
#include "ExplorerFixtures.h"

#include "Exe32img.h"
#include "MainScrn.h"
#include "Splasher.h"
#include "support/LayoutWalker.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "vcl/Clipboard.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStatusBar>
#include <QRegularExpression>
#include <QToolButton>
#include <QTimer>
#include <QTreeWidget>

#include <QScreen>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <tuple>
#include <utility>

using namespace lanterix;
using namespace fixtures;

namespace {

// A second command that a dialog or question lets run while it is up, as
// a quick user's next click does: it fires from a timer while the fake
// pumps events, once.
struct Meanwhile {
    std::function<void()> second;
    void Run() {
        if (!second) return;
        const std::function<void()> f = std::exchange(second, nullptr);
        bool fired = false;
        QTimer::singleShot(0, [&] {
            f();
            fired = true;
        });
        while (!fired) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

// Both dialogs answer from one queue (empty string: cancel) and record
// what they were asked.
struct FakeDialogs : TOpenDialogService, TSaveDialogService, Meanwhile {
    std::deque<std::string> answers;
    std::deque<std::string> openAnswers;  // the open dialog's own, taken first
    std::vector<TOpenDialogRequest> opens;
    std::vector<TSaveDialogRequest> requests;
    bool Next(std::string& name) {
        if (answers.empty()) return false;
        name = answers.front();
        answers.pop_front();
        return !name.empty();
    }
    bool Execute(const TOpenDialogRequest& r, std::string& FileName) override {
        opens.push_back(r);
        if (openAnswers.empty()) return Next(FileName);
        FileName = openAnswers.front();
        openAnswers.pop_front();
        return true;
    }
    bool Execute(TSaveDialogRequest& r) override {
        requests.push_back(r);
        Run();
        return Next(r.FileName);
    }
};

struct FakeClipboard : TClipboardService {
    std::vector<std::string> texts;
    std::vector<QImage> images;
    void SetText(const std::string& t) override { texts.push_back(t); }
    void SetImage(const QImage& i) override { images.push_back(i); }
};

struct FakeMessages : TMessageService, Meanwhile {
    std::vector<TMessageRequest> shown;
    TModalResult answer = mrNo;
    TModalResult Show(const TMessageRequest& r) override {
        shown.push_back(r);
        Run();
        return answer;
    }
};

class Window : public ::testing::Test {
  protected:
    void SetUp() override {
        oldOpen = SetOpenDialogService(&dialogs);
        oldSave = SetSaveDialogService(&dialogs);
        oldClip = SetClipboardService(&clip);
        oldMsg = SetMessageService(&msgs);
    }
    void TearDown() override {
        SetOpenDialogService(oldOpen);
        SetSaveDialogService(oldSave);
        SetClipboardService(oldClip);
        SetMessageService(oldMsg);
    }
    FakeDialogs dialogs;
    FakeClipboard clip;
    FakeMessages msgs;
    TOpenDialogService* oldOpen = nullptr;
    TSaveDialogService* oldSave = nullptr;
    TClipboardService* oldClip = nullptr;
    TMessageService* oldMsg = nullptr;
};

std::vector<uint8_t> Bytes16x(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i);
    return v;
}

// RCDATA text for a resource script: every byte as a "\xNN" escape.
std::string RcBytes(const std::vector<uint8_t>& v) {
    std::string s = "\"";
    char buf[8];
    for (uint8_t b : v) {
        std::snprintf(buf, sizeof buf, "\\x%02x", b);
        s += buf;
    }
    return s + "\"";
}

const char* const kVersionRc = R"(1 VERSIONINFO
FILEVERSION 1,0,0,54
PRODUCTVERSION 2,3,4,5
FILEOS 0x40004
FILETYPE 2
{
 BLOCK "StringFileInfo"
 {
  BLOCK "040704E4" { VALUE "InternalName", "deutsch\0" VALUE "ProductVersion", "de-2.3\0" }
  BLOCK "040904E4" { VALUE "InternalName", "english\0" VALUE "ProductVersion", "en-2.3\0" }
 }
 BLOCK "VarFileInfo" { VALUE "Translation", 0x407, 1252 }
}
)";

// The PE every window test opens: a red bitmap, an icon, a string block,
// accelerators, raw data in three sizes and version information.
const std::string& PeFile() {
    static std::string path;
    if (!path.empty()) return path;
    const std::string dir = NewDir("pe");
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    EXPECT_TRUE(red.save(QString::fromStdString(dir + "/red.bmp"), "BMP"));
    QImage blue(16, 16, QImage::Format_ARGB32);
    blue.fill(QColor(0, 0, 255));
    EXPECT_TRUE(blue.save(QString::fromStdString(dir + "/blue.png"), "PNG"));
    EXPECT_EQ(RunTool({"icotool", "-c", dir + "/blue.png", "-o", dir + "/blue.ico"}).rc, 0);
    std::string rc = "1 BITMAP \"red.bmp\"\n1 ICON \"blue.ico\"\n";
    rc += "STRINGTABLE { 16 \"sixteen\" 19 \"nineteen, with comma\" }\n";
    rc += "1 ACCELERATORS { \"A\", 100 }\n";
    rc += "2 RCDATA { " + RcBytes(Bytes16x(20)) + " }\n";
    rc += "3 RCDATA { \"ab\\r\\ncd\\0ef\" }\n";
    rc += "4 RCDATA { " + RcBytes(std::vector<uint8_t>(16 * 1001, 'x')) + " }\n";
    rc += kVersionRc;
    path = BuildPe(dir, rc);
    return path;
}

QTreeWidgetItem* Node(TMainForm& f, const std::string& type, const std::string& name = "") {
    QTreeWidget* t = f.Resources();
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QTreeWidgetItem* root = t->topLevelItem(i);
        if (root->text(0).toStdString() != type) continue;
        if (name.empty()) return root;
        for (int j = 0; j < root->childCount(); ++j)
            if (root->child(j)->text(0).toStdString() == name) return root->child(j);
    }
    return nullptr;
}

void Select(TMainForm& f, QTreeWidgetItem* n) {
    ASSERT_NE(n, nullptr);
    f.Resources()->setCurrentItem(n);
}

std::vector<std::string> Roots(TMainForm& f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.Resources()->topLevelItemCount(); ++i)
        out.push_back(f.Resources()->topLevelItem(i)->text(0).toStdString());
    return out;
}

// Caption to first column; a caption seen twice keeps its first row (the
// version view has "File Version" as a fixed row and as a string field).
std::map<std::string, std::string> Rows(TMainForm& f) {
    std::map<std::string, std::string> out;
    TListView* l = f.ListView();
    for (int r = 0; r < l->Count(); ++r) out.emplace(l->Caption(r), l->SubItems(r).empty() ? "" : l->SubItems(r)[0]);
    return out;
}

std::string RowValue(TMainForm& f, int row) { return f.ListView()->SubItems(row).at(0); }

const TResourceItem* TypeItem(TMainForm& f, const std::string& type) {
    for (const auto& t : f.ExeImage()->ResourceList()->TypeList)
        if (t.Name == type) return t.Item;
    return nullptr;
}

std::string ReadText(const std::string& path) {
    const auto b = ReadFile(path);
    return {b.begin(), b.end()};
}

void Trigger(TMainForm& f, const char* action) {
    auto* a = f.findChild<QAction*>(action);
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

}  // namespace

TEST(Dump, HexAndAsciiLines) {
    std::vector<uint8_t> d = Bytes16x(20);
    d[0] = 0x41;
    d[1] = 0x00;
    d[2] = 0xFF;
    uint64_t pos = 0;
    const std::string l1 = HexLine(d, pos);
    EXPECT_EQ(pos, 16u);
    EXPECT_EQ(l1.size(), 75u);
    EXPECT_EQ(l1.substr(0, 19), "00000000  41 00 FF ");
    EXPECT_EQ(l1.substr(58, 4), " A..");
    const std::string l2 = HexLine(d, pos);
    EXPECT_EQ(pos, 20u);
    EXPECT_EQ(l2, "00000010  10 11 12 13" + std::string(38, ' ') + "...." + std::string(12, ' '));
    EXPECT_EQ(l2.size(), 75u);
    pos = 0;
    const std::string a = AsciiLine(d, pos);
    EXPECT_EQ(pos, 20u);
    EXPECT_EQ(a, "A.." + std::string(17, '.') + std::string(44, ' '));
    // Byte 127 is shown, 128 is not.
    const std::vector<uint8_t> edge = {31, 32, 127, 128};
    pos = 0;
    EXPECT_EQ(AsciiLine(edge, pos).substr(0, 4), ". \x7f.");

    const std::string text = std::string("ab\r\ncd\0ef", 9);
    EXPECT_EQ(TextLines({reinterpret_cast<const uint8_t*>(text.data()), text.size()}),
              (std::vector<std::string>{"ab", "cd"}));
    const std::string mixed = "a\rb\n\nc\r\n";
    EXPECT_EQ(TextLines({reinterpret_cast<const uint8_t*>(mixed.data()), mixed.size()}),
              (std::vector<std::string>{"a", "b", "", "c"}));
}

TEST(Dump, TypeImages) {
    const struct {
        const char* name;
        int index, image;
    } cases[] = {{"CURSOR", 1, 4},         {"BITMAP", 2, 5},   {"ICON", 3, 3},          {"STRINGS", 6, 6},
                 {"MESSAGE TABLE", 11, 7}, {"VERSION", 16, 8}, {"ACCELERATORS", -1, 2}, {"24", -1, 2},
                 {"Unknown Type", 0, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(TypeIndexOfName(c.name), c.index) << c.name;
        EXPECT_EQ(TypeImageIndex(c.name), c.image) << c.name;
    }
}

TEST_F(Window, StartOpensTheFileAndShowsTheFirstTypeList) {
    const std::string pe = PeFile();
    TMainForm f(QStringList{QString::fromStdString(pe)});
    ASSERT_NE(f.ExeImage(), nullptr);
    EXPECT_EQ(f.windowTitle().toStdString(), "Lanterix -> (32Bit) " + pe + " ");
    EXPECT_EQ(f.PrevFiles()->count(), 0);
    const auto roots = Roots(f);
    EXPECT_EQ(roots, (std::vector<std::string>{"ACCELERATORS", "BITMAP", "ICON", "RCDATA", "STRINGS", "VERSION"}));
    // The first type is selected and listed, and the keys go to the tree.
    EXPECT_EQ(f.Resources()->currentItem()->text(0).toStdString(), "ACCELERATORS");
    QApplication::setActiveWindow(&f);
    QApplication::processEvents();
    EXPECT_EQ(f.focusWidget(), f.Resources());
    EXPECT_EQ(f.Page(), pgListView);
    EXPECT_EQ(f.ListMode(), lmResources);
    Select(f, Node(f, "RCDATA"));
    ASSERT_EQ(f.ListView()->Count(), 3);
    const TResourceItem* first = TypeItem(f, "RCDATA");
    char off[32], size[32];
    std::snprintf(off, sizeof off, "%.7llX", (unsigned long long)first->Offset);
    std::snprintf(size, sizeof size, "%.5llX", (unsigned long long)first->Size);
    EXPECT_EQ(f.ListView()->SubItems(0), (std::vector<std::string>{off, size}));
    EXPECT_EQ(f.ListView()->Caption(0), "2");
    EXPECT_EQ(f.ListView()->ImageIndex(0), 2);
    EXPECT_EQ(f.ListCaption(), " RCDATA");
    EXPECT_EQ(f.StatusText(0), " 3 object(s)");
    char st[64];
    std::snprintf(st, sizeof st, " Offset: %llX", (unsigned long long)first->Offset);
    EXPECT_EQ(f.StatusText(1), st);

    // A missing file at start is ignored without a message.
    TMainForm g(QStringList{"/nonexistent/file.exe"});
    EXPECT_EQ(g.ExeImage(), nullptr);
    EXPECT_EQ(g.Page(), pgBlank);
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Window, EachKindShowsItsView) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});

    Select(f, Node(f, "BITMAP", "1"));
    EXPECT_EQ(f.Page(), pgImageView);
    ASSERT_EQ(f.Picture().size(), QSize(4, 3));
    EXPECT_EQ(QColor(f.Picture().pixel(2, 1)), QColor(255, 0, 0));
    EXPECT_EQ(f.ListCaption(), " BITMAP: 1");
    const TResourceItem* bmp = TypeItem(f, "BITMAP");
    char st[64];
    std::snprintf(st, sizeof st, " Offset: %llX  Size: %llX", (unsigned long long)bmp->Offset,
                  (unsigned long long)bmp->Size);
    EXPECT_EQ(f.StatusText(1), st);
    EXPECT_EQ(f.StatusText(0), "");

    Select(f, Node(f, "ICON", "1"));
    EXPECT_EQ(f.Page(), pgImageView);
    ASSERT_EQ(f.Picture().size(), QSize(16, 16));
    EXPECT_EQ(QColor(f.Picture().pixel(8, 8)), QColor(0, 0, 255));

    Select(f, Node(f, "STRINGS", "2"));
    EXPECT_EQ(f.Page(), pgListView);
    EXPECT_EQ(f.ListMode(), lmStrings);
    EXPECT_EQ(Rows(f), (std::map<std::string, std::string>{{"16", "sixteen"}, {"19", "nineteen, with comma"}}));
    EXPECT_EQ(f.ListCaption(), " STRINGS: 2");

    // A PE type outside the name table: dump, caption and status unchanged.
    Select(f, Node(f, "ACCELERATORS", "1"));
    EXPECT_EQ(f.Page(), pgBinaryView);
    ASSERT_EQ(f.BinLines().size(), 1u);
    EXPECT_EQ(f.BinLines()[0].substr(0, 15), "00000000  80 00");  // last entry, "A"
    EXPECT_EQ(f.ListCaption(), " STRINGS: 2");

    Select(f, Node(f, "RCDATA", "2"));
    EXPECT_EQ(f.ListCaption(), " RCDATA: 2");
    ASSERT_EQ(f.BinLines().size(), 2u);
    EXPECT_EQ(f.BinLines()[1].substr(0, 22), "00000010  10 11 12 13 ");
    Trigger(f, "miBinAsAscii");  // shown again at once
    ASSERT_EQ(f.BinLines().size(), 1u);
    EXPECT_EQ(f.BinLines()[0].size(), 64u);
    Trigger(f, "miBinAsAscii");  // already checked: nothing changes
    EXPECT_TRUE(f.findChild<QAction*>("miBinAsAscii")->isChecked());
    EXPECT_FALSE(f.findChild<QAction*>("miBinAsHex")->isChecked());
    Trigger(f, "miBinAsText");
    Select(f, Node(f, "RCDATA", "3"));
    EXPECT_EQ(f.BinLines(), (std::vector<std::string>{"ab", "cd"}));
    Trigger(f, "miBinAsHex");
    EXPECT_EQ(f.BinLines().size(), 1u);
}

// Keys in the tree stay in the tree: a type node lists its resources with
// the first row current, and Down, End and Home go on moving the tree's
// selection.
TEST_F(Window, TreeKeepsTheKeysAndTheListItsFirstRow) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    f.show();
    f.activateWindow();
    f.Resources()->setFocus();
    for (int i = 0; i < 200 && QApplication::focusWidget() != f.Resources(); ++i) QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), f.Resources());
    const struct {
        Qt::Key key;
        const char* node;
    } steps[] = {
        {Qt::Key_Down, "BITMAP"}, {Qt::Key_Down, "ICON"}, {Qt::Key_End, "VERSION"}, {Qt::Key_Home, "ACCELERATORS"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.node);
        QKeyEvent press(QEvent::KeyPress, step.key, Qt::NoModifier);
        QApplication::sendEvent(QApplication::focusWidget(), &press);
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), f.Resources());
        ASSERT_NE(f.Resources()->currentItem(), nullptr);
        EXPECT_EQ(f.Resources()->currentItem()->text(0).toStdString(), step.node);
        EXPECT_EQ(f.Page(), pgListView);
        EXPECT_EQ(f.ListView()->Selected(), 0);
        EXPECT_EQ(f.ListView()->Focused(), 0);
    }
}

// Text mode of an empty resource, or of one that starts with NUL, has no
// lines: Copy and Save View give an empty text.
TEST_F(Window, TextOfAnEmptyResourceIsEmpty) {
    const std::string dir = NewDir("emptytext");
    const std::string res = dir + "/e.res";
    WriteFile(res, Cat({Res32Empty(), Res32Entry(10, 1, {}), Res32Entry(10, 2, {0, 'a', '\r', '\n'})}));
    TMainForm f(QStringList{QString::fromStdString(res)});
    Trigger(f, "miBinAsText");
    QTreeWidgetItem* rcdata = Node(f, "RCDATA");
    ASSERT_NE(rcdata, nullptr);
    ASSERT_EQ(rcdata->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Select(f, rcdata->child(i));
        EXPECT_EQ(f.Page(), pgBinaryView);
        EXPECT_TRUE(f.BinLines().empty());
        Trigger(f, "miEditCopy");
        ASSERT_FALSE(clip.texts.empty());
        EXPECT_EQ(clip.texts.back(), "");
        const std::string saved = dir + "/view" + std::to_string(i) + ".txt";
        dialogs.answers = {saved};
        Trigger(f, "miSaveView");
        ASSERT_TRUE(std::filesystem::exists(saved));
        EXPECT_EQ(ReadText(saved), "");
    }
}

TEST_F(Window, VersionOfAnExecutable) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    Select(f, Node(f, "VERSION", "1"));
    EXPECT_EQ(f.Page(), pgListView);
    EXPECT_EQ(f.ListMode(), lmVersion);
    const auto rows = Rows(f);
    EXPECT_EQ(rows.at("File Version"), "01.00.00.54");
    EXPECT_EQ(rows.at("Product Version"), "02.03.04.05");
    EXPECT_EQ(rows.at("File OS"), "VOS_NT_WINDOWS32");
    EXPECT_EQ(rows.at("File Type"), "VFT_DLL");
    EXPECT_EQ(RowValue(f, 8), "");         // the "File Version" string field
    EXPECT_EQ(RowValue(f, 15), "de-2.3");  // "Product Version" field
    EXPECT_EQ(rows.count("File Date"), 0u);
    EXPECT_EQ(rows.at("Language"), "German");
    EXPECT_EQ(rows.at("Char Set"), "Windows, Multilingual");
    EXPECT_EQ(rows.at("Internal Name"), "deutsch");
    EXPECT_EQ(rows.at("Comments"), "");
    // Order: the fixed rows, language, char set, then the twelve fields.
    EXPECT_EQ(f.ListView()->Caption(0), "File Version");
    EXPECT_EQ(f.ListView()->Caption(4), "Language");
    EXPECT_EQ(f.ListView()->Caption(6), "Company Name");
    EXPECT_EQ(f.ListView()->Count(), 18);
}

// An unrelated resource whose data lies outside every section leaves the
// version view as it is without it, and is listed at DataRVA - RsrcDelta
// (pefile's address less the section's delta).
TEST_F(Window, VersionBesideDataOutsideEverySection) {
    const std::string dir = NewDir("outside");
    const std::string good = BuildPe(dir, std::string("2 RCDATA { \"abcd\" }\n") + kVersionRc);
    uint64_t entry;
    {
        TExe32Image pe(good);
        TSectionHeader h;
        ASSERT_TRUE(pe.FindSection(".rsrc", h));
        entry = h.PointerToRawData + pe.Resources()->Items(0)->List()->Items(0)->DataEntry();
    }
    auto bytes = ReadFile(good);
    const uint32_t rva = 0x7FFF0000u;
    for (int i = 0; i < 4; ++i) bytes[entry + size_t(i)] = uint8_t(rva >> (8 * i));
    const std::string bad = dir + "/outside.dll";
    WriteFile(bad, bytes);

    std::vector<std::string> rows[2];
    for (int i = 0; i < 2; ++i) {
        TMainForm f(QStringList{QString::fromStdString(i ? bad : good)});
        Select(f, Node(f, "VERSION", "1"));
        rows[i] = f.ListViewToStrings();
    }
    EXPECT_EQ(rows[0].size(), 18u);
    EXPECT_EQ(rows[1], rows[0]);

    const char* script = R"(
import sys, pefile
pe = pefile.PE(sys.argv[1])
s = [s for s in pe.sections if s.Name.rstrip(b'\0') == b'.rsrc'][0]
d = pe.DIRECTORY_ENTRY_RESOURCE.entries[0].directory.entries[0].directory.entries[0].data.struct
print('%07X' % ((d.OffsetToData - (s.VirtualAddress - s.PointerToRawData)) & 0xFFFFFFFF))
)";
    const ToolResult r = RunTool({"/usr/bin/python3", "-c", script, bad});
    ASSERT_EQ(r.rc, 0);
    TMainForm f(QStringList{QString::fromStdString(bad)});
    Select(f, Node(f, "RCDATA"));
    ASSERT_EQ(f.ListView()->Count(), 1);
    EXPECT_EQ(f.ListView()->SubItems(0).at(0) + "\n", r.out);
    EXPECT_TRUE(msgs.shown.empty());
}

namespace {

// A 16-bit version block node: lengths, key, padding, value, children.
std::vector<uint8_t> Ver16(const std::string& key, const std::vector<uint8_t>& value,
                           const std::vector<std::vector<uint8_t>>& children) {
    Bytes b;
    b.u16(0).u16(uint16_t(value.size())).str(key).u8(0).pad(4).raw(value).pad(4);
    for (const auto& c : children) b.raw(c).pad(4);
    b.put16(0, uint16_t(b.b.size()));
    return b.b;
}

std::vector<uint8_t> Fixed(uint32_t ms, uint32_t ls, uint32_t dateMs, uint32_t dateLs) {
    Bytes b;
    b.u32(0xFEEF04BD).u32(0x10000).u32(ms).u32(ls).u32(ms).u32(ls).u32(0x3F).u32(0).u32(1).u32(1).u32(0);
    b.u32(dateMs).u32(dateLs);
    return b.b;
}

std::vector<uint8_t> Str(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}

}  // namespace

// Of several languages of version resource 1 the view shows the one the
// platform's lookup takes, U.S. English here, not Arabic, the first in the
// directory.
TEST_F(Window, VersionOfSeveralLanguagesIsTheEnglishOne) {
    const std::string dir = NewDir("langs");
    std::string rc;
    for (const auto& [language, table, product] :
         {std::tuple{"1, 1", "040104E4", "ar-product"}, std::tuple{"9, 1", "040904E4", "en-product"}})
        rc += std::string("LANGUAGE ") + language +
              "\n1 VERSIONINFO\nFILEVERSION 1,0,0,0\n{\n BLOCK \"StringFileInfo\" { BLOCK \"" + table +
              "\" { VALUE \"ProductName\", \"" + product +
              "\\0\" } }\n BLOCK \"VarFileInfo\" { VALUE \"Translation\", 0x" + std::string(table, 4) + ", 1252 }\n}\n";
    TMainForm f(QStringList{QString::fromStdString(BuildPe(dir, rc))});
    ASSERT_EQ(f.ExeImage()->ResourceList()->Count(), 1);
    Select(f, Node(f, "VERSION", "1"));
    const auto rows = Rows(f);
    EXPECT_EQ(rows.at("Language"), "U.S. English");
    EXPECT_EQ(rows.at("Product Name"), "en-product");
}

TEST_F(Window, VersionOfResourceFiles) {
    const std::string dir = NewDir("resfiles");
    // 32-bit: llvm-rc's own .res.
    const std::string res = BuildRes(dir, kVersionRc);
    const std::string r32 = dir + "/v.r32";
    std::filesystem::copy_file(res, r32);
    {
        TMainForm f(QStringList{QString::fromStdString(r32)});
        EXPECT_EQ(f.windowTitle().toStdString(), "Lanterix -> (32Bit) " + r32 + " ");
        Select(f, Node(f, "VERSION", "0001"));
        const auto rows = Rows(f);
        EXPECT_EQ(rows.at("File Version"), "01.00.00.54");
        EXPECT_EQ(rows.at("Language"), "German");
        // The whole resource is searched: the first "InternalName" wins.
        EXPECT_EQ(rows.at("Internal Name"), "deutsch");
        EXPECT_EQ(rows.at("Product Version"), "02.03.04.05");
    }
    // 16-bit: the value of InternalName follows three padding bytes; the
    // file date is the low half; language 1033 is found second.
    const auto strings =
        Ver16("040904E4", {}, {Ver16("InternalName", Str("Explorer"), {}), Ver16("CompanyName", Str("Zorv"), {})});
    Bytes tr;
    tr.u16(0x0409 + 0x400).u16(0).u16(1033).u16(1252);  // 0x809 first, then 1033
    const auto block =
        Ver16("VS_VERSION_INFO", Fixed(0x00010002, 0x00030004, 0, 0x2C4A6000),
              {Ver16("StringFileInfo", {}, {strings}), Ver16("VarFileInfo", {}, {Ver16("Translation", tr.b, {})})});
    const std::string r16 = dir + "/v.r16";
    WriteFile(r16, Res16Entry(16, 1, block));
    TMainForm f(QStringList{QString::fromStdString(r16)});
    Select(f, Node(f, "VERSION", "0001"));
    const auto rows = Rows(f);
    EXPECT_EQ(rows.at("File Version"), "01.02.03.04");
    EXPECT_EQ(rows.at("Internal Name"), "Explorer");
    EXPECT_EQ(rows.at("Company Name"), "Zorv");
    EXPECT_EQ(rows.at("Language"), "U.S. English");
    EXPECT_EQ(rows.at("Char Set"), "Windows, Multilingual");
    EXPECT_EQ(rows.at("File OS"), "VOS__WINDOWS16");
    EXPECT_EQ(rows.at("File Type"), "VFT_APP");
    ASSERT_EQ(rows.count("File Date"), 1u);
    EXPECT_EQ(rows.at("File Date"), DateTimeToStr(EncodeDate(2002, 2, 10) + EncodeTime(12, 0, 0, 0)));

    // Packed dates whose fields form no date or time show an empty date,
    // never the day 0 of the calendar.
    for (const uint32_t packed : {0x2C0A6000u /* month 0 */, 0x2C406000u /* day 0 */, 0x2C5E6000u /* 30 Feb */,
                                  0x2C4AC000u /* hour 24 */, 0x2C4A0780u /* minute 60 */}) {
        SCOPED_TRACE(packed);
        const std::string bad = dir + "/bad.r16";
        WriteFile(bad, Res16Entry(16, 1, Ver16("VS_VERSION_INFO", Fixed(0x00010002, 0x00030004, 0, packed), {})));
        TMainForm b(QStringList{QString::fromStdString(bad)});
        Select(b, Node(b, "VERSION", "0001"));
        const auto badRows = Rows(b);
        EXPECT_EQ(badRows.at("File Version"), "01.02.03.04");
        ASSERT_EQ(badRows.count("File Date"), 1u);
        EXPECT_EQ(badRows.at("File Date"), "");
    }

    // A neutral language has no name; the code page still has one.
    Bytes neutral;
    neutral.u16(0).u16(1252);
    const std::string r16n = dir + "/n.r16";
    WriteFile(r16n, Res16Entry(16, 1,
                               Ver16("VS_VERSION_INFO", Fixed(0, 0, 0, 0),
                                     {Ver16("VarFileInfo", {}, {Ver16("Translation", neutral.b, {})})})));
    TMainForm g(QStringList{QString::fromStdString(r16n)});
    Select(g, Node(g, "VERSION", "0001"));
    EXPECT_TRUE(msgs.shown.empty());
    EXPECT_EQ(Rows(g).at("Language"), "");
    EXPECT_EQ(Rows(g).at("Char Set"), "Windows, Multilingual");
}

TEST_F(Window, HostileVersionBlocksEndTheWalk) {
    const std::string dir = NewDir("hostile");
    const auto good = Ver16("VS_VERSION_INFO", Fixed(0x00010002, 0x00030004, 0, 0),
                            {Ver16("VarFileInfo", {}, {Ver16("Translation", {0x07, 0x04, 0xE4, 0x04}, {})})});
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        bool fixedRows;
    };
    std::vector<Case> cases;
    cases.push_back({"truncated", {0x10, 0x00, 0x34}, false});
    auto zeroRoot = good;
    zeroRoot[0] = zeroRoot[1] = 0;
    cases.push_back({"root of length 0", zeroRoot, false});
    auto beyond = good;
    beyond[0] = 0xFF;
    beyond[1] = 0xFF;
    cases.push_back({"root beyond the data", beyond, false});
    // The child VarFileInfo claims more than its parent holds.
    auto child = good;
    const size_t var = 4 + 16 + 52;
    child[var] = 0xF0;
    child[var + 1] = 0x7F;
    cases.push_back({"child beyond its parent", child, true});
    auto zeroChild = good;
    zeroChild[var] = zeroChild[var + 1] = 0;
    cases.push_back({"child of length 0", zeroChild, true});
    auto noNul = good;
    noNul.resize(var + 4 + 5);  // cut inside the child's key
    cases.push_back({"key without its NUL", noNul, false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string r16 = dir + "/h.r16";
        std::filesystem::remove(r16);
        WriteFile(r16, Res16Entry(16, 1, c.block));
        TMainForm f(QStringList{QString::fromStdString(r16)});
        ASSERT_NE(Node(f, "VERSION", "0001"), nullptr);
        Select(f, Node(f, "VERSION", "0001"));
        const auto rows = Rows(f);
        // Fixed rows (four, no date), language, char set, twelve fields.
        EXPECT_EQ(f.ListView()->Count(), c.fixedRows ? 18 : 14);
        // The translation was not reached: language 1033, code page 0.
        EXPECT_EQ(rows.at("Language"), "U.S. English");
        EXPECT_EQ(rows.at("Char Set"), "7-bit ASCII");
        EXPECT_EQ(rows.at("Internal Name"), "");
    }
}

TEST_F(Window, SaveResourceAndView) {
    const std::string dir = NewDir("save");
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    Select(f, Node(f, "BITMAP", "1"));
    dialogs.answers = {dir + "/red"};
    Trigger(f, "miFileSave");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].FilterIndex, 2);
    EXPECT_EQ(dialogs.requests[0].DefaultExt, "BMP");
    EXPECT_TRUE(dialogs.requests[0].OverwritePrompt);
    QImage saved(QString::fromStdString(dir + "/red.BMP"));
    ASSERT_EQ(saved.size(), QSize(4, 3));
    EXPECT_EQ(QColor(saved.pixel(0, 0)), QColor(255, 0, 0));

    // "Save View" on the picture page saves the resource.
    dialogs.answers = {dir + "/again.bmp"};
    Trigger(f, "miSaveView");
    EXPECT_TRUE(std::filesystem::exists(dir + "/again.bmp"));

    // The list page: each row followed by an empty line.
    Select(f, Node(f, "STRINGS", "2"));
    dialogs.answers = {dir + "/strings"};
    Trigger(f, "miSaveView");
    EXPECT_EQ(dialogs.requests.back().Filter, "Text Files (*.txt)|*.txt");
    EXPECT_EQ(ReadText(dir + "/strings.txt"), "16,sixteen\r\n\r\n19,nineteen, with comma\r\n\r\n");
    // A later resource save offers the resource filter again.
    Select(f, Node(f, "BITMAP", "1"));
    dialogs.answers = {""};
    Trigger(f, "miFileSave");
    EXPECT_EQ(dialogs.requests.back().Filter.substr(0, 20), "Other Resource (*.*)");
    EXPECT_EQ(dialogs.requests.back().FilterIndex, 2);

    // The dump page: each line once.
    Select(f, Node(f, "RCDATA", "2"));
    dialogs.answers = {dir + "/dump.txt"};
    Trigger(f, "miSaveView");
    EXPECT_EQ(ReadText(dir + "/dump.txt"), f.BinLines()[0] + "\r\n" + f.BinLines()[1] + "\r\n");

    // A string block saves as numbered lines.
    Select(f, Node(f, "STRINGS", "2"));
    dialogs.answers = {dir + "/block"};
    Trigger(f, "miFileSave");
    EXPECT_EQ(dialogs.requests.back().FilterIndex, 6);
    EXPECT_EQ(ReadText(dir + "/block.TXT"), "16,sixteen\r\n19,nineteen, with comma\r\n");

    // Icons save as icon files that icotool reads.
    Select(f, Node(f, "ICON", "1"));
    dialogs.answers = {dir + "/blue"};
    Trigger(f, "miFileSave");
    EXPECT_EQ(dialogs.requests.back().FilterIndex, 3);
    EXPECT_EQ(RunTool({"icotool", "-l", dir + "/blue.ICO"}).out.rfind("--icon --index=1 --width=16 --height=16", 0),
              0u);

    // A type node with no row selected has nothing to save.
    Select(f, Node(f, "RCDATA"));
    f.ListView()->SetSelected(-1);
    const size_t asked = dialogs.requests.size();
    Trigger(f, "miFileSave");
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].Text, "Unable to save selected resource");
    EXPECT_EQ(dialogs.requests.size(), asked);
    // With a row selected, the row's resource is saved.
    f.ListView()->SetSelected(1);
    dialogs.answers = {dir + "/row.bin"};
    Trigger(f, "miFileSave");
    EXPECT_EQ(ReadFile(dir + "/row.bin"), std::vector<uint8_t>({'a', 'b', '\r', '\n', 'c', 'd', 0, 'e', 'f'}));
}

TEST_F(Window, FormsSaveAsFormFiles) {
    const std::string dir = NewDir("form");
    TMainForm f(QStringList{QString::fromStdString(BuildPe(dir, "Form1 RCDATA { \"TPF0\", \"body\" }\n"))});
    Select(f, Node(f, "RCDATA", "FORM1"));
    dialogs.answers = {dir + "/f"};
    Trigger(f, "miFileSave");
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_EQ(dialogs.requests[0].FilterIndex, 5);
    EXPECT_EQ(dialogs.requests[0].DefaultExt, "DFM");
    const auto saved = ReadFile(dir + "/f.DFM");
    ASSERT_GE(saved.size(), 9u);
    EXPECT_EQ(std::string(saved.begin(), saved.begin() + 9), std::string("\xFF\x0A\x00"
                                                                         "FORM1\0",
                                                                         9));
}

// Types named by strings, even "BITMAP" or "STRING", are any other type:
// dumped in hex and saved unchanged as "Other Resource".
TEST_F(Window, NamedTypesAreDumpedAndSavedAsOtherResources) {
    const std::string dir = NewDir("named");
    const NamedTypesPe pe = BuildNamedTypesPe(dir);
    TMainForm f(QStringList{QString::fromStdString(pe.path)});
    for (const std::string type : {"TYPEA", "TYPEB", "BITMAP", "STRINGS"}) {
        SCOPED_TRACE(type);
        Select(f, Node(f, type, "1"));
        EXPECT_EQ(f.Page(), pgBinaryView);
        ASSERT_EQ(f.BinLines().size(), 1u);
        const auto data = TypeItem(f, type)->ReadData();
        EXPECT_EQ(f.BinLines()[0].substr(59, data.size()), std::string(data.begin(), data.end()));
        dialogs.answers = {dir + "/" + type + ".bin"};
        Trigger(f, "miFileSave");
        EXPECT_EQ(dialogs.requests.back().FilterIndex, 1);
        EXPECT_EQ(dialogs.requests.back().DefaultExt, "");
        EXPECT_EQ(ReadFile(dir + "/" + type + ".bin"), data);
    }
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Window, CopyTheCurrentView) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    Select(f, Node(f, "STRINGS", "2"));
    Trigger(f, "miEditCopy");
    ASSERT_EQ(clip.texts.size(), 1u);
    EXPECT_EQ(clip.texts[0], "16,sixteen\r\n19,nineteen, with comma\r\n");

    Select(f, Node(f, "BITMAP", "1"));
    f.findChild<QToolButton*>("ClipCopy")->click();
    ASSERT_EQ(clip.images.size(), 1u);
    EXPECT_EQ(clip.images[0].size(), QSize(4, 3));
    EXPECT_EQ(QColor(clip.images[0].pixel(3, 2)), QColor(255, 0, 0));

    Select(f, Node(f, "RCDATA", "2"));
    Trigger(f, "miEditCopy");
    EXPECT_EQ(clip.texts.back(), f.BinLines()[0] + "\r\n" + f.BinLines()[1] + "\r\n");

    // The type list: name, offset and size per row.
    Select(f, Node(f, "BITMAP"));
    Trigger(f, "miEditCopy");
    EXPECT_EQ(clip.texts.back().substr(0, 2), "1,");
    EXPECT_EQ(clip.texts.back().substr(clip.texts.back().size() - 2), "\r\n");
}

TEST_F(Window, LongDumpsAsk) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    Select(f, Node(f, "STRINGS", "2"));
    msgs.answer = mrNo;
    Select(f, Node(f, "RCDATA", "4"));
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].Text, "Resource 4 contains 1001 lines this will take some time to load. Continue ?");
    EXPECT_EQ(msgs.shown[0].Kind, mtConfirmation);
    EXPECT_EQ(msgs.shown[0].Buttons, mbYesNoCancel);
    EXPECT_EQ(f.Page(), pgListView);
    EXPECT_TRUE(f.BinLines().empty());
    msgs.answer = mrYes;
    Select(f, Node(f, "RCDATA", "2"));
    Select(f, Node(f, "RCDATA", "4"));
    EXPECT_EQ(f.Page(), pgBinaryView);
    EXPECT_EQ(f.BinLines().size(), 1001u);
}

namespace {

// What the held commands show and save: a bitmap, a string block, and long
// dumps of a named type and of a type the explorer does not name.
const std::string& HoldFile() {
    static std::string path;
    if (!path.empty()) return path;
    const std::string dir = NewDir("hold");
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    EXPECT_TRUE(red.save(QString::fromStdString(dir + "/red.bmp"), "BMP"));
    const std::string lines = RcBytes(std::vector<uint8_t>(16 * 1001, 'x'));
    path = BuildPe(dir, "1 BITMAP \"red.bmp\"\nSTRINGTABLE { 16 \"sixteen\" }\n4 RCDATA { " + lines + " }\n1 AVI { " +
                            lines + " }\n");
    return path;
}

const std::string& OtherFile() {
    static const std::string path = BuildPe(NewDir("other"), "7 RCDATA { \"other\" }\n");
    return path;
}

}  // namespace

// While the save dialog is up, a second command would open another file,
// a previous one, or close this one, and free the resource under the save:
// they are refused, and the resource is saved whole.
TEST_F(Window, SavesHoldTheirResourceAcrossTheDialog) {
    const std::string dir = NewDir("held");
    const struct {
        const char* what;
        std::function<void(TMainForm&)> run;
    } seconds[] = {
        {"open",
         [this](TMainForm& f) {
             dialogs.openAnswers = {OtherFile()};
             Trigger(f, "miFileOpen");
         }},
        {"previous file",
         [](TMainForm& f) {
             f.PrevFiles()->addItem(QString::fromStdString(OtherFile()));
             f.PrevFiles()->setCurrentIndex(f.PrevFiles()->count() - 1);
             f.PrevFilesClick();
         }},
        {"close", [](TMainForm& f) { Trigger(f, "miFileClose"); }},
    };
    const struct {
        const char* command;
        const char* type;
        const char* name;
        const char* file;  // as the dialog answers, with the extension that is added
    } saves[] = {
        {"miFileSave", "BITMAP", "1", "res.BMP"},
        {"miSaveView", "BITMAP", "1", "view.BMP"},
        {"miSaveView", "STRINGS", "2", "view.txt"},
    };
    int n = 0;
    for (const auto& second : seconds)
        for (const auto& save : saves) {
            SCOPED_TRACE(std::string(second.what) + " during " + save.command + " of " + save.type);
            TMainForm f(QStringList{QString::fromStdString(HoldFile())});
            Select(f, Node(f, save.type, save.name));
            const std::string name = dir + "/" + std::to_string(++n) + save.file;
            dialogs.answers = {name.substr(0, name.rfind('.'))};
            dialogs.second = [&] { second.run(f); };
            Trigger(f, save.command);
            EXPECT_TRUE(msgs.shown.empty());
            EXPECT_TRUE(dialogs.opens.empty());
            ASSERT_NE(f.ExeImage(), nullptr);
            EXPECT_EQ(f.ExeImage()->FileName(), HoldFile());
            if (std::string(save.type) == "BITMAP") {
                const QImage saved(QString::fromStdString(name));
                EXPECT_EQ(saved.size(), QSize(4, 3));
            } else {
                EXPECT_EQ(ReadText(name), "16,sixteen\r\n\r\n");
            }
        }
}

// While "contains N lines ... Continue ?" is up, a second command would
// replace or close the file under the dump, or show another resource: the
// file stays, and the dump is shown only while its resource is still the
// selection.
TEST_F(Window, TheLinesQuestionHoldsTheTree) {
    const struct {
        const char* what;
        std::function<void(TMainForm&)> run;
        bool dumped;  // else the string block is shown
    } seconds[] = {
        {"open",
         [this](TMainForm& f) {
             dialogs.openAnswers = {OtherFile()};
             Trigger(f, "miFileOpen");
         },
         true},
        {"previous file",
         [](TMainForm& f) {
             f.PrevFiles()->addItem(QString::fromStdString(OtherFile()));
             f.PrevFiles()->setCurrentIndex(0);
             f.PrevFilesClick();
         },
         true},
        {"close", [](TMainForm& f) { Trigger(f, "miFileClose"); }, true},
        {"another resource", [](TMainForm& f) { Select(f, Node(f, "STRINGS", "2")); }, false},
    };
    // RCDATA is a named type (caption and status follow it), AVI is not.
    for (const char* type : {"RCDATA", "AVI"})
        for (const auto& second : seconds) {
            SCOPED_TRACE(std::string(second.what) + " during the question on " + type);
            TMainForm f(QStringList{QString::fromStdString(HoldFile())});
            msgs.shown.clear();
            msgs.answer = mrYes;
            msgs.second = [&] { second.run(f); };
            Select(f, Node(f, type, std::string(type) == "AVI" ? "1" : "4"));
            ASSERT_EQ(msgs.shown.size(), 1u);
            EXPECT_TRUE(dialogs.opens.empty());
            ASSERT_NE(f.ExeImage(), nullptr);
            EXPECT_EQ(f.ExeImage()->FileName(), HoldFile());
            if (second.dumped) {
                EXPECT_EQ(f.Page(), pgBinaryView);
                EXPECT_EQ(f.BinLines().size(), 1001u);
                if (std::string(type) == "RCDATA") {
                    EXPECT_EQ(f.ListCaption(), " RCDATA: 4");
                }
            } else {
                EXPECT_EQ(f.Resources()->currentItem(), Node(f, "STRINGS", "2"));
                EXPECT_EQ(f.Page(), pgListView);
                EXPECT_EQ(f.ListMode(), lmStrings);
                EXPECT_EQ(f.ListCaption(), " STRINGS: 2");
                EXPECT_TRUE(f.BinLines().empty());
            }
        }
}

TEST_F(Window, OpenCloseAndTheRecentList) {
    const std::string dir = NewDir("open");
    const std::string bad = dir + "/bad.res";
    WriteFile(bad, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    TMainForm f;
    EXPECT_EQ(f.windowTitle().toStdString(), "Lanterix");
    EXPECT_FALSE(f.findChild<QAction*>("miFileSave")->isEnabled());
    dialogs.answers = {PeFile()};
    Trigger(f, "miFileOpen");
    EXPECT_EQ(dialogs.opens[0].Filter, "Executable File Images (*.EXE;*.DLL)|*.EXE;*.DLL|Delphi Project Files (*.DPR)|"
                                       "*.DPR|32Bit Resource Files (*.R?"
                                       "?)|*.R?"
                                       "?|16Bit Resource Files(*.DRS)|*.DRS|"
                                       "DRC Files (*.DRC)|(*.DRC)|All Files (*.*)|*.*");
    ASSERT_NE(f.ExeImage(), nullptr);
    EXPECT_TRUE(f.findChild<QAction*>("miFileSave")->isEnabled());
    EXPECT_TRUE(f.findChild<QToolButton*>("ClipCopy")->isEnabled());
    // A file that fails: message, the old file stays, the name is listed.
    TExeImage* before = f.ExeImage();
    dialogs.answers = {bad};
    Trigger(f, "miFileOpen");
    ASSERT_EQ(msgs.shown.size(), 1u);
    EXPECT_EQ(msgs.shown[0].Text, "Not a valid resource file");
    EXPECT_EQ(f.ExeImage(), before);
    EXPECT_EQ(f.PrevFiles()->count(), 2);
    EXPECT_EQ(f.PrevFiles()->itemText(0).toStdString(), bad);
    // The same name twice is listed once.
    dialogs.answers = {PeFile()};
    Trigger(f, "miFileOpen");
    EXPECT_EQ(f.PrevFiles()->count(), 2);
    // Choosing from the list opens that file.
    f.PrevFiles()->setCurrentIndex(1);
    f.PrevFilesClick();
    EXPECT_EQ(f.ExeImage()->FileName(), PeFile());

    Trigger(f, "miFileClose");
    EXPECT_EQ(f.ExeImage(), nullptr);
    EXPECT_FALSE(f.ImageOpen());
    EXPECT_EQ(f.windowTitle().toStdString(), "Lanterix");
    EXPECT_EQ(f.Page(), pgBlank);
    EXPECT_EQ(f.Resources()->topLevelItemCount(), 0);
    EXPECT_EQ(f.ListView()->Count(), 0);
    EXPECT_EQ(f.StatusText(0), "");
    EXPECT_FALSE(f.findChild<QAction*>("miEditCopy")->isEnabled());
}

// A Close served among the events Open handles while it builds the tree
// leaves no file open, and Save Resource, Save View and Copy follow that.
TEST_F(Window, CloseDuringOpenLeavesTheCommandsOff) {
    TMainForm f;
    f.show();
    bool closed = false;
    QMetaObject::invokeMethod(
        &f,
        [&] {
            Trigger(f, "miFileClose");
            closed = true;
        },
        Qt::QueuedConnection);
    f.OpenImage(PeFile());
    ASSERT_TRUE(closed);
    EXPECT_EQ(f.ExeImage(), nullptr);
    EXPECT_EQ(f.windowTitle().toStdString(), "Lanterix");
    for (const char* name : {"miFileSave", "miSaveView", "miEditCopy"})
        EXPECT_FALSE(f.findChild<QAction*>(name)->isEnabled()) << name;
    EXPECT_FALSE(f.findChild<QToolButton*>("ClipCopy")->isEnabled());
    // The next Open turns them on again.
    f.OpenImage(PeFile());
    ASSERT_NE(f.ExeImage(), nullptr);
    EXPECT_TRUE(f.findChild<QAction*>("miFileSave")->isEnabled());
    EXPECT_TRUE(msgs.shown.empty());
}

TEST_F(Window, PlainDosProgramGivesAnEmptyTree) {
    const std::string dir = NewDir("dos");
    std::vector<uint8_t> mz(128, 0);
    mz[0] = 'M';
    mz[1] = 'Z';
    WriteFile(dir + "/dos.exe", mz);
    {
        // A name outside ASCII reaches the caption unchanged.
        const std::string named = dir + "/gr\xC3\xBC\xC3\x9F.exe";
        WriteFile(named, mz);
        TMainForm g(QStringList{QString::fromUtf8(named.c_str())});
        EXPECT_EQ(g.windowTitle(), QString::fromUtf8(("Lanterix -> (16Bit) " + named + " ").c_str()));
    }
    TMainForm f(QStringList{QString::fromStdString(dir + "/dos.exe")});
    ASSERT_NE(f.ExeImage(), nullptr);
    EXPECT_TRUE(msgs.shown.empty());
    EXPECT_EQ(f.Resources()->topLevelItemCount(), 0);
    EXPECT_EQ(f.Page(), pgBlank);
    EXPECT_EQ(f.windowTitle().toStdString(), "Lanterix -> (16Bit) " + dir + "/dos.exe ");
    Trigger(f, "miEditCopy");
    EXPECT_EQ(clip.texts, std::vector<std::string>{""});
}

TEST_F(Window, NeFilesFromWineAndSynthetic) {
    std::string font;
    for (const auto& e : std::filesystem::directory_iterator("/usr/share/wine/fonts"))
        if (e.path().extension() == ".fon") font = e.path().string();
    ASSERT_FALSE(font.empty()) << "fonts-wine is not installed";
    {
        TMainForm f(QStringList{QString::fromStdString(font)});
        EXPECT_EQ(f.windowTitle().toStdString(), "Lanterix -> (16Bit) " + font + " ");
        const auto roots = Roots(f);
        ASSERT_NE(std::find(roots.begin(), roots.end(), "FONT"), roots.end());
        QTreeWidgetItem* type = Node(f, "FONT");
        Select(f, type->child(0));
        // A named NE type: dump with caption and status updated.
        EXPECT_EQ(f.Page(), pgBinaryView);
        EXPECT_FALSE(f.BinLines().empty());
        EXPECT_EQ(f.ListCaption(), " FONT: " + type->child(0)->text(0).toStdString());
        EXPECT_EQ(f.StatusText(1).substr(0, 9), " Offset: ");
    }
    // The second string block of an NE file numbers from 16; ACCELERATOR
    // is a named type there; the group icon type never shows.
    auto block = [](std::vector<std::string> s) {
        Bytes b;
        s.resize(16);
        for (const auto& t : s) b.u8(uint8_t(t.size())).str(t);
        return b.b;
    };
    const std::string dir = NewDir("ne");
    WriteFile(dir + "/n.exe", BuildNe({{0x8006, "", {{0x8002, "", block({"first", "", "third"})}}},
                                       {0x8009, "", {{0x8001, "", {1, 2, 3}}}},
                                       {0x800E, "", {{0x8001, "", {1, 0, 1, 0}}}}}));
    TMainForm f(QStringList{QString::fromStdString(dir + "/n.exe")});
    EXPECT_EQ(Roots(f), (std::vector<std::string>{"ACCELERATOR", "STRINGS"}));
    Select(f, Node(f, "STRINGS", "2"));
    EXPECT_EQ(Rows(f), (std::map<std::string, std::string>{{"16", "first"}, {"18", "third"}}));
    Select(f, Node(f, "ACCELERATOR", "1"));
    EXPECT_EQ(f.Page(), pgBinaryView);
    EXPECT_EQ(f.ListCaption(), " ACCELERATOR: 1");
}

TEST_F(Window, ListViewStylesAndDoubleClick) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    Select(f, Node(f, "RCDATA"));
    f.findChild<QToolButton*>("TbLargeIcons")->click();
    EXPECT_EQ(f.ListView()->ViewStyle(), vsIcon);
    EXPECT_EQ(f.ListView()->Count(), 3);
    Trigger(f, "miViewList");
    EXPECT_EQ(f.ListView()->ViewStyle(), vsList);
    EXPECT_TRUE(f.findChild<QToolButton*>("TbList")->isChecked());
    f.ViewMenuDropDown();
    EXPECT_TRUE(f.findChild<QAction*>("miViewList")->isChecked());
    EXPECT_FALSE(f.findChild<QAction*>("miViewDetails")->isChecked());

    // Entering the list with no row selected selects the first.
    f.ListView()->SetSelected(-1);
    f.ListViewEnter();
    EXPECT_EQ(f.ListView()->Selected(), 0);

    // A double click follows the row to its node.
    f.ListView()->SetSelected(1);
    f.ListViewDblClick();
    ASSERT_NE(f.Resources()->currentItem(), nullptr);
    EXPECT_EQ(f.Resources()->currentItem()->text(0).toStdString(), "3");
    EXPECT_EQ(f.Page(), pgBinaryView);
    EXPECT_EQ(f.ListCaption(), " RCDATA: 3");
}

TEST_F(Window, SplitterAndBars) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    f.resize(800, 500);
    f.show();
    QApplication::processEvents();
    QWidget* splitter = f.findChild<QWidget*>("Splitter");
    QWidget* panel = f.findChild<QWidget*>("TreeViewPanel");
    ASSERT_EQ(splitter->width(), 2);
    auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                     Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(type, at, splitter->mapToGlobal(at), button, buttons, mods);
        QApplication::sendEvent(splitter, &e);
    };
    // Press and release in place: the panel keeps its width.
    mouse(QEvent::MouseButtonPress, {1, 10}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {1, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(panel->width(), 228);
    // A drag of 50 pixels to the right widens it by 50.
    mouse(QEvent::MouseButtonPress, {0, 10}, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, {50, 10}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {50, 10}, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(panel->width(), 278);
    // With a key held nothing starts.
    mouse(QEvent::MouseButtonPress, {0, 10}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    mouse(QEvent::MouseMove, {-100, 10}, Qt::NoButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, {-100, 10}, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
    EXPECT_EQ(panel->width(), 278);

    // Tool bar and status bar toggle; the View menu shows their state.
    QWidget* toolbar = f.findChild<QWidget*>("ToolBar");
    Trigger(f, "miViewToolbar");
    EXPECT_FALSE(toolbar->isVisible());
    Trigger(f, "miViewStatusBar");
    EXPECT_FALSE(f.statusBar()->isVisible());
    f.ViewMenuDropDown();
    EXPECT_FALSE(f.findChild<QAction*>("miViewToolbar")->isChecked());
    EXPECT_FALSE(f.findChild<QAction*>("miViewStatusBar")->isChecked());
    EXPECT_TRUE(f.findChild<QAction*>("miViewDetails")->isChecked());
    Trigger(f, "miViewToolbar");
    EXPECT_TRUE(toolbar->isVisible());
}

TEST_F(Window, PicturesFromTheResourceImage) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    QTreeWidgetItem* root = Node(f, "BITMAP");
    const QImage closed = root->icon(0).pixmap(16, 16).toImage();
    ASSERT_EQ(closed.size(), QSize(16, 16));
    EXPECT_EQ(qAlpha(closed.pixel(0, 0)), 0);  // olive is transparent
    EXPECT_EQ(QColor(closed.pixel(8, 8)), QColor(230, 200, 60));
    root->setExpanded(true);
    EXPECT_EQ(QColor(root->icon(0).pixmap(16, 16).toImage().pixel(8, 10)), QColor(250, 230, 120));
    root->setExpanded(false);
    EXPECT_EQ(QColor(root->icon(0).pixmap(16, 16).toImage().pixel(8, 10)), QColor(230, 200, 60));
    // The bitmap node takes image 5, the string block image 6.
    EXPECT_EQ(QColor(Node(f, "BITMAP", "1")->icon(0).pixmap(16, 16).toImage().pixel(8, 4)), QColor(120, 200, 120));
    const QImage copy = f.findChild<QToolButton*>("ClipCopy")->icon().pixmap(20, 19).toImage();
    ASSERT_EQ(copy.size(), QSize(20, 19));
    EXPECT_EQ(qAlpha(copy.pixel(0, 0)), 0);
    EXPECT_EQ(QColor(copy.pixel(12, 10)), QColor(Qt::white));
}

TEST_F(Window, ScreenshotAfterOpening) {
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    f.resize(800, 500);
    f.show();
    Select(f, Node(f, "BITMAP", "1"));
    QApplication::processEvents();
    const QImage shot = f.grab().toImage();
    const char* work = std::getenv("QV_TEST_WORK_DIR");
    if (work) shot.save(QString(work) + "/mainform.png");
    // The picture is centred in its page: red pixels there, none in the tree.
    QWidget* viewer = f.findChild<QWidget*>("ImageViewer");
    const QPoint centre = viewer->mapTo(&f, viewer->rect().center());
    int red = 0;
    for (int y = centre.y() - 3; y <= centre.y() + 3; ++y)
        for (int x = centre.x() - 3; x <= centre.x() + 3; ++x) red += QColor(shot.pixel(x, y)) == QColor(255, 0, 0);
    EXPECT_GE(red, 6);
    QWidget* tree = f.findChild<QWidget*>("TreeViewPanel");
    EXPECT_EQ(tree->width(), 228);
    const QRect tr(tree->mapTo(&f, QPoint(0, 0)), tree->size());
    std::set<QRgb> colours;
    for (int y = tr.top(); y < tr.bottom(); y += 2)
        for (int x = tr.left(); x < tr.right(); x += 2) {
            colours.insert(shot.pixel(x, y));
            EXPECT_NE(QColor(shot.pixel(x, y)), QColor(255, 0, 0));
        }
    EXPECT_GT(colours.size(), 3u);  // texts and images drawn
}

TEST(AboutBox, VersionsOfAFile) {
    std::string version = "unchanged", release = "unchanged";
    GetProgramVersion("/nonexistent", version, release);
    EXPECT_EQ(version, "unchanged");
    // 1033 listed second is chosen.
    const std::string dir = NewDir("about");
    std::string rc = kVersionRc;
    rc.replace(rc.find("0x407, 1252"), 11, "0x407, 1252, 0x409, 1252");
    const std::string dll = BuildPe(dir, rc);
    GetProgramVersion(dll, version, release);
    EXPECT_EQ(version, " 01.00.00.54");
    EXPECT_EQ(release, " en-2.3");

    // The program carries its own version information.
    GetProgramVersion(QV_BINARY_DIR "/bin/lanterix", version, release);
    EXPECT_EQ(version, " 01.00.00.00");
    EXPECT_EQ(release, " 1.0.0.0");

    TSplash box;
    EXPECT_EQ(box.windowTitle().toStdString(), "Lanterix Explorer");
    EXPECT_EQ(box.size(), QSize(512, 177));
    box.VersionFile = dll;
    box.show();
    EXPECT_EQ(box.Version->text().toStdString(), " 01.00.00.54");
    EXPECT_EQ(box.Release->text().toStdString(), " en-2.3");
    EXPECT_TRUE(QRegularExpression("^ \\d{1,3} % Free$").match(box.Mem->text()).hasMatch())
        << box.Mem->text().toStdString();
    box.CancelClick();
    EXPECT_FALSE(box.isVisible());
}

// The box shows its motto whole and stands in the middle of the screen, not
// of the window that opens it.
TEST(AboutBox, WholeTextsAndCentredOnTheScreen) {
    QWidget owner;
    owner.setGeometry(20, 30, 300, 200);
    owner.show();
    TSplash box(&owner);
    EXPECT_TRUE(qvtest::LayoutFits(&box));
    box.show();
    const QRect screen = owner.screen()->availableGeometry();
    EXPECT_LE((box.frameGeometry().center() - screen.center()).manhattanLength(), 2)
        << box.frameGeometry().x() << "," << box.frameGeometry().y();
    box.hide();
}

// The main window at its design size, empty and with a file open: every
// text whole, nothing on top of anything else.
TEST_F(Window, FitsAtItsDesignSize) {
    TMainForm empty;
    EXPECT_TRUE(qvtest::LayoutFits(&empty));
    TMainForm f(QStringList{QString::fromStdString(PeFile())});
    ASSERT_NE(f.ExeImage(), nullptr);
    EXPECT_TRUE(qvtest::LayoutFits(&f));
}

// The program names itself without a display name, which the window system
// would append to the main window's caption.
TEST(ProgramStart, NamesItselfWithoutADisplayName) {
    const QString before = QCoreApplication::applicationName();
    NameProgram();
    EXPECT_EQ(QCoreApplication::applicationName(), "Lanterix Explorer");
    // A display name never set follows the name.
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe");
    QCoreApplication::setApplicationName(before);
}

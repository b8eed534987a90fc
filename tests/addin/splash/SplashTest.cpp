// The about and progress box: its form, the status texts shown at once, the
// hidden gesture and Cancel, the version texts read from PE, .RES and our own
// library, and a rendering of the whole box checked for where things are.
#include "Splasher.h"

#include "Ccube.h"
#include "Mobipanl.h"
#include "T3DLabel.h"
#include "TEditc.h"

#include "registry/Registry.h"
#include "rtl/DateTime.h"
#include "support/VersionFixtures.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace qvtest;

namespace {

// Counts the paint events of the widget it is installed on. Returning false lets the event go on
// to the widget, which still paints as usual.
class PaintCounter : public QObject {
  public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

std::string MakePe(const std::string& name, const char* machine, const char* emulation) {
    std::string dir = WorkDir() + "/pe";
    RunTool({"mkdir", "-p", dir});
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before the compiler reads it.
    std::ofstream(dir + "/v.rc") << "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nPRODUCTVERSION 5,6,7,8\n"
                                    "{\n BLOCK \"StringFileInfo\"\n {\n  BLOCK \"040904E4\"\n  {\n"
                                    "   VALUE \"ProductVersion\", \"5.6.7.8\\0\"\n  }\n }\n}\n";
    std::string res = dir + "/v.res", obj = dir + "/" + name + ".obj", dll = dir + "/" + name;
    // The "--" ends the options; the path after it starts with a slash, as the options do.
    EXPECT_EQ(RunTool({"llvm-rc-14", "/no-preprocess", "/FO", res, "--", dir + "/v.rc"}), 0);
    EXPECT_EQ(RunTool({"llvm-cvtres-14", std::string("/machine:") + machine, "/out:" + obj, res}), 0);
    // The entry point is given as 0 because the library has no code to start.
    EXPECT_EQ(RunTool({"ld", "-m", emulation, "--dll", "-e", "0", "-o", dll, obj}), 0);
    return dll;
}

// Reads the fixed version block with pefile, as a second opinion that doesn't depend on the code
// under test. Each 32-bit half holds two numbers: 0x00010002 gives "1.2". The file version comes
// first, then the product version, and print adds the line break that callers have to expect.
std::string PefileVersions(const std::string& file) {
    std::string out;
    RunTool({"/usr/bin/python3", "-c",
             "import sys, pefile\nf = pefile.PE(sys.argv[1]).VS_FIXEDFILEINFO[0]\n"
             "print('%d.%d.%d.%d %d.%d.%d.%d' % (f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF, "
             "f.FileVersionLS >> 16, f.FileVersionLS & 0xFFFF, f.ProductVersionMS >> 16, "
             "f.ProductVersionMS & 0xFFFF, f.ProductVersionLS >> 16, f.ProductVersionLS & 0xFFFF))",
             file},
            &out);
    return out;
}

// Pins the program's clock for a scope, so that a text made from the current time can be compared
// exactly. The destructor takes the fixed clock away again, even when an ASSERT leaves the test
// early.
struct ClockGuard {
    explicit ClockGuard(TDateTime t) {
        SetClock([t] { return t; });
    }
    ~ClockGuard() { SetClock(nullptr); }
};

}  // namespace

TEST(Splash, FormHasEveryControlInPlace) {
    TSplash box;
    EXPECT_EQ(box.objectName(), "Splash");
    EXPECT_EQ(box.windowTitle(), "Quorvane Delphi Experts");
    EXPECT_EQ(box.size(), QSize(592, 177));
    struct Row {
        const char* name;
        QRect rect;
    };
    // Each rectangle is relative to the control's own parent. Version at (97, 12) lies in P and so
    // at (288, 68) in the box, and Egg lies in EggCup. Cs waits at y = 500, far below the cup's
    // 154 pixels, and is therefore out of sight until the gesture.
    const Row rows[] = {
        {"Bevel1", {8, 8, 168, 156}},   {"P", {191, 56, 394, 113}},      {"Label1", {9, 16, 72, 17}},
        {"Label2", {9, 48, 72, 17}},    {"ProgLab", {9, 80, 80, 17}},    {"Version", {97, 12, 288, 24}},
        {"Release", {97, 44, 288, 24}}, {"Progress", {97, 76, 288, 24}}, {"EggCup", {9, 9, 166, 154}},
        {"Egg", {2, 2, 162, 151}},      {"Cs", {1, 500, 153, 150}},      {"Cancel", {512, 16, 75, 25}},
    };
    for (const auto& r : rows) {
        auto* w = box.findChild<QWidget*>(r.name);
        // A missing control ends the test here, before its null pointer is used below.
        ASSERT_TRUE(w) << r.name;
        EXPECT_EQ(w->geometry(), r.rect) << r.name;
    }
    // The title stands where the design puts it, as high as its font's
    // lines and their embossed copy need, 32 px at the least.
    EXPECT_EQ(box.Title->geometry().topLeft(), QPoint(191, 16));
    EXPECT_EQ(box.Title->width(), 311);
    EXPECT_GE(box.Title->height(), std::max(32, box.Title->fontMetrics().height() + 1));
    EXPECT_LT(box.Title->geometry().bottom(), box.P->y());
    EXPECT_EQ(box.Title->Caption(), "Resource Editor");
    EXPECT_EQ(box.Label1->text(), "Versions");
    EXPECT_EQ(box.Label2->text(), "Release");
    EXPECT_EQ(box.ProgLab->text(), "Progress");
    EXPECT_EQ(box.Cancel->text(), "Cancel");
    EXPECT_TRUE(box.Version->ReadOnly());
    EXPECT_FALSE(box.Release->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(box.Cs->Continuous());
    EXPECT_EQ(box.Cs->TextOffset, -100);
    EXPECT_FALSE(box.Cs->Credits.isEmpty());
    EXPECT_FALSE(box.EggCup->Fixed);
    EXPECT_FALSE(box.EggCup->RubberBand());
}

TEST(Splash, StatusTextsShowAtOnce) {
    TSplash box;
    box.show();
    // The first paints have to be over before the counters are installed, or they would be counted
    // with those of the status calls.
    QApplication::processEvents();
    PaintCounter label, text;
    box.ProgLab->installEventFilter(&label);
    // The filter sits on the inner editor, since that is the widget which paints the text.
    box.Progress->Editor()->installEventFilter(&text);
    // No event loop runs between the call and the checks.
    box.SetSplashStatusLabel("Status");
    EXPECT_EQ(label.paints, 1);
    EXPECT_EQ(box.ProgLab->text(), "Status");
    box.SetSplashStatusText("Loading...");
    EXPECT_EQ(text.paints, 1);
    EXPECT_EQ(box.Progress->Text(), "Loading...");
    // The byte 0xE9 is é in code page 1252 but not valid UTF-8 by itself, so reading the text as
    // UTF-8 would not give the expected string.
    box.SetSplashStatusText(" Caf\xe9");  // 8-bit text of code page 1252
    EXPECT_EQ(box.Progress->Text(), QString::fromUtf8(" Caf\u00e9"));
}

TEST(Splash, AboutBoxShowsTheRegisteredLibrary) {
    const std::string lib = WorkDir() + "/about.res";
    WriteBytes(lib, Res16File(16, 1, Version16(VerSpec{})));
    // The library's path has to be in the registry before the box is created, because VersionFile
    // is already set when CreateAboutBox returns. The version field is checked only after show(),
    // which reads the file. With the value deleted, a new box gets an empty VersionFile.
    TRegIniFile("\\Software\\Zorv\\Quorvane").WriteString("", "Dll", lib);
    auto box = CreateAboutBox("Grep Expert", " Idle");
    EXPECT_EQ(box->Title->Caption(), "Grep Expert");
    EXPECT_EQ(box->ProgLab->text(), "Status");
    EXPECT_EQ(box->Progress->Text(), " Idle");
    EXPECT_EQ(box->VersionFile, lib);
    box->show();
    EXPECT_EQ(box->Version->Text(), "05.06.07.08");
    TRegIniFile("\\Software\\Zorv\\Quorvane").DeleteKey("", "Dll");
    EXPECT_EQ(CreateAboutBox("x", "y")->VersionFile, "");
}

TEST(Splash, GestureNeedsLeftButtonWithShiftCtrlAlt) {
    const auto S = Qt::ShiftModifier, C = Qt::ControlModifier, A = Qt::AltModifier;
    struct Case {
        Qt::MouseButton button;
        Qt::KeyboardModifiers mods;
        bool starts;
    };
    // Leaving out any one of the three keys, or using another button, must not start the cube. A
    // further key such as Meta does no harm.
    const Case cases[] = {
        {Qt::LeftButton, S | C | A, true},    {Qt::LeftButton, S | C, false},
        {Qt::LeftButton, S | A, false},       {Qt::LeftButton, C | A, false},
        {Qt::LeftButton, {}, false},          {Qt::RightButton, S | C | A, false},
        {Qt::MiddleButton, S | C | A, false}, {Qt::LeftButton, S | C | A | Qt::MetaModifier, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mods) + int(c.button));
        // Each case needs a new box, as a cube started by one case would still be running in the
        // next.
        TSplash box;
        box.show();
        QTest::mouseClick(box.Egg, c.button, c.mods, QPoint(20, 20));
        EXPECT_EQ(box.Cs->Continuous(), c.starts);
        // A started cube is moved into the cup's inner area; otherwise it keeps its hidden place
        // from the form.
        if (c.starts)
            EXPECT_EQ(box.Cs->geometry(), box.EggCup->contentsRect());
        else
            EXPECT_EQ(box.Cs->geometry(), QRect(1, 500, 153, 150));
    }
}

TEST(Splash, CancelStopsTheCubeAndCloses) {
    TSplash box;
    box.show();
    // Calls the handler directly, without a mouse event; the real click on the picture is covered
    // by the gesture test.
    box.EggMouseDown(Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    ASSERT_TRUE(box.Cs->Continuous());
    // A second gesture while running changes nothing.
    box.EggMouseDown(Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    QTest::mouseClick(box.Cancel, Qt::LeftButton);
    EXPECT_FALSE(box.Cs->Continuous());
    // The box is 592 pixels wide, so x = 5000 takes the cube well out of view.
    EXPECT_EQ(box.Cs->x(), 5000);
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Rejected);
    // The cup's later resizes leave the cube out of sight.
    box.EggCup->resize(100, 100);
    EXPECT_EQ(box.Cs->x(), 5000);
}

TEST(Splash, ReadVersionStringsFromPeResAndOurOwnLibrary) {
    const TDateTime now = EncodeDate(2026, 5, 6) + EncodeTime(7, 8, 9, 0);
    // The libraries built here carry no date, and a zero date is shown as the current time. The
    // clock must therefore stand still from here to the last comparison.
    ClockGuard clock(now);
    const std::string nowText = DateTimeToStr(now);
    for (auto [name, machine, emu] :
         {std::tuple{"v32.dll", "x86", "i386pe"}, std::tuple{"v64.dll", "x64", "i386pep"}}) {
        std::string dll = MakePe(name, machine, emu);
        // Makes sure that the built library is right before the reader is judged by it.
        EXPECT_EQ(PefileVersions(dll), "1.2.3.4 5.6.7.8\n");
        std::string product, dated;
        TSplash::ReadVersionStrings(dll, product, dated);
        EXPECT_EQ(product, "05.06.07.08");
        EXPECT_EQ(dated, "01.02.03.04 Dated " + nowText);  // llvm-rc leaves the date 0
    }
    std::string product, dated;
    TSplash::ReadVersionStrings(QV_OWN_LIB, product, dated);
    std::string v = QV_PRODUCT_VERSION;
    int parts[4] = {0, 0, 0, 0};
    std::sscanf(v.c_str(), "%d.%d.%d.%d", &parts[0], &parts[1], &parts[2], &parts[3]);
    char want[64];
    std::snprintf(want, sizeof want, "%02d.%02d.%02d.%02d", parts[0], parts[1], parts[2], parts[3]);
    EXPECT_EQ(product, want);
    EXPECT_EQ(dated, std::string(want) + " Dated " + nowText);
}

TEST(Splash, ReadVersionStringsDates) {
    const TDateTime now = EncodeDate(2026, 12, 17) + EncodeTime(5, 6, 0, 0);
    ClockGuard clock(now);
    // 23 August 1996, 16:49 packed as an MS-DOS date and time.
    const uint32_t aug96 = uint32_t(((1996 - 1980) << 9) | (8 << 5) | 23) << 16 | (16 << 11) | (49 << 5);
    struct Case {
        const char* name;
        uint32_t dateMS;
        std::string date;
    };
    // The bad dates all fit their bit fields: month 13 is below 16 and hour 25 below 32. The 30th
    // of February has both a possible month and a possible day, so only a check against the
    // calendar finds it. In each of these cases the version is still shown and just the date stays
    // empty.
    const Case cases[] = {
        {"zero means now", 0, DateTimeToStr(now)},
        {"a real date", aug96, DateTimeToStr(EncodeDate(1996, 8, 23) + EncodeTime(16, 49, 0, 0))},
        {"month 13", uint32_t((16 << 9) | (13 << 5) | 1) << 16, ""},
        {"day 0", uint32_t((16 << 9) | (2 << 5) | 0) << 16, ""},
        {"30 February", uint32_t((16 << 9) | (2 << 5) | 30) << 16, ""},
        {"hour 25", (uint32_t((16 << 9) | (2 << 5) | 3) << 16) | (25 << 11), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VerSpec spec;
        spec.dateMS = c.dateMS;
        // The same version data goes through the 16-bit and the 32-bit resource format, which must
        // give the same texts.
        for (bool sixteen : {false, true}) {
            std::string file = WorkDir() + "/dated.res";
            WriteBytes(file, sixteen ? Res16File(16, 1, Version16(spec)) : Res32File(16, 1, Version32(spec)));
            std::string product, dated;
            TSplash::ReadVersionStrings(file, product, dated);
            EXPECT_EQ(product, "05.06.07.08");
            EXPECT_EQ(dated, "01.02.03.04 Dated " + c.date);
        }
    }
}

TEST(Splash, FilesWithoutVersionLeaveTheTextsAlone) {
    VerSpec spec;
    Bytes good = Version32(spec);
    // The fixed version block starts at byte 40 and takes 52 bytes, so a cut at 60 ends in the
    // middle of it.
    Bytes truncated(good.begin(), good.begin() + 60);
    Bytes badSig = good;
    // Byte 40 is the first one of the block's signature; clearing it makes the signature wrong
    // while all else stays intact.
    badSig[40] = 0;
    Bytes zeroChild = good;
    // The first 16-bit word is the length of the outermost block. A length of 0 doesn't even cover
    // the block's own header.
    Put16(zeroChild, 0, 0);
    const std::string dir = WorkDir();
    WriteBytes(dir + "/trunc.res", Res32File(16, 1, truncated));
    WriteBytes(dir + "/badsig.res", Res32File(16, 1, badSig));
    WriteBytes(dir + "/zero.res", Res32File(16, 1, zeroChild));
    WriteBytes(dir + "/junk.bin", Bytes(300, 0xFF));
    // The list also has an empty name, a file that doesn't exist and the directory itself. None of
    // them may throw or touch the two output texts, so callers keep whatever they put in
    // beforehand.
    for (const std::string& f : {std::string(), dir + "/absent.dll", dir + "/trunc.res", dir + "/badsig.res",
                                 dir + "/zero.res", dir + "/junk.bin", dir}) {
        std::string product = "keep 1", dated = "keep 2";
        TSplash::ReadVersionStrings(f, product, dated);
        EXPECT_EQ(product, "keep 1") << f;
        EXPECT_EQ(dated, "keep 2") << f;
    }
}

TEST(Splash, FormShowFillsTheVersionFields) {
    VerSpec spec;
    spec.dateMS = uint32_t((16 << 9) | (13 << 5) | 1) << 16;  // invalid: empty date text
    WriteBytes(WorkDir() + "/show.res", Res16File(16, 1, Version16(spec)));
    TSplash box;
    box.VersionFile = WorkDir() + "/show.res";
    // An arbitrary offset, to show that it is show() which puts the credits at 20.
    box.Cs->TextOffset = -7;
    box.show();
    EXPECT_EQ(box.Version->Text(), "05.06.07.08");
    EXPECT_EQ(box.Release->Text(), "01.02.03.04 Dated ");
    EXPECT_EQ(box.Cs->TextOffset, 20);
    box.hide();
    // The fields are filled anew at each show. With no file to read they become empty and don't
    // keep the texts of the show before.
    box.VersionFile.clear();
    box.show();
    EXPECT_EQ(box.Version->Text(), "");
    EXPECT_EQ(box.Release->Text(), "");
}

namespace {

// Bounding box of the pixels that differ between two renderings.
QRect DiffBox(const QImage& a, const QImage& b) {
    // A null rectangle joined with another gives the other, so the first differing pixel starts
    // the box and equal images leave it empty. The loops follow the size of a; b must be at least
    // as large.
    QRect box;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

// Renders the box and checks, by what changes when one element is blanked,
// that the title, the three fields and the picture stand where the form puts
// them (in the box's client coordinates).
TEST(Splash, ScreenshotPlacesTitleFieldsAndPicture) {
    TSplash box;
    box.Title->SetCaption("Grep Expert");
    box.show();
    box.Version->SetText("05.06.07.08");
    box.Release->SetText("01.02.03.04 Dated 17/12/2026");
    box.Progress->SetText(" Idle");
    QApplication::processEvents();
    const QImage full = box.grab().toImage();
    // At this size one image pixel is one widget pixel, which the coordinates below rely on.
    ASSERT_EQ(full.size(), QSize(592, 177));
    full.save(QString::fromStdString(WorkDir() + "/splash.png"));

    // One part of the box, with how to empty it, how to bring it back and the area that may change
    // meanwhile. The two functions work on the box of the test and must not outlive it.
    struct Element {
        const char* name;
        std::function<void()> blank, restore;
        QRect where;
    };
    // The fields lie in P at (191, 56) and the picture in the cup at (9, 9), hence the sums. The
    // title gets 2 pixels of room on each side. The picture has no way back, so it has to come
    // last: any element after it would show the missing picture as its own change.
    const Element elements[] = {
        {"title", [&] { box.Title->SetCaption(""); }, [&] { box.Title->SetCaption("Grep Expert"); },
         QRect(191 - 2, 16 - 2, 311 + 4, box.Title->height() + 4)},
        {"version", [&] { box.Version->SetText(""); }, [&] { box.Version->SetText("05.06.07.08"); },
         QRect(191 + 97, 56 + 12, 288, 24)},
        {"release", [&] { box.Release->SetText(""); }, [&] { box.Release->SetText("01.02.03.04 Dated 17/12/2026"); },
         QRect(191 + 97, 56 + 44, 288, 24)},
        {"progress", [&] { box.Progress->SetText(""); }, [&] { box.Progress->SetText(" Idle"); },
         QRect(191 + 97, 56 + 76, 288, 24)},
        {"picture", [&] { box.Egg->setPixmap(QPixmap()); }, [] {}, QRect(9 + 2, 9 + 2, 162, 151)},
    };
    for (const auto& e : elements) {
        SCOPED_TRACE(e.name);
        e.blank();
        QImage without = box.grab().toImage();
        // Restoring brings the box back to the state of the full image, so that the next
        // comparison shows one element only.
        e.restore();
        QRect changed = DiffBox(full, without);
        ASSERT_FALSE(changed.isEmpty());
        // The text covers just a part of its field, so the change has to lie within the area and
        // need not fill it.
        EXPECT_TRUE(e.where.contains(changed))
            << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
        // The descenders of "Grep Expert" end above the title's last row:
        // a cut text would run to it.
        if (std::string(e.name) == "title") {
            EXPECT_LT(changed.bottom(), box.Title->geometry().bottom());
        }
    }
    // The picture fills its place: its corners differ from the blank form.
    box.Egg->setPixmap(QPixmap());
    QImage blank = box.grab().toImage();
    // This has to match exactly. A text that had not been restored properly would stretch the
    // rectangle beyond the picture, so the check covers the loop's restoring as well.
    EXPECT_EQ(DiffBox(full, blank), QRect(11, 11, 162, 151));
    // The title's face is silver.
    int silver = 0;
    // Searches the title's 311 columns and the first 32 of its rows. Only exact silver counts, so
    // the blended edges of the letters are left out.
    for (int y = 16; y < 48; ++y)
        for (int x = 191; x < 502; ++x) silver += full.pixelColor(x, y) == QColor(192, 192, 192);
    EXPECT_GT(silver, 50);
}

// The image pages of the resource editor and the image editors, offscreen
// with a private store and fake dialog services: thumbnails made from icon
// and cursor files that icotool writes, the view styles over one selection,
// the bitmap view, and the bitmap, icon and cursor editors.
#include "FakeHost.h"
#include "RunTool.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "resources/BmpView.h"
#include "resources/ReseImg.h"
#include "resources/ReseScrn.h"
#include "resources/ResStream.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Root of the registry sections that SetUp erases, so that values stored by an earlier test do not
// reach the next one.
const char* const Key = "\\Software\\Zorv\\Quorvane";

// Records each box and answers No at once, so a question from the editor cannot leave a test
// waiting for a user.
class Boxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        return mrNo;
    }
};

// Stands in for the file dialog. An empty Choice plays the cancelled dialog: Execute returns
// false, though it still overwrites f with the empty string.
class OpenDlg : public TOpenDialogService {
  public:
    std::string Choice, Filter, Start;
    bool Execute(const TOpenDialogRequest& r, std::string& f) override {
        Filter = r.Filter;
        Start = r.FileName;
        f = Choice;
        return !Choice.empty();
    }
};

// Lets MakeDrc build its database without any window. Errors are dropped here, so a failed save
// shows up only in the checks that follow.
class NoPrompt : public TResPrompt {
  public:
    void ShowError(const std::string&) override {}
    TPromptAnswer ConfirmYesNoCancel(const std::string&) override { return TPromptAnswer::No; }
};

// A picture with a transparent left quarter and one colour elsewhere.
QImage Picture(int Size, QRgb Colour) {
    // The format needs an alpha channel, because the thumbnail tests depend on the left quarter
    // being really transparent.
    QImage img(Size, Size, QImage::Format_ARGB32);
    img.fill(Colour);
    // For Size 32 this clears columns 0 to 7. Shrunk to 16 pixels the clear part is columns 0 to
    // 3, which is why the tests probe x = 0 for transparency and x = 12 for colour.
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size / 4; ++x) img.setPixel(x, y, 0);
    return img;
}

class ImagePages : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test works in a folder named after itself, emptied first so that files from an
        // earlier run cannot satisfy a check. QV_TEST_WORK_DIR must be set before the run.
        Work = fs::path(std::getenv("QV_TEST_WORK_DIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Work);
        fs::create_directories(Work);
        TRegIniFile(Key).EraseSection("ReDefaults");
        TRegIniFile(Key).EraseSection("MRUF");
        SetMessageService(&boxes);
        SetOpenDialogService(&open);
    }
    void TearDown() override {
        // The editor goes first, while the services and the fake host it was given still exist;
        // the fixture's members are destroyed only after TearDown. Deleting a null pointer does
        // nothing, so a test that opened no editor is fine too.
        delete ResourceEditorInstance();
        SetMessageService(nullptr);
        SetOpenDialogService(nullptr);
    }

    // An icon (or, with options, a cursor) file written by icotool.
    std::string IconFile(const std::string& Name, QRgb Colour, std::vector<std::string> Options = {"-b", "32"}) {
        // The name keeps its own extension: "red.ico" is drawn into "red.ico.png" and converted to
        // "red.ico".
        const fs::path png = Work / (Name + ".png"), out = Work / Name;
        EXPECT_TRUE(Picture(32, Colour).save(QString::fromStdString(png.string()), "PNG"));
        std::vector<std::string> args{"icotool", "-c", "-o", out.string()};
        // The options go in front of the picture because icotool applies them to the images named
        // after them.
        args.insert(args.end(), Options.begin(), Options.end());
        args.push_back(png.string());
        std::string log;
        // EXPECT is used since ASSERT can only return from a void function; the path is returned
        // even when the tool failed.
        EXPECT_EQ(restest::RunTool(args, &log), 0) << log;
        return out.string();
    }
    // One bit by default, which makes a monochrome cursor; pass "32" for a coloured one. The hot
    // spot is at (2, 2) either way.
    std::string CursorFile(const std::string& Name, QRgb Colour, const char* Bits = "1") {
        return IconFile(Name, Colour, {"--cursor", "-b", Bits, "-X", "2", "-Y", "2"});
    }

    // A database whose image lists name the given files, in id order.
    std::string MakeDrc(const std::vector<std::string>& Icons, const std::vector<std::string>& Cursors) {
        // The database is written through a TResources of its own, separate from the editor
        // window, which then opens the saved file like any other.
        TResEditorSettings s;
        NoPrompt p;
        TResources r("US English", 1033, s, [](const std::string&, bool) {}, p);
        r.SetFileNames((Work / "Images.DRC").string());
        // Ids start at 1, so the entry at position 0 becomes id 1, "IDI_1". File names go in
        // unchecked, which lets a test name a missing file or none.
        for (size_t i = 0; i < Icons.size(); ++i)
            r.Icons->Add(uint16_t(i + 1), "IDI_" + std::to_string(i + 1), false, 0x30, Icons[i]);
        for (size_t i = 0; i < Cursors.size(); ++i)
            r.Cursors->Add(uint16_t(i + 1), "IDC_" + std::to_string(i + 1), false, 0x30, Cursors[i]);
        r.Save();
        return r.DrcFileName;
    }

    // With an empty Drc the editor is shown but no file is opened. The EXPECT does not stop the
    // test, so callers assert on the returned pointer themselves.
    TResEditr* ShowWith(const std::string& Drc) {
        ShowResourceEditor(&host, nullptr);
        TResEditr* w = ResourceEditorInstance();
        EXPECT_TRUE(w);
        if (w && !Drc.empty()) w->OpenResourceFile(Drc);
        return w;
    }
    static QTreeWidget* List(TResEditr* w, const char* Name) { return w->findChild<QTreeWidget*>(Name); }
    static void SelectNode(TResEditr* w, const QString& Text) {
        auto* t = w->findChild<QTreeWidget*>("TreeView");
        // The search covers nested nodes, and exactly one match is demanded so that a repeated
        // caption cannot select the wrong page. A failed ASSERT leaves only this helper, not the
        // calling test.
        auto found = t->findItems(Text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        t->setCurrentItem(found[0]);
    }
    static std::vector<int> Indexes(QTreeWidget* l) {
        std::vector<int> out;
        // Collected in row order; -1 marks a row that has no picture.
        for (int i = 0; i < l->topLevelItemCount(); ++i) out.push_back(TResEditr::RowImageIndex(l->topLevelItem(i)));
        return out;
    }
    // The colour in the middle of a picture's opaque part.
    static QRgb Middle(const QImage& Img) { return Img.pixel(Img.width() * 3 / 4, Img.height() / 2) | 0xFF000000u; }

    fs::path Work;
    Boxes boxes;
    OpenDlg open;
    // Declared in the fixture because the editor is handed its address and must not outlive it.
    fake::Host host;
};

}  // namespace

TEST_F(ImagePages, FillMakesThumbnailsAndSkipsMissingFiles) {
    const std::string red = IconFile("red.ico", 0xFFFF0000u), blue = IconFile("blue.ico", 0xFF0000FFu);
    const std::string white = CursorFile("white.cur", 0xFFFFFFFFu), colour = CursorFile("c.cur", 0xFF00FF00u, "32");
    TResEditr* w = ShowWith(MakeDrc({red, (Work / "none.ico").string(), blue}, {white, "", colour}));
    ASSERT_TRUE(w);
    // The index counts loaded pictures, not rows: the second row has no usable file and gets -1,
    // so the third row's picture is number 1.
    EXPECT_EQ(Indexes(List(w, "Icos")), (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(Indexes(List(w, "Curs")), (std::vector<int>{0, -1, 1}));
    ASSERT_EQ(w->Icoli.Count(), 2);
    ASSERT_EQ(w->Icosi.Count(), 2);
    EXPECT_EQ(w->Icoli.Image(0).size(), QSize(32, 32));
    EXPECT_EQ(w->Icosi.Image(1).size(), QSize(16, 16));
    // Middle reads pixel (24, 16) of the 32-pixel picture, well inside the opaque part, and forces
    // full alpha so that only the colours are compared.
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFFFF0000u);
    EXPECT_EQ(Middle(w->Icoli.Image(1)), 0xFF0000FFu);
    // The small picture: the icon on a white bitmap, stretched; the colour at
    // (0, 15) of that bitmap (white, under the transparent quarter) is cut out.
    EXPECT_EQ(qAlpha(w->Icosi.Image(1).pixel(0, 8)), 0);
    EXPECT_EQ(w->Icosi.Image(1).pixel(12, 8), 0xFF0000FFu);
    // The monochrome cursor through our reader, the colour one through Qt's.
    ASSERT_EQ(w->CurLi.Count(), 2);
    EXPECT_EQ(Middle(w->CurLi.Image(0)), 0xFFFFFFFFu);
    EXPECT_EQ(Middle(w->CurLi.Image(1)), 0xFF00FF00u);
    // A row shows its own pictures; a row without one shows none.
    EXPECT_FALSE(List(w, "Icos")->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(List(w, "Icos")->topLevelItem(1)->icon(0).isNull());
    // A second fill starts the lists again.
    w->OpenResourceFile(MakeDrc({blue}, {}));
    // Adding to the old lists would have given three icons and two cursors here.
    EXPECT_EQ(w->Icoli.Count(), 1);
    EXPECT_EQ(w->CurLi.Count(), 0);
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFF0000FFu);
}

TEST_F(ImagePages, ReplaceKeepsIndexAndDeleteShiftsTheRest) {
    const std::string red = IconFile("red.ico", 0xFFFF0000u), blue = IconFile("blue.ico", 0xFF0000FFu);
    const std::string green = IconFile("green.ico", 0xFF00FF00u);
    TResEditr* w = ShowWith(MakeDrc({red, blue, green}, {}));
    ASSERT_TRUE(w);
    QTreeWidget* icos = List(w, "Icos");
    // The row already has picture 0, so the new one takes its place: the indexes and the count of
    // three stay as they were.
    w->LoadIconImage(green, icos->topLevelItem(0), false);
    EXPECT_EQ(Indexes(icos), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFF00FF00u);
    EXPECT_EQ(w->Icoli.Count(), 3);
    // A missing file changes nothing.
    w->LoadIconImage((Work / "gone.ico").string(), icos->topLevelItem(1), false);
    EXPECT_EQ(Middle(w->Icoli.Image(1)), 0xFF0000FFu);
    // Deleting the first of three: the other two become 0 and 1 and keep
    // their pictures.
    w->DeleteListImage(icos, 0);
    // DeleteListImage handles the pictures and the remaining indexes but leaves the row.
    // takeTopLevelItem passes ownership to the caller, hence the delete.
    delete icos->takeTopLevelItem(0);
    EXPECT_EQ(Indexes(icos), (std::vector<int>{0, 1}));
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFF0000FFu);
    EXPECT_EQ(Middle(w->Icosi.Image(1)), 0xFF00FF00u);
    // A row without a picture deletes none.
    w->DeleteListImage(icos, -1);
    EXPECT_EQ(w->Icoli.Count(), 2);
    EXPECT_EQ(Indexes(icos), (std::vector<int>{0, 1}));
    // A row without a picture gets one when its file changes.
    auto* extra = new QTreeWidgetItem(icos);
    // The new picture is appended, so its index is the old count, 2.
    w->LoadIconImage(red, extra, false);
    EXPECT_EQ(TResEditr::RowImageIndex(extra), 2);
}

TEST_F(ImagePages, ViewStylesShareRowsAndSelection) {
    const std::string red = IconFile("red.ico", 0xFFFF0000u);
    TResEditr* w = ShowWith(MakeDrc({red, red, red}, {}));
    ASSERT_TRUE(w);
    auto* miView = w->findChild<QAction*>("miView");
    SelectNode(w, "Bitmaps");
    EXPECT_FALSE(miView->isVisible());
    SelectNode(w, "Icons");
    EXPECT_TRUE(miView->isVisible());
    QTreeWidget* icos = List(w, "Icos");
    // The icon view is a child laid over the tree, not a replacement for it; the tree keeps the
    // rows, and the report style simply hides the child.
    auto* icons = icos->findChild<QListView*>("IcosIcons");
    ASSERT_TRUE(icons);
    EXPECT_FALSE(icons->isVisible());
    struct Case {
        const char* Item;
        bool Shown;
        QListView::ViewMode Mode;
        QListView::Flow Flow;
        int IconSize;
    };
    // The report case comes last and expects a hidden list, so its mode, flow and size are never
    // compared.
    const Case cases[] = {{"miViewLi", true, QListView::IconMode, QListView::LeftToRight, 32},
                          {"miViewList", true, QListView::ListMode, QListView::TopToBottom, 16},
                          {"miViewSmall", true, QListView::ListMode, QListView::LeftToRight, 16},
                          {"miViewReport", false, QListView::ListMode, QListView::LeftToRight, 16}};
    for (const Case& c : cases) {
        w->findChild<QAction*>(c.Item)->trigger();
        EXPECT_EQ(icons->isVisible(), c.Shown) << c.Item;
        if (!c.Shown) continue;
        EXPECT_EQ(icons->viewMode(), c.Mode) << c.Item;
        EXPECT_EQ(icons->flow(), c.Flow) << c.Item;
        EXPECT_EQ(icons->iconSize(), QSize(c.IconSize, c.IconSize)) << c.Item;
        EXPECT_EQ(icons->geometry(), icos->rect()) << c.Item;
    }
    // The loop ended in report style, so the list has to be brought back before the selection is
    // tested.
    w->findChild<QAction*>("miViewLi")->trigger();
    icos->setCurrentItem(icos->topLevelItem(2));
    EXPECT_EQ(icons->currentIndex().row(), 2);
    // Selection must travel both ways. A different row is picked this time, so the tree really has
    // to change from row 2 to row 1.
    icons->setCurrentIndex(icons->model()->index(1, 0));
    EXPECT_EQ(icos->currentItem(), icos->topLevelItem(1));
    // The list's keys and double clicks still reach the tree's handlers.
    struct KeySpy : QObject {
        int Inserts = 0;
        // Returning false lets the event continue to its normal handler; the spy only counts.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Insert) ++Inserts;
            return false;
        }
    } spy;
    icos->installEventFilter(&spy);
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    // The key is sent to the list while the spy sits on the tree, so a count of one means it was
    // passed on, and only once.
    QApplication::sendEvent(icons, &insert);
    EXPECT_EQ(spy.Inserts, 1);
    int doubles = 0;
    QObject::connect(icos, &QTreeWidget::itemDoubleClicked, icos, [&](QTreeWidgetItem* r, int) {
        EXPECT_EQ(r, icos->topLevelItem(1));
        ++doubles;
    });
    // The signal is emitted directly instead of simulating a mouse; the current index is still row
    // 1 from the selection step above.
    emit icons->doubleClicked(icons->currentIndex());
    EXPECT_EQ(doubles, 1);
    // The other page keeps its own style.
    SelectNode(w, "Cursors");
    EXPECT_FALSE(List(w, "Curs")->findChild<QListView*>("CursIcons")->isVisible());
}

TEST_F(ImagePages, PicturesFromCutOrForeignFilesAreNull) {
    const std::string good = CursorFile("m.cur", 0xFFFFFFFFu);
    // The intact cursor must load first, otherwise the null results below would prove nothing.
    EXPECT_FALSE(LoadCursorPreviewPicture(good).isNull());
    EXPECT_FALSE(LoadCursorPicture(good).isNull());
    const fs::path cut = Work / "cut.cur";
    fs::copy_file(good, cut);
    // The image data lies at the end, so the directory still promises ten bytes that the file no
    // longer has.
    fs::resize_file(cut, fs::file_size(cut) - 10);
    const std::string icon = IconFile("i.ico", 0xFF00FF00u);
    struct Case {
        const char* Why;
        std::string Path;
    };
    // Icon and cursor files share one layout and differ in the type field of the header, so the
    // icon case checks that the kind is tested and not just the structure.
    const Case cases[] = {{"cut cursor", cut.string()}, {"missing", (Work / "none.cur").string()},
                          {"folder", Work.string()}, {"icon as cursor", icon}, {"empty path", ""}};
    for (const Case& c : cases) {
        EXPECT_TRUE(LoadCursorPreviewPicture(c.Path).isNull()) << c.Why;
        EXPECT_TRUE(LoadCursorPicture(c.Path).isNull()) << c.Why;
    }
    EXPECT_TRUE(LoadIconPicture(good).isNull());
    EXPECT_TRUE(LoadIconPicture(cut.string()).isNull());
    EXPECT_TRUE(LoadBitmapPicture(icon).isNull());
    // The same file loads as an icon, so the refusals above came from its kind and not from
    // damage.
    EXPECT_FALSE(LoadIconPicture(icon).isNull());
}

TEST(BitmapView, GrowsToAWidePictureAndCentresASmallOne) {
    struct Case {
        QSize Picture, Client;
        QPoint At;
    };
    // The window is at least 200 by 200 in these cases and grows per side. A 300 by 50 picture
    // gives 300 by 200 with the top at (200 - 50) / 2 = 75; a 40 by 20 one sits at (80, 90).
    const Case cases[] = {{{300, 50}, {300, 200}, {0, 75}},
                          {{40, 20}, {200, 200}, {80, 90}},
                          {{60, 260}, {200, 260}, {70, 0}}};
    for (const Case& c : cases) {
        QImage img(c.Picture, QImage::Format_RGB32);
        img.fill(Qt::red);
        bool seen = false;
        // ShowBitmapView is modal and returns only once closed, so the checks are queued
        // beforehand and run inside its event loop, where reject ends it.
        QTimer::singleShot(0, [&] {
            auto* v = dynamic_cast<TBitmapView*>(QApplication::activeModalWidget());
            ASSERT_TRUE(v);
            seen = true;
            EXPECT_EQ(v->size(), c.Client);
            EXPECT_EQ(v->Bmp->geometry(), QRect(c.At, c.Picture));
            EXPECT_EQ(v->windowTitle(), "Bitmap View");
            v->reject();
        });
        ShowBitmapView(nullptr, img);
        // Without this a callback that never reached the dialog would pass unnoticed.
        EXPECT_TRUE(seen);
    }
}

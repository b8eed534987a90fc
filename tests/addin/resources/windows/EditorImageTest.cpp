// The image pages of the resource editor and the image editors, offscreen
// with a private store and fake dialog services: thumbnails made from icon
// and cursor files that icotool writes, the view styles over one selection,
// the bitmap view, and the bitmap, icon and cursor editors.
#include "EditorTestUtil.h"
#include "RunTool.h"
#include "BmpEdit.h"
#include "BmpView.h"
#include "CurEdit.h"
#include "IcoEdit.h"
#include "ReseImg.h"
#include "ResOptions.h"
#include "vcl/FileDialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <functional>
#include <utility>

using namespace edtest;

namespace {

class OpenDlg : public TOpenDialogService {
  public:
    std::string Choice, Filter, Start;
    std::function<void()> During;  // runs once while the dialog is up
    bool Execute(const TOpenDialogRequest& r, std::string& f) override {
        Filter = r.Filter;
        Start = r.FileName;
        if (During) std::exchange(During, nullptr)();
        f = Choice;
        return !Choice.empty();
    }
};

// A picture with a transparent left quarter and one colour elsewhere.
QImage Picture(int Size, QRgb Colour) {
    QImage img(Size, Size, QImage::Format_ARGB32);
    img.fill(Colour);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size / 4; ++x) img.setPixel(x, y, 0);
    return img;
}

// The colour in the middle of a picture's opaque part.
QRgb Middle(const QImage& Img) { return Img.pixel(Img.width() * 3 / 4, Img.height() / 2) | 0xFF000000u; }

class ImagePages : public EditorTest {
  protected:
    void SetUp() override {
        EditorTest::SetUp();
        SetOpenDialogService(&open);
    }
    void TearDown() override {
        EditorTest::TearDown();
        SetOpenDialogService(nullptr);
    }

    // An icon (or, with options, a cursor) file written by icotool.
    std::string IconFile(const std::string& Name, QRgb Colour, std::vector<std::string> Options = {"-b", "32"}) {
        const fs::path png = Work / (Name + ".png"), out = Work / Name;
        EXPECT_TRUE(Picture(32, Colour).save(QString::fromStdString(png.string()), "PNG"));
        std::vector<std::string> args{"icotool", "-c", "-o", out.string()};
        args.insert(args.end(), Options.begin(), Options.end());
        args.push_back(png.string());
        std::string log;
        EXPECT_EQ(restest::RunTool(args, &log), 0) << log;
        return out.string();
    }
    std::string CursorFile(const std::string& Name, QRgb Colour, const char* Bits = "1") {
        return IconFile(Name, Colour, {"--cursor", "-b", Bits, "-X", "2", "-Y", "2"});
    }
    std::string BitmapFile(const std::string& Name, QSize Size, QRgb Colour) {
        QImage img(Size, QImage::Format_RGB32);
        img.fill(Colour);
        const std::string path = (Work / Name).string();
        EXPECT_TRUE(img.save(QString::fromStdString(path), "BMP"));
        return path;
    }

    // A database whose image lists name the given files, in id order.
    TResEditr* ShowImages(const std::vector<std::string>& Icons, const std::vector<std::string>& Cursors,
                          const std::vector<std::string>& Bitmaps = {}) {
        return ShowWith([&](TResources& r) {
            for (size_t i = 0; i < Icons.size(); ++i)
                r.Icons->Add(uint16_t(i + 1), "IDI_" + std::to_string(i + 1), false, LettersToFlags("OMD"), Icons[i]);
            for (size_t i = 0; i < Cursors.size(); ++i)
                r.Cursors->Add(uint16_t(i + 1), "IDC_" + std::to_string(i + 1), false, LettersToFlags("OMD"),
                               Cursors[i]);
            for (size_t i = 0; i < Bitmaps.size(); ++i)
                r.Bitmaps->Add(uint16_t(i + 1), "IDB_" + std::to_string(i + 1), false, LettersToFlags("OMD"),
                               Bitmaps[i]);
        });
    }
    static QTreeWidget* List(TResEditr* w, const char* Name) { return w->findChild<QTreeWidget*>(Name); }
    static std::vector<int> Indexes(QTreeWidget* l) {
        std::vector<int> out;
        for (int i = 0; i < l->topLevelItemCount(); ++i) out.push_back(TResEditr::RowImageIndex(l->topLevelItem(i)));
        return out;
    }

    OpenDlg open;
};

}  // namespace

TEST_F(ImagePages, FillMakesThumbnailsAndSkipsMissingFiles) {
    const std::string red = IconFile("red.ico", 0xFFFF0000u), blue = IconFile("blue.ico", 0xFF0000FFu);
    const std::string white = CursorFile("white.cur", 0xFFFFFFFFu), colour = CursorFile("c.cur", 0xFF00FF00u, "32");
    TResEditr* w = ShowImages({red, (Work / "none.ico").string(), blue}, {white, "", colour});
    ASSERT_TRUE(w);
    EXPECT_EQ(Indexes(List(w, "Icos")), (std::vector<int>{0, -1, 1}));
    EXPECT_EQ(Indexes(List(w, "Curs")), (std::vector<int>{0, -1, 1}));
    ASSERT_EQ(w->Icoli.Count(), 2);
    ASSERT_EQ(w->Icosi.Count(), 2);
    EXPECT_EQ(w->Icoli.Image(0).size(), QSize(32, 32));
    EXPECT_EQ(w->Icosi.Image(1).size(), QSize(16, 16));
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
    {
        TResEditorSettings settings;
        NoPrompt prompt;
        TResources r(
            "US English", 1033, settings, [](const std::string&, bool) {}, prompt);
        r.SetFileNames((Work / "Other.DRC").string());
        r.Icons->Add(1, "IDI_1", false, LettersToFlags("OMD"), blue);
        r.Save();
    }
    w->OpenResourceFile((Work / "Other.DRC").string());
    EXPECT_EQ(w->Icoli.Count(), 1);
    EXPECT_EQ(w->CurLi.Count(), 0);
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFF0000FFu);
}

TEST_F(ImagePages, ReplaceKeepsIndexAndDeleteShiftsTheRest) {
    const std::string red = IconFile("red.ico", 0xFFFF0000u), blue = IconFile("blue.ico", 0xFF0000FFu);
    const std::string green = IconFile("green.ico", 0xFF00FF00u);
    TResEditr* w = ShowImages({red, blue, green}, {});
    ASSERT_TRUE(w);
    QTreeWidget* icos = List(w, "Icos");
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
    w->LoadIconImage(red, extra, false);
    EXPECT_EQ(TResEditr::RowImageIndex(extra), 2);
}

TEST_F(ImagePages, ViewStylesShareRowsAndSelection) {
    const std::string red = IconFile("red.ico", 0xFFFF0000u);
    TResEditr* w = ShowImages({red, red, red}, {});
    ASSERT_TRUE(w);
    auto* miView = w->findChild<QAction*>("miView");
    Page(w, "Bitmaps");
    EXPECT_FALSE(miView->isVisible());
    Page(w, "Icons");
    EXPECT_TRUE(miView->isVisible());
    // The root shows the statistics page, which has no view styles.
    Page(w, "Test.DRC");
    EXPECT_FALSE(miView->isVisible());
    Page(w, "Icons");
    EXPECT_TRUE(miView->isVisible());
    QTreeWidget* icos = List(w, "Icos");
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
    w->findChild<QAction*>("miViewLi")->trigger();
    icos->setCurrentItem(icos->topLevelItem(2));
    EXPECT_EQ(icons->currentIndex().row(), 2);
    icons->setCurrentIndex(icons->model()->index(1, 0));
    EXPECT_EQ(icos->currentItem(), icos->topLevelItem(1));
    // The list's keys and double clicks still reach the tree's handlers.
    struct KeySpy : QObject {
        int Inserts = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Insert) ++Inserts;
            return false;
        }
    } spy;
    icos->installEventFilter(&spy);
    QKeyEvent insert(QEvent::KeyPress, Qt::Key_Insert, Qt::NoModifier);
    QApplication::sendEvent(icons, &insert);
    EXPECT_EQ(spy.Inserts, 1);
    // The Insert key opened the icon editor (none was held); a double click
    // on a row opens a fresh one with that row.
    ASSERT_TRUE(w->FIconEditor);
    QPointer<QWidget> first = w->FIconEditor;
    emit icons->doubleClicked(icons->currentIndex());
    EXPECT_TRUE(!first);
    auto* e = static_cast<TIconEditor*>(w->FIconEditor.data());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->NewName->text(), "IDI_2");
    // The other page keeps its own style.
    Page(w, "Cursors");
    EXPECT_FALSE(List(w, "Curs")->findChild<QListView*>("CursIcons")->isVisible());
}

TEST_F(ImagePages, PicturesFromCutOrForeignFilesAreNull) {
    const std::string good = CursorFile("m.cur", 0xFFFFFFFFu);
    EXPECT_FALSE(LoadCursorPreviewPicture(good).isNull());
    EXPECT_FALSE(LoadCursorPicture(good).isNull());
    const fs::path cut = Work / "cut.cur";
    fs::copy_file(good, cut);
    fs::resize_file(cut, fs::file_size(cut) - 10);
    const std::string icon = IconFile("i.ico", 0xFF00FF00u);
    struct Case {
        const char* Why;
        std::string Path;
    };
    const Case cases[] = {{"cut cursor", cut.string()},
                          {"missing", (Work / "none.cur").string()},
                          {"folder", Work.string()},
                          {"icon as cursor", icon},
                          {"empty path", ""}};
    for (const Case& c : cases) {
        EXPECT_TRUE(LoadCursorPreviewPicture(c.Path).isNull()) << c.Why;
        EXPECT_TRUE(LoadCursorPicture(c.Path).isNull()) << c.Why;
    }
    EXPECT_TRUE(LoadIconPicture(good).isNull());
    // Of several images the one nearest to the size asked for.
    std::vector<std::string> args{"icotool", "-c", "-o", (Work / "three.ico").string()};
    const std::pair<int, QRgb> sizes[] = {{16, 0xFFFF0000u}, {32, 0xFF00FF00u}, {48, 0xFF0000FFu}};
    for (auto [size, colour] : sizes) {
        const std::string png = (Work / ("s" + std::to_string(size) + ".png")).string();
        ASSERT_TRUE(Picture(size, colour).save(QString::fromStdString(png), "PNG"));
        args.push_back(png);
    }
    ASSERT_EQ(restest::RunTool(args), 0);
    for (auto [size, colour] : sizes) {
        const QImage img = LoadIconPicture((Work / "three.ico").string(), size);
        EXPECT_EQ(img.size(), QSize(size, size));
        EXPECT_EQ(Middle(img), colour) << size;
    }
    EXPECT_TRUE(LoadIconPicture(cut.string()).isNull());
    EXPECT_TRUE(LoadBitmapPicture(icon).isNull());
    EXPECT_FALSE(LoadIconPicture(icon).isNull());
}

// An icon or cursor file whose PNG image claims a chunk longer than the
// file gives a null picture before Qt's reader sees it: for a text chunk
// the reader would first allocate what the chunk claims (2 GB for
// 0x7FFFFFFF). So does a bitmap file whose header claims more pixels than
// its bytes can describe, which the reader would allocate and leave blank.
TEST_F(ImagePages, PicturesThatClaimMoreThanTheirBytesAreNull) {
    const std::string bmp = BitmapFile("b.bmp", QSize(5, 3), 0xFF00FF00u);
    EXPECT_EQ(LoadBitmapPicture(bmp).size(), QSize(5, 3));
    const struct {
        int32_t w, h;
        uint16_t bpp;
        bool ok;
    } bitmaps[] = {{5000, 5000, 32, false}, {-5000, -5000, 8, false}, {16000, 16000, 1, false}, {2, 2, 24, true}};
    for (const auto& b : bitmaps) {
        // File header, 40-byte info header, then 16 bytes of bits.
        std::string f = "BM";
        auto put = [&f](uint32_t v, int n) {
            for (int i = 0; i < n; ++i) f.push_back(char(uint8_t(v >> (8 * i))));
        };
        put(14 + 40 + 16, 4), put(0, 4), put(14 + 40, 4);
        put(40, 4), put(uint32_t(b.w), 4), put(uint32_t(b.h), 4), put(1, 2), put(b.bpp, 2);
        f.append(24 + 16, '\0');
        const std::string path = (Work / "claims.bmp").string();
        std::ofstream(path, std::ios::binary) << f;
        EXPECT_EQ(LoadBitmapPicture(path).isNull(), !b.ok) << b.w << " x " << b.h << " x " << b.bpp;
    }

    QImage picture = Picture(32, 0xFF0000FFu);
    picture.setText("Comment", "a text chunk");
    const fs::path png = Work / "text.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png.string()), "PNG"));
    for (const bool cursor : {false, true}) {
        SCOPED_TRACE(cursor ? "cursor" : "icon");
        const std::string good = (Work / (cursor ? "p.cur" : "p.ico")).string();
        std::vector<std::string> args{"icotool", "-c", "-o", good};
        if (cursor) args.insert(args.end(), {"--cursor", "-X", "2", "-Y", "2"});
        args.insert(args.end(), {"-r", png.string()});
        ASSERT_EQ(restest::RunTool(args), 0);
        auto load = [&](const std::string& Path) { return cursor ? LoadCursorPicture(Path) : LoadIconPicture(Path); };
        EXPECT_EQ(Middle(load(good)), 0xFF0000FFu);
        std::ifstream in(good, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const char* chunk : {"tEXt", "IDAT"})
            for (const uint32_t claim : {0x33000025u, 0x7FFFFFFFu}) {
                const size_t type = bytes.find(chunk);
                ASSERT_NE(type, std::string::npos) << chunk;
                std::string bad = bytes;
                for (int i = 0; i < 4; ++i) bad[type - 4 + size_t(i)] = char(uint8_t(claim >> (24 - 8 * i)));
                const std::string path = (Work / (cursor ? "bad.cur" : "bad.ico")).string();
                std::ofstream(path, std::ios::binary) << bad;
                EXPECT_TRUE(load(path).isNull()) << chunk << " " << claim;
            }
    }
}

TEST(BitmapView, GrowsToAWidePictureAndCentresASmallOne) {
    struct Case {
        QSize Picture, Client;
        QPoint At;
    };
    const Case cases[] = {
        {{300, 50}, {300, 200}, {0, 75}}, {{40, 20}, {200, 200}, {80, 90}}, {{60, 260}, {200, 260}, {70, 0}}};
    for (const Case& c : cases) {
        QImage img(c.Picture, QImage::Format_RGB32);
        img.fill(Qt::red);
        bool seen = false;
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
        EXPECT_TRUE(seen);
    }
}

// The editors.

namespace {

struct KindCase {
    const char* Node;
    const char* Caption;
    const char* Prefix;
    const char* Filter;
    bool ClearResetsByName;
};
const KindCase Kinds[] = {
    {"Bitmaps", "Bitmap Editor", "IDB_", "Bitmap Files (*.BMP)|*.bmp", true},
    {"Icons", "Icon Editor", "IDI_", "Icon Files (*.ico)|*.ico", true},
    {"Cursors", "Cursor Editor", "CUR_LONG_", "Cursor Files (*.cur)|*.cur", false},
};

class ImageEditors : public ImagePages {
  protected:
    // The editor of the page shown, opened from the tool bar.
    TImageEditor* OpenOn(const char* Node) {
        Page(w, Node);
        w->SpInsResClick();
        QWidget* e = std::string(Node) == "Bitmaps" ? w->FBitmapEditor.data()
                     : std::string(Node) == "Icons" ? w->FIconEditor.data()
                                                    : w->FCursorEditor.data();
        return dynamic_cast<TImageEditor*>(e);
    }
    void Fill(TImageEditor* e, const char* Name, const char* Id, const std::string& File) {
        e->NewName->setText(Name);
        e->NewResId->SetText(Id);
        e->BmpFile->setText(QString::fromStdString(File));
    }
    TResEditr* w = nullptr;
};

}  // namespace

TEST_F(ImageEditors, EmptyListsOpenABlankEntryAndTheDialogShowsTheChosenFile) {
    // Each caret stands after its own kind's prefix.
    Setting("CursorPrefix", "CUR_LONG_");
    w = ShowImages({}, {});
    ASSERT_TRUE(w);
    const std::string files[] = {BitmapFile("a.bmp", {20, 10}, 0xFF00FF00u), IconFile("a.ico", 0xFFFF0000u),
                                 CursorFile("a.cur", 0xFFFFFFFFu)};
    for (size_t k = 0; k < 3; ++k) {
        const KindCase& c = Kinds[k];
        TImageEditor* e = OpenOn(c.Node);
        ASSERT_TRUE(e) << c.Node;
        EXPECT_EQ(e->windowTitle(), c.Caption);
        EXPECT_EQ(e->NewName->text(), c.Prefix);
        EXPECT_EQ(e->NewName->cursorPosition(), int(strlen(c.Prefix)));
        EXPECT_EQ(e->NewResId->Text(), "1");
        EXPECT_TRUE(e->BmpFile->text().isEmpty());
        EXPECT_FALSE(e->ByName->isChecked());
        EXPECT_TRUE(e->Dlo->isChecked() && e->Dmm->isChecked() && e->Dmd->isChecked());
        EXPECT_TRUE(e->Picture().isNull());
        // A cancelled dialog changes nothing; a chosen file fills the field
        // and the preview, and the next dialog starts at it.
        open.Choice.clear();
        e->GetFileName->click();
        EXPECT_EQ(open.Filter, c.Filter);
        EXPECT_TRUE(e->BmpFile->text().isEmpty());
        open.Choice = files[k];
        e->GetFileName->click();
        EXPECT_EQ(e->BmpFile->text().toStdString(), files[k]);
        EXPECT_FALSE(e->Picture().isNull()) << c.Node;
        e->GetFileName->click();
        EXPECT_EQ(open.Start, files[k]);
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

// The editor freed while its open dialog is up (a page change, the window
// closing): the chosen file goes nowhere.
TEST_F(ImageEditors, FreedUnderItsOpenDialogIsNotTouched) {
    w = ShowImages({}, {});
    ASSERT_TRUE(w);
    const std::string file = BitmapFile("late.bmp", {8, 8}, 0xFF00FF00u);
    for (const KindCase& c : Kinds) {
        SCOPED_TRACE(c.Node);
        QPointer<TImageEditor> e = OpenOn(c.Node);
        ASSERT_TRUE(e);
        open.Choice = file;
        open.During = [this] { w->FreeEditors(); };
        e->GetFileNameClick();
        EXPECT_FALSE(e);
        EXPECT_FALSE(w->FEditorOpen);
    }
}

TEST_F(ImageEditors, ClearAndTheLoadCalls) {
    Setting("CursorPrefix", "CUR_LONG_");
    w = ShowImages({}, {});
    ASSERT_TRUE(w);
    const char* const byId[] = {"LoadBitmap(HInstance,MakeIntResource(IDB_LOGO))",
                                "LoadIcon(HInstance,MakeIntResource(IDB_LOGO))",
                                "LoadCursor(HInstance,MakeIntResource(IDB_LOGO))"};
    const char* const byName[] = {"LoadBitmap(HInstance,'IDB_LOGO')", "LoadIcon(HInstance,'IDB_LOGO')",
                                  "LoadCursor(HInstance,'IDB_LOGO')"};
    for (size_t k = 0; k < 3; ++k) {
        TImageEditor* e = OpenOn(Kinds[k].Node);
        ASSERT_TRUE(e);
        e->NewName->setText("IDB_LOGO");
        e->ClipStr->click();
        EXPECT_EQ(clip.Text, byId[k]);
        e->ByName->setChecked(true);
        e->ClipStr->click();
        EXPECT_EQ(clip.Text, byName[k]);
        e->Dlp->setChecked(true);
        e->Dmf->setChecked(true);
        e->Dmd->setChecked(false);
        e->BmpFile->setText("x");
        e->ResClr->click();
        EXPECT_EQ(e->ByName->isChecked(), !Kinds[k].ClearResetsByName) << Kinds[k].Node;
        EXPECT_EQ(e->NewName->text(), Kinds[k].Prefix);
        EXPECT_EQ(e->OptionLetters(), "OMD");
        EXPECT_TRUE(e->BmpFile->text().isEmpty());
    }
}

TEST_F(ImageEditors, AddUpdateAndDeleteKeepThumbnailsInStep) {
    const std::string red = IconFile("red.ico", 0xFFFF0000u), blue = IconFile("blue.ico", 0xFF0000FFu);
    const std::string green = IconFile("green.ico", 0xFF00FF00u);
    Setting("AutoClip", "1");
    w = ShowImages({red, blue}, {});
    ASSERT_TRUE(w);
    auto* e = static_cast<TIconEditor*>(OpenOn("Icons"));
    ASSERT_TRUE(e);
    QTreeWidget* icos = w->Icos;
    // Add with options: the row, the entry, the thumbnail and the clipboard.
    Fill(e, "IDI_APP", "3", green);
    e->Dlp->setChecked(true);
    e->Dmf->setChecked(true);
    e->ResIns->click();
    EXPECT_TRUE(boxes.Shown.empty());
    ASSERT_EQ(icos->topLevelItemCount(), 3);
    EXPECT_EQ(Cell(icos, 2, 0), "IDI_APP");
    EXPECT_EQ(Cell(icos, 2, 2), "PFD");
    EXPECT_EQ(Cell(icos, 2, 3), "N");
    EXPECT_EQ(Cell(icos, 2, 4), green);
    EXPECT_EQ(clip.Text, "LoadIcon(HInstance,MakeIntResource(IDI_APP))");
    EXPECT_EQ(Indexes(icos), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Middle(w->Icoli.Image(2)), 0xFF00FF00u);
    const TImageNode* added = w->Project()->Icons->FindById(3);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->FileName, green);
    EXPECT_EQ(FlagsToLetters(added->Flags), "PFD");
    // Loading a row sets the options from its letters.
    SelectRow(icos, 0);
    EXPECT_EQ(e->OptionLetters(), "OMD");
    SelectRow(icos, 2);
    EXPECT_EQ(e->OptionLetters(), "PFD");
    // Update to a new id moves the row to its place and keeps its thumbnail.
    SelectRow(icos, 0);
    e->NewResId->SetText("9");
    e->ResUpd->click();
    EXPECT_EQ(Captions(icos), (std::vector<std::string>{"IDI_2", "IDI_APP", "IDI_1"}));
    EXPECT_EQ(Indexes(icos), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFFFF0000u);
    // The same id with another file: the pictures at the row's index change.
    e->BmpFile->setText(QString::fromStdString(blue));
    e->ByName->setChecked(true);
    e->ResUpd->click();
    EXPECT_EQ(Indexes(icos), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFF0000FFu);
    EXPECT_EQ(Cell(icos, 2, 3), "Y");
    EXPECT_EQ(w->Project()->Icons->FindById(9)->FileName, blue);
    EXPECT_EQ(w->Icoli.Count(), 3);
    // A new id and a new file together: the moved row's pictures change.
    e->NewResId->SetText("5");
    e->BmpFile->setText(QString::fromStdString(red));
    e->ResUpd->click();
    EXPECT_EQ(Captions(icos), (std::vector<std::string>{"IDI_2", "IDI_APP", "IDI_1"}));
    EXPECT_EQ(Indexes(icos), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFFFF0000u);
    // Deleting the first of three: the others keep their pictures at 0 and 1.
    SelectRow(icos, 0);
    e->ResDel->click();
    EXPECT_EQ(Captions(icos), (std::vector<std::string>{"IDI_APP", "IDI_1"}));
    EXPECT_EQ(Indexes(icos), (std::vector<int>{1, 0}));
    EXPECT_EQ(w->Icoli.Count(), 2);
    EXPECT_EQ(Middle(w->Icoli.Image(1)), 0xFF00FF00u);
    EXPECT_EQ(Middle(w->Icosi.Image(0)), 0xFFFF0000u);
    EXPECT_EQ(Selected(icos), 0);
    EXPECT_FALSE(w->FListUpdating);
    EXPECT_TRUE(w->Modified());
}

TEST_F(ImageEditors, CursorRowsLoadTheirPreview) {
    const std::string mono = CursorFile("m.cur", 0xFFFFFFFFu), colour = CursorFile("c.cur", 0xFF00FF00u, "32");
    w = ShowImages({}, {mono, colour, (Work / "gone.cur").string()});
    ASSERT_TRUE(w);
    auto* e = static_cast<TCursorEditor*>(OpenOn("Cursors"));
    ASSERT_TRUE(e);
    QTreeWidget* curs = w->Curs;
    EXPECT_EQ(e->Picture().size(), QSize(32, 32));
    EXPECT_EQ(e->BmpImg->geometry(), QRect(8, 8, 40, 40));
    EXPECT_EQ(e->BmpImg->pixmap().size(), QSize(40, 40));
    // The monochrome preview takes no colour cursor, and a missing file shows
    // nothing.
    SelectRow(curs, 1);
    EXPECT_EQ(e->BmpFile->text().toStdString(), colour);
    EXPECT_TRUE(e->Picture().isNull());
    SelectRow(curs, 0);
    EXPECT_FALSE(e->Picture().isNull());
    SelectRow(curs, 2);
    EXPECT_TRUE(e->Picture().isNull());
    // LoadCursorPreview itself leaves the preview for a missing file.
    e->LoadCursorPreview(mono);
    e->LoadCursorPreview((Work / "gone.cur").string());
    EXPECT_FALSE(e->Picture().isNull());
}

TEST_F(ImageEditors, DoubleClickRunsTheOutsideEditorOrShowsTheBitmap) {
    const fs::path spaced = Work / "my pictures";
    fs::create_directories(spaced);
    const std::string bmp = BitmapFile("my pictures/logo one.bmp", {30, 20}, 0xFFFF0000u);
    const std::string blue = BitmapFile("blue.bmp", {30, 20}, 0xFF0000FFu);
    const std::string icon = IconFile("i.ico", 0xFF00FF00u);
    w = ShowImages({icon}, {}, {bmp});
    ASSERT_TRUE(w);
    auto dblClick = [](TImageEditor* e) {
        QMouseEvent ev(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
        QApplication::sendEvent(e->BmpImg, &ev);
    };
    auto* bmpEd = static_cast<TBitmapEditor*>(OpenOn("Bitmaps"));
    ASSERT_TRUE(bmpEd);
    EXPECT_EQ(Middle(bmpEd->Picture()), 0xFFFF0000u);
    // No outside editor: the bitmap view shows a copy of the preview.
    bool viewed = false;
    QTimer::singleShot(0, [&] {
        auto* v = dynamic_cast<TBitmapView*>(QApplication::activeModalWidget());
        ASSERT_TRUE(v);
        viewed = true;
        EXPECT_EQ(v->Bmp->pixmap().size(), QSize(30, 20));
        v->reject();
    });
    dblClick(bmpEd);
    EXPECT_TRUE(viewed);
    // An outside editor that cannot start.
    const fs::path notExecutable = Work / "editor.txt";
    std::ofstream(notExecutable) << "not a program\n";
    w->Settings().ImageEditor = "  " + notExecutable.string() + " ";
    dblClick(bmpEd);
    ASSERT_EQ(boxes.Texts(), (std::vector<std::string>{notExecutable.string() + " failed to execute"}));
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    // One that runs gets the file as one argument, and the bitmap is read
    // again after it ends.
    const fs::path script = Work / "editor.sh", args = Work / "args.txt";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << args.string() << "'\ncp '" << blue
                          << "' \"$1\"\n";
    fs::permissions(script, fs::perms::owner_all);
    w->Settings().ImageEditor = script.string();
    dblClick(bmpEd);
    std::ifstream in(args);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, bmp);
    EXPECT_EQ(Middle(bmpEd->Picture()), 0xFF0000FFu);
    EXPECT_EQ(boxes.Shown.size(), 1u);
    // While it runs the windows keep working: a second double click starts
    // nothing, and a page change may free the editor under it.
    const fs::path runs = Work / "runs.txt", slow = Work / "slow.sh";
    std::ofstream(slow) << "#!/bin/sh\necho run >> '" << runs.string() << "'\nsleep 0.5\n";
    fs::permissions(slow, fs::perms::owner_all);
    w->Settings().ImageEditor = slow.string();
    QPointer<QWidget> editor = w->FBitmapEditor;
    QTimer::singleShot(100, [&] { dblClick(bmpEd); });
    QTimer::singleShot(200, [&] { Page(w, "Icons"); });
    dblClick(bmpEd);
    EXPECT_TRUE(!editor);
    std::ifstream runLog(runs);
    std::vector<std::string> lines;
    for (std::string l; std::getline(runLog, l);) lines.push_back(l);
    EXPECT_EQ(lines, std::vector<std::string>{"run"});
    // The icon editor without an outside editor does nothing.
    w->Settings().ImageEditor.clear();
    auto* icoEd = static_cast<TIconEditor*>(OpenOn("Icons"));
    ASSERT_TRUE(icoEd);
    bool modal = false;
    QTimer::singleShot(0, [&] { modal = QApplication::activeModalWidget() != nullptr; });
    dblClick(icoEd);
    QApplication::processEvents();
    EXPECT_FALSE(modal);
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

// Files named in a database are found as the compiler finds them: as written,
// or below the database's folder with "\" as a separator, any case and no
// folder dropped. File names are the system's bytes, shown and typed as such.
TEST_F(ImageEditors, StoredPathsAndNonAsciiNamesFindTheirFiles) {
    fs::create_directories(Work / "Sub");
    const std::string red = IconFile("Sub/Red.ico", 0xFFFF0000u);
    const std::string blue = IconFile("bl\xC3\xA5.ico", 0xFF0000FFu);
    const std::string mono = CursorFile("Sub/Arrow.cur", 0xFFFFFFFFu);
    const std::string green = IconFile("gr\xC3\xB8n.ico", 0xFF00FF00u);
    fs::create_directories(Work / "Pics");
    const std::string logo = BitmapFile("Pics/Logo.bmp", {30, 20}, 0xFFFF0000u);
    const std::string dash = BitmapFile("-dash.bmp", {30, 20}, 0xFF00FF00u);
    w = ShowImages({"C:\\SUB\\RED.ICO", blue}, {"sub\\arrow.cur"}, {"PICS\\LOGO.BMP", "-dash.bmp"});
    ASSERT_TRUE(w);
    QTreeWidget* icos = w->Icos;
    EXPECT_EQ(Indexes(icos), (std::vector<int>{0, 1}));
    EXPECT_EQ(Indexes(w->Curs), (std::vector<int>{0}));
    EXPECT_EQ(Middle(w->Icoli.Image(0)), 0xFFFF0000u);
    // The cell shows the path as written, and a UTF-8 name as its letters.
    EXPECT_EQ(icos->topLevelItem(0)->text(4), "C:\\SUB\\RED.ICO");
    EXPECT_EQ(icos->topLevelItem(1)->text(4), QString::fromStdString(blue));
    auto* ico = static_cast<TIconEditor*>(OpenOn("Icons"));
    ASSERT_TRUE(ico);
    EXPECT_EQ(Middle(ico->Picture()), 0xFFFF0000u);
    SelectRow(icos, 1);
    EXPECT_EQ(ico->BmpFile->text(), QString::fromStdString(blue));
    EXPECT_EQ(Middle(ico->Picture()), 0xFF0000FFu);
    // A typed non-ASCII path is stored as the system's bytes and makes its
    // thumbnail; an unchanged row keeps its stored path.
    Fill(ico, "IDI_GREEN", "7", green);
    ico->ResIns->click();
    ASSERT_TRUE(w->Project()->Icons->FindById(7));
    EXPECT_EQ(w->Project()->Icons->FindById(7)->FileName, green);
    EXPECT_EQ(Indexes(icos), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Middle(w->Icoli.Image(2)), 0xFF00FF00u);
    SelectRow(icos, 1);
    ico->ResUpd->click();
    EXPECT_EQ(w->Project()->Icons->FindById(2)->FileName, blue);
    EXPECT_EQ(Middle(w->Icoli.Image(1)), 0xFF0000FFu);
    auto* cur = static_cast<TCursorEditor*>(OpenOn("Cursors"));
    ASSERT_TRUE(cur);
    EXPECT_FALSE(cur->Picture().isNull());
    // The outside editor gets the file found, as one absolute path, also for
    // a name that begins like an option and is found in the working folder.
    const fs::path script = Work / "editor.sh", args = Work / "args.txt";
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << args.string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    w->Settings().ImageEditor = script.string();
    const fs::path before = fs::current_path();
    fs::current_path(Work);
    auto* bmp = static_cast<TBitmapEditor*>(OpenOn("Bitmaps"));
    ASSERT_TRUE(bmp);
    EXPECT_EQ(Middle(bmp->Picture()), 0xFFFF0000u);
    const std::pair<int, std::string> cases[] = {{0, logo}, {1, dash}};
    for (const auto& [row, expected] : cases) {
        SelectRow(w->Bmps, row);
        fs::remove(args);
        QMouseEvent ev(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
        QApplication::sendEvent(bmp->BmpImg, &ev);
        std::ifstream in(args);
        std::string count, arg;
        std::getline(in, count);
        std::getline(in, arg);
        EXPECT_EQ(count, "1") << expected;
        EXPECT_EQ(fs::path(arg), fs::absolute(expected)) << expected;
        EXPECT_TRUE(fs::path(arg).is_absolute()) << arg;
    }
    fs::current_path(before);
    EXPECT_TRUE(boxes.Shown.empty());
}

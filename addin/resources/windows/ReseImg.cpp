// The main window's Icon and Cursor pages: the pictures read from image
// files, the thumbnails kept in the window's image lists and shown on the
// rows, and the four view styles. The pages stay QTreeWidgets (report
// style), so every other part of the window keeps working on them; the
// three icon styles lay a QListView over the tree that shares its model and
// its selection model, and hands double clicks, keys and the pop-up menu
// back to the tree.
#include "ReseImg.h"
#include "CurImage.h"
#include "ReseScrn.h"
#include "ResPaths.h"

#include "WindowEntry.h"
#include "bytes/ByteSource.h"
#include "bytes/PngCheck.h"
#include "rtl/Ansi.h"

#include <QAction>
#include <QBuffer>
#include <QCoreApplication>
#include <QEvent>
#include <QImageReader>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QPainter>
#include <QTreeWidget>

#include <filesystem>

namespace {

// Bytes of picture that Qt's bitmap reader makes of one byte of a file at
// most: run-length data gives 255 pixels of 8-bit indexes for two bytes.
constexpr uint64_t MaxPictureBytesPerByte = 128;

// Whether the picture that Qt's bitmap reader allocates for a ".BMP"
// file's header (1 bit a pixel for 1-bit bitmaps, 8 for paletted ones,
// else 32) is one that the file's bytes can describe. The reader believes
// the header: without this, 62 bytes claiming 5000 by 5000 pixels give a
// picture of 100 MB.
bool BitmapFitsItsBytes(const std::vector<uint8_t>& Bytes) {
    try {
        const bytes::TByteView v(Bytes.data(), Bytes.size());
        int64_t w, h;
        unsigned bpp;
        if (v.U32(14) == 12) {
            w = v.U16(18);
            h = v.U16(20);
            bpp = v.U16(24);
        } else {
            w = v.I32(18);
            h = v.I32(22);
            bpp = v.U16(28);
        }
        const unsigned depth = bpp == 1 ? 1 : bpp <= 8 ? 8 : 32;
        const uint64_t row = ((uint64_t(w < 0 ? -w : w) * depth + 31) / 32) * 4;
        return row == 0 || uint64_t(h < 0 ? -h : h) <= Bytes.size() * MaxPictureBytesPerByte / row;
    } catch (const EReadError&) {
        return false;
    }
}

// Role of a row's image index in column 0.
constexpr int ImageIndexRole = Qt::UserRole + 7;

bool ReadFileBytes(const std::string& Path, std::vector<uint8_t>& Out, uint64_t Cap) {
    if (!ImageFileExists(Path)) return false;
    try {
        std::unique_ptr<bytes::TFileSource> f = bytes::TFileSource::Open(Path);
        if (!f || f->Size() > Cap) return false;
        Out = f->ReadBlock(0, f->Size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QImage ToImage(const TCursorPicture& P) {
    if (P.Empty()) return {};
    QImage img(P.Width, P.Height, QImage::Format_ARGB32);
    for (int y = 0; y < P.Height; ++y)
        for (int x = 0; x < P.Width; ++x) img.setPixel(x, y, P.Pixels[size_t(y) * size_t(P.Width) + size_t(x)]);
    return img;
}

// One image of an icon or cursor file through Qt's reader, after our own
// parser has checked the directory against the bytes, and the PNG check the
// image, when it is one, since Qt's decoder believes its chunk lengths.
QImage ReadDirectoryImage(const std::vector<uint8_t>& Bytes, uint16_t Type, int Size) {
    size_t index;
    try {
        const TIconFile file = ParseIconFile(Bytes.data(), Bytes.size(), Type);
        index = NearestIconImage(file, Size);
        const TIconImage& chosen = file.Images.at(index);
        const std::span<const uint8_t> image(Bytes.data() + chosen.Offset, chosen.Bytes);
        if (bytes::IsPng(image) && !bytes::CheckPng(image)) return {};
    } catch (const EImageFile&) {
        return {};
    }
    QByteArray data(reinterpret_cast<const char*>(Bytes.data()), qsizetype(Bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    if (index > 0 && !reader.jumpToImage(int(index))) return {};
    return reader.read();
}

}  // namespace

bool ImageFileExists(const std::string& Path) {
    std::error_code ec;
    return !Path.empty() && std::filesystem::is_regular_file(Path, ec);
}

QImage LoadBitmapPicture(const std::string& Path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(Path, bytes, MaxPictureFileSize)) return {};
    if (!BitmapFitsItsBytes(bytes)) return {};
    return QImage::fromData(bytes.data(), int(bytes.size()), "BMP");
}

QImage LoadIconPicture(const std::string& Path, int Size) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(Path, bytes, MaxPictureFileSize)) return {};
    return ReadDirectoryImage(bytes, 1, Size);
}

QImage LoadCursorPreviewPicture(const std::string& Path) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(Path, bytes, MaxPreviewFileSize)) return {};
    return ToImage(DecodeCursorPreview(bytes.data(), bytes.size()));
}

QImage LoadCursorPicture(const std::string& Path, int Size) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(Path, bytes, MaxPictureFileSize)) return {};
    QImage mono = ToImage(DecodeCursorPreview(bytes.data(), bytes.size()));
    if (!mono.isNull()) return mono;
    // Qt's reader takes the cursor form of the directory as well.
    return ReadDirectoryImage(bytes, 2, Size);
}

// Thumbnails.

int TResEditr::RowImageIndex(const QTreeWidgetItem* Row) {
    const QVariant v = Row ? Row->data(0, ImageIndexRole) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

void TResEditr::SetRowImageIndex(QTreeWidgetItem* Row, int Index) {
    if (!Row) return;
    Row->setData(0, ImageIndexRole, Index);
    const bool cursors = Row->treeWidget() == Curs;
    const TImageList& large = cursors ? CurLi : Icoli;
    const TImageList& small = cursors ? CurSi : Icosi;
    QIcon icon;
    if (Index >= 0 && Index < large.Count()) {
        icon.addPixmap(QPixmap::fromImage(large.Image(Index)));
        icon.addPixmap(QPixmap::fromImage(small.Image(Index)));
    }
    Row->setIcon(0, icon);
}

void TResEditr::LoadThumbnail(const QImage& Icon, QTreeWidgetItem* Row, bool AddNew) {
    if (Icon.isNull() || !Row) return;
    const bool cursors = Row->treeWidget() == Curs;
    TImageList& large = cursors ? CurLi : Icoli;
    TImageList& small = cursors ? CurSi : Icosi;
    // The icon drawn onto a bitmap of its own size; the small picture is
    // that bitmap stretched, with the colour at (0, 15) as transparent.
    QImage full(large.Width(), large.Height(), QImage::Format_RGB32);
    full.fill(Qt::white);
    {
        QPainter p(&full);
        p.drawImage(QRect(0, 0, full.width(), full.height()), Icon);
    }
    const QRgb transparent = full.pixel(0, 15);
    const QImage stretched = full.scaled(small.Width(), small.Height(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const int index = RowImageIndex(Row);
    // A row that has no picture yet gets new ones: there is nothing to
    // replace.
    if (AddNew || index < 0 || index >= large.Count()) {
        const int added = large.Add(Icon);
        small.AddMasked(stretched, transparent);
        SetRowImageIndex(Row, added);
    } else {
        large.Replace(index, Icon);
        small.ReplaceMasked(index, stretched, transparent);
        SetRowImageIndex(Row, index);
    }
}

// The file is found as the project finds it when it compiles: as written,
// or beside the database.
void TResEditr::LoadIconImage(const std::string& Path, QTreeWidgetItem* Row, bool AddNew) {
    const std::string file = ResolveStoredPath(Path, FResources ? FResources->DrcFileName : std::string());
    if (file.empty()) return;
    LoadThumbnail(LoadIconPicture(file, Icoli.Width()), Row, AddNew);
}

void TResEditr::LoadCursorImage(const std::string& Path, QTreeWidgetItem* Row, bool AddNew) {
    const std::string file = ResolveStoredPath(Path, FResources ? FResources->DrcFileName : std::string());
    if (file.empty()) return;
    LoadThumbnail(LoadCursorPicture(file, CurLi.Width()), Row, AddNew);
}

void TResEditr::DeleteListImage(QTreeWidget* List, int Img) {
    // A row without a picture has none to delete, and the others keep theirs.
    if (!List || Img < 0) return;
    const bool cursors = List == Curs;
    (cursors ? CurLi : Icoli).Delete(Img);
    (cursors ? CurSi : Icosi).Delete(Img);
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem* r = List->topLevelItem(i);
        const int n = RowImageIndex(r);
        if (n > Img) SetRowImageIndex(r, n - 1);
    }
}

void TResEditr::FillThumbnails(QTreeWidget* List) {
    const bool cursors = List == Curs;
    (cursors ? CurLi : Icoli).Clear();
    (cursors ? CurSi : Icosi).Clear();
    for (int i = 0; i < List->topLevelItemCount(); ++i) {
        QTreeWidgetItem* r = List->topLevelItem(i);
        const auto* node = RowNode<const TImageNode>(r);
        const std::string file = node ? node->FileName : std::string();
        if (cursors)
            LoadCursorImage(file, r, true);
        else
            LoadIconImage(file, r, true);
    }
}

// View styles.

namespace {

// The icon styles of one list page, laid over its tree.
class TListStyleView : public QListView {
  public:
    TListStyleView(TResEditr* Window, QTreeWidget* Tree) : QListView(Tree), FTree(Tree) {
        setObjectName(Tree->objectName() + "Icons");
        setModel(Tree->model());
        QItemSelectionModel* own = selectionModel();
        setSelectionModel(Tree->selectionModel());
        delete own;
        setEditTriggers(NoEditTriggers);
        setSelectionMode(SingleSelection);
        setMovement(Static);
        setResizeMode(Adjust);
        setWrapping(true);
        setContextMenuPolicy(Qt::CustomContextMenu);
        hide();
        Tree->installEventFilter(this);
        installEventFilter(this);
        connect(this, &QAbstractItemView::doubleClicked, Tree,
                [Window, Tree](const QModelIndex&) { GuardHandler(Window, [&] { Window->ListDblClick(Tree); }); });
        // Rows that the editors select come into view here too.
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& At) {
            if (isVisible()) scrollTo(At);
        });
        connect(this, &QWidget::customContextMenuRequested, Tree, [this, Tree](const QPoint& At) {
            emit Tree->customContextMenuRequested(Tree->viewport()->mapFromGlobal(viewport()->mapToGlobal(At)));
        });
    }

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == FTree && Event->type() == QEvent::Resize) setGeometry(FTree->rect());
        // The list's keys (Insert and Delete open its editor) belong to the
        // tree, whichever style shows it.
        if (Watched == this && Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
                QCoreApplication::sendEvent(FTree, Event);
                // Handled: the tree is the overlay's parent, so an ignored
                // key would reach it a second time.
                Event->accept();
                return true;
            }
        }
        return QListView::eventFilter(Watched, Event);
    }

  private:
    QTreeWidget* FTree;
};

}  // namespace

void TResEditr::MakeImageViews() {
    FStyleViews[0] = new TListStyleView(this, Icos);
    FStyleViews[1] = new TListStyleView(this, Curs);
    for (const char* name : {"miViewReport", "miViewList", "miViewLi", "miViewSmall"})
        if (QAction* a = findChild<QAction*>(name))
            connect(a, &QAction::triggered, this,
                    [this, a] { GuardHandler(this, [&] { miViewListStyle(a->data().toInt()); }); });
}

void TResEditr::miViewListStyle(int Tag) {
    QListView* view = FCurrentList == Icos ? FStyleViews[0] : FCurrentList == Curs ? FStyleViews[1] : nullptr;
    if (!view) return;
    const bool hadFocus = FCurrentList->hasFocus() || view->hasFocus();
    switch (Tag) {
    case 0:
        view->hide();
        if (hadFocus) FCurrentList->setFocus();
        return;
    case 1:
        view->setViewMode(QListView::ListMode);
        view->setFlow(QListView::TopToBottom);
        view->setIconSize(QSize(16, 16));
        break;
    case 2:
        view->setViewMode(QListView::IconMode);
        view->setFlow(QListView::LeftToRight);
        view->setIconSize(QSize(32, 32));
        break;
    case 3:
        view->setViewMode(QListView::ListMode);
        view->setFlow(QListView::LeftToRight);
        view->setIconSize(QSize(16, 16));
        break;
    default:
        return;
    }
    view->setWrapping(true);
    view->setGeometry(FCurrentList->rect());
    view->show();
    view->raise();
    if (QTreeWidgetItem* r = FCurrentList->currentItem()) view->scrollTo(FCurrentList->indexFromItem(r));
    if (hadFocus) view->setFocus();
}

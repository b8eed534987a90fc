// The grep window: its form, the results tree and hit list, the viewer and
// editor navigation. Its search run (GrepRun.h), its hit records
// (GrepHits.h), its settings (GrepSettings.h) and its file list (GrepFiles.h)
// are classes of their own without widgets; the window starts the run and
// shows what it records.
//
// Results belong to the search that made them: the run's binary mode is kept
// with them, file nodes keep their full file index and hit count, and only
// Clear or the next search frees the hit records, neither of which runs
// while a search does. Paths use "/" as the folder delimiter.
#include "Grep.h"

#include "GrepExpr.h"
#include "GrepFiles.h"
#include "GrepList.h"
#include "AddinKey.h"
#include "BorSplit.h"
#include "BrowsDir.h"
#include "GrepStrm.h"
#include "Grepdefs.h"
#include "Splasher.h"
#include "Sievex.h"
#include "StrUtils.h"
#include "ToolEntries.h"
#include "WindowEntry.h"
#include "registry/Registry.h"
#include "rtl/Ansi.h"
#include "rtl/Immortal.h"
#include "rtl/Classes.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Cursor.h"
#include "vcl/Dialogs.h"
#include "vcl/Placement.h"
#include "vcl/FileViewer.h"
#include "vcl/Glyphs.h"
#include "vcl/QuickRep.h"
#include "TextList.h"
#include "greprep.h"
#include "vcl/FindDialog.h"
#include "vcl/Help.h"
#include "vcl/InputQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScrollBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <exception>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <utility>
#include <unistd.h>

// A row of fixed-width labels; the last panel takes what is left. As in a
// status bar, the panels stand side by side at their widths, and a bar too
// narrow for them all cuts the last ones at its right edge: a layout would
// squeeze fixed panels over one another instead. Its minimum is the room
// every panel needs, so that a splitter stops there. The widths were drawn
// for a smaller font than the user's may be: a panel widens to show its
// text whole, since a cut number reads as another number.
class TPanelBar : public QFrame {
  public:
    TPanelBar(QWidget* parent, std::initializer_list<int> widths) : QFrame(parent) {
        for (int w : widths) {
            auto* label = new QLabel(this);
            label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            FPanels.push_back(label);
            FWidths.push_back(w);
        }
        // The design's 22 px, or more where the font needs it.
        QLabel* first = FPanels.front();
        setFixedHeight(std::max(22, first->fontMetrics().height() + 2 * first->frameWidth() + 4));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    // A panel that widens tells by how much (the bar's minimum grew by it).
    std::function<void(int)> OnWiden;
    void SetText(int i, const std::string& text) {
        QLabel* p = FPanels[i];
        p->setText(AnsiToQString(text));
        if (i + 1 == static_cast<int>(FPanels.size())) return;  // the last takes what is left
        const int need = p->sizeHint().width();                 // text, frame and indent
        if (need > FWidths[i]) {
            const int by = need - FWidths[i];
            FWidths[i] = need;
            updateGeometry();
            Place();
            if (OnWiden) OnWiden(by);
        }
    }
    std::string Text(int i) const { return QStringToAnsi(FPanels[i]->text()); }
    int PanelWidth(int i) const { return FWidths[i]; }
    // Where a panel stands in the bar.
    QRect PanelRect(int i) const { return FPanels[i]->geometry(); }

    QSize sizeHint() const override { return minimumSizeHint(); }
    QSize minimumSizeHint() const override {
        int w = 2 * kMargin + kSpacing * (static_cast<int>(FWidths.size()) - 1);
        for (int x : FWidths) w += x;
        return {w, height()};
    }

  protected:
    void resizeEvent(QResizeEvent* e) override {
        QFrame::resizeEvent(e);
        Place();
    }

  private:
    static constexpr int kMargin = 2, kSpacing = 2;
    void Place() {
        int x = kMargin;
        const int h = height() - 2 * kMargin;
        for (size_t i = 0; i < FPanels.size(); ++i) {
            int w = FWidths[i];
            if (i + 1 == FPanels.size()) w = std::max(w, width() - kMargin - x);
            FPanels[i]->setGeometry(x, kMargin, w, h);
            x += w + kSpacing;
        }
    }
    std::vector<QLabel*> FPanels;
    std::vector<int> FWidths;
};

namespace {

constexpr int kHelpContext = 20012;
constexpr int kRoleFileIndex = Qt::UserRole;
constexpr int kRoleHitCount = Qt::UserRole + 1;
constexpr int kRoleHitIndex = Qt::UserRole + 2;
constexpr int kRoleImage = Qt::UserRole + 3;
int GPumpIntervalMs = 30;
// How much of a long row is looked at for the match the viewer selects.
constexpr int64_t kLongRowSearched = int64_t{64} << 20;

// The window references outlive every window: the application object may
// free the last window after this file's statics are gone, so they are
// never destroyed.
TImmortal<QPointer<TDelphiGrepWin>> DelphiGrepWinStore;
QPointer<TDelphiGrepWin>& DelphiGrepWin = *DelphiGrepWinStore;
IdeServices* GGrepServices = nullptr;
// Only one search runs in the process, since the engine keeps its state in
// globals.
bool GSearchRunning = false;

std::function<int(TGrepDefaults&)>& DefaultsRunner() {
    static std::function<int(TGrepDefaults&)> runner;
    return runner;
}

// SharedRegIni: made when the library loads, freed when it unloads. A store
// that cannot be opened leaves it nil, and the window runs on defaults.
struct TSharedRegIniHolder {
    std::unique_ptr<TRegIniFile> ini;
    TSharedRegIniHolder() {
        try {
            ini = std::make_unique<TRegIniFile>(kAddinKey);
        } catch (...) {
        }
    }
} GSharedRegIni;

using grep::UpperAscii;

std::string FolderOf(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

// A millisecond clock for the pump's interval: it is read for every hit, and
// the coarse clock costs a fraction of the precise one.
int64_t CoarseMs() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A file node's text; most names are ASCII, which need no decoding.
QString NodeText(const std::string& name) {
    for (unsigned char c : name)
        if (c >= 0x80) return FileNameToQString(name);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

// The tree's four images, made once: an icon per item would be decoded
// again for every hit node.
const QIcon& ImageOf(int index) {
    static const QIcon images[4] = {QApplication::style()->standardIcon(QStyle::SP_FileIcon),
                                    QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                    QApplication::style()->standardIcon(QStyle::SP_ArrowRight),
                                    QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon)};
    return images[std::clamp(index, 0, 3)];
}

// Where the tree's nodes live. A search makes two nodes for every file with
// hits and the next one frees them all; taken in turn from blocks of their
// own, a file node and its placeholder lie side by side, in the order the
// tree later walks them, and freeing them searches no heap. Once every node
// is back, the next ones are taken from the start again. The sanitizer
// build takes each node from the heap, where a freed node stays poisoned.
class TNodePool {
  public:
    explicit TNodePool(size_t slot)
        : FSlot((slot + alignof(std::max_align_t) - 1) & ~(alignof(std::max_align_t) - 1)) {}
    void* Take() {
        ++FLive;
        if (FFree) {
            void* p = FFree;
            FFree = *static_cast<void**>(p);
            return p;
        }
        if (FBlock == FBlocks.size()) FBlocks.push_back(std::make_unique<std::byte[]>(FSlot * kPerBlock));
        void* p = FBlocks[FBlock].get() + FSlot * FUsed;
        if (++FUsed == kPerBlock) {
            ++FBlock;
            FUsed = 0;
        }
        return p;
    }
    void Give(void* p) {
        *static_cast<void**>(p) = FFree;
        FFree = p;
        if (--FLive == 0) {
            FFree = nullptr;
            FBlock = FUsed = 0;
            // What a very large search took goes back to the heap.
            if (FBlocks.size() > kKeptBlocks) FBlocks.resize(kKeptBlocks);
        }
    }

  private:
    static constexpr size_t kPerBlock = 1024;
    static constexpr size_t kKeptBlocks = 64;
    const size_t FSlot;
    std::vector<std::unique_ptr<std::byte[]>> FBlocks;
    size_t FBlock = 0, FUsed = 0;  // the next slot never taken since the pool was last empty
    void* FFree = nullptr;         // the slots given back since then, each holding the next
    size_t FLive = 0;
};

// A node of the results tree. Its numbers are members that data() answers
// for, and the texts of a placeholder and of a hit node are made when asked:
// a search makes a file node and a placeholder for every file with hits, a
// file node opens into one node per hit, and setting item roles one by one
// costs more than the scan of a small file.
class TGrepNode : public QTreeWidgetItem {
  public:
    TGrepNode() : QTreeWidgetItem(UserType) {}
#ifndef __SANITIZE_ADDRESS__
    // The tree deletes its items through their virtual destructor, which
    // hands a node back here.
    static void* operator new(size_t size) { return size == sizeof(TGrepNode) ? Pool().Take() : ::operator new(size); }
    static void operator delete(void* p, size_t size) {
        if (size == sizeof(TGrepNode))
            Pool().Give(p);
        else
            ::operator delete(p);
    }
#endif
    int64_t FileIndex = -1;  // file node: its entry in the file records
    int64_t HitCount = -1;   // file node: its hits
    int64_t HitIndex = -1;   // hit node: its entry in the hit records
    int64_t First = -1;      // placeholder: the file's first hit and count
    // File and hit node: the records its text reads.
    const grep::TGrepResults* Results = nullptr;
    int Image = -1;
    // A file node's text is its file's name, made when the tree asks: most
    // nodes of a large search are never shown, and the smaller a node, the
    // faster the tree walks tens of thousands of them.
    bool IsFile = false;
    // A text set on a file node (setText) replaces its name; the item holds it.
    bool Named = false;

    QVariant data(int column, int role) const override {
        if (column == 0) {
            auto number = [](int64_t v) { return v < 0 ? QVariant() : QVariant(static_cast<qlonglong>(v)); };
            switch (role) {
            case kRoleFileIndex:
                return number(FileIndex);
            case kRoleHitCount:
                return number(HitCount);
            case kRoleHitIndex:
                return number(HitIndex);
            case kRoleImage:
                return Image < 0 ? QVariant() : QVariant(Image);
            case Qt::DecorationRole:
                if (Image >= 0) return ImageOf(Image);
                break;
            case Qt::DisplayRole:
            case Qt::EditRole:
                if (Named) break;
                if (IsFile) {
                    const grep::TGrepFile* file = Results ? Results->File(FileIndex) : nullptr;
                    return file ? NodeText(grep::FileNodeText(file->Path)) : QVariant();
                }
                if (First >= 0) {
                    const grep::TPlaceholderText t = grep::PlaceholderText(First, HitCount);
                    return QString::fromLatin1(t.Text, t.Size);
                }
                if (Results && HitIndex >= 0 && HitIndex < Results->HitCount())
                    return QString::fromStdString(Results->HitText(static_cast<size_t>(HitIndex)));
                break;
            default:
                break;
            }
        }
        return QTreeWidgetItem::data(column, role);
    }
    void setData(int column, int role, const QVariant& value) override {
        int64_t* field = nullptr;
        if (column == 0) switch (role) {
            case kRoleFileIndex:
                field = &FileIndex;
                break;
            case kRoleHitCount:
                field = &HitCount;
                break;
            case kRoleHitIndex:
                field = &HitIndex;
                break;
            case kRoleImage:
                Image = value.isValid() ? value.toInt() : -1;
                emitDataChanged();
                return;
            case Qt::DisplayRole:
            case Qt::EditRole:
                Named = IsFile;
                break;
            default:
                break;
            }
        if (!field) return QTreeWidgetItem::setData(column, role, value);
        *field = value.isValid() ? value.toLongLong() : -1;
        emitDataChanged();
    }

  private:
#ifndef __SANITIZE_ADDRESS__
    // Never freed: the application may free the last tree after this file's
    // statics are gone.
    static TNodePool& Pool() {
        static TNodePool* pool = new TNodePool(sizeof(TGrepNode));
        return *pool;
    }
#endif
};

void SetImage(QTreeWidgetItem* item, int index) { item->setData(0, kRoleImage, index); }

// A name that is not valid UTF-8 cannot pass through a combo box's text
// whole: the folder and file-spec boxes keep each entry's bytes beside its
// text, and the bytes set or picked last beside the box's text.
constexpr int kRoleNameBytes = Qt::UserRole;

void AddFileNameItem(QComboBox* box, int pos, const std::string& name) {
    box->insertItem(pos, FileNameToQString(name), QByteArray::fromStdString(name));
}

std::string ItemFileName(const QComboBox* box, int i) {
    const QVariant v = box->itemData(i, kRoleNameBytes);
    return v.isValid() ? v.toByteArray().toStdString() : QStringToFileName(box->itemText(i));
}

// The box's text as the system's bytes: the bytes kept for it while the box
// still shows them, else the text as typed.
std::string BoxFileName(const QComboBox* box, const std::string& kept) {
    if (!kept.empty() && box->currentText() == FileNameToQString(kept)) return kept;
    return QStringToFileName(box->currentText());
}

// Two entries are one when their texts are the same but for case; names
// that are not valid UTF-8 are compared as bytes.
bool SameFileName(const std::string& a, const std::string& b) {
    if (IsUtf8(a) && IsUtf8(b))
        return AnsiSameText(QStringToAnsiOrUtf8(FileNameToQString(a)), QStringToAnsiOrUtf8(FileNameToQString(b)));
    return AnsiSameText(a, b);
}

QComboBox* MakeCombo(QWidget* parent, const char* name, const char* hint) {
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    c->setEditable(true);
    // No completion as the user types: Enter or Tab would take a longer
    // recent entry in place of the text typed. The drop-down list stays.
    c->setCompleter(nullptr);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setProperty("hint", QString::fromLatin1(hint));
    return c;
}

}  // namespace

TRegIniFile* SharedRegIni() { return GSharedRegIni.ini.get(); }
TDelphiGrepWin* GrepWindow() { return DelphiGrepWin.data(); }
IdeServices* GrepServices() { return GGrepServices; }
void SetGrepDefaultsRunner(std::function<int(TGrepDefaults&)> runner) { DefaultsRunner() = std::move(runner); }
int SetGrepPumpInterval(int ms) { return std::exchange(GPumpIntervalMs, ms); }

// ---------------------------------------------------------------------------
// Form

TDelphiGrepWin::TDelphiGrepWin(QWidget* owner)
    : QDialog(owner, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FRegistration("TDelphiGrepWin", "Delphi Grep") {
    setObjectName("DelphiGrepWin");
    // F1 with no control's own help: the window's, as its help command.
    SetHelpContextOf(this, kHelpContext);
    InstallFormHelp(this);
    setProperty("windowClass", QString::fromLatin1("TDelphiGrepWin"));
    setWindowTitle("Delphi Grep");
    BuildForm();
    FormCreate();
}

TDelphiGrepWin::~TDelphiGrepWin() {
    // FormDestroy: the hit records and lists go with the window; SharedRegIni
    // stays for the library.
    qApp->removeEventFilter(this);
    if (DelphiGrepWin == this) DelphiGrepWin = nullptr;
}

void TDelphiGrepWin::BuildForm() {
    resize(567, 429);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Menus.
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName("MainMenu");
    root->setMenuBar(menuBar);
    QMenu* mf = menuBar->addMenu("&File");
    mfPrint = MakeAction(mf, "mfPrint", "&Print");
    mfPrintPv = MakeAction(mf, "mfPrintPv", "Print Pre&view...");
    mfPset = MakeAction(mf, "mfPset", "Print &Setup");
    mf->addSeparator();
    Exit2 = MakeAction(mf, "Exit2", "E&xit");
    Em = menuBar->addMenu("&Edit");
    Em->setObjectName("Em");
    emCopy = MakeAction(Em, "emCopy", "&Copy");
    emSep = Em->addSeparator();
    emSep->setObjectName("emSep");
    emFind = MakeAction(Em, "emFind", "&Find...");
    emFind->setShortcut(QKeySequence("Ctrl+F"));
    emFindNext = MakeAction(Em, "emFindNext", "Find &Next");
    emFindNext->setShortcut(QKeySequence(Qt::Key_F3));
    emGotoLine = MakeAction(Em, "emGotoLine", "Goto &Line..");
    emGotoLine->setShortcut(QKeySequence(Qt::Key_F5));
    QMenu* ms = menuBar->addMenu("&Search");
    msGrep = MakeAction(ms, "msGrep", "&Grep");
    msStop = MakeAction(ms, "msStop", "&Stop Searching");
    QMenu* vm = menuBar->addMenu("View");
    vmTb = MakeAction(vm, "vmTb", "Toolbar", true);
    vmSb = MakeAction(vm, "vmSb", "Statusbar", true);
    mvSearchCriteria = MakeAction(vm, "mvSearchCriteria", "&Search Criteria", true);
    miViewFont = MakeAction(vm, "miViewFont", "Text viewer &Font");
    QMenu* om = menuBar->addMenu("&Options");
    smBinSearch = MakeAction(om, "smBinSearch", "&Binary Search", true);
    smCase = MakeAction(om, "smCase", "&Case sensitivity", true);
    smSubs = MakeAction(om, "smSubs", "Scan Sub-&Folders", true);
    om->addSeparator();
    CurrentProjectdirectory1 = MakeAction(om, "CurrentProjectdirectory1", "Current &Delphi Project Folder");
    RtlDirectory1 = MakeAction(om, "RtlDirectory1", "&Rtl Folder");
    VclFolder1 = MakeAction(om, "VclFolder1", "&Vcl Folder");
    om->addSeparator();
    ODfes = MakeAction(om, "ODfes", "&Defaults...");
    QMenu* hm = menuBar->addMenu("&Help");
    mmHelpTop = MakeAction(hm, "mmHelpTop", "&Help Topics");
    Habt = MakeAction(hm, "Habt", "&About");

    // Tool bar.
    Tb = new QWidget(this);
    Tb->setObjectName("Tb");
    auto* tbl = new QHBoxLayout(Tb);
    tbl->setContentsMargins(2, 2, 2, 2);
    tbl->setSpacing(1);
    GrepIt = AddToolButton(tbl, "GrepIt", "Grep", "Search", TGlyph::Search);
    StopGrep = AddToolButton(tbl, "StopGrep", "Stop", "Stop searching", TGlyph::Stop);
    ClearGrep = AddToolButton(tbl, "ClearGrep", "Clear", "Clear current contents", TGlyph::Clear);
    BinScan = AddToolButton(tbl, "BinScan", "Bin", "Binary Search mode", TGlyph::Binary, true);
    CaseSens = AddToolButton(tbl, "CaseSens", "Aa", "Case sensitive", TGlyph::Case, true);
    SubDirs = AddToolButton(tbl, "SubDirs", "Sub", "Scan through sub-folders", TGlyph::SubFolders, true);
    Dpr = AddToolButton(tbl, "Dpr", "Dpr", "Current Delphi Project Folder", TGlyph::ProjectFolder);
    Sp2 = AddToolButton(tbl, "Sp2", "Rtl", "Rtl Folder", TGlyph::RtlFolder);
    Vcl = AddToolButton(tbl, "Vcl", "Vcl", "Vcl Folder", TGlyph::VclFolder);
    ShowSc = AddToolButton(tbl, "ShowSc", "Crit", "Display Search criteria", TGlyph::Criteria, true);
    SpOnTop = AddToolButton(tbl, "SpOnTop", "Top", "Stay on Top", TGlyph::OnTop, true);
    Sp10 = AddToolButton(tbl, "Sp10", "Font", "Change text viewer font", TGlyph::Font);
    Sp11 = AddToolButton(tbl, "Sp11", "Defs", "Change default settings", TGlyph::Defaults);
    Prn = AddToolButton(tbl, "Prn", "Print", "Print current search results", TGlyph::Print);
    PPv = AddToolButton(tbl, "PPv", "Preview", "Print pre-view current search results", TGlyph::Preview);
    SpeedButton2 = AddToolButton(tbl, "SpeedButton2", "?", "Help index", TGlyph::Help);
    tbl->addStretch();
    root->addWidget(Tb);

    // Results: tree, splitter, notebook.
    auto* middle = new QWidget(this);
    auto* ml = new QHBoxLayout(middle);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(0);
    TvPanel = new QWidget(middle);
    TvPanel->setObjectName("TvPanel");
    TvPanel->setFixedWidth(180);
    auto* tvl = new QVBoxLayout(TvPanel);
    tvl->setContentsMargins(0, 0, 0, 0);
    Tv = new QTreeWidget(TvPanel);
    Tv->setObjectName("Tv");
    Tv->setHeaderHidden(true);
    Tv->setColumnCount(1);
    Tv->setUniformRowHeights(true);
    tvl->addWidget(Tv);
    Splitter1 = new TSplitter(middle, TSplitter::alLeft);
    Splitter1->setObjectName("Splitter1");
    Splitter1->SetBeveled(false);
    NbPanel = new QWidget(middle);
    NbPanel->setObjectName("NbPanel");
    auto* nbl = new QVBoxLayout(NbPanel);
    nbl->setContentsMargins(0, 0, 0, 0);
    Nb = new QStackedWidget(NbPanel);
    Nb->setObjectName("Nb");
    // A table without grid or row numbers: unlike a tree, it keeps nothing
    // per row, so a list of half a million hits shows at once.
    Lv = new QTableView(Nb);
    Lv->setObjectName("Lv");
    Lv->setShowGrid(false);
    Lv->setWordWrap(false);
    Lv->setCornerButtonEnabled(false);
    Lv->verticalHeader()->hide();
    Lv->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Lv->verticalHeader()->setDefaultSectionSize(Lv->fontMetrics().height() + 4);
    Lv->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Lv->horizontalHeader()->setHighlightSections(false);
    Lv->horizontalHeader()->setStretchLastSection(true);
    Lv->setSelectionMode(QAbstractItemView::SingleSelection);
    FHitRows = new grep::THitListModel(Lv);
    Lv->setModel(FHitRows);
    Lv->setColumnWidth(0, 55);
    Lv->setColumnWidth(1, 55);
    Lv->setColumnWidth(2, 222);
    Lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    Lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Nb->addWidget(Lv);
    auto* textPage = new QWidget(Nb);
    textPage->setObjectName("TextView");
    auto* tpl = new QVBoxLayout(textPage);
    tpl->setContentsMargins(0, 0, 0, 0);
    tpl->setSpacing(0);
    TxtView = new vcl::TFileViewer(textPage);
    TxtView->setObjectName("TxtView");
    TxtView->setContextMenuPolicy(Qt::ActionsContextMenu);
    Tsb = new TPanelBar(textPage, {30, 40, 30, 60, 36, 60, 36, 70, 40});
    Tsb->setObjectName("Tsb");
    Tsb->SetText(0, "Col");
    Tsb->SetText(2, "Row");
    Tsb->SetText(4, "Lines");
    Tsb->SetText(6, "Bytes");
    tpl->addWidget(TxtView, 1);
    tpl->addWidget(Tsb);
    Nb->addWidget(textPage);
    auto* blank = new QWidget(Nb);
    blank->setObjectName("Blank");
    Nb->addWidget(blank);
    nbl->addWidget(Nb);
    ml->addWidget(TvPanel);
    ml->addWidget(Splitter1);
    ml->addWidget(NbPanel, 1);
    root->addWidget(middle, 1);

    // Viewer pop-up menu.
    auto* pm = new QMenu(this);
    emPmCopy = MakeAction(pm, "emPmCopy", "&Copy");
    emPmFind = MakeAction(pm, "emPmFind", "&Find..");
    emPmNext = MakeAction(pm, "emPmNext", "Find &Next");
    emPmGoto = MakeAction(pm, "emPmGoto", "&Goto line...");
    TxtView->addActions(pm->actions());

    // Search criteria.
    ControlPanel = new QWidget(this);
    ControlPanel->setObjectName("ControlPanel");
    auto* cpl = new QGridLayout(ControlPanel);
    cpl->setContentsMargins(4, 2, 4, 4);
    Bv = new QFrame(ControlPanel);
    Bv->setObjectName("Bv");
    Bv->setFrameShape(QFrame::HLine);
    Bv->setFrameShadow(QFrame::Sunken);
    Bv->setFixedHeight(4);
    cpl->addWidget(Bv, 0, 0, 1, 3);
    lPathname = MakeCombo(ControlPanel, "lPathname", "The current search directory");
    EToken = MakeCombo(ControlPanel, "EToken", "The token that Grep will search for");
    EFileSpec = MakeCombo(ControlPanel, "EFileSpec", "The file spec that will be searched");
    EFileSpec->setEditText("*.pas");
    Bro95 = MakeButton(ControlPanel, "Bro95", "...", "Select a new search path");
    cpl->addWidget(new QLabel("Search Path", ControlPanel), 1, 0);
    cpl->addWidget(lPathname, 1, 1);
    cpl->addWidget(Bro95, 1, 2);
    cpl->addWidget(new QLabel("Expression", ControlPanel), 2, 0);
    cpl->addWidget(EToken, 2, 1, 1, 2);
    cpl->addWidget(new QLabel("File Spec", ControlPanel), 3, 0);
    cpl->addWidget(EFileSpec, 3, 1, 1, 2);
    cpl->setColumnStretch(1, 1);
    setTabOrder(lPathname, Bro95);  // the browse button follows its folder
    setTabOrder(Bro95, EToken);
    root->addWidget(ControlPanel);

    Sb = new TPanelBar(this, {40, 50, 40, 60, 50});
    Sb->setObjectName("Sb");
    Sb->SetText(0, "Files");  // the run's label
    Sb->SetText(0, "Lines");
    Sb->SetText(2, "Total");
    root->addWidget(Sb);

    ConnectGuarded(GrepIt, &QToolButton::clicked, this, &TDelphiGrepWin::SearchButtonClick);
    ConnectGuarded(msGrep, &QAction::triggered, this, &TDelphiGrepWin::SearchButtonClick);
    ConnectGuarded(StopGrep, &QToolButton::clicked, this, &TDelphiGrepWin::StopGrepClick);
    ConnectGuarded(msStop, &QAction::triggered, this, &TDelphiGrepWin::StopGrepClick);
    ConnectGuarded(ClearGrep, &QToolButton::clicked, this, &TDelphiGrepWin::ClearGrepClick);
    ConnectGuarded(BinScan, &QToolButton::clicked, this, &TDelphiGrepWin::BinScanClick);
    connect(smBinSearch, &QAction::triggered, this, [this] {
        BinScan->setChecked(smBinSearch->isChecked());
        BinScanClick();
    });
    ConnectGuarded(CaseSens, &QToolButton::clicked, this, &TDelphiGrepWin::CaseSensClick);
    connect(smCase, &QAction::triggered, this, [this] {
        CaseSens->setChecked(smCase->isChecked());
        CaseSensClick();
    });
    ConnectGuarded(SubDirs, &QToolButton::clicked, this, &TDelphiGrepWin::SubDirsClick);
    connect(smSubs, &QAction::triggered, this, [this] {
        SubDirs->setChecked(smSubs->isChecked());
        SubDirsClick();
    });
    ConnectGuarded(Dpr, &QToolButton::clicked, this, &TDelphiGrepWin::DprClick);
    ConnectGuarded(CurrentProjectdirectory1, &QAction::triggered, this, &TDelphiGrepWin::DprClick);
    ConnectGuarded(Sp2, &QToolButton::clicked, this, &TDelphiGrepWin::RtlClick);
    ConnectGuarded(RtlDirectory1, &QAction::triggered, this, &TDelphiGrepWin::RtlClick);
    ConnectGuarded(Vcl, &QToolButton::clicked, this, &TDelphiGrepWin::VclClick);
    ConnectGuarded(VclFolder1, &QAction::triggered, this, &TDelphiGrepWin::VclClick);
    ConnectGuarded(Bro95, &QToolButton::clicked, this, &TDelphiGrepWin::Bro95Click);
    ConnectGuarded(Exit2, &QAction::triggered, this, &TDelphiGrepWin::Exit2Click);
    ConnectGuarded(Sp11, &QToolButton::clicked, this, &TDelphiGrepWin::ODfesClick);
    ConnectGuarded(ODfes, &QAction::triggered, this, &TDelphiGrepWin::ODfesClick);
    ConnectGuarded(Sp10, &QToolButton::clicked, this, &TDelphiGrepWin::Font1Click);
    ConnectGuarded(miViewFont, &QAction::triggered, this, &TDelphiGrepWin::Font1Click);
    ConnectGuarded(SpOnTop, &QToolButton::clicked, this, &TDelphiGrepWin::SpOnTopClick);
    ConnectGuarded(ShowSc, &QToolButton::clicked, this, &TDelphiGrepWin::ShowScClick);
    ConnectGuarded(mvSearchCriteria, &QAction::triggered, this, &TDelphiGrepWin::mvSearchCriteriaClick);
    ConnectGuarded(vmTb, &QAction::triggered, this, &TDelphiGrepWin::vmTbClick);
    ConnectGuarded(vmSb, &QAction::triggered, this, &TDelphiGrepWin::vmSbClick);
    ConnectGuarded(Habt, &QAction::triggered, this, &TDelphiGrepWin::HabtClick);
    ConnectGuarded(SpeedButton2, &QToolButton::clicked, this, &TDelphiGrepWin::mmHelpTopClick);
    ConnectGuarded(mmHelpTop, &QAction::triggered, this, &TDelphiGrepWin::mmHelpTopClick);
    ConnectGuarded(emCopy, &QAction::triggered, this, &TDelphiGrepWin::emCopyClick);
    ConnectGuarded(emPmCopy, &QAction::triggered, this, &TDelphiGrepWin::emCopyClick);
    ConnectGuarded(emFind, &QAction::triggered, this, &TDelphiGrepWin::emFindClick);
    ConnectGuarded(emPmFind, &QAction::triggered, this, &TDelphiGrepWin::emFindClick);
    ConnectGuarded(emFindNext, &QAction::triggered, this, &TDelphiGrepWin::ViewerFdFind);
    ConnectGuarded(emPmNext, &QAction::triggered, this, &TDelphiGrepWin::ViewerFdFind);
    ConnectGuarded(emGotoLine, &QAction::triggered, this, &TDelphiGrepWin::emGotoLineClick);
    ConnectGuarded(Prn, &QToolButton::clicked, this, &TDelphiGrepWin::mfPrintClick);
    ConnectGuarded(mfPrint, &QAction::triggered, this, &TDelphiGrepWin::mfPrintClick);
    ConnectGuarded(PPv, &QToolButton::clicked, this, &TDelphiGrepWin::mfPrintPvClick);
    ConnectGuarded(mfPrintPv, &QAction::triggered, this, &TDelphiGrepWin::mfPrintPvClick);
    ConnectGuarded(mfPset, &QAction::triggered, this, &TDelphiGrepWin::mfPsetClick);
    ConnectGuarded(emPmGoto, &QAction::triggered, this, &TDelphiGrepWin::emGotoLineClick);
    connect(EToken->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        // Enter runs a search only while none runs. The search serves events
        // that may free the window and the box with it, which the box's key
        // handler would touch on its way back: it runs once that handler has
        // returned.
        if (FSearching) return;
        QMetaObject::invokeMethod(
            qApp,
            [self = QPointer<TDelphiGrepWin>(this)] {
                if (self && !self->FSearching) Guarded([&] { self->SearchButtonClick(); });
            },
            Qt::QueuedConnection);
    });
    connect(EToken->lineEdit(), &QLineEdit::textEdited, this, [this] { EToken->hidePopup(); });
    // An entry picked from a list is searched as its bytes (picking the
    // current entry again changes no index, but is still a pick).
    for (auto [box, kept] : {std::pair{lPathname, &FSearchPathBytes}, std::pair{EFileSpec, &FFileSpecBytes}}) {
        auto keep = [box, kept](int i) {
            if (i >= 0) *kept = ItemFileName(box, i);
        };
        connect(box, &QComboBox::currentIndexChanged, this, keep);
        connect(box, &QComboBox::activated, this, keep);
    }
    connect(Tv, &QTreeWidget::itemClicked, this, [this] { Guarded([&] { TvClick(); }); });
    connect(Tv, &QTreeWidget::currentItemChanged, this, [this] { Guarded([&] { TvChange(); }); });
    connect(Tv, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) {
        FRootOpened = true;
        QPointer<TDelphiGrepWin> self(this);
        const uint64_t tree = FTreeGeneration;
        Guarded([&] {
            TvExpanding(n);
            // The selection it makes serves events, which may have freed the
            // window, or the node with the whole tree (Clear, a search).
            if (self && FTreeGeneration == tree) SetImage(n, 1);
        });
    });
    connect(Tv, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* n) { SetImage(n, 0); });
    connect(Tv, &QTreeWidget::itemDoubleClicked, this, [this] { Guarded([&] { TvDblClick(); }); });
    connect(Lv, &QTableView::doubleClicked, this, [this] { Guarded([&] { LvDblClick(); }); });
    TxtView->OnShowStatus = [this](int64_t line, int col) {
        Tsb->SetText(1, IntToStr(col));
        Tsb->SetText(3, IntToStr(line + 1));
    };
    Splitter1->OnEndSplit = [this](TSplitter*) { RefitTextColumn(); };
    // The splitter's end comes before the layout gives the list its new
    // width; the fit follows the list's own size whenever that changes.
    Lv->viewport()->installEventFilter(this);
}

void TDelphiGrepWin::FormCreate() {
    FMinTrackWidth = 300;
    FMinTrackHeight = Bv->height() + Sb->height() + 100;
    setMinimumSize(FMinTrackWidth, FMinTrackHeight);
    // The design's size, or wider where the user's font needs it for the
    // status panels. A panel widened later for its text widens a window that
    // had room for every panel; one the user made narrower stays so.
    resize(size().expandedTo(QSize(layout()->totalMinimumSize().width(), 0)));
    for (TPanelBar* bar : {Sb, Tsb})
        bar->OnWiden = [this, bar](int by) {
            if (isMaximized() || isFullScreen()) return;
            // Where its panels end now: the layout learns of it only later.
            const int right = bar->mapTo(this, QPoint(bar->minimumSizeHint().width(), 0)).x();
            if (right <= width() || right - by > width()) return;
            GrowInsideWorkArea(right);
        };
    // Print and preview start disabled; a search with results enables them.
    for (QWidget* w : {static_cast<QWidget*>(Prn), static_cast<QWidget*>(PPv)}) w->setEnabled(false);
    for (QAction* a : {mfPrint, mfPrintPv}) a->setEnabled(false);
    FHasPrinter = vcl::ReportService().PrinterCount() > 0;
    if (FHasPrinter) FCopies = 1;
    mfPset->setEnabled(FHasPrinter);
    LoadGrepSettings();
    // Only Windows NT 3.51 needed the redraw workaround.
    const std::string version = WindowsVersionText();
    FNT351 = version.find("NT") != std::string::npos && version.find("3.51") != std::string::npos;
    Nb->setCurrentIndex(0);
    FSumPanelWidths = 0;
    for (int i = 0; i < 4; ++i) FSumPanelWidths += Sb->PanelWidth(i);
    Dpr->setEnabled(GGrepServices != nullptr);
    CurrentProjectdirectory1->setEnabled(GGrepServices != nullptr);
    ShowViewerCommands(false);
    SetIdle(true);
}

void TDelphiGrepWin::GrowInsideWorkArea(int wanted) {
    const QScreen* at = screen();
    if (!at) return resize(wanted, height());
    // The frame stays inside the work area: the window moves left as far
    // as it must and may, and grows no wider than the area holds.
    const QRect area = at->availableGeometry();
    const QRect frame = frameGeometry();
    const int extra = frame.width() - width();  // the window manager's border
    const int w = std::max(width(), std::min(wanted, area.width() - extra));
    int left = frame.x();
    if (left + w + extra > area.x() + area.width()) left = std::max(area.x(), area.x() + area.width() - w - extra);
    if (left != frame.x()) move(left, frame.y());
    resize(w, height());
}

void TDelphiGrepWin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!e->spontaneous()) Guarded([&] { FormShow(); });
}

void TDelphiGrepWin::FormShow() {
    std::string folder;
    if (!FStartFile.empty())
        folder = FolderOf(FStartFile);
    else if (GGrepServices)
        folder = FolderOf(GGrepServices->GetProjectName());
    if (!folder.empty()) {
        FProjectFolder = folder;
        Dpr->setEnabled(true);
        CurrentProjectdirectory1->setEnabled(true);
    } else {
        folder = QStringToFileName(QDir::currentPath());
    }
    if (folder.empty() || folder.back() != '/') folder += '/';
    SetSearchPath(folder);
    EToken->setFocus();
    update();
}

void TDelphiGrepWin::closeEvent(QCloseEvent* e) {
    Guarded([&] { FormClose(); });
    // The window is hidden, not freed; a running search ends after its file
    // and only then may anything free its records.
    QDialog::closeEvent(e);
}

void TDelphiGrepWin::FormClose() {
    // Only a user's close writes: the application quitting closes the
    // window too, and would write over what another instance saved.
    if (!Application().Quitting()) SaveGrepSettings();
    CloseViewer();
    if (FSearching)
        FStopFlag = true;
    else
        SetIdle(true);
}

void TDelphiGrepWin::changeEvent(QEvent* e) {
    if (e->type() == QEvent::WindowTitleChange && !FSearching) FRegistration.SetCaption(QStringToAnsi(windowTitle()));
    QDialog::changeEvent(e);
}

void TDelphiGrepWin::keyPressEvent(QKeyEvent* e) {
    // Esc does not close a tool window. The window has no default button of
    // its own: a dialog would take Enter to the default button of a dialog it
    // owns (the viewer's Find), on top of what the field did with it.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(e);
}

bool TDelphiGrepWin::eventFilter(QObject* watched, QEvent* event) {
    // A quit request during a search stops it; it is asked again once the
    // search has ended.
    if (FSearching && watched == qApp && event->type() == QEvent::Quit) {
        FStopFlag = true;
        FQuitPending = true;
        return true;
    }
    if (event->type() == QEvent::Resize && watched == Lv->viewport()) RefitTextColumn();
    return QDialog::eventFilter(watched, event);
}

void TDelphiGrepWin::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

void TDelphiGrepWin::FormResize() {
    if (isMinimized()) return;
    RefitTextColumn();
}

void TDelphiGrepWin::RefitTextColumn() {
    int w = Lv->viewport()->width() - Lv->columnWidth(0) - Lv->columnWidth(1) - 4;
    if (w > 0) Lv->setColumnWidth(2, w);
}

// ---------------------------------------------------------------------------
// Search run

// A folder whose name is not valid UTF-8 cannot pass through the combo
// box's text whole: the path set last is kept as bytes and used as long as
// the box still shows it.
std::string TDelphiGrepWin::SearchPath() const { return BoxFileName(lPathname, FSearchPathBytes); }

void TDelphiGrepWin::SetSearchPath(const std::string& folder) {
    FSearchPathBytes = folder;
    lPathname->setEditText(FileNameToQString(folder));
}

void TDelphiGrepWin::InsertMru(QComboBox* box, const QString& text) {
    const std::string t = QStringToAnsiOrUtf8(text);
    for (int i = 0; i < box->count(); ++i)
        if (AnsiSameText(QStringToAnsiOrUtf8(box->itemText(i)), t)) return;
    box->insertItem(0, text);
    box->setEditText(text);
}

void TDelphiGrepWin::InsertFileNameMru(QComboBox* box, const std::string& name) {
    for (int i = 0; i < box->count(); ++i)
        if (SameFileName(ItemFileName(box, i), name)) return;
    const QString text = box->currentText();
    AddFileNameItem(box, 0, name);
    box->setEditText(text);
}

void TDelphiGrepWin::ShowRunStatus() {
    // The run's status reaches the screen only when events are handled, so
    // it is set then and not for every file.
    const int64_t now = CoarseMs();
    if (!FSearching || (FStatusAt >= 0 && now - FStatusAt < GPumpIntervalMs)) return;
    FStatusAt = now;
    const std::string* scanning = FRun ? FRun->Scanning() : nullptr;
    if (scanning) setWindowTitle(FileNameToQString(Format("Scanning : %s", {grep::BaseName(*scanning)})));
    if (FProgress && FRun) {
        // setValue repaints the bar there and then; the pump that follows
        // paints it with the rest of the window instead.
        FProgress->setUpdatesEnabled(false);
        FProgress->setValue(static_cast<int>(std::min<int64_t>(FRun->FilesDone(), FProgress->maximum())));
        FProgress->setUpdatesEnabled(true);
    }
    if (FRun && FRun->FilesLeft() > 0) Sb->SetText(1, IntToStr(FRun->FilesLeft()));
    Sb->SetText(3, IntToStr(FTotalHits));
}

bool TDelphiGrepWin::PumpMessage() {
    // Pumping after every event would cost more than the search; once per
    // interval keeps the window responsive all the same.
    const int64_t now = CoarseMs();
    if (FPumpAt >= 0 && now - FPumpAt < GPumpIntervalMs) return false;
    FPumpAt = now;
    // New file nodes join the tree less often than events are handled: each
    // time costs a layout of the whole tree, so in a large tree they wait
    // until they are as many as its roots (or for a while), which keeps the
    // layouts' cost in proportion to the nodes. The first ones wait for
    // about a second or the run's end: a short run whose tree grew on the
    // way would seat most of its roots two or three times over.
    const int64_t sinceFlush = now - FFlushAt;
    const bool due = FNodes.empty() ? sinceFlush >= 30 * GPumpIntervalMs
                                    : sinceFlush >= 3 * GPumpIntervalMs &&
                                          (FPendingNodes.size() >= FNodes.size() || sinceFlush >= 30 * GPumpIntervalMs);
    if (due) {
        FFlushAt = now;
        FlushFileNodes();
    }
    ShowRunStatus();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return true;
}

void TDelphiGrepWin::SetIdle(bool idle) {
    StopGrep->setEnabled(!idle);
    msStop->setEnabled(!idle);
    GrepIt->setEnabled(idle);
    msGrep->setEnabled(idle);
    FSearching = !idle;
}

void TDelphiGrepWin::ClearResultTree() {
    ++FTreeGeneration;
    Tv->setUpdatesEnabled(false);
    Tv->clear();
    FNodes.clear();
    FPendingNodes.clear();
    FNodeNames.clear();
    FRootOpened = false;
    Tv->setUpdatesEnabled(true);
}

bool TDelphiGrepWin::CompileExpression() {
    const std::string error = grep::TSearchRun::Prepare(FToken, FIgnoreCase, FBinary);
    if (error.empty()) return true;
    GrepMessageBox(Format("Expression Error : %s", {error}), mtError, mbOK);
    return false;
}

void TDelphiGrepWin::InitLineMatcher() {
    FMatcherReady = InitGrep((CaseSens->isChecked() ? FToken : UpperAscii(FToken)).c_str()) == 0;
}

void TDelphiGrepWin::SearchButtonClick() {
    // One search at a time, in the whole process: the engine is not re-entrant.
    if (FSearching || GSearchRunning) return;
    FIgnoreCase = !CaseSens->isChecked();
    // What the user types is searched as the files hold it: UTF-8.
    FToken = QStringToFileText(EToken->currentText());
    FTokenLength = static_cast<int32_t>(FToken.size());
    if (!CompileExpression()) return;

    QPointer<TDelphiGrepWin> self(this);
    SetScreenCursor(crHourGlass);
    InitLineMatcher();
    FListedFile.clear();
    QElapsedTimer started;
    // A run that fails (a binary scan meets a file it cannot open) still ends
    // like any other, with the nodes found so far; then the failure is shown.
    std::exception_ptr failure;
    int count = 0;
    try {
        count = RunSearch(started);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    // The run's label goes on every way out: the end steps serve events,
    // and a Clear served there ends them early.
    struct LinesLabel {
        QPointer<TDelphiGrepWin>& self;
        ~LinesLabel() {
            if (self) self->Sb->SetText(0, "Lines");
        }
    } linesLabel{self};

    if (FHasPrinter) {
        const bool any = Tv->topLevelItemCount() > 0;
        for (QWidget* w : {static_cast<QWidget*>(Prn), static_cast<QWidget*>(PPv)}) w->setEnabled(any);
        for (QAction* a : {mfPrint, mfPrintPv}) a->setEnabled(any);
    }
    setWindowTitle("Delphi Grep");
    const bool closed = !isVisible() || failure;
    if (count == 0 && !failure) {  // a failed run had files: it failed on one
        if (!closed) GrepMessageBox("No files found", mtInformation, mbOK);
    } else if (Tv->topLevelItemCount() == 0) {
        if (!closed)
            GrepMessageBox(std::string("No matches found ") + (FIgnoreCase ? " ( Case ? )" : ""), mtInformation, mbOK);
    } else {
        QTreeWidgetItem* first = Tv->topLevelItem(0);
        FInClick = true;
        Tv->setCurrentItem(first);
        FInClick = false;
        Tv->setFocus();
        const uint64_t tree = FTreeGeneration;
        ShowSelectedNode();
        // A Clear or another search served meanwhile has the window now.
        if (!self || FTreeGeneration != tree) {
            if (failure) std::rethrow_exception(failure);
            return;
        }
        if (FHitRows->Count() > 0) {
            Lv->setCurrentIndex(FHitRows->index(0, 0));
            Lv->setFocus();
        }
        Tv->setFocus();
        if (FHideSel) {
            ControlPanel->hide();
            ShowSc->setChecked(false);
        }
    }
    if (!self) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    int64_t ms = started.elapsed();
    int64_t minutes = (ms / 1000) / 60;
    double seconds = static_cast<double>(ms / 1000 - 60 * minutes) + static_cast<double>(ms % 1000) * 0.001;
    std::string timeText = minutes < 1 ? Format("%2.02f seconds", {seconds})
                                       : Format("%d Mins and %2.02f seconds", {static_cast<int>(minutes), seconds});
    if (FTotalLines > 0)
        Sb->SetText(4, Format("Scanned %0.0n lines in %s", {static_cast<double>(FTotalLines), timeText}));
    else
        Sb->SetText(4, Format("Scanned %d Files in %s", {static_cast<int>(FResults.Files().size()), timeText}));
    Sb->SetText(0, "Lines");
    if (failure) std::rethrow_exception(failure);
    ReportNotSearched();
}

void TDelphiGrepWin::ReportNotSearched() {
    if (FNotSearched.empty() || !isVisible()) return;
    // The engine's texts name their files; a long list is cut.
    constexpr size_t kShown = 20;
    std::string text = FNotSearched.size() == 1
                           ? std::string("1 file was not searched:")
                           : Format("%d files were not searched:", {static_cast<int>(FNotSearched.size())});
    for (size_t i = 0; i < FNotSearched.size() && i < kShown; ++i) text += "\n" + FileTextToAnsi(FNotSearched[i]);
    if (FNotSearched.size() > kShown)
        text += Format("\n... and %d more", {static_cast<int>(FNotSearched.size() - kShown)});
    GrepMessageBox(text, mtError, mbOK);
}

// The window's side of a search run: events are handled as it goes, each
// file with hits becomes a node, and Stop, Close, a quit or the window's end
// stop it.
struct TDelphiGrepWin::TRunSink : grep::TSearchSink {
    QPointer<TDelphiGrepWin> w;
    explicit TRunSink(TDelphiGrepWin* window) : w(window) {}
    bool Poll() override {
        if (!w) return false;
        w->PumpMessage();
        return w && !w->FStopFlag;
    }
    bool StopAsked() override { return !w || w->FStopFlag; }
    bool FileDone(int64_t file) override {
        if (!w) return false;
        if (file >= 0) w->AddFileNode(file);
        w->ShowRunStatus();
        return !w->FStopFlag;
    }
};

int TDelphiGrepWin::RunSearch(QElapsedTimer& started) {
    QPointer<TDelphiGrepWin> self(this);
    GSearchRunning = true;
    FQuitPending = false;
    FPumpAt = -1;  // the run's first event pumps at once
    FFlushAt = CoarseMs();
    qApp->installEventFilter(this);
    // Whatever ends the run, the window goes back to Idle and a quit that
    // came in meanwhile is asked again.
    struct RunEnd {
        TDelphiGrepWin* w;
        QPointer<TDelphiGrepWin>& self;
        ~RunEnd() {
            GSearchRunning = false;
            SetScreenCursor(crDefault);
            if (!self) return;
            w->SetIdle(true);
            delete w->FProgress;
            w->FProgress = nullptr;
            qApp->removeEventFilter(w);
            if (w->FQuitPending) {
                w->FQuitPending = false;
                QCoreApplication::postEvent(qApp, new QEvent(QEvent::Quit));
            }
        }
    } runEnd{this, self};

    FHitRows->Clear();  // its rows read the records
    FResults.Clear();
    FNotSearched.clear();
    Sb->SetText(0, "Files");
    Sb->SetText(3, "");
    // The panel is refilled from the total as files are gathered: it starts
    // with this search, also when no file is found.
    FTotalHits = 0;
    FTotalLines = 0;
    started.start();
    Nb->setCurrentIndex(2);
    CloseViewer();
    std::string path = SearchPath();
    if (RightText(path, 1) != "/") {
        path += '/';
        SetSearchPath(path);
    }
    const std::string spec = BoxFileName(EFileSpec, FFileSpecBytes);
    InsertFileNameMru(lPathname, path);
    InsertFileNameMru(EFileSpec, spec);
    if (FExMru) InsertMru(EToken, EToken->currentText());
    FViewerFile.clear();
    FStopFlag = false;
    FResults.Start(FBinary);
    SetIdle(false);
    ClearResultTree();
    setWindowTitle(" Wait - Scanning for Files...");
    TRunSink sink(this);
    grep::TSearchRun run(FResultsHold, sink,
                         {path, [spec] { return spec; }, SubDirs->isChecked(), FBinary, FIgnoreCase, FToken});
    FRun = &run;
    // Also when an exception ends the run: the nodes found so far stay.
    struct RunDone {
        QPointer<TDelphiGrepWin>& self;
        const grep::TSearchRun& run;
        bool scanned = false;
        ~RunDone() {
            if (!self) return;
            self->FTotalLines = run.TotalLines();
            self->FNotSearched = run.NotSearched();
            if (scanned) {
                self->FlushFileNodes();
                self->FStatusAt = -1;
                self->ShowRunStatus();
            }
            self->FRun = nullptr;
        }
    } runDone{self, run};
    const int count = run.Collect();
    if (!self) return count;

    FProgress = new QProgressBar(Sb);
    FProgress->setTextVisible(false);
    // Over panel 4, where the bar places it (its panels stand apart by a
    // margin and a gap each, which the widths' sum leaves out).
    const int left = std::max(FSumPanelWidths, Sb->PanelRect(4).x());
    FProgress->setGeometry(left + 1, 3, Sb->width() - left - 1, Sb->height() - 4);
    FProgress->show();
    if (count > 0) {
        FProgress->setRange(0, count);
        FProgress->setValue(0);
        runDone.scanned = true;
        run.Scan();
    }
    return count;
}

namespace {
// The first 16 bytes of a text, big-endian, padded with zeros.
void TextKey(const char* text, size_t size, uint64_t (&key)[2]) {
    unsigned char head[16] = {};
    std::memcpy(head, text, std::min<size_t>(size, 16));
    key[0] = key[1] = 0;
    for (int i = 0; i < 16; ++i) key[i / 8] = key[i / 8] << 8 | head[i];
}

// Two texts compared as bytes, <0, 0 or >0. Equal keys mean equal first 16
// bytes: a text shorter than that ends at the same byte in both (no text
// holds a 0); otherwise both go on.
int CompareTexts(const uint64_t (&ka)[2], const char* a, size_t sizeA, const uint64_t (&kb)[2], const char* b) {
    if (ka[0] != kb[0]) return ka[0] < kb[0] ? -1 : 1;
    if (ka[1] != kb[1]) return ka[1] < kb[1] ? -1 : 1;
    return sizeA >= 16 ? std::strcmp(a + 16, b + 16) : 0;
}
}  // namespace

void TDelphiGrepWin::AddFileNode(int64_t index) {
    const grep::TGrepFile* file = FResults.File(index);
    if (!file) return;
    // The status counts the hits at once; the node comes at the next join.
    FTotalHits += file->HitCount;
    TPendingNode p{{0, 0}, FNodeNames.size(), 0, index};
    grep::AppendFileNodeText(FNodeNames, file->Path);
    p.size = FNodeNames.size() - p.at;
    TextKey(FNodeNames.data() + p.at, p.size, p.key);
    FNodeNames += '\0';  // may move the buffer, so last
    FPendingNodes.push_back(p);
}

QTreeWidgetItem* TDelphiGrepWin::MakeFileNode(int64_t index) {
    const grep::TGrepFile* file = FResults.File(index);
    if (!file) return nullptr;
    auto* node = new TGrepNode;
    node->Results = &FResults;
    node->IsFile = true;
    node->FileIndex = index;
    node->HitCount = file->HitCount;
    node->Image = 0;
    AddHitPlaceholder(node, file->FirstHit, file->HitCount);
    return node;
}

void TDelphiGrepWin::FlushFileNodes() {
    if (FPendingNodes.empty()) return;
    // Each new node goes before the first root whose text is not less than
    // its own (bytes compared), so among equal texts the later-found node
    // comes first, among the new ones too; merging then puts them before
    // equal roots already there.
    const char* names = FNodeNames.c_str();
    std::sort(FPendingNodes.begin(), FPendingNodes.end(), [names](const TPendingNode& a, const TPendingNode& b) {
        const int c = CompareTexts(a.key, names + a.at, a.size, b.key, names + b.at);
        return c != 0 ? c < 0 : a.file > b.file;
    });
    std::vector<TNodeEntry> added;
    added.reserve(FPendingNodes.size());
    for (const TPendingNode& p : FPendingNodes)
        if (QTreeWidgetItem* node = MakeFileNode(p.file)) added.push_back({{p.key[0], p.key[1]}, p.at, p.size, node});
    FPendingNodes.clear();
    std::vector<TNodeEntry> merged;
    merged.reserve(FNodes.size() + added.size());
    std::merge(added.begin(), added.end(), FNodes.begin(), FNodes.end(), std::back_inserter(merged),
               [names](const TNodeEntry& a, const TNodeEntry& b) {
                   return CompareTexts(a.key, names + a.at, a.size, b.key, names + b.at) < 0;
               });
    FNodes.swap(merged);
    // The roots are laid out again in one step, unless the user is looking
    // at the tree (a node opened or chosen, or scrolled), whose view a new
    // layout would lose: then each new node is put in its place.
    const bool untouched = !FRootOpened && !Tv->currentItem() && Tv->verticalScrollBar()->value() == 0;
    if (untouched) {
        QList<QTreeWidgetItem*> roots;
        roots.reserve(static_cast<qsizetype>(FNodes.size()));
        for (const TNodeEntry& e : FNodes) roots.append(e.item);
        const QList<QTreeWidgetItem*> old = Tv->invisibleRootItem()->takeChildren();
        (void)old;  // the same items, all in roots
        Tv->addTopLevelItems(roots);
    } else {
        int row = 0;
        const QTreeWidgetItem* root = Tv->invisibleRootItem();
        for (const TNodeEntry& e : FNodes) {
            if (row >= root->childCount() || root->child(row) != e.item) Tv->insertTopLevelItem(row, e.item);
            ++row;
        }
    }
}

void TDelphiGrepWin::AddHitPlaceholder(QTreeWidgetItem* node, int64_t first, int64_t hits) {
    // The placeholder's text, Format("%09.9d%09.9d", [first, hits]), is made
    // when it is read.
    auto* placeholder = new TGrepNode;
    placeholder->First = first;
    placeholder->HitCount = hits;
    node->addChild(placeholder);
}

std::string TDelphiGrepWin::HitText(size_t index) const { return FResults.HitText(index); }

std::string TDelphiGrepWin::StatusText(int panel) const { return Sb->Text(panel); }
std::string TDelphiGrepWin::ViewerStatusText(int panel) const { return Tsb->Text(panel); }

void TDelphiGrepWin::StopGrepClick() {
    if (FSearching) FStopFlag = true;
}

void TDelphiGrepWin::CloseButtonClick() {
    if (FSearching)
        FStopFlag = true;
    else
        close();
}

void TDelphiGrepWin::Exit2Click() { close(); }

void TDelphiGrepWin::BinScanClick() {
    FBinary = BinScan->isChecked();
    smBinSearch->setChecked(FBinary);
}

void TDelphiGrepWin::CaseSensClick() { smCase->setChecked(CaseSens->isChecked()); }

void TDelphiGrepWin::SubDirsClick() { smSubs->setChecked(SubDirs->isChecked()); }

void TDelphiGrepWin::DprClick() {
    // The IDE may have switched projects since the window was shown.
    if (GGrepServices) {
        const std::string folder = FolderOf(GGrepServices->GetProjectName());
        if (!folder.empty()) FProjectFolder = folder;
    }
    SetSearchPath(FProjectFolder);
}
void TDelphiGrepWin::RtlClick() { SetSearchPath(FRtlDir); }
void TDelphiGrepWin::VclClick() { SetSearchPath(FVclDir); }

void TDelphiGrepWin::Bro95Click() {
    std::string dir;
    QPointer<TDelphiGrepWin> self(this);
    BrowseForDir(SearchPath(), dir);
    if (self) SetSearchPath(dir);
}

// ---------------------------------------------------------------------------
// Results

void TDelphiGrepWin::ClearGrepClick() {
    // The records belong to the running search until it ends.
    if (FSearching) return;
    FInClick = true;
    SetScreenCursor(crHourGlass);
    struct Restore {
        TDelphiGrepWin* w;
        ~Restore() {
            w->FInClick = false;
            SetScreenCursor(crDefault);
        }
    } restore{this};
    FStopFlag = false;
    ClearResultTree();
    FHitRows->Clear();
    FResults.Clear();
    CloseViewer();
    FListedFile.clear();
    FViewerFile.clear();
    Sb->SetText(1, "");
    Sb->SetText(3, "");
    Sb->SetText(4, " Ready");
    setWindowTitle("Delphi Grep");
    SetIdle(true);
    Nb->setCurrentIndex(0);
}

void TDelphiGrepWin::CloseViewer() {
    TxtView->Close();
    ShowViewerCommands(false);
}

void TDelphiGrepWin::ShowViewerCommands(bool show) {
    Em->menuAction()->setVisible(show);
    for (QAction* a : {emSep, emFind, emFindNext, emGotoLine}) a->setVisible(show);
}

void TDelphiGrepWin::UpdateTokenStatus(QTreeWidgetItem* node) {
    Sb->SetText(1, IntToStr(node->data(0, kRoleHitCount).toLongLong()));
    Sb->SetText(3, IntToStr(FTotalHits));
}

// The IDE fronts its editor when it shows a file; unless its editor is to
// keep the keyboard, the window takes it back.
void TDelphiGrepWin::TakeFocusBack(QWidget* w) {
    if (GGrepServices) {
        raise();
        activateWindow();
    }
    w->setFocus();
}

std::string TDelphiGrepWin::CaptionFileName() const {
    if (!FCaptionFile.empty() && windowTitle() == FileNameToQString(FCaptionFile)) return FCaptionFile;
    return QStringToFileName(windowTitle());
}

std::string TDelphiGrepWin::ShowNodeFileName() {
    QTreeWidgetItem* node = Tv->currentItem();
    if (!node) return {};
    QTreeWidgetItem* fileNode = node->parent() ? node->parent() : node;
    const int64_t index = fileNode->data(0, kRoleFileIndex).toLongLong();
    const grep::TGrepFile* file = FResults.File(index);
    if (!file) return {};
    const std::string path = file->Path;
    UpdateTokenStatus(fileNode);
    FCaptionFile = path;
    setWindowTitle(FileNameToQString(path));
    PumpMessage();
    return path;
}

const grep::TGrepFile* TDelphiGrepWin::NodeFile(QTreeWidgetItem* node) const {
    const QVariant index = node->data(0, kRoleFileIndex);
    return index.isValid() ? FResults.File(index.toLongLong()) : nullptr;
}

void TDelphiGrepWin::NodeHits(QTreeWidgetItem* node, int64_t& first, int64_t& count) const {
    first = count = 0;
    const grep::TGrepFile* file = node->childCount() == 0 ? nullptr : NodeFile(node);
    if (!file) return;
    first = file->FirstHit;
    count = file->HitCount;
}

void TDelphiGrepWin::ExpandPlaceholder(QTreeWidgetItem* node) {
    if (node->childCount() == 0 || node->child(0)->data(0, kRoleHitIndex).isValid()) return;
    int64_t first = 0, count = 0;
    NodeHits(node, first, count);
    FExpandCount = count;
    Tv->setUpdatesEnabled(false);
    delete node->takeChild(0);
    QList<QTreeWidgetItem*> children;
    children.reserve(static_cast<qsizetype>(count));
    const int image = FResults.Binary() ? 3 : 2;
    for (int64_t i = first; i < first + count && i < FResults.HitCount(); ++i) {
        auto* child = new TGrepNode;
        child->Results = &FResults;
        child->HitIndex = i;
        child->Image = image;
        children.append(child);
    }
    node->addChildren(children);
    node->setData(0, kRoleHitCount, static_cast<qlonglong>(FExpandCount));
    Tv->setUpdatesEnabled(true);
}

void TDelphiGrepWin::TvExpanding(QTreeWidgetItem* node) {
    if (FInClick || !node || node->parent()) return;
    {
        THourGlass hourGlass;
        ExpandPlaceholder(node);
    }
    // Selecting a hit opens its file node too; that keeps the hit selected.
    QTreeWidgetItem* current = Tv->currentItem();
    if (current != node && (!current || current->parent() != node)) Tv->setCurrentItem(node);
}

void TDelphiGrepWin::TvClick() {
    FInClick = true;
    struct Restore {
        QPointer<TDelphiGrepWin> w;
        ~Restore() {
            if (w) w->FInClick = false;
        }
    } restore{this};
    ShowSelectedNode();
}

void TDelphiGrepWin::TvChange() {
    if (FInClick || FSearching) return;
    QPointer<TDelphiGrepWin> self(this);
    Tv->repaint();
    PumpMessage();
    if (self) TvClick();
}

void TDelphiGrepWin::ShowSelectedNode() {
    // Events are served on the way (the caption's pump, message boxes):
    // whatever frees the window there ends this here.
    QPointer<TDelphiGrepWin> self(this);
    const uint64_t tree = FTreeGeneration;
    const std::string path = ShowNodeFileName();
    // A tree cleared meanwhile: the path is of records that are gone.
    if (!self || FTreeGeneration != tree) return;
    QTreeWidgetItem* node = Tv->currentItem();
    if (!node || path.empty()) return;
    struct CursorBack {
        ~CursorBack() { SetScreenCursor(crDefault); }
    } cursorBack;
    if (!node->parent()) {
        SetScreenCursor(crHourGlass);
        CloseViewer();
        if (path != FListedFile) {
            // The list's rows are the node's hits, read from the file as the
            // list shows them; the file is opened here once, so that one it
            // cannot read is told now.
            FListedFile = path;
            FHitRows->Clear();
            try {
                grep::TFileLines lines(path);
                Tsb->SetText(7, IntToStr(lines.Size()));
                int64_t first = 0, count = 0;
                NodeHits(node, first, count);
                FHitRows->Show(path, FResults, first, count);
            } catch (const std::exception& e) {
                GrepMessageBox(e.what(), mtError, mbOK);
                if (!self) return;
            }
        }
        Nb->setCurrentIndex(0);
        return;
    }
    const QVariant v = node->data(0, kRoleHitIndex);
    if (!v.isValid()) return;
    const TGrepHit hit = FResults.Hits()[static_cast<size_t>(v.toLongLong())];
    if (FInternalView) ShowHitInViewer(path, hit);
    if (!self || FTreeGeneration != tree) return;
    if (FSload) {
        if (FDelphiEditor && GGrepServices && !FResults.Binary()) ShowHitInEditor(path, hit);
        if (self && !FDeFocus) TakeFocusBack(Tv);
    }
}

void TDelphiGrepWin::ShowHitInViewer(const std::string& path, const TGrepHit& hit) {
    if (path != FViewerFile || TxtView->HexMode() != FResults.Binary()) {
        FViewerFile = path;
        TxtView->Close();
        TxtView->SetFileName(path);
        TxtView->SetHexMode(FResults.Binary());
    }
    try {
        if (!TxtView->IsOpen()) TxtView->Open();
    } catch (const std::exception& e) {
        FViewerFile.clear();
        Application().ShowException(e);
        return;
    }
    ShowViewerCommands(true);
    if (FResults.Binary()) {
        const grep::THexSelection sel = grep::HexSelection(hit);
        TxtView->SetSelection(sel.Row, sel.Start, sel.Row, sel.End);
    } else {
        Tsb->SetText(7, IntToStr(TxtView->FileSize()));
        if (const int32_t* lineCount = FResults.LineCountOf(path)) Tsb->SetText(5, IntToStr(*lineCount));
        const int64_t row = hit.LineNumber - 1;
        TxtView->ShowRowFrom(row, 0);
        int from = 0, to = 0;  // no match: an empty selection at column 0
        if (FMatcherReady) {
            GrepMatch m{};
            std::string line = TxtView->Line(row);
            if (FIgnoreCase) line = UpperAscii(line);
            if (GrepLine(line.c_str(), &m) != 0) {
                from = m.column - 1;
                to = m.column + m.length - 1;
            } else if (TxtView->RowCutAfter(row)) {
                // The viewer shows a long row only up to its cut: the match
                // is looked for in the whole row, and the row shown from it.
                std::string bytes = TxtView->RowBytes(row, kLongRowSearched);
                if (FIgnoreCase) bytes = UpperAscii(bytes);
                if (GrepLine(bytes.c_str(), &m) != 0) {
                    const int64_t at = m.column - 1;
                    TxtView->ShowRowFrom(row, at);
                    from = std::max(0, TxtView->ColumnOfByte(row, at));
                    to = std::max(from, TxtView->ColumnOfByte(row, at + m.length));
                }
            }
        }
        TxtView->SetSelection(row, from, row, to);
    }
    if (Nb->currentIndex() != 1) Nb->setCurrentIndex(1);
}

void TDelphiGrepWin::ShowHitInEditor(const std::string& path, const TGrepHit& hit) {
    IdeServices* ide = GGrepServices;
    if (!ide) return;
    if (FResults.Binary()) {
        GrepMessageBox("File is binary, can't use Delphi Editor", mtError, mbOK);
        return;
    }
    if (!ide->IsFileOpen(path) && !ide->OpenFile(path)) {
        GrepMessageBox(Format("Can't open %s", {path}), mtError, mbOK);
        return;
    }
    IdeModule* module = nullptr;
    IdeEditor* editor = nullptr;
    IdeEditView* view = nullptr;
    struct Release {
        IdeModule*& m;
        IdeEditor*& e;
        IdeEditView*& v;
        ~Release() {
            if (v) v->Release();
            if (e) e->Release();
            if (m) m->Release();
        }
    } release{module, editor, view};
    module = ide->GetModule(path);
    if (!module) return;
    editor = module->GetEditor();
    if (!editor) return;
    view = editor->GetView(0);
    module->ShowSource();
    if (!view) return;
    IdeEditPos pos;
    pos.Col = 1;
    pos.Line = grep::EditorTopLine(hit.LineNumber);
    view->SetPos(1, pos);
    pos.Line = hit.LineNumber;
    view->SetPos(0, pos);
}

void TDelphiGrepWin::TvDblClick() {
    if (Tv->topLevelItemCount() == 0 || !FDelphiEditor) return;
    QTreeWidgetItem* node = Tv->currentItem();
    if (!node) return;
    const std::string path = CaptionFileName();
    QPointer<TDelphiGrepWin> self(this);
    if (node->parent()) {
        const QVariant v = node->data(0, kRoleHitIndex);
        if (v.isValid()) ShowHitInEditor(path, FResults.Hits()[static_cast<size_t>(v.toLongLong())]);
    } else {
        TGrepHit top;
        top.LineNumber = 1;
        ShowHitInEditor(path, top);
    }
    if (self && !FDeFocus) TakeFocusBack(Tv);
}

void TDelphiGrepWin::LvDblClick() {
    if (FHitRows->Count() == 0) return;
    if (!Lv->currentIndex().isValid()) Lv->setCurrentIndex(FHitRows->index(0, 0));
    const int row = Lv->currentIndex().row();
    QPointer<TDelphiGrepWin> self(this);
    if (GGrepServices && row >= 0)
        ShowHitInEditor(CaptionFileName(), FResults.Hits()[static_cast<size_t>(FHitRows->HitIndex(row))]);
    if (self && !FDeFocus) TakeFocusBack(Lv);
}

// ---------------------------------------------------------------------------
// Viewer commands

void TDelphiGrepWin::emCopyClick() { TxtView->CopyToClipboard(); }

void TDelphiGrepWin::emFindClick() {
    if (!ViewerFd) {
        ViewerFd = new vcl::TFindDialog(this);
        ViewerFd->setObjectName("ViewerFd");
        ViewerFd->OnFind = [this] { Guarded([&] { ViewerFdFind(); }); };
    }
    QPointer<TDelphiGrepWin> self(this);
    ViewerFd->Execute(QPoint(150, 150));
    if (!self) return;
    const int o = ViewerFd->Options();
    FFindOptions = ((o & vcl::TFindDialog::frDown) ? 0 : vcl::TFileViewer::soBackward) |
                   ((o & vcl::TFindDialog::frMatchCase) ? vcl::TFileViewer::soMatchCase : 0) |
                   ((o & vcl::TFindDialog::frWholeWord) ? vcl::TFileViewer::soWholeWord : 0);
}

void TDelphiGrepWin::ViewerFdFind() {
    if (!ViewerFd) return;
    const std::string text = ViewerFd->FindText();
    if (text.empty()) return;
    // The options follow the dialog as it is now.
    const int o = ViewerFd->Options();
    FFindOptions = ((o & vcl::TFindDialog::frDown) ? 0 : vcl::TFileViewer::soBackward) |
                   ((o & vcl::TFindDialog::frMatchCase) ? vcl::TFileViewer::soMatchCase : 0) |
                   ((o & vcl::TFindDialog::frWholeWord) ? vcl::TFileViewer::soWholeWord : 0);
    if (!TxtView->Search(text, FFindOptions))
        GrepMessageBox("Search string '" + text + "' not found", mtInformation, mbOK);
}

// Reports
//
// A report reads the window's list or viewer, so none runs during a search
// or inside another report's preview. A hit node prints the file it names:
// when the viewer shows another file (or is off), a viewer of the report's
// own reads it.

namespace {
// Print and preview serve events: the window may be gone when they return.
struct PrintingFlag {
    QPointer<TDelphiGrepWin> w;
    bool& flag;
    PrintingFlag(TDelphiGrepWin* win, bool& f) : w(win), flag(f) { flag = true; }
    ~PrintingFlag() {
        if (w) flag = false;
    }
};
}  // namespace

void TDelphiGrepWin::mfPrintClick() {
    QTreeWidgetItem* node = Tv->currentItem();
    if (FSearching || FPrinting || Tv->topLevelItemCount() == 0 || !node) return;
    PrintingFlag printing(this, FPrinting);
    if (node->parent()) {
        std::unique_ptr<vcl::TFileViewer> own;
        TTextRep rep(ReportViewer(node, own));
        for (int i = 0; i < FCopies; ++i) rep.Rep.Print();
    } else {
        TCurGrep rep(*this);
        for (int i = 0; i < FCopies; ++i) rep.GrepLines.Print();
    }
}

void TDelphiGrepWin::mfPrintPvClick() {
    QTreeWidgetItem* node = Tv->currentItem();
    if (FSearching || FPrinting || Tv->topLevelItemCount() == 0 || !node) return;
    PrintingFlag printing(this, FPrinting);
    if (!node->parent()) {
        TCurGrep rep(*this);
        rep.GrepLines.Preview();
        return;
    }
    std::unique_ptr<vcl::TFileViewer> own;
    std::unique_ptr<TTextRep> rep;
    {
        const std::string saved = Sb->Text(4);
        struct Restore {
            QPointer<TDelphiGrepWin> w;
            std::string saved;
            ~Restore() {
                SetScreenCursor(crDefault);
                if (w) w->Sb->SetText(4, saved);
            }
        } restore{this, saved};
        SetScreenCursor(crHourGlass);
        Sb->SetText(4, "Wait - Loading file...");
        Sb->repaint();
        const uint64_t tree = FTreeGeneration;
        PumpMessage();
        // The pump may have freed the window, or the node with the tree.
        if (!restore.w || FTreeGeneration != tree || Tv->currentItem() != node) return;
        // The viewer indexes every line when it opens.
        rep = std::make_unique<TTextRep>(ReportViewer(node, own));
    }
    struct CursorBack {
        ~CursorBack() { SetScreenCursor(crDefault); }
    } cursorBack;
    rep->Rep.Preview();
}

void TDelphiGrepWin::mfPsetClick() {
    if (!FHasPrinter) return;
    int copies = FCopies;
    QPointer<TDelphiGrepWin> self(this);
    if (vcl::ReportService().PrintSetup(this, copies) && self) FCopies = std::max(1, copies);
}

vcl::TFileViewer& TDelphiGrepWin::ReportViewer(QTreeWidgetItem* node, std::unique_ptr<vcl::TFileViewer>& own) {
    QTreeWidgetItem* fileNode = node->parent() ? node->parent() : node;
    const int64_t index = fileNode->data(0, kRoleFileIndex).toLongLong();
    const grep::TGrepFile* file = FResults.File(index);
    if (!file) throw Exception("List index out of bounds");
    const std::string& path = file->Path;
    if (TxtView->IsOpen() && TxtView->FileName() == path && TxtView->HexMode() == FResults.Binary()) return *TxtView;
    own = std::make_unique<vcl::TFileViewer>();
    own->SetFileName(path);
    own->SetHexMode(FResults.Binary());
    own->Open();
    return *own;
}

void TDelphiGrepWin::emGotoLineClick() {
    std::string value = "1";
    QPointer<TDelphiGrepWin> self(this);
    if (!InputQuery("Go to Line Number", "Enter Line Number (1 to " + Tsb->Text(5) + " )", value) || !self) return;
    int line = 0;
    if (!TryStrToInt(value, line)) return;
    TxtView->GotoLine(line - 1);
}

void TDelphiGrepWin::Font1Click() {
    QPointer<TDelphiGrepWin> self(this);
    QFont f = TxtView->FixedFont();
    if (!ChooseFixedFont(f, this) || !self) return;
    TxtView->SetFixedFont(f);
    PumpMessage();
    if (!self) return;
    QTreeWidgetItem* node = Tv->currentItem();
    if (node && node->text(0).startsWith("Line")) TxtView->ScrollCaretIntoView();
}

// ---------------------------------------------------------------------------
// Views and window state

void TDelphiGrepWin::vmTbClick() { Tb->setVisible(vmTb->isChecked()); }
void TDelphiGrepWin::vmSbClick() { Sb->setVisible(vmSb->isChecked()); }
void TDelphiGrepWin::ShowScClick() { ControlPanel->setVisible(ShowSc->isChecked()); }

void TDelphiGrepWin::mvSearchCriteriaClick() {
    ShowSc->setChecked(mvSearchCriteria->isChecked());
    ControlPanel->setVisible(mvSearchCriteria->isChecked());
    FormResize();
}

void TDelphiGrepWin::SetTopMost(bool on) { SetStaysOnTop(this, on); }

void TDelphiGrepWin::SpOnTopClick() { SetTopMost(SpOnTop->isChecked()); }

int TDelphiGrepWin::GrepMessageBox(const std::string& text, int kind, unsigned buttons, int helpContext) {
    (void)helpContext;
    const bool onTop = SpOnTop->isChecked();
    if (onTop) SetTopMost(false);
    QPointer<TDelphiGrepWin> self(this);
    int r =
        MessageBox(this, text, KindCaption(static_cast<TMsgDlgType>(kind)), static_cast<TMsgDlgType>(kind), buttons);
    if (self && onTop) SetTopMost(true);
    return r;
}

void TDelphiGrepWin::ApplyHints() { ShowHints(this, FHints); }

void TDelphiGrepWin::HabtClick() { ShowAboutBox("Grep Expert", " Idle", this); }

void TDelphiGrepWin::mmHelpTopClick() { HelpContext(kHelpContext); }

// ---------------------------------------------------------------------------
// Settings

void TDelphiGrepWin::LoadGrepSettings() {
    grep::TGrepSettings s;
    if (TRegIniFile* ini = SharedRegIni()) s.Load(*ini);
    TakeOptions(s);
    ShowSc->setChecked(s.Sc);
    mvSearchCriteria->setChecked(s.Sc);
    ControlPanel->setVisible(s.Sc);
    Tb->setVisible(s.Toolbar);
    vmTb->setChecked(s.Toolbar);
    Sb->setVisible(s.Statusbar);
    vmSb->setChecked(s.Statusbar);
    if (s.StayOnTop) {
        SpOnTop->setChecked(true);
        SpOnTopClick();
    }
    ApplyHints();
    EFileSpec->setEditText(FileNameToQString(s.LastFileSpec));
    EToken->setEditText(AnsiOrUtf8ToQString(s.LastToken));
    CaseSens->setChecked(s.CaseSens);
    smCase->setChecked(s.CaseSens);
    SubDirs->setChecked(s.Recurse);
    smSubs->setChecked(s.Recurse);

    QFont f = TxtView->FixedFont();
    f.setFamily(QString::fromStdString(s.FontName));
    f.setStyleHint(QFont::TypeWriter);
    // Sizes come from a store anyone may edit: kept to what a screen shows.
    f.setPointSize(std::clamp(s.FontSize, 1, 300));
    if (s.FontHeight != 0)
        f.setPixelSize(static_cast<int>(std::clamp<int64_t>(std::abs(static_cast<int64_t>(s.FontHeight)), 1, 400)));
    const int colour = s.FontColour;
    QPalette pal = TxtView->palette();
    pal.setColor(QPalette::Text, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
    TxtView->setPalette(pal);
    f.setBold(s.FontStyle & 1);
    f.setItalic(s.FontStyle & 2);
    f.setUnderline(s.FontStyle & 4);
    f.setStrikeOut(s.FontStyle & 8);
    TxtView->SetFixedFont(f);

    // Fitted to the work area by its frame: too wide, it takes the area's
    // width; past the right edge, it moves to the area's left edge; the
    // same downwards.
    if (QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        const QMargins m = GuessedFrameMargins(this);
        resize(std::min(width(), r.width() - m.left() - m.right()),
               std::min(height(), r.height() - m.top() - m.bottom()));
    }
    const QPoint stored(s.Left, s.Top);
    PlaceWindow(this, [stored](const QSize& Frame, const QRect& Area) {
        QPoint at = stored;
        if (at.x() + Frame.width() > Area.x() + Area.width()) at.setX(Area.x());
        if (at.y() + Frame.height() > Area.y() + Area.height()) at.setY(Area.y());
        return at;
    });
    auto load = [](QComboBox* box, const std::vector<std::string>& entries, bool fileNames) {
        const QString text = box->currentText();
        for (const std::string& v : entries)
            if (fileNames)
                AddFileNameItem(box, box->count(), v);
            else
                box->addItem(AnsiOrUtf8ToQString(v));
        box->setEditText(text);
    };
    load(EToken, s.Tokens, false);
    load(lPathname, s.Paths, true);
    load(EFileSpec, s.Specs, true);
    FFileSpecBytes = s.LastFileSpec;
}

void TDelphiGrepWin::TakeOptions(const grep::TGrepSettings& s) {
    FSload = s.Sload;
    FDeFocus = s.DeFocus;
    FExMru = s.ExMru;
    FHideSel = s.HideSel;
    FDelphiEditor = s.DelphiEditor;
    FInternalView = s.InternalView;
    FHints = s.Hints;
    FRtlDir = s.RtlDir;
    FVclDir = s.VclDir;
}

grep::TGrepSettings TDelphiGrepWin::SettingsNow() const {
    grep::TGrepSettings s;
    s.Sload = FSload;
    s.DeFocus = FDeFocus;
    s.ExMru = FExMru;
    s.Sc = ShowSc->isChecked();
    s.Toolbar = vmTb->isChecked();
    s.Statusbar = vmSb->isChecked();
    s.HideSel = FHideSel;
    s.DelphiEditor = FDelphiEditor;
    s.StayOnTop = SpOnTop->isChecked();
    s.InternalView = FInternalView;
    s.LastFileSpec = BoxFileName(EFileSpec, FFileSpecBytes);
    s.LastToken = QStringToAnsiOrUtf8(EToken->currentText());
    s.Hints = FHints;
    s.CaseSens = CaseSens->isChecked();
    s.Recurse = SubDirs->isChecked();
    s.Left = x();
    s.Top = y();
    s.RtlDir = FRtlDir;
    s.VclDir = FVclDir;
    const QFont f = TxtView->FixedFont();
    s.FontName = f.family().toStdString();
    s.FontSize = f.pointSize() > 0 ? f.pointSize() : 8;
    s.FontHeight = f.pixelSize() > 0 ? -f.pixelSize() : -14;
    const QColor c = TxtView->palette().color(QPalette::Text);
    s.FontColour = c.red() | (c.green() << 8) | (c.blue() << 16);
    s.FontStyle = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
    auto entries = [](const QComboBox* box, bool fileNames) {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i)
            out.push_back(fileNames ? ItemFileName(box, i) : QStringToAnsiOrUtf8(box->itemText(i)));
        return out;
    };
    s.Tokens = entries(EToken, false);
    s.Paths = entries(lPathname, true);
    s.Specs = entries(EFileSpec, true);
    return s;
}

void TDelphiGrepWin::SaveGrepSettings() {
    if (TRegIniFile* ini = SharedRegIni()) SettingsNow().Save(*ini);
}

void TDelphiGrepWin::ODfesClick() {
    TGrepDefaults dlg(this);
    grep::TGrepSettings s = SettingsNow();
    dlg.LoadFrom(s);
    const bool inIde = GGrepServices != nullptr;
    dlg.UseDelphi->setEnabled(inIde);
    dlg.EdFocus->setEnabled(inIde);
    dlg.EdSClick->setEnabled(inIde);
    SetTopMost(false);
    QPointer<TDelphiGrepWin> self(this);
    const int result = DefaultsRunner() ? DefaultsRunner()(dlg) : dlg.exec();
    if (!self) return;
    if (result == QDialog::Accepted) {
        dlg.StoreTo(s);
        TakeOptions(s);
        if (s.StayOnTop != SpOnTop->isChecked()) SpOnTop->setChecked(s.StayOnTop);
        ApplyHints();
    }
    SetTopMost(SpOnTop->isChecked());
}

// ---------------------------------------------------------------------------
// Entries

namespace {
void OpenGrepWindow(IdeServices* Services, const std::string* startFile) {
    GGrepServices = Services;
    if (!startFile) SetScreenCursor(crDefault);
    SingleWindow(DelphiGrepWin);
    DelphiGrepWin->FStartFile = startFile ? *startFile : std::string();
    if (startFile) {
        // The cursor goes back to normal once the window handles its events.
        QMetaObject::invokeMethod(
            DelphiGrepWin, [] { SetScreenCursor(crDefault); }, Qt::QueuedConnection);
    }
    DelphiGrepWin->setWindowState(Qt::WindowNoState);
    // A window already on screen gets no show event: the project it is
    // asked to search still sets its path.
    if (startFile && DelphiGrepWin->isVisible()) DelphiGrepWin->ApplyShowPath();
    DelphiGrepWin->show();
    DelphiGrepWin->raise();
    DelphiGrepWin->activateWindow();
}
}  // namespace

void ShowGrepWindow(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        OpenGrepWindow(Services, nullptr);
    });
}

void ShowGrepWindowOnFile(IdeServices* Services, const std::string& FileName) {
    GuardEntry([&] {
        if (!Services) return;
        OpenGrepWindow(Services, &FileName);
    });
}

bool RunGrepModal() {
    return GuardRunEntry([] {
        GGrepServices = nullptr;
        ShowModalAndFree<TDelphiGrepWin>(&DelphiGrepWin);
        return true;
    });
}

// The explorer's main window: form layout, file commands, the tree and the
// list, save and copy. The dump, string and version views are in Views.cpp.
#include "MainScrn.h"

#include "ExplorerStrings.h"
#include "ResImage.h"
#include "Splasher.h"
#include "SplitCtrl.h"
#include "StrUtils.h"
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Clipboard.h"
#include "vcl/Cursor.h"
#include "winapi/ModuleResources.h"

#include <QActionGroup>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include <optional>
#include <stdexcept>

namespace lanterix {

namespace {

// A null node gives an empty string, so callers need no test of their own. The result is the ANSI
// form of column 0, the form in which TypeIndexOfName compares type names.
std::string Text(QTreeWidgetItem* node) { return node ? QStringToAnsi(node->text(0)) : std::string(); }

// Data role under which BuildTree stores the address of a resource item on a child node. Type
// nodes never get it, which is how NodeItem tells them apart.
constexpr int kItemRole = Qt::UserRole;

// A bitmap resource of the program (by name, or by number when Name is
// empty), with olive as the transparent colour; a null picture when the
// program lacks it.
QImage ProgramBitmap(const winapi::ResourceImage* Module, const std::u16string& Name, uint16_t Id) {
    if (!Module) return {};
    for (const winapi::ResourceEntry& e : Module->Entries()) {
        // Numeric type 2 is the bitmap type; an entry whose type is given by a string is passed
        // over, whatever that string says.
        if (!e.Type.IsId() || e.Type.Id != 2) continue;
        if (Name.empty() ? !(e.Name.IsId() && e.Name.Id == Id) : e.Name.Name != Name) continue;
        try {
            // The conversion fixes the layout at 32 bits a pixel, which the QRgb access to the
            // scan lines below depends on.
            QImage image = DecodeDib(Module->Data(e), false).convertToFormat(QImage::Format_ARGB32);
            // The comparison masks out the alpha byte, so olive matches whatever alpha the
            // conversion gave it. Writing 0 clears colour and alpha together, which makes the
            // pixel fully transparent.
            const QRgb olive = qRgb(128, 128, 0);
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    if ((line[x] & 0xFFFFFF) == (olive & 0xFFFFFF)) line[x] = 0;
            }
            return image;
        } catch (const std::exception&) {
            // A matching bitmap that cannot be decoded ends the search with a null picture, the
            // same result as a missing one, so callers have a single failure case to handle.
            return {};
        }
    }
    return {};
}

// The ten images of a strip, each Size wide.
std::vector<QPixmap> SplitStrip(const QImage& Strip, int Size) {
    // Image i is cut at x = i * Size, so with Size 16 image 3 covers columns 48 to 63. Ten pixmaps
    // come back even for a null strip, so the fixed indexes used on FSmall stay in range.
    std::vector<QPixmap> out;
    for (int i = 0; i < 10; ++i)
        out.push_back(Strip.isNull() ? QPixmap(Size, Size) : QPixmap::fromImage(Strip.copy(i * Size, 0, Size, Size)));
    // A new QPixmap has undefined content, so the placeholders must be filled before they are
    // shown.
    if (Strip.isNull())
        for (QPixmap& p : out) p.fill(Qt::transparent);
    return out;
}

}  // namespace

// Compares the name exactly with the names of types 0 to 17 and returns the first match, or -1 for
// a name that is none of them.
int TypeIndexOfName(const std::string& Name) {
    for (int i = 0; i <= 17; ++i)
        if (ResTypeName(i) == Name) return i;
    return -1;
}

// Maps a type name to its place in the image strips: type 2 gives image 5, type 3 gives image 3,
// and an unknown name gives the general image 2. The values run from 2 to 9, within the ten images
// of SplitStrip; images 0 and 1 are left for the collapsed and expanded type nodes.
int TypeImageIndex(const std::string& Name) {
    static constexpr int kImages[18] = {2, 4, 5, 3, 2, 2, 6, 2, 2, 2, 2, 7, 2, 2, 2, 2, 8, 9};
    const int t = TypeIndexOfName(Name);
    return t < 0 ? 2 : kImages[t];
}

// BuildForm has to come first, because FormCreate puts pictures on the controls it makes and may
// already open a file into them.
TMainForm::TMainForm(const QStringList& Params, QWidget* parent) : QMainWindow(parent) {
    setObjectName("MainForm");
    BuildForm();
    FormCreate(Params);
}

TMainForm::~TMainForm() {
    // The controls outlive this object's members while the base class frees
    // them: no handler may run on their way out.
    FResources->blockSignals(true);
    FPrevFiles->blockSignals(true);
    FListView->OnEnter = nullptr;
    FListView->OnDblClick = nullptr;
    FSplitter->removeEventFilter(this);
    // FormDestroy: the open image goes with the window.
    FExeImage.reset();
}

// Creates the controls, then the menu, and connects the signals last, so nothing set during
// construction reaches a handler. Each handler runs its method through Guarded; a new command
// should be connected the same way.
void TMainForm::BuildForm() {
    resize(800, 520);
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    FToolBar = new QWidget(central);
    FToolBar->setObjectName("ToolBar");
    auto* tb = new QHBoxLayout(FToolBar);
    tb->setContentsMargins(2, 2, 2, 2);
    FPrevFiles = new QComboBox(FToolBar);
    FPrevFiles->setObjectName("PrevFiles");
    FPrevFiles->setMinimumWidth(300);
    tb->addWidget(FPrevFiles);
    FClipCopy = new QToolButton(FToolBar);
    FClipCopy->setObjectName("ClipCopy");
    FClipCopy->setToolTip("Copy to clipboard");
    FClipCopy->setEnabled(false);
    tb->addWidget(FClipCopy);
    static const char* const kViewNames[4] = {"TbLargeIcons", "TbSmallIcons", "TbList", "TbDetails"};
    static const char* const kViewHints[4] = {"Large Icons", "Small Icons", "List", "Details"};
    // The index kept as "Tag" is cast to TViewStyle in TbViewClick, so the order of these buttons
    // must follow that enumeration. Auto-exclusive buttons under one parent act as a group:
    // checking one releases the others.
    for (int i = 0; i < 4; ++i) {
        auto* b = new QToolButton(FToolBar);
        b->setObjectName(kViewNames[i]);
        b->setToolTip(kViewHints[i]);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setProperty("Tag", i);
        tb->addWidget(b);
        FViewButtons[size_t(i)] = b;
    }
    FViewButtons[3]->setChecked(true);
    tb->addStretch(1);
    outer->addWidget(FToolBar);

    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    FTreeViewPanel = new QWidget(central);
    FTreeViewPanel->setObjectName("TreeViewPanel");
    FTreeViewPanel->setFixedWidth(228);
    auto* tl = new QVBoxLayout(FTreeViewPanel);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(0);
    auto* tcap = new QLabel(" Resources", FTreeViewPanel);
    tcap->setFrameShape(QFrame::Panel);
    tcap->setFrameShadow(QFrame::Raised);
    tl->addWidget(tcap);
    FResources = new QTreeWidget(FTreeViewPanel);
    FResources->setObjectName("Resources");
    FResources->setHeaderHidden(true);
    FResources->setIndentation(19);
    // Node texts must stay as BuildTree wrote them: the type is looked up from the parent's text,
    // and a double click in the list finds its node by text.
    FResources->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tl->addWidget(FResources);
    body->addWidget(FTreeViewPanel);

    FSplitter = new QFrame(central);
    FSplitter->setObjectName("Splitter");
    FSplitter->setFixedWidth(2);
    FSplitter->setCursor(Qt::SplitHCursor);
    // A plain frame has no mouse signals, so its presses, moves and releases are picked up in
    // eventFilter.
    FSplitter->installEventFilter(this);
    body->addWidget(FSplitter);

    auto* lvp = new QWidget(central);
    lvp->setObjectName("ListViewPanel");
    auto* ll = new QVBoxLayout(lvp);
    ll->setContentsMargins(0, 0, 0, 0);
    ll->setSpacing(0);
    FListViewCaption = new QLabel(lvp);
    FListViewCaption->setObjectName("ListViewCaption");
    FListViewCaption->setFrameShape(QFrame::Panel);
    FListViewCaption->setFrameShadow(QFrame::Raised);
    ll->addWidget(FListViewCaption);
    // SetPage passes its page constant straight on as an index into this stack, so the order of
    // the addWidget calls matters: list 0, picture 1, not implemented 2, blank 3, binary 4.
    // Inserting a page in between would shift the ones after it.
    FNotebook = new QStackedWidget(lvp);
    FNotebook->setObjectName("Notebook");
    FListView = new TListView(FNotebook);
    FListView->setObjectName("ListView");
    FNotebook->addWidget(FListView);
    FImageViewer = new QLabel(FNotebook);
    FImageViewer->setObjectName("ImageViewer");
    FImageViewer->setAlignment(Qt::AlignCenter);
    FNotebook->addWidget(FImageViewer);
    auto* other = new QLabel("Viewer Not Implemented", FNotebook);
    other->setObjectName("OtherViewPage");
    FNotebook->addWidget(other);
    auto* blank = new QWidget(FNotebook);
    blank->setObjectName("Blank");
    FNotebook->addWidget(blank);
    FBinView = new QPlainTextEdit(FNotebook);
    FBinView->setObjectName("BinView");
    FBinView->setReadOnly(true);
    FBinView->setLineWrapMode(QPlainTextEdit::NoWrap);
    FBinView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FBinView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed("Fixedsys");
    // The hint makes Qt choose another typewriter font where Fixedsys is not installed; without
    // equal character widths the columns of a dump would not line up.
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    FBinView->setFont(fixed);
    FNotebook->addWidget(FBinView);
    ll->addWidget(FNotebook);
    body->addWidget(lvp, 1);
    outer->addLayout(body, 1);
    setCentralWidget(central);

    for (size_t i = 0; i < 2; ++i) {
        FStatusPanels[i] = new QLabel(statusBar());
        FStatusPanels[i]->setFixedWidth(i == 0 ? 150 : 500);
        statusBar()->addWidget(FStatusPanels[i]);
    }

    // The menu.
    QMenu* file = menuBar()->addMenu("&File");
    auto add = [](QMenu* m, const char* text, const char* name) {
        QAction* a = m->addAction(text);
        a->setObjectName(name);
        return a;
    };
    QAction* open = add(file, "&Open...", "miFileOpen");
    QAction* close = add(file, "&Close", "miFileClose");
    FmiFileSave = add(file, "&Save Resource...", "miFileSave");
    FmiSaveView = add(file, "Save &View...", "miSaveView");
    file->addSeparator();
    QAction* exitItem = add(file, "E&xit", "miFileExit");
    QMenu* edit = menuBar()->addMenu("&Edit");
    FmiEditCopy = add(edit, "&Copy", "miEditCopy");
    FmiEditCopy->setShortcut(QKeySequence("Ctrl+C"));
    FViewMenu = menuBar()->addMenu("&View");
    FmiViewToolbar = add(FViewMenu, "&Toolbar", "miViewToolbar");
    FmiViewStatusBar = add(FViewMenu, "Status &Bar", "miViewStatusBar");
    FViewMenu->addSeparator();
    FmiBinAsHex = add(FViewMenu, "Binary as &Hex", "miBinAsHex");
    FmiBinAsAscii = add(FViewMenu, "Binary as Asc&ii", "miBinAsAscii");
    FmiBinAsText = add(FViewMenu, "Binary as Te&xt", "miBinAsText");
    FViewMenu->addSeparator();
    static const char* const kItemTexts[4] = {"Lar&ge Icons", "S&mall Icons", "&List", "&Details"};
    static const char* const kItemNames[4] = {"miViewLargeIcons", "miViewSmallIcons", "miViewList", "miViewDetails"};
    // The tags match those of the tool buttons, since SelectListViewType uses them to find the
    // button to click and ViewMenuDropDown compares them with the list's view style.
    for (int i = 0; i < 4; ++i) {
        QAction* a = add(FViewMenu, kItemTexts[i], kItemNames[i]);
        a->setCheckable(true);
        a->setProperty("Tag", i);
        FViewItems[size_t(i)] = a;
    }
    for (QAction* a : {FmiViewToolbar, FmiViewStatusBar, FmiBinAsHex, FmiBinAsAscii, FmiBinAsText})
        a->setCheckable(true);
    FmiBinAsHex->setChecked(true);
    QMenu* help = menuBar()->addMenu("&Help");
    QAction* about = add(help, "&About", "miHelpAbout");

    connect(open, &QAction::triggered, this, [this] { Guarded([this] { FileOpen(); }); });
    connect(close, &QAction::triggered, this, [this] { Guarded([this] { miFileCloseClick(); }); });
    connect(FmiFileSave, &QAction::triggered, this, [this] { Guarded([this] { SaveResource(); }); });
    connect(FmiSaveView, &QAction::triggered, this, [this] { Guarded([this] { miSaveViewClick(); }); });
    connect(exitItem, &QAction::triggered, this, [this] { Guarded([this] { FileExit(); }); });
    connect(FmiEditCopy, &QAction::triggered, this, [this] { Guarded([this] { EditCopy(); }); });
    connect(FClipCopy, &QToolButton::clicked, this, [this] { Guarded([this] { EditCopy(); }); });
    // The checks are brought up to date just before the menu opens, so code that hides a bar or
    // changes the list style need not touch the menu.
    connect(FViewMenu, &QMenu::aboutToShow, this, [this] { Guarded([this] { ViewMenuDropDown(); }); });
    connect(FmiViewToolbar, &QAction::triggered, this, [this] { Guarded([this] { miViewToolbarClick(); }); });
    connect(FmiViewStatusBar, &QAction::triggered, this, [this] { Guarded([this] { ToggleStatusBar(); }); });
    // The triggered signal comes from a user's choice and not from setChecked, so BinModeClick can
    // set the checks of all three items without calling itself again.
    connect(FmiBinAsHex, &QAction::triggered, this, [this] { Guarded([this] { miBinAsHexClick(); }); });
    connect(FmiBinAsAscii, &QAction::triggered, this, [this] { Guarded([this] { miBinAsAsciiClick(); }); });
    connect(FmiBinAsText, &QAction::triggered, this, [this] { Guarded([this] { miBinAsTextClick(); }); });
    for (QAction* a : FViewItems)
        connect(a, &QAction::triggered, this, [this, a] { Guarded([this, a] { SelectListViewType(a); }); });
    connect(about, &QAction::triggered, this, [this] { Guarded([this] { ShowAboutBox(); }); });
    for (int i = 0; i < 4; ++i)
        connect(FViewButtons[size_t(i)], &QToolButton::clicked, this,
                [this, i] { Guarded([this, i] { TbViewClick(i); }); });
    // The activated signal is sent for a user's choice only. FileOpen can therefore set the
    // current index without having the file opened a second time.
    connect(FPrevFiles, &QComboBox::activated, this, [this] { Guarded([this] { PrevFilesClick(); }); });
    // Unlike activated above, this signal also comes when code changes the current node or clears
    // the tree. Code that does not want a view shown for such a change sets FBusy around it.
    connect(FResources, &QTreeWidget::currentItemChanged, this, [this] { Guarded([this] { ResourcesChange(); }); });
    connect(FResources, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* n) { Guarded([this, n] { ResourcesExpanded(n); }); });
    connect(FResources, &QTreeWidget::itemCollapsed, this,
            [this](QTreeWidgetItem* n) { Guarded([this, n] { ResourcesCollapsed(n); }); });
    FListView->OnEnter = [this] { Guarded([this] { ListViewEnter(); }); };
    FListView->OnDblClick = [this] { Guarded([this] { ListViewDblClick(); }); };
}

// Second half of the construction: hooks up the application, prepares the dialogs, loads the
// pictures and sets the empty state. A file given as the first parameter is opened at the very
// end, when all of that is in place.
void TMainForm::FormCreate(const QStringList& Params) {
    SetPendingEventsHandler([] { Application().ProcessMessages(); });
    Application().SetHandle(static_cast<QWidget*>(this));
    Application().PressFocusedButtonOnEnter();
    FSplitControl = std::make_unique<TSplitControl>(this);
    FOd.Owner = this;
    FOd.Filter = LoadStr(sOpenFilter);
    FSd.Owner = this;
    FSd.Filter = LoadStr(sSaveFilter);
    FSd.OverwritePrompt = true;
    // Declared outside the try block because ProgramBitmap reads through a pointer to it further
    // down. If the open fails it stays empty, the pointer is null and the strips become
    // transparent placeholders.
    std::optional<winapi::ResourceImage> module;
    try {
        module = winapi::ResourceImage::Open(winapi::ThisModuleFile());
    } catch (const std::exception&) {
        // A program without its resource image shows no pictures.
    }
    const winapi::ResourceImage* m = module ? &*module : nullptr;
    FSmall = SplitStrip(ProgramBitmap(m, u"SMALLIMAGES", 0), 16);
    FLarge = SplitStrip(ProgramBitmap(m, u"LARGEIMAGES", 0), 32);
    FListView->SetLargeImages(FLarge);
    FListView->SetSmallImages(FSmall);
    FClipCopy->setIcon(QPixmap::fromImage(ProgramBitmap(m, u"", 5)));
    // The button pictures are numbered in tag order: button 0 takes bitmap 6 and button 3 takes
    // bitmap 9.
    for (size_t i = 0; i < 4; ++i) FViewButtons[i]->setIcon(QPixmap::fromImage(ProgramBitmap(m, u"", uint16_t(6 + i))));
    for (QToolButton* b : {FClipCopy, FViewButtons[0], FViewButtons[1], FViewButtons[2], FViewButtons[3]}) {
        b->setFixedSize(24, 23);
        b->setIconSize(QSize(20, 19));
    }
    setWindowTitle(AnsiToQString(LoadStr(sMainCaption)));
    EnableFileCommands(false);
    SetPage(pgBlank);
    // Only the first parameter counts, and only if it names an existing file; otherwise the window
    // starts blank without a message.
    if (!Params.isEmpty() && QFileInfo(Params.first()).isFile()) {
        show();
        Guarded([&] { OpenImage(QStringToFileName(Params.first())); });
        // The keys go to the tree, not to the first control of the tool bar.
        FResources->setFocus();
    }
}

// Holds are counted, not flagged, so they can nest: an inner scope that ends does not release an
// outer one. OpenImage, FileOpen, PrevFilesClick and miFileCloseClick ask Held() first and return
// at once when it is true.
TMainForm::THold::THold(TMainForm* Form) : FForm(Form) { ++Form->FHolds; }

TMainForm::THold::~THold() {
    // The scope can outlast the form, because events served inside it may close the window; the
    // counter is touched only while FForm still points to one.
    if (FForm) --FForm->FHolds;
}

// FBinLines and FPicture are what the save and copy commands work from, so they must be emptied
// along with the controls; clearing the controls alone would leave the former content available to
// copy. FViewSerial goes up here as it does for each selection shown.
void TMainForm::ClearViews() {
    ++FViewSerial;
    FBinView->clear();
    FBinLines.clear();
    FPicture = QImage();
    FImageViewer->clear();
}

int TMainForm::Page() const { return FNotebook->currentIndex(); }

void TMainForm::SetPage(int Page) { FNotebook->setCurrentIndex(Page); }

// The at() call throws for a panel other than 0 or 1; a negative number becomes a huge size_t and
// is caught by the same check.
std::string TMainForm::StatusText(int Panel) const { return QStringToAnsi(FStatusPanels.at(size_t(Panel))->text()); }

std::string TMainForm::ListCaption() const { return QStringToAnsi(FListViewCaption->text()); }

void TMainForm::EnableFileCommands(bool On) {
    FmiFileSave->setEnabled(On);
    FmiSaveView->setEnabled(On);
    FmiEditCopy->setEnabled(On);
    FClipCopy->setEnabled(On);
}

// Does nothing while a hold is in force, because replacing the image would take away the items
// that running code, tree nodes and list rows still point to.
void TMainForm::OpenImage(const std::string& FileName) {
    if (Held()) return;
    // The new image is read whole before anything changes, so a failing
    // file leaves the previous one open and shown.
    auto image = std::make_unique<TExeImage>(FileName);
    FImageOpen = true;
    // The previous image is freed here while the tree still carries addresses of its items.
    // BuildTree clears the tree next, so nothing put in between may serve events or read a node's
    // item.
    FExeImage = std::move(image);
    // The file name is the system's bytes, the rest 1252 text.
    setWindowTitle(
        AnsiToQString(Format("%s -> (%s) ", {LoadStr(sMainCaption), FExeImage->IsNe() ? "16Bit" : "32Bit"})) +
        FileNameToQString(FileName) + QStringLiteral(" "));
    // A QPointer turns null when its object is destroyed. Wherever a call may serve events, and so
    // close this window, the methods test such a pointer before they touch a member again.
    const QPointer<TMainForm> self(this);
    BuildTree();
    // The tree's first selection serves events: a Close served there left
    // no file open, and the commands follow what is open now.
    if (!self) return;
    EnableFileCommands(FExeImage != nullptr);
    Application().ProcessMessages();
}

// Replaces the whole tree with one root for each resource type and one child for each resource.
// FBusy stays set meanwhile, so clearing and filling the tree does not start ResourcesChange.
void TMainForm::BuildTree() {
    THourGlass hg;
    FBusy = true;
    SetPage(pgBlank);
    FListView->Clear();
    // No view of the previous file stays behind, shown or saved.
    ClearViews();
    FResources->setUpdatesEnabled(false);
    FResources->clear();
    const TResourceList* list = FExeImage->ResourceList();
    for (const TResourceList::TTypeEntry& t : list->TypeList) {
        // Group types get no node, whether their name is spelled with a space or without.
        if (t.Name == "GROUP ICON" || t.Name == "GROUP CURSOR" || t.Name == "GROUPICON" || t.Name == "GROUPCURSOR")
            continue;
        auto* root = new QTreeWidgetItem(FResources, QStringList(AnsiToQString(t.Name)));
        root->setIcon(0, FSmall[0]);
        const QIcon image(FSmall[size_t(TypeImageIndex(t.Name))]);
        auto addChild = [&](TResourceItem* item) {
            auto* n = new QTreeWidgetItem(root, QStringList(AnsiToQString(item->Name)));
            // The node borrows the item and does not own it: the address is good only as long as
            // FExeImage is the image this tree was built from. NodeItem turns the number back into
            // a pointer.
            n->setData(0, kItemRole, QVariant::fromValue(reinterpret_cast<quintptr>(item)));
            n->setIcon(0, image);
        };
        // The first resource of a type carries the others in its Children, so an item with two
        // children gives three nodes side by side under the root. A type without an item keeps a
        // root with no nodes below.
        if (t.Item) {
            addChild(t.Item);
            for (const TResourceChild& c : t.Item->Children) addChild(c.Item);
        }
    }
    FResources->setUpdatesEnabled(true);
    // Must be reset before the first type is selected: that selection is meant to run
    // ResourcesChange and fill the list. With no types at all the page stays blank.
    FBusy = false;
    if (FResources->topLevelItemCount() > 0) FResources->setCurrentItem(FResources->topLevelItem(0));
}

void TMainForm::ResourcesExpanded(QTreeWidgetItem* Node) { Node->setIcon(0, FSmall[1]); }

void TMainForm::ResourcesCollapsed(QTreeWidgetItem* Node) { Node->setIcon(0, FSmall[0]); }

// Repaints the tree and serves pending events first, so the new selection is visible before a
// possibly slow view is built. Those events may move the selection again, which is why
// ShowSelection reads the current node itself and is not handed one.
void TMainForm::ResourcesChange() {
    if (FBusy) return;
    FResources->repaint();
    const QPointer<TMainForm> self(this);
    Application().ProcessMessages();
    if (self)  // the pending events may have closed the window
        ShowSelection();
}

// Returns null for a null node, for a type node, whose missing data converts to 0, and for any
// node once no image is open. Callers rely on null meaning that there is no resource to read.
TResourceItem* TMainForm::NodeItem(QTreeWidgetItem* Node) const {
    // Nodes outlive their image for a moment while Close clears the tree.
    if (!Node || !FExeImage) return nullptr;
    return reinterpret_cast<TResourceItem*>(Node->data(0, kItemRole).value<quintptr>());
}

// Shows the current node: a type with resources as a list, a single resource as picture, strings,
// version or dump by its type number. The hold keeps the image, and with it the item pointer, in
// place while the view is built, even if events are served on the way.
void TMainForm::ShowSelection() {
    QTreeWidgetItem* node = FResources->currentItem();
    if (!node || !FExeImage) return;
    THold hold(this);
    ++FViewSerial;
    const QPointer<TMainForm> self(this);
    THourGlass hg;
    if (node->childCount() > 0) {
        ShowTypeList(node);
        return;
    }
    QTreeWidgetItem* parent = node->parent();
    TResourceItem* item = NodeItem(node);
    // A type root without children ends here, as it has no parent and no item.
    if (!parent || !item) return;
    const int t = TypeIndexOfName(Text(parent));
    // The picture, string and version views read the bytes as their type
    // number; a resource of another type under the same name (a type named
    // by a string, such as "BITMAP") is dumped like any other.
    const bool ownType = item->ResType == t;
    // The value -1 matches no case, so a type without a known name and a type that merely shares
    // one both end in the dump. Numbers without a view of their own, such as 17, go there too.
    switch (ownType ? t : -1) {
    case 1:
    case 2:
    case 3:
        ShowPicture();
        SetPage(pgImageView);
        break;
    case 6:
        ShowStrings();
        SetPage(pgListView);
        break;
    case 16:
        ShowVersion();
        SetPage(pgListView);
        break;
    default:
        // The page is switched only when ShowBinary reports success; otherwise the page shown
        // before stays.
        if (ShowBinary()) SetPage(pgBinaryView);
        // The dump may have asked a question, during which another view
        // may have been shown.
        if (!self || FResources->currentItem() != node) return;
        break;
    }
    if (t != -1) {
        FListViewCaption->setText(AnsiToQString(Format(" %s: %s", {Text(parent), Text(node)})));
        SetStatus(0, "");
        // Both numbers are hexadecimal: an item of 256 bytes at offset 4096 reads "Offset: 1000
        // Size: 100".
        SetStatus(1, Format(" Offset: %x  Size: %x", {item->Offset, item->Size}));
    }
}

// Drops the old picture first, so a resource that fails to decode leaves an empty view and not the
// previous picture. FPicture keeps the decoded image for EditCopy. The caller must have checked
// that the current node has an item, since it is used here without a test.
void TMainForm::ShowPicture() {
    FPicture = QImage();
    FImageViewer->clear();
    QImage image;
    NodeItem(FResources->currentItem())->AssignTo(image);
    FPicture = image;
    FImageViewer->setPixmap(QPixmap::fromImage(FPicture));
}

void TMainForm::ShowTypeList(QTreeWidgetItem* Node) {
    FBusy = true;
    FListView->BeginUpdate();
    // Has to precede the rows because it clears the list. It also sets FListMode to lmResources,
    // which SaveResource requires before it takes a row's data for a resource item.
    SetColumns(lmResources);
    const std::string typeName = Text(Node);
    const int image = TypeImageIndex(typeName);
    for (int i = 0; i < Node->childCount(); ++i) {
        QTreeWidgetItem* c = Node->child(i);
        TResourceItem* item = NodeItem(c);
        // The numbers are padded with zeros to a fixed width: offset 4096 becomes 0001000 and size
        // 256 becomes 00100. The item goes along as the row's data for SaveResource.
        FListView->AddRow(Text(c), {Format("%.7x", {item->Offset}), Format("%.5x", {item->Size})}, image, item);
    }
    FListViewCaption->setText(AnsiToQString(" " + typeName));
    SetStatus(0, Format(" %d object(s)", {FListView->Count()}));
    if (Node->childCount() > 0) SetStatus(1, Format(" Offset: %x", {NodeItem(Node->child(0))->Offset}));
    SetPage(pgListView);
    // The first row becomes current; the focus stays where the user is, so
    // the tree's keys go on moving through the tree.
    FListView->SetSelected(0);
    FListView->EndUpdate();
    FBusy = false;
}

// Records what kind of rows the list is about to hold and empties it, so rows of one mode never
// stand under the headings of another. The two-column modes give the third column an empty title
// and no width.
void TMainForm::SetColumns(int Mode) {
    FListMode = Mode;
    FListView->Clear();
    switch (Mode) {
    case lmStrings:
        FListView->SetColumns(
            {{"Ordinal", 60, Qt::AlignRight}, {"String", 400, Qt::AlignLeft}, {"", 0, Qt::AlignLeft}});
        break;
    case lmVersion:
        FListView->SetColumns({{"Title", 150, Qt::AlignLeft}, {"Value", 400, Qt::AlignLeft}, {"", 0, Qt::AlignLeft}});
        break;
    default:
        FListView->SetColumns(
            {{"Name", 150, Qt::AlignLeft}, {"Offset", 80, Qt::AlignLeft}, {"Size", 80, Qt::AlignLeft}});
        break;
    }
}

// A node without an item yields no bytes, just as an empty resource would.
std::vector<uint8_t> TMainForm::ReadNodeData(QTreeWidgetItem* Node) const {
    TResourceItem* item = NodeItem(Node);
    if (!item) return {};
    return item->ReadData();
}

void TMainForm::SetStatus(int Panel, const std::string& Text) {
    QLabel* l = FStatusPanels.at(size_t(Panel));
    l->setText(AnsiToQString(Text));
    // Painted at once, so the text appears even while a longer operation keeps the event loop
    // waiting.
    l->repaint();
}

void TMainForm::FileOpen() {
    if (Held()) return;
    std::string chosen;
    if (!OpenDialogExecute(FOd, chosen)) return;
    FOd.FileName = chosen;
    const QString name = FileNameToQString(FOd.FileName);
    // A name already in the box is not added again; a new one goes to the top. This happens before
    // the file is read, so a file that fails to open is listed as well.
    if (FPrevFiles->findText(name, Qt::MatchExactly) < 0) {
        FPrevFiles->insertItem(0, name);
        FPrevFiles->setCurrentIndex(0);
    }
    OpenImage(FOd.FileName);
}

void TMainForm::PrevFilesClick() {
    if (Held() || FPrevFiles->currentIndex() < 0) return;
    OpenImage(QStringToFileName(FPrevFiles->currentText()));
}

// Works in two steps. First the image is freed, the commands are disabled and a blank page is
// painted, with events served under a hold; then the tree, list and views are cleared. In between,
// the nodes still carry old addresses, but NodeItem returns null because FExeImage is empty.
void TMainForm::miFileCloseClick() {
    if (Held()) return;
    const QPointer<TMainForm> self(this);
    {
        // No file may open between freeing the image and clearing its tree.
        THold hold(this);
        FExeImage.reset();
        FImageOpen = false;
        EnableFileCommands(false);
        SetPage(pgBlank);
        FNotebook->repaint();
        Application().ProcessMessages();
        if (!self) return;
    }
    setUpdatesEnabled(false);
    // Clearing the tree changes its current node; FBusy keeps that from starting another view.
    FBusy = true;
    FResources->clear();
    FBusy = false;
    FListView->Clear();
    ClearViews();
    setUpdatesEnabled(true);
    FListViewCaption->clear();
    SetStatus(0, "");
    SetStatus(1, "");
    setWindowTitle(AnsiToQString(LoadStr(sMainCaption)));
}

// Saves the current tree node's resource. When a type node is current, the selected list row
// decides instead, provided ShowTypeList filled the list; FListMode is checked because only then
// is the cast of the row's data right.
void TMainForm::SaveResource() {
    TResourceItem* item = NodeItem(FResources->currentItem());
    if (!item && FExeImage && FListMode == lmResources && FListView->Selected() >= 0)
        item = static_cast<TResourceItem*>(FListView->Data(FListView->Selected()));
    if (!item) throw std::runtime_error(LoadStr(sUnableToSave));
    // The item stays the open image's while the dialog is up.
    THold hold(this);
    const QPointer<TMainForm> self(this);
    const TExeImage* image = FExeImage.get();
    THourGlass hg;
    // Loaded anew each time, because miSaveViewClick shares this dialog and puts its own filter in
    // it.
    FSd.Filter = LoadStr(sSaveFilter);
    // Each index picks an entry of the filter text loaded above, so the two must change together:
    // 4 goes with CUR, 2 with BMP, 3 with ICO, 6 with TXT and 5 with DFM. Other types take entry 1
    // and get no default extension.
    switch (item->ResType) {
    case 1:
        FSd.FilterIndex = 4;
        FSd.DefaultExt = "CUR";
        break;
    case 2:
        FSd.FilterIndex = 2;
        FSd.DefaultExt = "BMP";
        break;
    case 3:
        FSd.FilterIndex = 3;
        FSd.DefaultExt = "ICO";
        break;
    case 6:
        FSd.FilterIndex = 6;
        FSd.DefaultExt = "TXT";
        break;
    case 17:
        FSd.FilterIndex = 5;
        FSd.DefaultExt = "DFM";
        break;
    default:
        FSd.FilterIndex = 1;
        FSd.DefaultExt.clear();
        break;
    }
    // The order of the tests matters: the window must still exist before its FExeImage can be
    // read. The saved image pointer is only compared, to make sure that the item still belongs to
    // the open image.
    if (!SaveDialogExecute(FSd) || !self || FExeImage.get() != image) return;
    item->SaveToFile(FSd.FileName);
}

// Joins each row with commas and leaves out cells that are blank after trimming: "LOGO", "0001000"
// and "00100" give "LOGO,0001000,00100". A comma inside a cell is not quoted, and each string
// already ends in CR LF.
std::vector<std::string> TMainForm::ListViewToStrings() const {
    std::vector<std::string> out;
    for (int r = 0; r < FListView->Count(); ++r) {
        std::string s = FListView->Caption(r);
        for (const std::string& sub : FListView->SubItems(r)) {
            const std::string t = TrimText(sub);
            if (!t.empty()) s += "," + t;
        }
        out.push_back(s + "\r\n");
    }
    return out;
}

void TMainForm::WriteLines(const std::string& FileName, const std::vector<std::string>& Lines) const {
    TFileOut out(FileName);
    for (const std::string& l : Lines) {
        out.WriteStr(l);
        out.WriteStr("\r\n");
    }
    // Reached only when every line has been written; an exception on the way skips the commit.
    out.Commit();
}

void TMainForm::miSaveViewClick() {
    if (Page() == pgImageView) {
        SaveResource();
        return;
    }
    // The view as it was asked for is saved, whatever the dialog's time
    // let happen to the window.
    THold hold(this);
    const QPointer<TMainForm> self(this);
    // Page and lines are fixed before the dialog opens, because events served during it may show
    // another view and replace FBinLines.
    const int page = Page();
    std::vector<std::string> lines;
    if (page == pgListView)
        lines = ListViewToStrings();
    else if (page == pgBinaryView)
        lines = FBinLines;
    FSd.Filter = "Text Files (*.txt)|*.txt";
    FSd.FilterIndex = 1;
    FSd.DefaultExt = "txt";
    if (!SaveDialogExecute(FSd) || !self) return;
    if (page == pgListView || page == pgBinaryView) WriteLines(FSd.FileName, lines);
}

void TMainForm::EditCopy() {
    THourGlass hg;
    if (Page() == pgImageView) {
        // PictureToBitmap: the picture drawn on a new bitmap of its size.
        QImage bitmap;
        // The new bitmap has no alpha channel, so it is filled with white first and transparent
        // parts of the picture come out white. The painter ends with this block, before the bitmap
        // goes to the clipboard.
        if (!FPicture.isNull()) {
            bitmap = QImage(FPicture.size(), QImage::Format_RGB32);
            bitmap.fill(Qt::white);
            QPainter p(&bitmap);
            p.drawImage(0, 0, FPicture);
        }
        Clipboard().SetImage(bitmap);
        return;
    }
    std::string text;
    // Rows from ListViewToStrings bring their own line ends, while the dump lines have none and
    // get them here.
    if (Page() == pgListView)
        for (const std::string& s : ListViewToStrings()) text += s;
    else if (Page() == pgBinaryView)
        for (const std::string& s : FBinLines) text += s + "\r\n";
    Clipboard().SetText(text);
}

void TMainForm::FileExit() { close(); }

// Takes each check from the actual state of the bars and the list, so the menu is right however
// that state came about.
void TMainForm::ViewMenuDropDown() {
    FmiViewToolbar->setChecked(FToolBar->isVisible());
    FmiViewStatusBar->setChecked(statusBar()->isVisible());
    for (QAction* a : FViewItems) a->setChecked(a->property("Tag").toInt() == int(FListView->ViewStyle()));
}

void TMainForm::miViewToolbarClick() { FToolBar->setVisible(!FToolBar->isVisible()); }

void TMainForm::ToggleStatusBar() { statusBar()->setVisible(!statusBar()->isVisible()); }

// Modes are 0 for hex, 1 for ASCII and 2 for text. Clicking the active mode makes Qt uncheck its
// item, and the setChecked calls put the check back. The dump is rebuilt only if the mode really
// changed and the binary page is showing.
void TMainForm::BinModeClick(int Mode) {
    // A click on a checkable item toggles it; the checks always follow the mode.
    const bool same = FBinMode == Mode;
    FBinMode = Mode;
    FmiBinAsHex->setChecked(Mode == 0);
    FmiBinAsAscii->setChecked(Mode == 1);
    FmiBinAsText->setChecked(Mode == 2);
    if (!same && Page() == pgBinaryView) ShowBinary();
}

void TMainForm::miBinAsHexClick() { BinModeClick(0); }
void TMainForm::miBinAsAsciiClick() { BinModeClick(1); }
void TMainForm::miBinAsTextClick() { BinModeClick(2); }

void TMainForm::SelectListViewType(QAction* Item) {
    const int tag = Item->property("Tag").toInt();
    // Goes through the tool button, so menu and tool bar share one path: the click checks the
    // button and runs TbViewClick. The tag is tested first, as it becomes an array index.
    if (tag >= 0 && tag < 4) FViewButtons[size_t(tag)]->click();
}

void TMainForm::TbViewClick(int Tag) {
    FListView->SetViewStyle(TViewStyle(Tag));
    FViewButtons[size_t(Tag)]->setChecked(true);
    Application().ProcessMessages();
}

void TMainForm::ShowAboutBox() {
    TSplash box(this);
    box.exec();
}

// Gives the keyboard a starting row when the list is entered with nothing selected. A list with a
// single row is left as it is.
void TMainForm::ListViewEnter() {
    if (FListView->Count() > 1 && FListView->Selected() < 0) {
        FListView->SetSelected(0);
        FListView->SetFocused(0);
    }
}

// Opens the resource of the chosen row by finding the tree node with the same text below the
// current node, making it current and showing it. Without a selected row the focused one is taken;
// with neither, nothing happens.
void TMainForm::ListViewDblClick() {
    if (FListView->Count() == 0) return;
    if (FListView->Selected() < 0 && FListView->Focused() >= 0) FListView->SetSelected(FListView->Focused());
    const int row = FListView->Selected();
    if (row < 0) return;
    QTreeWidgetItem* node = FResources->currentItem();
    if (!node) return;
    node->setExpanded(true);
    const QString caption = AnsiToQString(FListView->Caption(row));
    QTreeWidgetItemIterator it(node);
    // The first step moves from the type node to its first child. The iterator would run on into
    // the next type, so a node with children ends the search without a result. Of several nodes
    // with the same text the first is taken.
    for (++it; *it; ++it) {
        if ((*it)->childCount() > 0) return;
        if ((*it)->text(0) == caption) break;
    }
    if (!*it) return;
    // Keeps the change of node from starting ResourcesChange, since ShowSelection is called
    // directly below and the view would otherwise be built twice.
    FBusy = true;
    FResources->setCurrentItem(*it);
    FBusy = false;
    FResources->setFocus();
    FResources->repaint();
    ShowSelection();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FSplitter) {
        Guarded([&] {
            if (event->type() == QEvent::MouseButtonPress) {
                auto* me = static_cast<QMouseEvent*>(event);
                // A drag starts only when the left button is the one pressed, no other button is
                // down and no modifier key is held.
                if (me->button() == Qt::LeftButton && me->buttons() == Qt::LeftButton &&
                    me->modifiers() == Qt::NoModifier)
                    FSplitControl->StartSplit(FSplitter, FTreeViewPanel);
            } else if (event->type() == QEvent::MouseMove) {
                auto* me = static_cast<QMouseEvent*>(event);
                // The coordinates are relative to the splitter frame, not to the window. Moves
                // that do not belong to a drag begun here are ignored.
                if (FSplitControl->IsSplitting())
                    FSplitControl->MoveSplit(me->position().toPoint().x(), me->position().toPoint().y());
            } else if (event->type() == QEvent::MouseButtonRelease) {
                if (FSplitControl->IsSplitting()) FSplitControl->FinishSplit();
            }
        });
    }
    // The event is passed on in every case, so the splitter still gets its normal handling after
    // the drag code has seen it.
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (Page() == pgBinaryView) FBinView->viewport()->update();
}

}  // namespace lanterix

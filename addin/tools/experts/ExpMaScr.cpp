// The expert manager's window, its commands and its two entries. The store,
// the load checks and the list of libraries loaded into the running host
// are in ExpertList, which this file only calls.
#include "ExpMaScr.h"

#include "AddinContext.h"
#include "ExpMaDef.h"
#include "ExpMaInf.h"
#include "Splasher.h"
#include "ToolEntries.h"
#include "WindowEntry.h"
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/CommandHold.h"
#include "vcl/Controls.h"
#include "vcl/Cursor.h"
#include "vcl/Dialogs.h"
#include "vcl/Glyphs.h"
#include "vcl/FileDialogs.h"
#include "vcl/Help.h"
#include "vcl/ItemEditing.h"
#include "vcl/Placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include <cstdio>

namespace {

// The system's filter, extended by this platform's library names.
const char* const kFilter = "Delphi Experts (*.dll)|*.DLL;*.SO;*.SO.*";
constexpr int kHelpContext = 40000;
// Positions in TreeImage's list: 0 and 1 show a closed and an open root, the other three the state
// of an expert.
constexpr int kImageCollapsed = 0, kImageExpanded = 1, kImageActive = 17, kImageDisabled = 18, kImageLoaded = 19;

// Holds what SetExpertDialogRunner was given. The local static is made on first use, so the order
// of static initialisation does not matter.
std::function<int(QDialog&)>& DialogRunner() {
    static std::function<int(QDialog&)> runner;
    return runner;
}

// The details and the defaults dialog both pass through here, so one runner replaces both.
int RunDialog(QDialog& Dialog) { return DialogRunner() ? DialogRunner()(Dialog) : Dialog.exec(); }

// The tree's image list: only images 0, 1, 17, 18 and 19 are used.
QIcon TreeImage(int Index) {
    // Painted once, on the first call: pixmaps need a running GUI application, which a static at
    // namespace level could not count on.
    static const std::vector<QIcon> images = [] {
        std::vector<QIcon> v(20);
        // Draws an open or a closed folder shape. The dot appears only for a valid mark colour;
        // the roots pass QColor(), which is invalid, and get none.
        auto paint = [](const QColor& fill, const QColor& mark, bool open) {
            QPixmap p(16, 16);
            p.fill(Qt::transparent);
            QPainter g(&p);
            g.setPen(Qt::black);
            g.setBrush(fill);
            if (open)
                g.drawPolygon(QPolygon({QPoint(1, 5), QPoint(14, 5), QPoint(12, 14), QPoint(1, 14)}));
            else
                g.drawRect(1, 4, 13, 10);
            if (mark.isValid()) {
                g.setBrush(mark);
                g.drawEllipse(5, 6, 6, 6);
            }
            return QIcon(p);
        };
        v[kImageCollapsed] = paint(QColor(128, 128, 0), QColor(), false);
        v[kImageExpanded] = paint(QColor(192, 192, 0), QColor(), true);
        v[kImageActive] = paint(Qt::lightGray, Qt::green, false);
        v[kImageDisabled] = paint(Qt::lightGray, Qt::red, false);
        v[kImageLoaded] = paint(Qt::lightGray, Qt::blue, false);
        return v;
    }();
    // The check keeps an index outside 0 to 19 from reading past the list; an unpainted slot
    // within it gives a null icon just the same.
    return Index >= 0 && Index < 20 ? images[static_cast<size_t>(Index)] : QIcon();
}

std::string Upper(const std::string& s) { return AnsiUpperCase(s); }

std::string NameWithEqualsText(const std::string& Name) {
    return "Expert name " + Name + " cannot be used: an expert name cannot hold \"=\"";
}

}  // namespace

// Taken for a node command's whole run; not taken while another one runs.
class TExpertManager::THold : public TCommandHold {
  public:
    // Shares the window's FBusy with the other holds, so one command at a time gets it; commands
    // return at once when Taken() is false.
    explicit THold(TExpertManager* w) : TCommandHold(w, w->FBusy) {}
};

// Tells whether node pointers taken earlier may still be used. It notes the count of freed nodes
// when made, and holds while the window exists and that count is unchanged. Make it before
// anything that serves events, such as a dialog or a library's entry, and test it before touching
// the node again. If the count was 4 and a removal meanwhile made it 5, it no longer holds, even
// when another node was the one freed.
class TExpertManager::TWatch {
  public:
    explicit TWatch(TExpertManager* w) : FWindow(w), FFreed(w->FNodesFreed) {}
    // The window is tested first, since the count cannot be read from one that is gone.
    bool Holds() const { return FWindow && FWindow->FNodesFreed == FFreed; }

  private:
    QPointer<TExpertManager> FWindow;
    uint64_t FFreed;
};

// --- the tree --------------------------------------------------------------

std::string TExpertNode::Name() const { return QStringToAnsi(text(0)); }

// The image is not part of Qt's own item data, so the view has to be told that it changed.
void TExpertNode::SetImage(int Index) {
    ImageIndex = Index;
    emitDataChanged();
}

// The icon is looked up from ImageIndex on each query. UserRole gives the bare number, so the
// state can be read without comparing icons.
QVariant TExpertNode::data(int Column, int Role) const {
    if (Column == 0 && Role == Qt::DecorationRole) return TreeImage(ImageIndex);
    if (Column == 0 && Role == Qt::UserRole) return ImageIndex;
    return QTreeWidgetItem::data(Column, Role);
}

// Used by sortItems at both levels and blind to case. The roots keep their order under it too, as
// "Active Experts" sorts before "Disabled Experts".
bool TExpertNode::operator<(const QTreeWidgetItem& Other) const {
    return AnsiCompareText(QStringToAnsi(text(0)), QStringToAnsi(Other.text(0))) < 0;
}

// An edited text never reaches the node from here: the commit only hands
// it to the window, which checks it once the view's handler has returned.
class TEditDelegate : public QStyledItemDelegate {
  public:
    TEditDelegate(TExpertManager* w, QObject* parent) : QStyledItemDelegate(parent), FWindow(w) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, o, i);
        // The store holds names in code page 1252.
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setValidator(new TAnsiTextValidator(false, line));
        return editor;
    }
    // Defined after TExpertsTree, whose NodeOf it needs.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    // The window is going: a late commit reaches nothing.
    void Detach() { FWindow = nullptr; }

  private:
    TExpertManager* FWindow;
};

class TExpertsTree : public QTreeWidget {
  public:
    explicit TExpertsTree(TExpertManager* w) : QTreeWidget(w), FWindow(w) {}
    // The handlers below test FWindow, so a detached tree either behaves as a plain Qt tree or
    // does nothing.
    void Detach() { FWindow = nullptr; }
    // Rows may be plain items (the header, an item Qt makes itself): only our
    // own nodes are nodes.
    TExpertNode* NodeOf(const QModelIndex& i) const { return dynamic_cast<TExpertNode*>(itemFromIndex(i)); }
    TExpertNode* NodeAt(const QPoint& p) const { return dynamic_cast<TExpertNode*>(itemAt(p)); }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        // While a text is edited the tree's own keys are off.
        if (FWindow && !FWindow->FEditing) {
            // A key the window has used stops here; otherwise Qt would act on it a second time.
            bool handled = false;
            Guarded([&] { handled = FWindow->TreeKeyDown(e); });
            if (handled) return;
        }
        QTreeWidget::keyPressEvent(e);
    }
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override {
        TExpertNode* node = NodeOf(index);
        if (!FWindow || !node || !node->Entry) return false;  // roots cannot be edited
        // Qt also calls this for triggers that open no editor, so FEditing is set only when one
        // really started.
        const bool started = QTreeWidget::edit(index, trigger, event);
        if (started) FWindow->ExpertsEditing(node);
        return started;
    }
    // Undoes what edit() set, after a commit and a cancel alike, so the window's own keys work
    // again.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        QTreeWidget::closeEditor(editor, hint);
        if (FWindow) FWindow->FEditing = false;
    }
    void startDrag(Qt::DropActions actions) override {
        TExpertNode* n = static_cast<TExpertNode*>(currentItem());
        // ExpertsDragOver refuses the roots, so a drag starts with an expert or not at all.
        if (!FWindow || !n || !FWindow->ExpertsDragOver(n)) return;
        // The drag serves events until the drop; it holds the node meanwhile.
        TExpertManager::THold hold(FWindow);
        if (!hold.Taken()) return;
        // Events served during the drag may destroy the tree, so FDragged is reset only if the
        // tree is still there.
        QPointer<TExpertsTree> self(this);
        FDragged = n;
        QTreeWidget::startDrag(actions);
        if (self) FDragged = nullptr;
    }
    void dragEnterEvent(QDragEnterEvent* e) override {
        // Two kinds of drag are taken: files from elsewhere, known by their URLs, and a node of
        // this tree, known by its source and by FDragged.
        if (e->mimeData()->hasUrls() && e->source() != this) return e->acceptProposedAction();
        if (e->source() == this && FDragged) return e->acceptProposedAction();
        e->ignore();
    }
    void dragMoveEvent(QDragMoveEvent* e) override {
        if (!FWindow) return e->ignore();
        if (e->mimeData()->hasUrls() && e->source() != this) return e->acceptProposedAction();
        TExpertNode* over = NodeAt(e->position().toPoint());
        FWindow->FDropTarget = over;
        // A dragged expert needs a node under the pointer, which decides its new list; over empty
        // space the drag is refused.
        if (e->source() == this && FDragged && over) return e->acceptProposedAction();
        e->ignore();
    }
    void dropEvent(QDropEvent* e) override {
        if (!FWindow) return e->ignore();
        // Files dropped on the tree go to the window's handler, so both places share one path.
        if (e->mimeData()->hasUrls() && e->source() != this) return FWindow->dropEvent(e);
        TExpertNode* over = NodeAt(e->position().toPoint());
        TExpertNode* dragged = FDragged;
        // The move is ours; Qt must not move the item itself.
        e->setDropAction(Qt::IgnoreAction);
        e->accept();
        // The move may ask and load a library: it runs once the view's
        // handler has returned, when no node has been freed since the drop.
        if (dragged && over) {
            TExpertManager* w = FWindow;
            const uint64_t freed = w->FNodesFreed;
            QueueHandler(w, [w, dragged, over, freed] {
                if (w->FNodesFreed == freed) w->ExpertsDragDrop(dragged, over);
            });
        }
    }

  private:
    TExpertManager* FWindow;
    // Set only while startDrag runs; a drop that finds it null moves nothing.
    TExpertNode* FDragged = nullptr;
};

void TEditDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const {
    if (!FWindow) return;
    auto* line = qobject_cast<QLineEdit*>(editor);
    TExpertNode* node = static_cast<TExpertsTree*>(FWindow->Experts)->NodeOf(index);
    if (!line || !node || !node->Entry) return;
    // Read now, because the editor will be gone by the time the queued rename is checked.
    const std::string text = QStringToAnsi(line->text());
    Guarded([&] { FWindow->QueueRename(node, text); });
}

// --- library-wide routines ---------------------------------------------------

bool IsIdeRunning() {
    // Two separate lookups: a window of class TAppBuilder, and a caption whose first 127
    // characters are exactly "Delphi 2.0". The two need not be the same window, and "Delphi 2.0 -
    // Project1" does not match.
    if (!WindowDirectory::FindWindow("TAppBuilder")) return false;
    for (const auto& w : WindowDirectory::ListWindows())
        if (w.Caption.substr(0, 127) == "Delphi 2.0") return true;
    return false;
}

// Why a library was refused goes to the host's report (its message pane);
// under the launcher, which has none, to standard error.
static void LogRefusal(IdeServices* Services, const std::string& Reason) {
    if (Services) {
        // If the report itself throws, the empty handler lets the reason fall through to standard
        // error, so it is not lost.
        try {
            Services->ReportException(Reason);
            return;
        } catch (...) {
        }
    }
    std::fprintf(stderr, "%s\n", Reason.c_str());
}

// Not a silent test: a refusal is logged with its reason and shown in a message box, so callers
// simply stop.
bool IsExpertDll(const std::string& FileName) {
    std::string why;
    if (IsExpertLibrary(FileName, &why)) return true;
    LogRefusal(AddinContext().Services, why);
    MessageDlg(Format("%s is not a proper Expert DLL!", {FileName}), mtError, mbOK);
    return false;
}

// An empty function brings back exec().
void SetExpertDialogRunner(std::function<int(QDialog&)> Runner) { DialogRunner() = std::move(Runner); }

// --- form -------------------------------------------------------------------

TExpertManager::TExpertManager(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FRegistration("TExpertManager", "Expert Manager") {
    setObjectName("ExpertManager");
    SetHelpContextOf(this, kHelpContext);
    InstallFormHelp(this);
    IgnoreEscape(this);
    setProperty("windowClass", QString::fromLatin1("TExpertManager"));
    setWindowTitle("Expert Manager");
    try {
        // BuildForm makes and connects the controls; FormCreate then fills them from the store, so
        // it needs all of them in place.
        BuildForm();
        FormCreate();
    } catch (...) {
        // No destructor of ours runs (a damaged store throws here): the
        // controls torn down with the base window must reach nothing of this.
        DetachControls();
        throw;
    }
    PlaceWindow(this, CentredFrame);
}

TExpertManager::~TExpertManager() {
    // An edit still open is dropped, and nothing the controls emit from now
    // on reaches this half-destroyed window.
    EndOpenEditor(Experts, false);
    // Waiting renames refer to nodes that are about to go; none may be handled from here on.
    FRenames.clear();
    DetachControls();
    // FormDestroy: the records go with the window; the options only when asked.
    for (TExpertNode* root : {ActiveRoot, DisabledRoot})
        for (TExpertNode* n : Children(root)) {
            // Only the records are freed by hand. The nodes belong to the tree, which Qt deletes
            // as a child of the window.
            delete n->Entry;
            n->Entry = nullptr;
        }
    if (SaveOnExit) {
        try {
            TExpertManagerOptions options;
            options.Hints = FHints;
            options.ExpOnLoad = ExpOnLoad;
            options.Toolbar = !Tb->isHidden();
            TExpertStore::SaveOptions(options);
        } catch (...) {
            // A destructor must not throw; the options are simply not saved.
        }
    }
}

// Cuts the way back from the controls to this window. The destructor and the constructor's failure
// path both need it, because Qt deletes the child widgets later, in the base class, when this part
// of the object no longer exists. Experts is tested because BuildForm may throw before it makes
// the tree.
void TExpertManager::DetachControls() {
    if (Experts) {
        if (auto* d = dynamic_cast<TEditDelegate*>(Experts->itemDelegate())) d->Detach();
        static_cast<TExpertsTree*>(Experts)->Detach();
    }
    DisconnectChildren(this);
}

void TExpertManager::BuildForm() {
    resize(243, 378);
    FMenuBar = new QMenuBar(this);
    // The bar has to stay inside the window, since LayoutControls places it and reserves its
    // height.
    FMenuBar->setNativeMenuBar(false);
    QMenu* file = FMenuBar->addMenu("&File");
    mfExit = MakeAction(file, "mfExit", "E&xit");
    QMenu* edit = FMenuBar->addMenu("&Edit");
    meAdd = MakeAction(edit, "meAdd", "&Add Expert...");
    meEdit = MakeAction(edit, "meEdit", "&Edit Details...");
    meRemove = MakeAction(edit, "meRemove", "&Remove Expert");
    meEnable = MakeAction(edit, "meEnable", "E&nable Expert");
    meDisable = MakeAction(edit, "meDisable", "&Disable Expert");
    meDefaults = MakeAction(edit, "meDefaults", "Defa&ults...");
    meStart = MakeAction(edit, "meStart", "&Start Expert");
    QMenu* help = FMenuBar->addMenu("&Help");
    mhTopics = MakeAction(help, "mhTopics", "&Help Topics");
    mhAbout = MakeAction(help, "mhAbout", "&About");

    // The popup has its own set of actions with their own enabled state, so UpdateCommands must
    // set these as well as the Edit menu's.
    Pm = new QMenu(this);
    Pm->setObjectName("Pm");
    pmAdd = MakeAction(Pm, "pmAdd", "&Add Expert...");
    pmEdit = MakeAction(Pm, "pmEdit", "&Edit deatils...");
    pmRemove = MakeAction(Pm, "pmRemove", "&Remove Expert");
    pmEnable = MakeAction(Pm, "pmEnable", "E&nable Expert");
    pmDisable = MakeAction(Pm, "pmDisable", "&Disable Expert");
    pmStart = MakeAction(Pm, "pmStart", "&Start Expert");
    pmDefaults = MakeAction(Pm, "pmDefaults", "Defa&ults...");

    Tb = new QWidget(this);
    Tb->setObjectName("Tb");
    auto* tl = new QHBoxLayout(Tb);
    tl->setContentsMargins(4, 2, 4, 2);
    tl->setSpacing(1);
    auto button = [&](const char* name, const char* text, const char* hint, TGlyph glyph) {
        QToolButton* b = AddToolButton(tl, name, text, hint, glyph);
        b->setFixedSize(25, 25);
        return b;
    };
    SbAdd = button("SbAdd", "+", "Add Expert", TGlyph::Add);
    SbEdit = button("SbEdit", "E", "Edit Expert details", TGlyph::Edit);
    SbDelete = button("SbDelete", "X", "Delete Expert", TGlyph::Delete);
    SbEnable = button("SbEnable", "On", "Enable Expert", TGlyph::Enable);
    SbDisable = button("SbDisable", "Off", "Disable Expert", TGlyph::Disable);
    SbDefaults = button("SbDefaults", "D", "Change default settings", TGlyph::Defaults);
    SbHelp = button("SbHelp", "?", "Help index", TGlyph::Help);
    tl->addStretch(1);

    Experts = new TExpertsTree(this);
    Experts->setObjectName("Experts");
    Experts->setHeaderHidden(true);
    Experts->setColumnCount(1);
    Experts->setIndentation(19);
    Experts->setDragEnabled(true);
    Experts->setAcceptDrops(true);
    Experts->setDropIndicatorShown(true);
    // Qt runs the drag, but the move itself is made by the tree's dropEvent and DragDrop.
    Experts->setDragDropMode(QAbstractItemView::DragDrop);
    Experts->setDefaultDropAction(Qt::MoveAction);
    // Renaming starts with a click on the node already selected or with the platform's edit key; a
    // double click opens no editor.
    Experts->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    Experts->setItemDelegate(new TEditDelegate(this, Experts));
    Experts->setContextMenuPolicy(Qt::CustomContextMenu);
    // Selection stays visible when the tree loses the focus.
    QPalette pal = Experts->palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    Experts->setPalette(pal);

    ConnectGuarded(mfExit, &QAction::triggered, this, &TExpertManager::ExitClick);
    // Each row ties an Edit menu action, its popup twin and its button to one handler. Start has
    // no button and is connected separately below.
    for (auto [a, p, b, h] : {std::tuple{meAdd, pmAdd, SbAdd, &TExpertManager::AddExpertClick},
                              std::tuple{meEdit, pmEdit, SbEdit, &TExpertManager::EditDetailsClick},
                              std::tuple{meRemove, pmRemove, SbDelete, &TExpertManager::RemoveExpertClick},
                              std::tuple{meEnable, pmEnable, SbEnable, &TExpertManager::EnableExpertClick},
                              std::tuple{meDisable, pmDisable, SbDisable, &TExpertManager::DisableExpertClick},
                              std::tuple{meDefaults, pmDefaults, SbDefaults, &TExpertManager::DefaultsClick}}) {
        ConnectGuarded(a, &QAction::triggered, this, h);
        ConnectGuarded(p, &QAction::triggered, this, h);
        ConnectGuarded(b, &QToolButton::clicked, this, h);
    }
    ConnectGuarded(meStart, &QAction::triggered, this, &TExpertManager::StartExpertClick);
    ConnectGuarded(pmStart, &QAction::triggered, this, &TExpertManager::StartExpertClick);
    ConnectGuarded(SbHelp, &QToolButton::clicked, this, &TExpertManager::HelpClick);
    ConnectGuarded(mhTopics, &QAction::triggered, this, &TExpertManager::HelpTopicsClick);
    ConnectGuarded(mhAbout, &QAction::triggered, this, &TExpertManager::AboutClick);
    // The position comes in viewport coordinates, so it is mapped from the viewport and not from
    // the tree.
    connect(Experts, &QTreeWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { Pm->popup(Experts->viewport()->mapToGlobal(p)); });
    connect(Experts, &QTreeWidget::currentItemChanged, this, [this] {
        FEditing = false;
        Guarded([&] { UpdateCommands(); });
    });
    // Only roots have children to show.
    connect(Experts, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem* i) {
        if (!static_cast<TExpertNode*>(i)->Entry) static_cast<TExpertNode*>(i)->SetImage(kImageExpanded);
    });
    connect(Experts, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* i) {
        if (!static_cast<TExpertNode*>(i)->Entry) static_cast<TExpertNode*>(i)->SetImage(kImageCollapsed);
    });
}

// The order counts: both roots must exist before LoadTree hangs nodes under them, the options must
// be read before ExpOnLoad is tested, and the layout needs to know whether the tool bar is shown.
void TExpertManager::FormCreate() {
    ActiveRoot = new TExpertNode;
    ActiveRoot->setText(0, "Active Experts");
    DisabledRoot = new TExpertNode;
    DisabledRoot->setText(0, "Disabled Experts");
    for (TExpertNode* r : {ActiveRoot, DisabledRoot}) {
        // Roots take drops but can be neither dragged nor renamed. Their Entry stays null, which
        // is how the rest of the code tells them from experts.
        r->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDropEnabled);
        r->SetImage(kImageCollapsed);
        Experts->addTopLevelItem(r);
    }
    const TExpertManagerOptions options = TExpertStore::ReadOptions();
    FHints = options.Hints;
    ExpOnLoad = options.ExpOnLoad;
    Tb->setVisible(options.Toolbar);
    SaveOnExit = options.SaveOnExit;
    ApplyHints();
    LoadTree();
    Experts->setCurrentItem(ActiveRoot);
    if (ExpOnLoad) {
        Experts->expandAll();
        // Set by hand, so the open image does not depend on expandAll raising itemExpanded for
        // each root.
        for (TExpertNode* r : {ActiveRoot, DisabledRoot}) r->SetImage(kImageExpanded);
    }
    LayoutControls();
    UpdateCommands();
}

// Both lists are read before the first node is made, so a store that throws leaves the roots
// empty. Sorting once at the end spares a sort per node.
void TExpertManager::LoadTree() {
    std::vector<TExpertRecord> active, disabled;
    TExpertStore::ReadLists(active, disabled);
    for (auto [records, isActive] : {std::pair{&active, true}, std::pair{&disabled, false}})
        for (const TExpertRecord& r : *records) AddExpertNode(r.Name, new ExpertEntry{r.Path, r.Comment}, isActive);
    Experts->sortItems(0, Qt::AscendingOrder);
}

// The node takes over Entry: RemoveNode or the window's destructor deletes it, and MoveNode passes
// it to another node. The node is added at the end of its root, so sorting is left to the caller.
TExpertNode* TExpertManager::AddExpertNode(const std::string& Name, ExpertEntry* Entry, bool Active) {
    auto* n = new TExpertNode;
    n->Entry = Entry;
    n->setText(0, AnsiToQString(Name));
    n->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
                Qt::ItemIsDropEnabled);
    n->SetImage(Active ? kImageActive : kImageDisabled);
    (Active ? ActiveRoot : DisabledRoot)->addChild(n);
    return n;
}

void TExpertManager::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // A spontaneous show comes from the window system, as when a minimised window is restored; the
    // warning is not repeated for it.
    if (!Event->spontaneous()) Guarded([&] { FormShow(); });
}

void TExpertManager::FormShow() {
    {
        // The scope ends the wait cursor before the message box can open.
        THourGlass wait;
        setAcceptDrops(true);
    }
    // Asked only when the manager runs on its own: with host services, an enabled expert can be
    // loaded at once.
    if (!FServices && IsIdeRunning())
        MessageDlg("Warning : Delphi 2.0 is running.\r\nAny changes made will not come into effect until Delphi is "
                   "restarted.",
                   mtInformation, mbOK);
}

void TExpertManager::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    LayoutControls();
}

// Places the controls by hand, on each resize and whenever the tool bar is switched. In a window
// 378 high with a menu of 20 and the tool bar shown, the tree starts at 20 + 33 + 8 = 61 and is
// 358 - 33 - 16 = 309 high, so it ends at 370, 8 above the lower edge.
void TExpertManager::LayoutControls() {
    const int top = FMenuBar->sizeHint().height();
    FMenuBar->setGeometry(0, 0, width(), top);
    const int clientHeight = height() - top;
    // isHidden gives the bar's own setting. isVisible would also be false while the window itself
    // is not shown, as on the first call from FormCreate.
    const bool tb = !Tb->isHidden();
    Tb->setGeometry(0, top, width(), 33);
    if (tb)
        Experts->setGeometry(4, top + 33 + 8, width() - 8, clientHeight - 33 - 16);
    else
        Experts->setGeometry(4, top + 8, width() - 8, clientHeight - 8);
}

void TExpertManager::ApplyHints() { ShowHints(this, FHints); }

// --- tree helpers --------------------------------------------------------------

TExpertNode* TExpertManager::Selected() const { return static_cast<TExpertNode*>(Experts->currentItem()); }

// Returns a snapshot, so adding, moving or sorting nodes does not disturb a loop over it. It does
// not keep the nodes alive. A null root gives an empty list.
std::vector<TExpertNode*> TExpertManager::Children(TExpertNode* Root) const {
    std::vector<TExpertNode*> v;
    if (!Root) return v;
    for (int i = 0; i < Root->childCount(); ++i) v.push_back(static_cast<TExpertNode*>(Root->child(i)));
    return v;
}

// Ignores case and searches both lists, because one name may stand in only one of them.
TExpertNode* TExpertManager::FindExpert(const std::string& Name) const {
    for (TExpertNode* root : {ActiveRoot, DisabledRoot})
        for (TExpertNode* n : Children(root))
            if (AnsiSameText(n->Name(), Name)) return n;
    return nullptr;
}

// A change of the current node also runs UpdateCommands, through currentItemChanged.
void TExpertManager::SelectNode(TExpertNode* Node) { Experts->setCurrentItem(Node); }

// Derives every command's state from the selected node. With an expert under the disabled root,
// edit, remove, enable, start and add are on and disable is off; with a root selected, only add
// can be on, and the disabled root turns that off too. The handlers that act on an expert check
// the node again themselves.
void TExpertManager::UpdateCommands() {
    TExpertNode* sel = Selected();
    const bool expert = sel && sel->Entry;
    QTreeWidgetItem* parent = sel ? sel->parent() : nullptr;
    const bool underActive = expert && parent == ActiveRoot;
    const bool underDisabled = expert && parent == DisabledRoot;
    const bool add = sel != DisabledRoot;
    for (QAction* a : {meEdit, pmEdit, meRemove, pmRemove}) a->setEnabled(expert);
    SbEdit->setEnabled(expert);
    SbDelete->setEnabled(expert);
    meAdd->setEnabled(add);
    pmAdd->setEnabled(add);
    SbAdd->setEnabled(add);
    meDisable->setEnabled(underActive);
    pmDisable->setEnabled(underActive);
    SbDisable->setEnabled(underActive);
    for (QAction* a : {meEnable, pmEnable, meStart, pmStart}) a->setEnabled(underDisabled);
    SbEnable->setEnabled(underDisabled);
}

// --- store ---------------------------------------------------------------------

void TExpertManager::WriteEntry(const std::string& Name, const std::string& Path, bool Active, TExpertNode* Node) {
    // Stored before loading, so the expert is on record even when the load is refused or fails.
    // Loading may serve events and free the node or the window, so callers must check before using
    // either afterwards.
    TExpertStore::WritePath(Name, Path, Active);
    if (Active) LoadExpertDynamically(Name, Path, Node);
}

// --- commands --------------------------------------------------------------------

void TExpertManager::AddLibrary(const std::string& Path, bool StartEditing) {
    if (!IsExpertDll(Path)) return;
    const std::string name = ExpertNameOf(Path);
    // The name is derived from the file's path, so a library can bring a "=" without anybody
    // having typed it.
    if (name.find('=') != std::string::npos) {
        MessageDlg(NameWithEqualsText(name) + " (" + Path + ")", mtError, mbOK);
        return;
    }
    // "No" does not cancel: the expert is then added to the disabled list.
    const bool active = MessageDlg("Add Expert " + name + " to Active Experts", mtConfirmation, mbYesNo) == mrYes;
    // The store keeps one value per name: an expert of that name in either
    // list gives way to the new one, so no name stands in both lists.
    if (TExpertNode* old = FindExpert(name)) {
        // Uses the old node's own spelling and the list it stands in, both read before the node is
        // freed.
        TExpertStore::DeleteEntry(old->Name(), old->parent() == ActiveRoot);
        RemoveNode(old);
    }
    TExpertNode* n = AddExpertNode(name, new ExpertEntry{Path, std::string()}, active);
    Experts->sortItems(0, Qt::AscendingOrder);
    SelectNode(n);
    // Made after RemoveNode, whose count would otherwise end it at once. It covers WriteEntry,
    // which may run the library's entry.
    const TWatch watch(this);
    WriteEntry(name, Path, active, n);
    if (watch.Holds() && StartEditing) Experts->editItem(n, 0);
}

// The hold lasts through the file dialog and AddLibrary, so no second command works on the tree
// meanwhile. When another command is already running, this one is dropped and not queued. The
// other node commands begin the same way.
void TExpertManager::AddExpertClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = kFilter;
    std::string file;
    if (!OpenDialogExecute(r, file)) return;
    AddLibrary(file, true);
}

void TExpertManager::DropFiles(const std::vector<std::string>& Paths) {
    const THold hold(this);
    if (!hold.Taken()) return;
    // The files come from another program's window, so this one is brought to the front before its
    // questions appear.
    raise();
    activateWindow();
    QPointer<TExpertManager> self(this);
    for (const std::string& p : Paths) {
        // Each AddLibrary asks questions and may load a library, so the window can be gone before
        // the next file.
        if (!self) return;
        // A coarse filter: the extension may stand anywhere and in any case, so "X.dll" and
        // "libx.so.2" both pass. The real check is IsExpertDll in AddLibrary.
        const std::string up = Upper(p);
        // ".SO" is this platform's ".DLL".
        if (up.find(".DLL") == std::string::npos && up.find(".SO") == std::string::npos) continue;
        // The name is opened for editing only for a single file; with several, the next file's
        // questions follow at once.
        AddLibrary(p, Paths.size() == 1);
    }
}

void TExpertManager::dragEnterEvent(QDragEnterEvent* Event) {
    if (acceptDrops() && Event->mimeData()->hasUrls())
        Event->acceptProposedAction();
    else
        Event->ignore();
}

void TExpertManager::dropEvent(QDropEvent* Event) {
    std::vector<std::string> paths;
    // Only local files have a path the store can keep; other addresses are skipped.
    for (const QUrl& u : Event->mimeData()->urls())
        if (u.isLocalFile()) paths.push_back(QStringToFileName(u.toLocalFile()));
    Event->acceptProposedAction();
    // Its questions wait until the drop's handler has returned.
    QueueHandler(this, [this, paths] { DropFiles(paths); });
}

void TExpertManager::EditDetailsClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TExpertNode* n = Selected();
    if (!n || !n->Entry) return;
    TExpertInfo dlg(this);
    dlg.Path->setText(FileNameToQString(n->Entry->Path));
    dlg.Comment->setText(AnsiToQString(n->Entry->Comment));
    const TWatch watch(this);
    const int result = RunDialog(dlg);
    // If a node was freed while the dialog was open, n may be gone, and the input is dropped as on
    // a cancel.
    if (!watch.Holds() || result != QDialog::Accepted) return;
    // Read now: a rename finished while the dialog opened has moved the entry.
    const std::string name = n->Name();
    const std::string path = QStringToFileName(dlg.Path->text());
    // Only a changed path is written, and straight to the store: unlike WriteEntry, this does not
    // load the library, even for an active expert.
    if (path != n->Entry->Path) {
        TExpertStore::WritePath(name, path, n->parent() == ActiveRoot);
        n->Entry->Path = path;
    }
    // Written on every accept, so a comment that was emptied replaces the old one.
    n->Entry->Comment = QStringToAnsi(dlg.Comment->text());
    TExpertStore::WriteComment(name, n->Entry->Comment);
}

// Frees the record and the node and raises the count, which ends every TWatch made before. The
// store is not touched: callers delete the entry there first, while the node can still give its
// name and list.
void TExpertManager::RemoveNode(TExpertNode* Node) {
    delete Node->Entry;
    Node->Entry = nullptr;
    delete Node;
    ++FNodesFreed;
}

void TExpertManager::RemoveExpertClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TExpertNode* n = Selected();
    if (!n) return;
    if (!n->Entry) {
        MessageDlg("Can't delete root items", mtError, mbOK);
        return;
    }
    // Both message boxes below serve events, so the watch is tested after each of them before n is
    // used again.
    const TWatch watch(this);
    if (MessageDlg(Format("Permanently remove Expert %s ?", {n->Name()}), mtConfirmation, mbYesNo) != mrYes) return;
    if (!watch.Holds()) return;
    // Read after the question: a rename may have finished while it opened.
    const std::string name = n->Name();
    if (IsExpertLoaded(name))
        MessageDlg("Expert " + name + " was dynamically loaded " + "it will not be removed " +
                       " from the IDE until Delphi is " + "restarted.",
                   mtWarning, mbOK);
    if (!watch.Holds()) return;
    TExpertStore::DeleteEntry(n->Name(), n->parent() == ActiveRoot);
    RemoveNode(n);
    UpdateCommands();
}

// Makes a new node under Root and hands the record over, clearing it in the old node so that it
// has one owner. The new node is selected before the old one is deleted. The pointer passed in is
// dead afterwards: go on with the returned one. The store is left to EnableNode and DisableNode.
TExpertNode* TExpertManager::MoveNode(TExpertNode* Node, TExpertNode* Root) {
    TExpertNode* n = AddExpertNode(Node->Name(), Node->Entry, Root == ActiveRoot);
    Node->Entry = nullptr;
    SelectNode(n);
    delete Node;
    ++FNodesFreed;
    Experts->sortItems(0, Qt::AscendingOrder);
    return n;
}

// The node is already under ActiveRoot.
void TExpertManager::EnableNode(TExpertNode* Node) {
    // Copied first: the node may be freed while the library loads, and the name is still needed
    // after that.
    const std::string name = Node->Name();
    Node->SetImage(kImageActive);
    QPointer<TExpertManager> self(this);
    WriteEntry(name, Node->Entry->Path, true, Node);
    // Only the window has to be there still, since the entry below is deleted by name and not
    // through the node.
    if (!self) return;
    // Comes last, so the expert is on record as active before it leaves the disabled list.
    TExpertStore::DeleteFromList(name, false);
}

// The node is already under DisabledRoot.
void TExpertManager::DisableNode(TExpertNode* Node) {
    const std::string name = Node->Name();
    Node->SetImage(kImageDisabled);
    // As in EnableNode, the new list is written before the old one gives the name up.
    TExpertStore::WritePath(name, Node->Entry->Path, false);
    TExpertStore::DeleteFromList(name, true);
    // Only matters inside the IDE, where a library already loaded is not unloaded here.
    if (FServices)
        MessageDlg(Format("Delphi must be restarted before Expert %s is removed from the IDE", {name}), mtInformation,
                   mbOK);
}

void TExpertManager::EnableExpertClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TExpertNode* n = Selected();
    if (!n || !n->Entry || n->parent() != DisabledRoot) return;
    // The move comes first because EnableNode expects the node under its new root; n is freed by
    // it, so the returned node is passed on.
    EnableNode(MoveNode(n, ActiveRoot));
}

void TExpertManager::DisableExpertClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TExpertNode* n = Selected();
    if (!n || !n->Entry || n->parent() != ActiveRoot) return;
    DisableNode(MoveNode(n, DisabledRoot));
}

// Loads a disabled expert for this session only: neither its list nor the store changes. Without
// host services, LoadExpertDynamically returns at once.
void TExpertManager::StartExpertClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TExpertNode* n = Selected();
    if (!n || !n->Entry || n->parent() != DisabledRoot) return;
    LoadExpertDynamically(n->Name(), n->Entry->Path, n);
}

void TExpertManager::ExpertsEditing(TExpertNode*) { FEditing = true; }

// Keeps the old name beside the pointer, so CheckRenames can tell whether the edit still fits the
// node. Each rename queues a handler, but the first to run may empty the list, and the later ones
// then find nothing.
void TExpertManager::QueueRename(TExpertNode* Node, const std::string& NewText) {
    FRenames.push_back({Node, Node->Name(), NewText});
    QueueHandler(this, [this] { CheckRenames(); });
}

void TExpertManager::CheckRenames() {
    QPointer<TExpertManager> self(this);
    // self is tested ahead of the list, since a rename may load a library whose entry ends the
    // window.
    while (self && !FRenames.empty()) {
        // Copied and taken off the list before it is checked, so a nested call made while a
        // message box is open does not handle it twice.
        const TRename r = FRenames.front();
        FRenames.erase(FRenames.begin());
        // The node may have gone, or been renamed, since its edit ended.
        bool found = false;
        for (TExpertNode* root : {ActiveRoot, DisabledRoot})
            for (TExpertNode* n : Children(root)) found = found || n == r.Node;
        // r.Node is only compared as an address until it has been found in the tree; not before
        // then is it followed.
        if (found && r.Node->Name() == r.OldName) ExpertsEdited(r.Node, r.NewText);
    }
}

// Accepting, rejecting and closing all pass through here. The renames are checked directly,
// because the queued handler would come after the window had closed.
void TExpertManager::done(int Result) {
    QPointer<TExpertManager> self(this);
    // An edit still open ends as a commit does, checked before the window goes.
    EndOpenEditor(Experts, true);
    CheckRenames();
    // The check may have shown a message or loaded a library, so the window may no longer exist.
    if (self) QDialog::done(Result);
}

// Refuses a "=" and a name that another expert has in either list, then moves the store entry to
// the new name. A refusal leaves node and store as they were, and an unchanged text is accepted
// without writing. The node itself is left out of the search for duplicates, so "foo" can become
// "Foo".
bool TExpertManager::ExpertsEdited(TExpertNode* Node, const std::string& NewText) {
    if (!Node || !Node->Entry) return false;
    // Not refused under another command: an edit open when one starts is
    // finished as its dialog takes the focus. Taken when free, for the load.
    const THold hold(this);
    const std::string old = Node->Name();
    if (NewText == old) return true;
    // The store's lists read name = path lines split at the first "=" (the
    // host reads its own list so too): such a name would not come back.
    if (NewText.find('=') != std::string::npos) {
        MessageDlg(NameWithEqualsText(NewText), mtWarning, mbOK);
        return false;
    }
    for (TExpertNode* root : {ActiveRoot, DisabledRoot})
        for (TExpertNode* n : Children(root))
            if (n != Node && AnsiSameText(n->Name(), NewText)) {
                MessageDlg("Expert " + NewText + " already exists", mtWarning, mbOK);
                return false;
            }
    const bool active = Node->parent() == ActiveRoot;
    TExpertStore::DeleteEntry(old, active);
    Node->setText(0, AnsiToQString(NewText));
    Experts->sortItems(0, Qt::AscendingOrder);
    // Comments are stored by name, so this one is written again under the new name. It comes
    // before WriteEntry, which may load the library and free the node.
    if (!Node->Entry->Comment.empty()) TExpertStore::WriteComment(NewText, Node->Entry->Comment);
    // For an active expert inside the IDE, this also tries to load it under the new name.
    WriteEntry(NewText, Node->Entry->Path, active, Node);
    return true;
}

bool TExpertManager::ExpertsDragOver(TExpertNode* Dragged) const { return Dragged && Dragged->Entry; }

void TExpertManager::ExpertsDragDrop(TExpertNode* Dragged, TExpertNode* Target) {
    const THold hold(this);
    if (hold.Taken()) DragDrop(Dragged, Target);
}

// Dropping on an expert puts the node in front of it, dropping on a root puts it at the end.
// Unlike MoveNode, this keeps the same node object, so no watch ends through the move itself.
void TExpertManager::DragDrop(TExpertNode* Dragged, TExpertNode* Target) {
    if (!Target || !ExpertsDragOver(Dragged) || Dragged == Target) return;
    TExpertNode* oldRoot = static_cast<TExpertNode*>(Dragged->parent());
    TExpertNode* newRoot = Target->Entry ? static_cast<TExpertNode*>(Target->parent()) : Target;
    // Taken out before the target's index is read, or the index would be one too high for a node
    // standing above the target. Dragging A onto C in A, B, C leaves B, C with C at 1, and
    // inserting there gives B, A, C.
    oldRoot->removeChild(Dragged);
    if (Target->Entry)
        newRoot->insertChild(newRoot->indexOfChild(Target), Dragged);
    else
        newRoot->addChild(Dragged);
    SelectNode(Dragged);
    // Within one list only the order on screen changes: nothing is stored, and the next sort
    // undoes it.
    if (newRoot == oldRoot) return;
    Experts->sortItems(0, Qt::AscendingOrder);
    if (newRoot == ActiveRoot)
        EnableNode(Dragged);
    else
        DisableNode(Dragged);
}

// True means the key is used up and Qt does not see it. Delete is used up on a root as well, where
// it does nothing.
bool TExpertManager::TreeKeyDown(QKeyEvent* Event) {
    TExpertNode* n = Selected();
    if (!n) return false;
    if (Event->key() == Qt::Key_Delete) {
        // The question waits until the tree's key handler has returned.
        if (n->Entry) QueueHandler(this, [this] { RemoveExpertClick(); });
        return true;
    }
    // Only the keypad's plus and minus are handled, and only on a root; the same signs on the main
    // keys go on to the tree.
    if (!n->Entry && (Event->modifiers() & Qt::KeypadModifier)) {
        if (Event->key() == Qt::Key_Plus)
            n->setExpanded(true);
        else if (Event->key() == Qt::Key_Minus)
            n->setExpanded(false);
        else
            return false;
        return true;
    }
    return false;
}

void TExpertManager::DefaultsClick() {
    TExpertDefs dlg(this);
    dlg.SaveOnExit->setChecked(SaveOnExit);
    dlg.ExpandOnLoad->setChecked(ExpOnLoad);
    dlg.ToolBar->setChecked(!Tb->isHidden());
    dlg.Hints->setChecked(FHints);
    // Watching the window is enough here, as no node is used after the dialog.
    QPointer<TExpertManager> self(this);
    const int result = RunDialog(dlg);
    if (!self || result != QDialog::Accepted) return;
    FHints = dlg.Hints->isChecked();
    ApplyHints();
    ExpOnLoad = dlg.ExpandOnLoad->isChecked();
    // Equal values mean that wish and state differ: a checked box with a hidden bar is true on
    // both sides, and the bar is then shown. The layout is redone only in that case.
    if (dlg.ToolBar->isChecked() == Tb->isHidden()) {
        Tb->setVisible(dlg.ToolBar->isChecked());
        LayoutControls();
    }
    SaveOnExit = dlg.SaveOnExit->isChecked();
    // Written at once whatever its value, because the destructor saves the other options only when
    // this one is set.
    TExpertStore::WriteSaveOnExit(SaveOnExit);
}

void TExpertManager::HelpClick() { HelpContext(kHelpContext); }

void TExpertManager::HelpTopicsClick() { HelpContext(0); }

void TExpertManager::AboutClick() { ShowAboutBox("Expert Manager", " Ready", this); }

void TExpertManager::ExitClick() { close(); }

// --- loading into the running host --------------------------------------------

void TExpertManager::LoadExpertDynamically(const std::string& Name, const std::string& Path, TExpertNode* Node) {
    // Kept apart: the window may be gone when the entry throws.
    IdeServices* const services = FServices;
    // Null when the manager runs on its own: there is no host to load into, and WriteEntry then
    // only stores.
    if (!services) return;
    // Everything thrown below ends in this function, from the message boxes as well as the
    // library's entry, so callers go on to finish their store updates.
    try {
        if (IsExpertLoaded(Name)) {
            MessageDlg("Expert " + Name + "has already been " + "dynamically loaded, can't load again", mtError, mbOK);
            return;
        }
        const TAddinContext& addin = AddinContext();
        if (!addin.LibraryExpertProcedure) {
            MessageDlg("LibraryExpertProcedure not available!", mtError, mbOK);
            return;
        }
        const TExpertOpen opened = OpenExpertLibrary(Name, Path);
        // Held ends without a word, while NotAnExpert is both logged and shown.
        if (opened.Result == TExpertOpenResult::Held) return;
        if (opened.Result == TExpertOpenResult::NotAnExpert) {
            LogRefusal(services, opened.Reason);
            MessageDlg(Format("%s is not a valid Expert", {Path}), mtError, mbOK);
            return;
        }
        // The library's entry may serve events.
        const TWatch watch(this);
        opened.Init(addin.Services, addin.LibraryExpertProcedure, opened.Terminate);
        // Marked as loaded only when the entry returned normally and the node is still there; an
        // entry that throws skips this.
        if (watch.Holds() && Node) Node->SetImage(kImageLoaded);
    } catch (...) {
        const std::string message = CurrentExceptionMessage();
        // The report may throw in turn; that is dropped, because callers expect no exception from
        // a failed load.
        try {
            services->ReportException(message);
        } catch (...) {
        }
    }
}

// --- entries -----------------------------------------------------------------------

void OpenExpertManager(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        // FServices has to be set before the window is shown, since FormShow goes by it when it
        // decides on the warning.
        ShowModalAndFree<TExpertManager>(nullptr, [&](TExpertManager* w) { w->FServices = Services; });
    });
}

// Answers false when a manager is already listed in the window directory, and true once the modal
// window has closed.
bool RunExpertManagerModal() {
    return GuardRunEntry([] {
        if (WindowDirectory::FindWindow("TExpertManager", std::string("Expert Manager"))) {
            std::string text = "Expert Manager is already running";
            // The manager already open may be the one inside the IDE, hence the hint where to find
            // it.
            if (IsIdeRunning()) text += " (Access from Delphi)";
            MessageDlg(text, mtError, mbOK);
            return false;
        }
        ShowModalAndFree<TExpertManager>(nullptr, [](TExpertManager* w) { w->FServices = nullptr; });
        return true;
    });
}

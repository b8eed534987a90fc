// The project manager window: its form, the tree and its group file, the
// IDE commands, the drops, the dialogs and the settings.
//
// Every handler runs inside Guarded, so nothing escapes into Qt's event
// loop. Texts of nodes are code page 1252; project paths are the file
// system's bytes and never pass through the 1252 conversion.
#include "PromScrn.h"

#include "AddinContext.h"
#include "AddinKey.h"
#include "PromDefs.h"
#include "PromFile.h"
#include "PromInfo.h"
#include "Splasher.h"
#include "StrUtils.h"
#include "ToolEntries.h"
#include "WindowEntry.h"
#include "registry/Registry.h"
#include "rtl/Ansi.h"
#include "rtl/Immortal.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/CommandHold.h"
#include "vcl/Controls.h"
#include "vcl/Cursor.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "vcl/Glyphs.h"
#include "vcl/Help.h"
#include "vcl/ItemEditing.h"
#include "vcl/Placement.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QUrl>
#include <QValidator>

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace {

// The section is the first eight characters of its string-table text.
const std::string kPromDefs = std::string("PromDefs32").substr(0, 8);
// The text before the bar is the caption shown in the file dialog and the part behind it is the
// pattern that selects the files.
constexpr const char* kDprFilter = "Delphi Projects (*.dpr)|*.DPR";
constexpr const char* kOtlFilter = "Project Manager Files (*.otl)|*.otl";
// Marks a drag that began in the tree itself. Its data is empty, since the node to move is the
// tree's current item when the drop arrives.
constexpr const char* kNodeMime = "application/x-quorvane-project-node";
constexpr int kHelpIndex = 10010;

// The window reference outlives every window (the application object may
// free the last one after this file's statics are gone).
TImmortal<QPointer<TProjectManager>> GProjectManagerStore;
// The QPointer turns null when the window is destroyed, so a caller of ProjectManager() has to
// test what it gets.
QPointer<TProjectManager>& GProjectManager = *GProjectManagerStore;
// The IDE's services, not owned here. Null when the window was started by RunProjectManagerModal,
// so whatever needs the IDE tests it first.
IdeServices* GServices = nullptr;

// Stands in for the defaults dialog's exec when set; while it is empty MdefsClick runs the dialog
// itself. Being a function-local static, it exists from its first use, whatever the order in which
// other statics are initialised.
std::function<int(TPromDefa&)>& DefaultsRunner() {
    static std::function<int(TPromDefa&)> runner;
    return runner;
}
std::function<int(TDprInfo&)>& InfoRunner() {
    static std::function<int(TDprInfo&)> runner;
    return runner;
}

// Index 0 is the closed folder, 1 the open folder, 2 a file. The icons are fetched at the first
// call because the style needs a running QApplication. An index outside the range is clamped: -1
// gives the closed folder, 7 the file.
const QIcon& ImageOf(int index) {
    static const QIcon images[3] = {QApplication::style()->standardIcon(QStyle::SP_DirClosedIcon),
                                    QApplication::style()->standardIcon(QStyle::SP_DirOpenIcon),
                                    QApplication::style()->standardIcon(QStyle::SP_FileIcon)};
    return images[std::clamp(index, 0, 2)];
}

// Shows a node's image, or its selected image while it is the current node.
void ShowImage(QTreeWidgetItem* node, bool selected) {
    // A node whose images were not set yet has no valid value here and keeps the icon it has.
    const QVariant v = node->data(0, selected ? kRoleSelectedImage : kRoleImage);
    if (v.isValid()) node->setIcon(0, ImageOf(v.toInt()));
}

// Stores both images and shows the one that fits now. A node must be in the tree before this is
// called: outside it treeWidget() is null and the plain image is taken. Folders start with 0 and
// 1, projects have 2 for both, so a project's icon does not change when it becomes current.
void SetImages(QTreeWidgetItem* node, int image, int selected) {
    node->setData(0, kRoleImage, image);
    node->setData(0, kRoleSelectedImage, selected);
    ShowImage(node, node->treeWidget() && node->treeWidget()->currentItem() == node);
}

// The node belongs to the caller until AppendChild hands it to the tree. It has neither path nor
// images yet.
QTreeWidgetItem* NewNode(const std::string& text) {
    auto* n = new QTreeWidgetItem;
    n->setText(0, AnsiToQString(text));
    n->setFlags(n->flags() | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled);
    return n;
}

// The path is kept as a byte array, so its bytes come back from NodePath unchanged. An empty path
// is stored as an invalid value, which NodePath reads back as an empty string.
void SetPath(QTreeWidgetItem* node, const std::string& path) {
    node->setData(0, kRolePath,
                  path.empty() ? QVariant() : QVariant(QByteArray(path.data(), static_cast<qsizetype>(path.size()))));
}

std::string NodeText(const QTreeWidgetItem* n) { return QStringToAnsi(n->text(0)); }

void AppendChild(QTreeWidget* tree, QTreeWidgetItem* parent, QTreeWidgetItem* node) {
    if (parent)
        parent->addChild(node);
    else
        tree->addTopLevelItem(node);
}

// Position among the siblings. Top level nodes have no parent item, so the tree itself has to be
// asked for theirs.
int IndexIn(QTreeWidget* tree, QTreeWidgetItem* node) {
    return node->parent() ? node->parent()->indexOfChild(node) : tree->indexOfTopLevelItem(node);
}

// Gathers the open nodes of a subtree, parents before children. ProjectsEndDrag needs the list
// because a node taken out of the tree loses its expanded state.
void CollectExpanded(QTreeWidgetItem* n, std::vector<QTreeWidgetItem*>& out) {
    if (n->isExpanded()) out.push_back(n);
    for (int i = 0; i < n->childCount(); ++i) CollectExpanded(n->child(i), out);
}

// The group file reads a line's leading tabs and blanks as its level, ends
// a label at a line break and starts the path at byte 1, and holds code
// page 1252. A label therefore holds no control character, nothing 1252
// lacks, and starts with no blank, so that it reads back as the tree shows
// it. Such characters typed or pasted never reach the editor's text.
const TAnsiTextValidator& LabelRule() {
    static const TAnsiTextValidator rule(true, nullptr);
    return rule;
}

QString LabelOf(const QString& Text) {
    QString label = Text;
    // Refused characters go first and leading blanks second, so that blanks behind a removed
    // character count as leading too: a tab, two blanks and App become two blanks and App, then
    // App.
    label.removeIf([](QChar c) { return LabelRule().Refused(c); });
    qsizetype blanks = 0;
    while (blanks < label.size() && label[blanks] == u' ') ++blanks;
    return label.mid(blanks);
}

// Why a project path the group file cannot hold is not taken.
std::string PathRefusal(const std::string& Path) {
    // The path is converted here for the message alone; the node and the group file work with its
    // raw bytes.
    return "Project " + Utf8ToAnsi(projects::ShownPath(Path)) +
           " is not added: a project group file cannot hold a line break in a path";
}

// A path coming in from outside: refused with a box when the group file
// cannot hold it.
bool TakesPath(const std::string& Path) {
    if (projects::OtlHoldsPath(Path)) return true;
    MessageDlg(PathRefusal(Path), mtError, mbOK);
    return false;
}

// The label editor: the label is taken without its leading blanks.
class TLabelDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The validator is a child of the line edit and is freed with it. An editor of another kind
    // gets none.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(Parent, Option, Index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) line->setValidator(new TAnsiTextValidator(true, line));
        return editor;
    }
    // Writes the text through LabelOf, so a label edited by hand follows the same rule as a title
    // that AddProjectNode makes from a file name.
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override {
        auto* line = qobject_cast<QLineEdit*>(Editor);
        if (!line) return QStyledItemDelegate::setModelData(Editor, Model, Index);
        Model->setData(Index, LabelOf(line->text()), Qt::EditRole);
    }
};

}  // namespace

// Taken for a command's whole run; not taken while another one runs.
class TProjectManager::THold : public TCommandHold {
  public:
    // The hold works on the window's FBusy flag, which all its holds share. A command tests
    // Taken() and returns if another one is running, for instance one that is waiting in a dialog.
    explicit THold(TProjectManager* w) : TCommandHold(w, w->FBusy) {}
};

// Guards a raw node pointer across a dialog. It notes FNodesGone at its start, and the window
// raises that count whenever rows are removed or the model is reset. If the count was 4 and is 5
// afterwards, Holds() is false, even when it was another node that left: a pointer that may be
// stale is given up rather than followed.
class TProjectManager::TWatch {
  public:
    explicit TWatch(TProjectManager* w) : FWindow(w), FGone(w->FNodesGone) {}
    // Says just that the window still exists; node pointers taken earlier need Holds().
    bool Alive() const { return !FWindow.isNull(); }
    bool Holds() const { return FWindow && FWindow->FNodesGone == FGone; }

  private:
    QPointer<TProjectManager> FWindow;
    uint64_t FGone;
};

TProjectManager* ProjectManager() { return GProjectManager.data(); }
IdeServices* ProjectManagerServices() { return GServices; }
// An empty function brings back the dialog's own exec.
void SetPromDefaultsRunner(std::function<int(TPromDefa&)> Runner) { DefaultsRunner() = std::move(Runner); }
void SetDprInfoRunner(std::function<int(TDprInfo&)> Runner) { InfoRunner() = std::move(Runner); }

// ---------------------------------------------------------------------------
// The tree

TProjectTree::TProjectTree(TProjectManager* Owner) : QTreeWidget(Owner), FOwner(Owner) {
    setObjectName("Projects");
    setHeaderHidden(true);
    setColumnCount(1);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    // Qt's drag and drop mode is on for the events alone; startDrag and dropEvent below replace
    // what the view would do with its rows.
    setDragDropMode(QAbstractItemView::DragDrop);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TLabelDelegate(this));
    // Selection kept visible when the tree loses the focus.
    QPalette p = palette();
    // The colours of an inactive window's selection are set to those of the active one, for
    // background and text alike, so the pair stays readable together.
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

bool TProjectTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    const bool started = QTreeWidget::edit(index, trigger, event);
    // With NoEditTriggers the view merely offers an event to the delegate, so a true result there
    // does not mean that an edit began. In the other cases FEditing is set and ProjectsKeyDown
    // leaves the keys alone until the editor closes or another node becomes current.
    if (started && trigger != QAbstractItemView::NoEditTriggers) Guarded([&] { FOwner->ProjectsEditing(); });
    return started;
}

void TProjectTree::keyPressEvent(QKeyEvent* e) {
    bool handled = false;
    // If the handler throws, handled is still false and the key goes on to the view's own
    // handling.
    Guarded([&] { handled = FOwner->ProjectsKeyDown(e->key(), e->modifiers()); });
    if (handled)
        e->accept();
    else
        QTreeWidget::keyPressEvent(e);
}

void TProjectTree::startDrag(Qt::DropActions) {
    // Our own drag: the base class would remove the dragged rows itself.
    if (!currentItem()) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setData(kNodeMime, QByteArray());
    drag->setMimeData(mime);
    // Runs until the drop is done. The result is not needed, because dropEvent has moved the node
    // by then.
    drag->exec(Qt::MoveAction);
}

void TProjectTree::dragEnterEvent(QDragEnterEvent* e) {
    // A node drag is let in here and judged by position in dragMoveEvent. Files are let in by
    // their URLs, whatever program they come from.
    if ((e->source() == this && e->mimeData()->hasFormat(kNodeMime)) || e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TProjectTree::dragMoveEvent(QDragMoveEvent* e) {
    // Files from outside may be dropped anywhere on the tree, as they go to the current folder and
    // not to the node under the mouse. A node drag needs a node below it, which ProjectsDragOver
    // checks.
    if (e->mimeData()->hasUrls() && e->source() != this) {
        e->acceptProposedAction();
        return;
    }
    if (e->source() == this && FOwner->ProjectsDragOver(e->position().toPoint()))
        e->acceptProposedAction();
    else
        e->ignore();
}

void TProjectTree::dropEvent(QDropEvent* e) {
    if (e->source() == this && e->mimeData()->hasFormat(kNodeMime)) {
        // Null when the drop lands below the last node; ProjectsEndDrag then leaves the tree as it
        // is.
        QTreeWidgetItem* target = itemAt(e->position().toPoint());
        Guarded([&] { FOwner->ProjectsEndDrag(target); });
        // The move is finished at this point. Reported as a copy, the drop tells the source that
        // it has no original to remove.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return;
    }
    if (e->mimeData()->hasUrls()) {
        std::vector<std::string> names;
        // URLs that do not name a local file are passed over, since a node holds a file system
        // path.
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile()) names.push_back(QStringToFileName(u.toLocalFile()));
        // The tree records paths and leaves the files where they are. A drop reported as a move
        // could make the program the files come from delete its originals.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        Guarded([&] { FOwner->FilesDropped(names); });
        return;
    }
    e->ignore();
}

// ---------------------------------------------------------------------------
// Form

TProjectManager::TProjectManager(QWidget* Owner)
    : QDialog(Owner, Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      FRegistration("TProjectManager", "ProjectManager") {
    // The setup order matters from here on: BuildForm creates the controls, and FormCreate then
    // applies the stored settings to them. FormCreate reads no group file; that waits for the
    // first show.
    setObjectName("ProjectManager");
    // F1 with no control's own help: the window's, as its help button.
    SetHelpContextOf(this, kHelpIndex);
    InstallFormHelp(this);
    IgnoreEscape(this);
    setProperty("windowClass", QString::fromLatin1("TProjectManager"));
    setWindowTitle("ProjectManager");
    try {
        BuildForm();
        FormCreate();
    } catch (...) {
        // No destructor of ours runs: the controls torn down with the base
        // window must reach nothing of this one.
        DisconnectChildren(this);
        throw;
    }
}

// Runs in a fixed order: the open edit ends while the tree's connections still stand, the group
// file is saved from the tree, and then the children are disconnected, because Qt destroys them
// later in the base class, when this class's members are gone.
TProjectManager::~TProjectManager() {
    // An edit still open is dropped, as nothing is checked any more.
    EndOpenEditor(Projects, false);
    // These are raw node pointers waiting for CheckEdited. Dropping them keeps a check from
    // finding nodes that FormDestroy is about to free.
    FEdited.clear();
    try {
        FormDestroy();
    } catch (...) {
        // A destructor lets nothing out; the write itself reported its error.
    }
    // The tree outlives this part of the window.
    DisconnectChildren(this);
    // Cleared before the base destructors run, so ProjectManager() does not hand out a half
    // destroyed window. The comparison leaves the reference alone if it already names another
    // window.
    if (GProjectManager == this) GProjectManager = nullptr;
}

// Builds menus, toolbar, tree and popup first and connects them afterwards, since a connection
// needs its control to exist. Most commands appear as a toolbar button, a menu item and a popup
// item that lead to one handler, so a new command has to be added in each of these places and in
// the connections.
void TProjectManager::BuildForm() {
    resize(314, 379);
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName("MainMenu");
    QMenu* mf = menuBar->addMenu("&File");
    miOpen = MakeAction(mf, "miOpen", "&Open");
    miSave = MakeAction(mf, "miSave", "&Save");
    miSaveAs = MakeAction(mf, "miSaveAs", "&Save As...");
    mf->addSeparator();
    Mpi = MakeAction(mf, "Mpi", "Project &Info");
    MGrepPrj = MakeAction(mf, "MGrepPrj", "&Grep this project");
    mf->addSeparator();
    miExit = MakeAction(mf, "miExit", "E&xit");
    QMenu* me = menuBar->addMenu("&Edit");
    Map = MakeAction(me, "Map", "&Add Project");
    Mep = MakeAction(me, "Mep", "&Edit Project");
    Macp = MakeAction(me, "Macp", "Add &Current Delphi Project");
    me->addSeparator();
    Mapf = MakeAction(me, "Mapf", "Add Project Group Folder");
    Maf = MakeAction(me, "Maf", "Add Project &Folder");
    me->addSeparator();
    Mdf = MakeAction(me, "Mdf", "&Delete Folder or Project");
    me->addSeparator();
    Mdefs = MakeAction(me, "Mdefs", "Defa&ults");
    QMenu* mh = menuBar->addMenu("&Help");
    mmHelpContents = MakeAction(mh, "mmHelpContents", "&Help Topics");
    About1 = MakeAction(mh, "About1", "&About");

    // A plain widget without a place in any layout of the window; FormResize sets its position and
    // that of the tree.
    Tb = new QWidget(this);
    Tb->setObjectName("Tb");
    auto* tbl = new QHBoxLayout(Tb);
    tbl->setContentsMargins(2, 2, 2, 2);
    tbl->setSpacing(1);
    SbOpen = AddToolButton(tbl, "SbOpen", "Open", "Open Project File", TGlyph::Open);
    SpSave = AddToolButton(tbl, "SpSave", "Save", "Save Project File", TGlyph::Save);
    SpeedButton3 = AddToolButton(tbl, "SpeedButton3", "Add", "Add Project", TGlyph::Add);
    SpeedButton4 = AddToolButton(tbl, "SpeedButton4", "Edit", "Edit Project", TGlyph::Edit);
    SpeedButton5 = AddToolButton(tbl, "SpeedButton5", "Cur", "Add current Delphi Project", TGlyph::AddCurrent);
    SpeedButton6 = AddToolButton(tbl, "SpeedButton6", "Grp", "Add Project group folder", TGlyph::AddGroup);
    SpeedButton7 = AddToolButton(tbl, "SpeedButton7", "Fld", "AddProject folder", TGlyph::AddFolder);
    SpeedButton8 = AddToolButton(tbl, "SpeedButton8", "Del", "Delete Folder or Project", TGlyph::Delete);
    SpDefs = AddToolButton(tbl, "SpDefs", "Defs", "Change default settings", TGlyph::Defaults);
    SpHelp = AddToolButton(tbl, "SpHelp", "?", "Help index", TGlyph::Help);
    tbl->addStretch();

    Projects = new TProjectTree(this);
    Pm = new QMenu(this);
    Pm->setObjectName("Pm");
    PPi = MakeAction(Pm, "PPi", "Project &Info");
    PpGrep = MakeAction(Pm, "PpGrep", "&Grep this project");
    Pm->addSeparator();
    Pap = MakeAction(Pm, "Pap", "&Add Project");
    Pep = MakeAction(Pm, "Pep", "&Edit Project");
    Pac = MakeAction(Pm, "Pac", "Add &Current Delphi Project");
    Pm->addSeparator();
    Papf = MakeAction(Pm, "Papf", "Add Project Group Folder");
    Paf = MakeAction(Pm, "Paf", "Add Project &Folder");
    Pm->addSeparator();
    Pdf = MakeAction(Pm, "Pdf", "Delete Folder or Project");
    Pm->addSeparator();
    Defaults = MakeAction(Pm, "Defaults", "Defaults");
    Projects->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Projects, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { Pm->popup(Projects->viewport()->mapToGlobal(at)); });
    // The menu bar is placed by hand and its height becomes the top margin. FormResize works
    // inside contentsRect(), so without that margin the toolbar would lie over the menu.
    menuBar->setGeometry(0, 0, width(), menuBar->sizeHint().height());
    setContentsMargins(0, menuBar->sizeHint().height(), 0, 0);

    ConnectGuarded(SbOpen, &QToolButton::clicked, this, &TProjectManager::miOpenClick);
    ConnectGuarded(miOpen, &QAction::triggered, this, &TProjectManager::miOpenClick);
    ConnectGuarded(SpSave, &QToolButton::clicked, this, &TProjectManager::miSaveClick);
    ConnectGuarded(miSave, &QAction::triggered, this, &TProjectManager::miSaveClick);
    ConnectGuarded(miSaveAs, &QAction::triggered, this, &TProjectManager::miSaveAsClick);
    ConnectGuarded(miExit, &QAction::triggered, this, &TProjectManager::miExitClick);
    ConnectGuarded(Mpi, &QAction::triggered, this, &TProjectManager::MpiClick);
    ConnectGuarded(PPi, &QAction::triggered, this, &TProjectManager::MpiClick);
    ConnectGuarded(MGrepPrj, &QAction::triggered, this, &TProjectManager::PpGrepClick);
    ConnectGuarded(PpGrep, &QAction::triggered, this, &TProjectManager::PpGrepClick);
    ConnectGuarded(SpeedButton3, &QToolButton::clicked, this, &TProjectManager::MapClick);
    ConnectGuarded(Map, &QAction::triggered, this, &TProjectManager::MapClick);
    ConnectGuarded(Pap, &QAction::triggered, this, &TProjectManager::MapClick);
    ConnectGuarded(SpeedButton4, &QToolButton::clicked, this, &TProjectManager::MepClick);
    ConnectGuarded(Mep, &QAction::triggered, this, &TProjectManager::MepClick);
    ConnectGuarded(Pep, &QAction::triggered, this, &TProjectManager::MepClick);
    ConnectGuarded(SpeedButton5, &QToolButton::clicked, this, &TProjectManager::MacpClick);
    ConnectGuarded(Macp, &QAction::triggered, this, &TProjectManager::MacpClick);
    // The popup has its own handler here: PacClick adds the project straight away, while MacpClick
    // shows its name in a box first.
    ConnectGuarded(Pac, &QAction::triggered, this, &TProjectManager::PacClick);
    ConnectGuarded(SpeedButton6, &QToolButton::clicked, this, &TProjectManager::MapfClick);
    ConnectGuarded(Mapf, &QAction::triggered, this, &TProjectManager::MapfClick);
    ConnectGuarded(Papf, &QAction::triggered, this, &TProjectManager::MapfClick);
    ConnectGuarded(SpeedButton7, &QToolButton::clicked, this, &TProjectManager::MafClick);
    ConnectGuarded(Maf, &QAction::triggered, this, &TProjectManager::MafClick);
    ConnectGuarded(Paf, &QAction::triggered, this, &TProjectManager::MafClick);
    ConnectGuarded(SpeedButton8, &QToolButton::clicked, this, &TProjectManager::MdfClick);
    ConnectGuarded(Mdf, &QAction::triggered, this, &TProjectManager::MdfClick);
    ConnectGuarded(Pdf, &QAction::triggered, this, &TProjectManager::PdfClick);
    ConnectGuarded(SpDefs, &QToolButton::clicked, this, &TProjectManager::MdefsClick);
    ConnectGuarded(Mdefs, &QAction::triggered, this, &TProjectManager::MdefsClick);
    ConnectGuarded(Defaults, &QAction::triggered, this, &TProjectManager::MdefsClick);
    ConnectGuarded(SpHelp, &QToolButton::clicked, this, &TProjectManager::SpHelpClick);
    ConnectGuarded(mmHelpContents, &QAction::triggered, this, &TProjectManager::mmHelpContentsClick);
    ConnectGuarded(About1, &QAction::triggered, this, &TProjectManager::About1Click);
    // The project opens once the view's mouse handler has returned.
    connect(Projects, &QTreeWidget::itemDoubleClicked, this,
            [this] { QueueHandler(this, [this] { ProjectsDblClick(); }); });
    // Both nodes need a new icon: the one left goes back to its plain image and the new one takes
    // its selected image. Either can be null, as when the first node becomes current or the tree
    // is emptied.
    connect(Projects, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        if (before) ShowImage(before, false);
        if (now) ShowImage(now, true);
        Guarded([&] { ProjectsChange(); });
    });
    connect(Projects, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* n) { ProjectsExpanded(n); });
    connect(Projects, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* n) { ProjectsCollapsed(n); });
    // Every way a node leaves the tree: deleted, cleared with it, or taken
    // out to be moved.
    connect(Projects->model(), &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++FNodesGone; });
    connect(Projects->model(), &QAbstractItemModel::modelAboutToBeReset, this, [this] { ++FNodesGone; });
    // The edit ends inside the view's own handler: the label is checked once
    // that has returned. A cancelled edit changed nothing.
    connect(Projects->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                // Cleared for a commit and for a cancel alike, before the return below, so that
                // the tree's keys work again in both cases.
                FEditing = false;
                if (hint == QAbstractItemDelegate::RevertModelCache) return;
                if (QTreeWidgetItem* n = Projects->currentItem()) {
                    // The list may hold several nodes before a queued check runs. The first check
                    // empties it, and the later ones then find nothing to do.
                    FEdited.push_back(n);
                    QueueHandler(this, [this] { CheckEdited(); });
                }
            });
}

// Bottom right, 8 pixels from the edges of the work area, unless a place
// was saved; a frame that would cross the right or bottom edge is pulled
// back in. A frame larger than the area counts as half the area's size.
QPoint ProjectManagerPlace(const QSize& Frame, const QRect& Area, int SavedLeft, int SavedTop) {
    // With an area of 1920 by 1040 at 0,0, a frame of 314 by 379 and nothing saved, X is 1920 -
    // 314 - 8 = 1598 and Y is 1040 - 379 - 8 = 653. A saved left of 1700 gives 314 + 1700 + 8 =
    // 2022, which is past 1920, so X becomes 1598 again.
    const int right = Area.x() + Area.width(), bottom = Area.y() + Area.height();
    int W = Frame.width(), H = Frame.height();
    int X = SavedLeft == -1 ? right - W - 8 : SavedLeft;
    int Y = SavedTop == -1 ? bottom - H - 8 : SavedTop;
    // W and H change for the calculation alone; the window is not resized. In an area 300 wide at
    // 0, a frame of 314 saved at 200 counts as 150, and 150 + 200 + 8 is past 300, so X becomes
    // 300 - 150 - 8 = 142.
    if (Area.width() < W) W = Area.width() / 2;
    if (Area.height() < H) H = Area.height() / 2;
    if (right < W + X + 8) X = right - W - 8;
    if (bottom < Y + H + 8) Y = bottom - H - 8;
    return {X, Y};
}

void TProjectManager::FormCreate() {
    {
        // The settings stay open for this block alone and are closed before the window is set on
        // top and laid out.
        TRegIniFile ini(kAddinKey);
        FHints = ini.ReadBool(kPromDefs, "Hints", true);
        FProFile = ini.ReadString(kPromDefs, "ProFile", "");
        // FProFile is the group file named in the defaults and is what gets stored; FOtlFile is
        // the one open now. They start equal and part when the user opens another file or uses
        // Save As.
        FOtlFile = FProFile;
        FCloseOnLoad = ini.ReadBool(kPromDefs, "CloseOnLoad", false);
        FOnTop = ini.ReadBool(kPromDefs, "OnTop", false);
        FSavePos = ini.ReadBool(kPromDefs, "SavePos", false);
        FSaveOnExit = ini.ReadBool(kPromDefs, "SaveOnExit", true);
        FExpOnLoad = ini.ReadBool(kPromDefs, "ExpOnLoad", true);
        Tb->setVisible(ini.ReadBool(kPromDefs, "Toolbar", true));
        ApplyHints();

        int left = -1, top = -1;
        // The size has to be set before PlaceWindow, because the place is worked out from the
        // frame's size. Without SavePos left and top stay -1, which ProjectManagerPlace takes as
        // not saved.
        if (FSavePos) {
            const int wi = ini.ReadInteger(kPromDefs, "Wi", -1);
            const int ht = ini.ReadInteger(kPromDefs, "Ht", -1);
            // What the window takes: a stored size it cannot have is not used.
            resize(wi != -1 ? wi : width(), ht != -1 ? ht : height());
            left = ini.ReadInteger(kPromDefs, "TX", -1);
            top = ini.ReadInteger(kPromDefs, "TY", -1);
        }
        PlaceWindow(this, [left, top](const QSize& Frame, const QRect& Area) {
            return ProjectManagerPlace(Frame, Area, left, top);
        });
    }
    if (FOnTop) SetTopMost(true);
    // The toolbar's visibility is known by now and decides where the tree begins.
    FormResize();
    UpdateProjectMenus();
}

void TProjectManager::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show event comes from the window system, for instance when a minimised window
    // is restored. Loading the file then would throw away changes to the tree that were not saved
    // yet.
    if (!e->spontaneous()) Guarded([&] { FormShow(); });
}

void TProjectManager::FormShow() {
    THourGlass wait;
    // A group file that does not exist yet is no error: the tree stays empty and the file is
    // written at the first save.
    if (projects::FileExists(FOtlFile)) LoadProjectFile();
    if (Projects->topLevelItemCount() > 0) {
        Projects->setCurrentItem(Projects->topLevelItem(0));
        if (FExpOnLoad) Projects->expandAll();
        UpdateProjectMenus();
    }
    // Files dropped from the desktop are taken from now on.
    setAcceptDrops(true);
}

void TProjectManager::FormDestroy() {
    // A group file that was not read whole is not written here, because the tree holds just a part
    // of it. If it changed on disk, done() has asked already and taken over the new stamp, so the
    // question does not come a second time.
    if (!FOtlFile.empty() && !FOtlUnread) SaveProjectFile();
    // SaveOnExit itself is not among the values below. MdefsClick writes it at once, so switching
    // it off lasts although nothing else is stored on exit.
    if (FSaveOnExit) {
        // One change of the store: a stopped save leaves the old set whole.
        TRegIniFile ini(kAddinKey);
        ini.Update([&] {
            ini.WriteBool(kPromDefs, "Hints", FHints);
            ini.WriteBool(kPromDefs, "CloseOnLoad", FCloseOnLoad);
            ini.WriteBool(kPromDefs, "OnTop", FOnTop);
            ini.WriteBool(kPromDefs, "SavePos", FSavePos);
            ini.WriteBool(kPromDefs, "ExpOnLoad", FExpOnLoad);
            ini.WriteString(kPromDefs, "ProFile", FProFile);
            ini.WriteBool(kPromDefs, "ToolBar", !Tb->isHidden());
            if (FSavePos) {
                ini.WriteInteger(kPromDefs, "TX", x());
                ini.WriteInteger(kPromDefs, "TY", y());
                ini.WriteInteger(kPromDefs, "Wi", width());
                ini.WriteInteger(kPromDefs, "Ht", height());
            }
        });
    }
    // The paths go with their items.
    Projects->clear();
}

void TProjectManager::dragEnterEvent(QDragEnterEvent* e) {
    // A node dragged out of the tree carries no URLs and is refused by the rest of the window.
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        e->ignore();
}

void TProjectManager::dropEvent(QDropEvent* e) {
    if (!e->mimeData()->hasUrls()) return e->ignore();
    std::vector<std::string> names;
    for (const QUrl& u : e->mimeData()->urls())
        if (u.isLocalFile()) names.push_back(QStringToFileName(u.toLocalFile()));
    e->setDropAction(Qt::CopyAction);
    e->accept();
    Guarded([&] { FilesDropped(names); });
}

void TProjectManager::resizeEvent(QResizeEvent* e) {
    QDialog::resizeEvent(e);
    FormResize();
}

void TProjectManager::changeEvent(QEvent* e) {
    // FRegistration is built in the constructor's initialiser list, so the title set in the
    // constructor's body already reaches it through here.
    if (e->type() == QEvent::WindowTitleChange) FRegistration.SetCaption(QStringToAnsi(windowTitle()));
    QDialog::changeEvent(e);
}

void TProjectManager::FormResize() {
    const QRect c = contentsRect();
    const int tbHeight = Tb->sizeHint().height();
    Tb->setGeometry(c.x(), c.y(), c.width(), tbHeight);
    // isHidden() tells whether the toolbar was switched off. isVisible() would be false as long as
    // the window itself is not shown, and FormCreate calls this before that.
    const bool tb = !Tb->isHidden();
    // With the toolbar the tree keeps 8 pixels above and 8 below, without it 8 above. For a
    // content area at y 22 with height 357 and a toolbar of 30, the tree starts at 60 and is 357 -
    // 30 - 16 = 311 high, so it ends at 371, 8 above the area's end at 379.
    const int top = tb ? Tb->y() + tbHeight + 8 : c.y() + 8;
    const int height = tb ? c.height() - tbHeight - 16 : c.height() - 8;
    Projects->setGeometry(c.x() + 4, top, std::max(0, c.width() - 8), std::max(0, height));
}

void TProjectManager::SetTopMost(bool On) { SetStaysOnTop(this, On); }

void TProjectManager::ApplyHints() { ShowHints(this, FHints); }

// ---------------------------------------------------------------------------
// Tree and group file

std::string TProjectManager::NodePath(const QTreeWidgetItem* Node) {
    // No node, a node without a path and a node with an empty path all give an empty string.
    if (!Node) return {};
    const QByteArray b = Node->data(0, kRolePath).toByteArray();
    return std::string(b.constData(), static_cast<size_t>(b.size()));
}

std::vector<QTreeWidgetItem*> TProjectManager::AllNodes() const {
    std::vector<QTreeWidgetItem*> out;
    // Walked with an explicit stack: a deep file must not exhaust ours.
    std::vector<QTreeWidgetItem*> stack;
    // Pushed last to first, so that the first node is popped first. The result is in the order the
    // tree shows, a parent before its children: for A with children B and C, followed by D, it is
    // A, B, C, D. TreeNodes relies on this order.
    for (int i = Projects->topLevelItemCount() - 1; i >= 0; --i) stack.push_back(Projects->topLevelItem(i));
    while (!stack.empty()) {
        QTreeWidgetItem* n = stack.back();
        stack.pop_back();
        out.push_back(n);
        for (int i = n->childCount() - 1; i >= 0; --i) stack.push_back(n->child(i));
    }
    return out;
}

std::vector<projects::TOtlNode> TProjectManager::TreeNodes() const {
    std::vector<projects::TOtlNode> nodes;
    for (QTreeWidgetItem* n : AllNodes()) {
        // The level is the number of ancestors: 0 for a top level folder, 1 for a folder in it, 2
        // for a project in that one. Together with the order of AllNodes this is enough for
        // LoadProjectFile to rebuild the tree.
        int level = 0;
        for (QTreeWidgetItem* p = n->parent(); p; p = p->parent()) ++level;
        nodes.push_back({level, NodeText(n), NodePath(n)});
    }
    return nodes;
}

void TProjectManager::LoadProjectFile() {
    Projects->clear();
    std::vector<projects::TOtlNode> nodes;
    // Set before the read and cleared after it returned, so a read that throws leaves it set.
    // While it is set the file is not saved over on close or when another one is opened.
    FOtlUnread = true;
    // Builds the tree in its destructor, so it does so after a whole read and after a failed one.
    // It must be declared after nodes, because locals are destroyed in reverse order and it still
    // needs them.
    struct Build {
        TProjectManager* self;
        std::vector<projects::TOtlNode>& nodes;
        // The tree keeps what was read, also when reading fails part way.
        ~Build() {
            // chain holds the path from the top to the node added last, with the node of level i
            // at index i.
            std::vector<QTreeWidgetItem*> chain;
            for (const projects::TOtlNode& n : nodes) {
                QTreeWidgetItem* item = NewNode(n.Text);
                // A level deeper than the chain is capped, so no node is left without a parent.
                // For levels 0, 1, 3, 1 the third node becomes a child of the second, as min(3, 2)
                // is 2, and the fourth cuts the chain to one entry and becomes a child of the
                // first.
                const size_t level = std::min(static_cast<size_t>(n.Level), chain.size());
                chain.resize(level);
                AppendChild(self->Projects, chain.empty() ? nullptr : chain.back(), item);
                chain.push_back(item);
                SetPath(item, n.Path);
                if (n.Path.empty())
                    SetImages(item, 0, 1);
                else
                    SetImages(item, 2, 2);
            }
            // Keeps the tree as the failed read left it. KeepUnreadChanges compares against this
            // copy to see whether the user has changed anything since.
            if (self->FOtlUnread) self->FUnreadTree = self->TreeNodes();
        }
    } build{this, nodes};
    // The stamp of the file that was open before must not be compared with this one.
    FOtlStamp = TFileStamp();
    projects::ReadOtlFile(FOtlFile, nodes, &FOtlStamp);
    FOtlUnread = false;
}

void TProjectManager::LoadAndShowProjectFile() {
    // Its destructor runs when LoadProjectFile returns and when it throws. The error still goes on
    // to the caller afterwards.
    struct Show {
        TProjectManager* self;
        // Also what a read that failed part way left.
        ~Show() {
            self->ShowLoadedTree();
            self->UpdateProjectMenus();
        }
    } show{this};
    LoadProjectFile();
}

// False means that nothing was saved: the user declined, the write failed or the window went away
// during the question. Callers that want to switch to another file stop on it. After a false from
// ConfirmOverwrite no member is touched, since this object may be gone.
bool TProjectManager::SaveProjectFile() {
    if (!ConfirmOverwrite()) return false;
    try {
        // The new stamp is that of the file just written, so our own save is not taken for a
        // change by another program.
        FOtlStamp = projects::WriteOtlFile(FOtlFile, TreeNodes());
        FOtlUnread = false;
        return true;
    } catch (const std::exception& e) {
        MessageDlg(e.what(), mtError, mbOK);
        return false;
    }
}

bool TProjectManager::ConfirmOverwrite() {
    // Nothing to compare with: either the file was not read whole, or there is no stamp of an
    // existing file, as after Save As or for a new group file.
    if (FOtlUnread || !FOtlStamp.Exists) return true;
    const TFileStamp now = FileStampOf(FOtlFile);
    // A file that has gone from the disk is simply written again, and an equal stamp means that it
    // is as we last read or wrote it.
    if (!now.Exists || now == FOtlStamp) return true;
    QPointer<TProjectManager> self(this);
    const std::string question = Format("%s has changed on disk. Overwrite it?", {Utf8ToAnsi(FOtlFile)});
    // The box serves events, so the window may be freed while it is open; self is tested before a
    // member is used again.
    if (MessageDlg(question, mtConfirmation, mbYesNo) != mrYes || !self) return false;
    // Taken as it is now: the question comes once.
    FOtlStamp = now;
    return true;
}

namespace {

// Two names of one file (links included), or the same name.
bool SameFile(const std::string& A, const std::string& B) {
    if (A == B) return true;
    struct stat a {
    }, b{};
    // Device and inode together identify a file. If either name cannot be looked up, two different
    // names count as two files.
    return ::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// True means that the caller may go on and give up the tree. This is so when the file was read
// whole, when the tree is as the failed read left it, when the user does not want the changes, and
// when they were saved elsewhere.
bool TProjectManager::KeepUnreadChanges() {
    QPointer<TProjectManager> self(this);
    if (!FOtlUnread || TreeNodes() == FUnreadTree) return true;
    const std::string question = "The project group file " + Utf8ToAnsi(FOtlFile) +
                                 " could not be read whole and is not saved over.\n"
                                 "Save the changed tree to another file?";
    if (MessageDlg(question, mtConfirmation, mbYesNo) != mrYes) return static_cast<bool>(self);
    if (!self) return false;
    TSaveDialogRequest r;
    r.Owner = this;
    r.Filter = kOtlFilter;
    r.OverwritePrompt = true;
    const bool ok = SaveDialogExecute(r);
    // Any Save as not done stops what asked, once: asking again at once
    // would never end where the dialog cannot be shown.
    if (!self || !ok || r.FileName.empty() || SameFile(r.FileName, FOtlFile)) return false;
    const std::string unread = FOtlFile;
    // SaveProjectFile writes to FOtlFile, so the name has to change first and is put back if the
    // save fails. FOtlUnread is still set at that point, so ConfirmOverwrite asks nothing; the
    // dialog has already asked about replacing a file.
    FOtlFile = r.FileName;
    if (SaveProjectFile()) return true;
    if (self) FOtlFile = unread;
    return false;
}

void TProjectManager::done(int r) {
    QPointer<TProjectManager> self(this);
    // An edit still open ends as a commit does, checked before the window goes.
    EndOpenEditor(Projects, true);
    CheckEdited();
    if (!self) return;
    // The window writes its group file when freed; a close that would lose
    // changes, or write over another program's, can be stopped here.
    bool close = true;
    {
        // Its questions keep other commands out; a close is never refused.
        const THold hold(this);
        // close starts as true, so an error thrown by the checks does not keep the window open.
        // The order matters: self is tested between the two questions because the window may be
        // freed during the first.
        Guarded([&] { close = KeepUnreadChanges() && self && ConfirmOverwrite(); });
    }
    if (self && close) QDialog::done(r);
}

void TProjectManager::UpdateProjectMenus() {
    QTreeWidgetItem* sel = Projects->currentItem();
    const bool hasNodes = Projects->topLevelItemCount() > 0;
    // Info, grep and edit work on a project, so a folder or an empty selection turns them off.
    const bool project = hasNodes && sel && IsProject(sel);
    for (QAction* a : {Mpi, PPi, MGrepPrj, PpGrep, Mep, Pep}) a->setEnabled(project);
    if (hasNodes) {
        const bool folder = sel && !IsProject(sel);
        Maf->setEnabled(folder);
        Paf->setEnabled(folder);
        Mdf->setEnabled(true);
        Pdf->setEnabled(true);
    }
    for (QAction* a : {Map, Pap, Macp, Pac}) a->setEnabled(hasNodes);
}

void TProjectManager::ProjectsChange() {
    UpdateProjectMenus();
    QTreeWidgetItem* sel = Projects->currentItem();
    // Follows the test in MepClick, which turns down a node that has children.
    SpeedButton4->setEnabled(sel && sel->childCount() == 0);
    // An edit belongs to the node that was current. The flag must not go on blocking keys in
    // ProjectsKeyDown once another node is.
    FEditing = false;
}

std::string TProjectManager::GetDrcName() { return GServices ? GServices->GetProjectName() : std::string(); }

void TProjectManager::StartEditing(QTreeWidgetItem* Node) {
    // The node must become current before its edit starts: the change clears FEditing through
    // ProjectsChange, and the closeEditor handler takes the current item as the one that was
    // edited.
    Projects->setCurrentItem(Node);
    Projects->scrollToItem(Node);
    Projects->editItem(Node);
}

QTreeWidgetItem* TProjectManager::AddProjectNode(const std::string& Title, const std::string& Path, bool Edit) {
    // Gives the first project of an empty tree a folder to go into.
    if (Projects->topLevelItemCount() == 0) {
        QTreeWidgetItem* root = AddFolder(nullptr, "Delphi Projects");
        QTreeWidgetItem* folder = AddFolder(root, "New Folder");
        Projects->setCurrentItem(folder);
    }
    QTreeWidgetItem* parent = Projects->currentItem();
    // A project holds no children, so next to a selected project the new one becomes its sibling.
    // Without a parent it goes to the top level.
    if (parent && IsProject(parent)) parent = parent->parent();
    // A title made from a file name follows the label editor's rule.
    QTreeWidgetItem* node = NewNode(QStringToAnsi(LabelOf(AnsiToQString(Title))));
    SetPath(node, Path);
    AppendChild(Projects, parent, node);
    SetImages(node, 2, 2);
    Projects->setCurrentItem(node);
    Projects->scrollToItem(node);
    if (Edit) StartEditing(node);
    return node;
}

QTreeWidgetItem* TProjectManager::AddFolder(QTreeWidgetItem* Parent, const std::string& Text) {
    QTreeWidgetItem* node = NewNode(Text);
    // Added before its images are set, as SetImages asks the node for its tree.
    AppendChild(Projects, Parent, node);
    SetImages(node, 0, 1);
    return node;
}

void TProjectManager::DeleteProjectNode() {
    const THold hold(this);
    if (!hold.Taken()) return;
    QTreeWidgetItem* sel = Projects->currentItem();
    if (!sel) return;
    std::string question;
    if (IsProject(sel))
        question = Format("Delete project %s from QUILLSTN", {NodePath(sel)});
    else if (sel->childCount() > 0)
        question = "Folder : " + NodeText(sel) + " contains items, Delete ?";
    else
        question = "Delete Folder : " + NodeText(sel) + " ?";
    // sel is a raw pointer and the box serves events. The node is deleted if no node has left the
    // tree meanwhile and it is still the current one, which is what the question named.
    const TWatch watch(this);
    const TModalResult answer = MessageDlg(question, mtConfirmation, mbYesNo);
    if (!watch.Alive()) return;
    // Children and paths go with the node.
    if (answer == mrYes && watch.Holds() && Projects->currentItem() == sel) delete sel;
    UpdateProjectMenus();
}

void TProjectManager::OpenSelectedProject() {
    QTreeWidgetItem* sel = Projects->currentItem();
    if (!sel || !IsProject(sel) || !GServices) return;
    const std::string path = NodePath(sel);
    // Closing the IDE's project for one that cannot be opened would leave
    // the user with none.
    std::error_code ec;
    // With an error code the test does not throw: a path that cannot be looked up counts as not
    // found.
    if (!std::filesystem::is_regular_file(path, ec)) {
        MessageDlg(Format("Project file %s not found", {path}), mtError, mbOK);
        return;
    }
    // The host serves events while it closes and opens projects.
    QPointer<TProjectManager> self(this);
    if (!GServices->CloseProject()) {
        MessageDlg("Previous project not closed", mtInformation, mbOK);
        return;
    }
    // self is tested before FCloseOnLoad is read, as the window may have been freed while the
    // project opened.
    if (GServices->OpenProject(path) && self && FCloseOnLoad) close();
}

void TProjectManager::ProjectsDblClick() { OpenSelectedProject(); }

bool TProjectManager::ProjectsKeyDown(int Key, Qt::KeyboardModifiers Shift) {
    // During an edit the keys belong to the label editor; Delete must remove a character there and
    // not the node.
    if (FEditing) return false;
    QTreeWidgetItem* sel = Projects->currentItem();
    // What asks or shows a box runs once the view's key handler has returned.
    switch (Key) {
    case Qt::Key_Delete:
        // Reported as handled even without a selected node; DeleteProjectNode checks that itself
        // when it runs.
        QueueHandler(this, [this] { DeleteProjectNode(); });
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!sel) return false;
        if (IsProject(sel))
            QueueHandler(this, [this] { OpenSelectedProject(); });
        else
            sel->setExpanded(true);
        return true;
    case Qt::Key_Plus:
    case Qt::Key_Minus:
        // Plus and minus count here when they come from the numeric keypad and a folder is
        // selected. Otherwise the key goes on to the view.
        if (!(Shift & Qt::KeypadModifier) || !sel || IsProject(sel)) return false;
        sel->setExpanded(Key == Qt::Key_Plus);
        return true;
    default:
        return false;
    }
}

void TProjectManager::ProjectsEditing() { FEditing = true; }

void TProjectManager::CheckEdited() {
    QPointer<TProjectManager> self(this);
    while (self && !FEdited.empty()) {
        QTreeWidgetItem* n = FEdited.front();
        // Taken off the list before the check, because ProjectsEdited can show a box that serves
        // events, and the list may grow or be emptied meanwhile.
        FEdited.erase(FEdited.begin());
        // The node may have left the tree since its edit ended.
        const std::vector<QTreeWidgetItem*> all = AllNodes();
        // The pointer is just compared until it is found in the tree, so a node freed in the
        // meantime is not touched.
        if (std::find(all.begin(), all.end(), n) != all.end()) ProjectsEdited(n);
    }
}

void TProjectManager::ProjectsEdited(QTreeWidgetItem* Node) {
    if (!Node) return;
    const QString label = Node->text(0);
    QTreeWidgetItem* parent = Node->parent();
    const int count = parent ? parent->childCount() : Projects->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* other = parent ? parent->child(i) : Projects->topLevelItem(i);
        // Compares the label with the siblings alone, and with case: App and app may stand side by
        // side. The warning does not undo the edit, and it comes once, however many siblings share
        // the label.
        if (other != Node && other->text(0) == label) {
            MessageDlg("Item " + QStringToAnsi(label) + " already exists", mtWarning, mbOK);
            return;
        }
    }
}

bool TProjectManager::ProjectsDragOver(const QPoint& At) const { return Projects->itemAt(At) != nullptr; }

void TProjectManager::ProjectsEndDrag(QTreeWidgetItem* Target) {
    const THold hold(this);
    if (!hold.Taken()) return;
    FDropTarget = Target;
    QTreeWidgetItem* moving = Projects->currentItem();
    if (!Target || !moving) return;
    // The walk starts at the target itself, so dropping a node on itself is turned down as well.
    // Without this test a node would end up inside a subtree that is no longer part of the tree.
    for (QTreeWidgetItem* p = Target; p; p = p->parent())
        if (p == moving) return;  // into its own subtree
    std::vector<QTreeWidgetItem*> expanded;
    // Must come before the node is taken out. The pointers stay valid, as taking a node out does
    // not free it.
    CollectExpanded(moving, expanded);
    Projects->setUpdatesEnabled(false);
    QTreeWidgetItem* from = moving->parent();
    if (from)
        from->takeChild(from->indexOfChild(moving));
    else
        Projects->takeTopLevelItem(Projects->indexOfTopLevelItem(moving));
    if (IsProject(Target)) {
        QTreeWidgetItem* parent = Target->parent();
        // Worked out after the node was taken out, so the target's index is the current one. With
        // A, B, C, dropping A on C leaves C at 1 and gives B, A, C; dropping C on A gives C, A, B.
        // The node always lands before the project it was dropped on.
        const int at = IndexIn(Projects, Target);
        if (parent)
            parent->insertChild(at, moving);
        else
            Projects->insertTopLevelItem(at, moving);
    } else if (Target->childCount() > 0) {
        // Dropped on a folder, the node becomes its last child.
        Target->addChild(moving);
    } else {
        Target->insertChild(0, moving);
    }
    // The view can expand a node once it is back in the tree, so this follows the insertion.
    for (QTreeWidgetItem* n : expanded) n->setExpanded(true);
    Projects->setUpdatesEnabled(true);
    // Taking the node out made another one current, or none; the moved node is selected again.
    Projects->setCurrentItem(moving);
    Projects->scrollToItem(moving);
}

void TProjectManager::ProjectsExpanded(QTreeWidgetItem* Node) {
    // The view marks childless nodes expanded too; they show nothing open.
    if (!IsProject(Node) && Node->childCount() > 0) SetImages(Node, 1, Node->data(0, kRoleSelectedImage).toInt());
}

void TProjectManager::ProjectsCollapsed(QTreeWidgetItem* Node) {
    if (!IsProject(Node)) SetImages(Node, 0, Node->data(0, kRoleSelectedImage).toInt());
}

void TProjectManager::FilesDropped(const std::vector<std::string>& Names) {
    const THold hold(this);
    if (!hold.Taken()) return;
    activateWindow();
    Projects->setFocus();
    std::string refused;
    for (const std::string& name : Names) {
        if (AnsiUpperCase(name).find(".DPR") == std::string::npos) continue;
        // Refused names are gathered and shown in one box at the end, while the other files are
        // still added.
        if (!projects::OtlHoldsPath(name)) {
            refused += (refused.empty() ? "" : "\n") + PathRefusal(name);
            continue;
        }
        // The label editor opens when exactly one file was dropped; with several, each new node
        // would take the edit away from the one before. The new node becomes current, and as it is
        // a project, the next one is added beside it.
        AddProjectNode(QStringToAnsi(FileNameToQString(projects::ProjectTitle(name))), name, Names.size() == 1);
    }
    // A drop runs inside the view's handler: the box waits until it returned.
    if (!refused.empty()) QueueHandler(this, [refused] { MessageDlg(refused, mtError, mbOK); });
}

// ---------------------------------------------------------------------------
// Commands

void TProjectManager::ShowLoadedTree() {
    if (Projects->topLevelItemCount() > 0) {
        Projects->setCurrentItem(Projects->topLevelItem(0));
        if (FExpOnLoad) Projects->expandAll();
    }
}

void TProjectManager::miOpenClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = kOtlFilter;
    std::string chosen;
    QPointer<TProjectManager> self(this);
    const bool ok = OpenDialogExecute(r, chosen);
    if (!self || !ok) return;
    const std::string name = TrimText(chosen);
    // Choosing the file that is already open neither saves nor reloads it.
    if (name == FOtlFile) return;
    if (!KeepUnreadChanges() || !self) return;
    // The old tree has to be settled before FOtlFile changes, because SaveProjectFile writes to
    // that name. A declined or failed save leaves the old file open. An unread one was dealt with
    // by KeepUnreadChanges.
    if (!FOtlFile.empty() && !FOtlUnread && !SaveProjectFile()) return;
    if (!self) return;
    FOtlFile = name;
    FOtlStamp = TFileStamp();
    if (!name.empty()) {
        if (projects::FileExists(name)) {
            LoadAndShowProjectFile();
        } else {
            // A name without a file starts a new, empty group, which is created when it is first
            // saved.
            Projects->clear();
            FOtlUnread = false;
            UpdateProjectMenus();
        }
    }
}

void TProjectManager::miSaveClick() {
    if (!FOtlFile.empty()) SaveProjectFile();
}

void TProjectManager::miSaveAsClick() {
    TSaveDialogRequest r;
    r.Owner = this;
    r.Filter = kOtlFilter;
    r.OverwritePrompt = true;
    r.FileName = FOtlFile;
    QPointer<TProjectManager> self(this);
    const bool ok = SaveDialogExecute(r);
    if (!self || !ok || r.FileName.empty()) return;
    FOtlFile = r.FileName;
    FOtlStamp = TFileStamp();  // the dialog asked before replacing a file
    // On success this also clears FOtlUnread: the new file holds the tree as it stands, so later
    // saves may write it.
    SaveProjectFile();
}

void TProjectManager::miExitClick() { close(); }

void TProjectManager::MpiClick() {
    // Held while the details show, so the node they describe stays.
    const THold hold(this);
    if (!hold.Taken()) return;
    QTreeWidgetItem* sel = Projects->currentItem();
    if (!sel || !IsProject(sel)) return;
    auto info = std::make_unique<TDprInfo>(this);
    {
        THourGlass wait;
        // A source that cannot be read throws from here. The dialog is then freed by its
        // unique_ptr without having been shown, and the wait cursor goes with its block.
        info->Fill(NodePath(sel), NodeText(sel));
    }
    QPointer<TDprInfo> guard(info.get());
    InfoRunner() ? InfoRunner()(*info) : info->exec();
    if (!guard) info.release();  // freed with its owner while it ran
}

void TProjectManager::PpGrepClick() {
    QTreeWidgetItem* sel = Projects->currentItem();
    QPointer<TProjectManager> self(this);
    // The grep window serves events as it opens.
    if (sel && IsProject(sel)) {
        // The grep entry may not be set, and then nothing is searched.
        if (auto grep = AddinContext().GrepOnFile) grep(GServices, NodePath(sel));
    }
    SetScreenCursor(crDefault);
    if (self) close();
}

void TProjectManager::MapClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = kDprFilter;
    std::string chosen;
    QPointer<TProjectManager> self(this);
    const bool ok = OpenDialogExecute(r, chosen);
    // The tests run in this order because the window must still exist before anything else is
    // done, and TakesPath shows a box of its own for a path it refuses.
    if (!self || !ok || chosen.empty() || !TakesPath(chosen)) return;
    AddProjectNode(QStringToAnsi(FileNameToQString(projects::ProjectTitle(chosen))), chosen, true);
}

void TProjectManager::MepClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    QTreeWidgetItem* sel = Projects->currentItem();
    if (!sel || sel->childCount() > 0) return;
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = kDprFilter;
    r.FileName = NodePath(sel);
    std::string chosen;
    const TWatch watch(this);
    const bool ok = OpenDialogExecute(r, chosen);
    // sel was read before the dialog, so it is used if the window lives and no node has left the
    // tree. The path alone is replaced; the label stays as the user wrote it.
    if (!watch.Holds() || !ok || chosen.empty() || !TakesPath(chosen)) return;
    SetPath(sel, chosen);
    UpdateProjectMenus();
}

void TProjectManager::MacpClick() {
    if (!GServices) return;
    const THold hold(this);
    if (!hold.Taken()) return;
    const std::string name = GServices->GetProjectName();
    QPointer<TProjectManager> self(this);
    MessageDlg(name, mtInformation, mbOK);
    if (!self || name.empty() || !TakesPath(name)) return;
    AddProjectNode(QStringToAnsi(FileNameToQString(projects::ProjectTitle(name))), name, true);
}

void TProjectManager::PacClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    // GetDrcName gives an empty name without the IDE's services, and then nothing is added.
    const std::string name = GetDrcName();
    if (!name.empty() && TakesPath(name))
        AddProjectNode(QStringToAnsi(FileNameToQString(projects::ProjectTitle(name))), name, true);
}

void TProjectManager::MapfClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    QTreeWidgetItem* node = AddFolder(nullptr, "NewFolder");
    StartEditing(node);
}

void TProjectManager::MafClick() {
    const THold hold(this);
    if (!hold.Taken()) return;
    QTreeWidgetItem* sel = Projects->currentItem();
    if (!sel) return;
    // On a project the new folder becomes its sibling. A project at the top level has no parent,
    // and the null makes it a top level folder.
    QTreeWidgetItem* parent = IsProject(sel) ? sel->parent() : sel;
    QTreeWidgetItem* node = AddFolder(parent, "NewFolder");
    StartEditing(node);
}

void TProjectManager::MdfClick() { DeleteProjectNode(); }
void TProjectManager::PdfClick() { DeleteProjectNode(); }

void TProjectManager::MdefsClick() {
    // Puts the cursor back on whichever way the function is left, an error included.
    struct CursorBack {
        ~CursorBack() { SetScreenCursor(crDefault); }
    } cursorBack;
    // Another group file named here replaces the tree.
    const THold hold(this);
    if (!hold.Taken()) return;
    // The dialog has two owners, the unique_ptr and its parent window. If the window is freed
    // while the dialog runs, the dialog goes with it, and the pointer has to be released below so
    // that it is not deleted twice.
    auto dlg = std::make_unique<TPromDefa>(this);
    dlg->CloseOnLoad->setChecked(FCloseOnLoad);
    dlg->ScrPos->setChecked(FSavePos);
    dlg->OnTop->setChecked(FOnTop);
    dlg->SaveOnExit->setChecked(FSaveOnExit);
    dlg->ExpOnLoad->setChecked(FExpOnLoad);
    dlg->ToolBar->setChecked(!Tb->isHidden());
    dlg->Hints->setChecked(FHints);
    dlg->ProFile->setText(FileNameToQString(FProFile));
    QPointer<TProjectManager> self(this);
    QPointer<TPromDefa> guard(dlg.get());
    const int result = DefaultsRunner() ? DefaultsRunner()(*dlg) : dlg->exec();
    if (!self || !guard) {
        dlg.release();  // freed with the window while it ran
        return;
    }
    if (result != QDialog::Accepted) return;
    repaint();
    Application().ProcessMessages();
    // Serving events may free the window again, so the same test is needed a second time before
    // the choices are read.
    if (!self || !guard) {
        dlg.release();
        return;
    }
    FHints = dlg->Hints->isChecked();
    ApplyHints();
    FExpOnLoad = dlg->ExpOnLoad->isChecked();
    FCloseOnLoad = dlg->CloseOnLoad->isChecked();
    FSavePos = dlg->ScrPos->isChecked();
    FOnTop = dlg->OnTop->isChecked();
    // Equal values mean that the two disagree, as one says shown and the other hidden: checked
    // while hidden shows the toolbar, unchecked while visible hides it. The tree is laid out anew
    // just then.
    if (dlg->ToolBar->isChecked() == Tb->isHidden()) {
        Tb->setVisible(dlg->ToolBar->isChecked());
        FormResize();
    }
    const std::string name = TrimText(QStringToFileName(dlg->ProFile->text()));
    if (name != FProFile) {
        // As in miOpenClick, the open tree is settled before its file name is replaced.
        bool goOn = KeepUnreadChanges();
        if (self && goOn && !FOtlFile.empty() && !FOtlUnread) goOn = SaveProjectFile();
        if (!self) {
            dlg.release();
            return;
        }
        // A Save as not done, or a save declined or failed, keeps the group
        // file and its tree.
        if (goOn) {
            FProFile = name;
            // An empty name clears the default for the next start, while the group file open now
            // and its tree stay.
            if (!name.empty()) {
                FOtlFile = name;
                FOtlStamp = TFileStamp();
                if (projects::FileExists(name)) LoadAndShowProjectFile();
            }
        }
    }
    SetTopMost(FOnTop);
    FSaveOnExit = dlg->SaveOnExit->isChecked();
    // Written at once and not on exit, because with the setting off FormDestroy stores nothing.
    TRegIniFile(kAddinKey).WriteBool(kPromDefs, "SaveOnExit", FSaveOnExit);
}

void TProjectManager::SpHelpClick() { HelpContext(kHelpIndex); }

// Context 0 opens the help file at its contents.
void TProjectManager::mmHelpContentsClick() { HelpContext(0); }

void TProjectManager::About1Click() { ShowAboutBox("Project Manager", " Ready", this); }

// ---------------------------------------------------------------------------
// Entries

void ShowProjectManager(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        // Set before the window is created, so its commands find the services from the start.
        GServices = Services;
        ShowModalAndFree<TProjectManager>(&GProjectManager);
    });
}

bool RunProjectManagerModal() {
    return GuardRunEntry([] {
        // Without the IDE's services the tree and its group file still work, but opening a project
        // or adding the IDE's current one does nothing.
        GServices = nullptr;
        ShowModalAndFree<TProjectManager>(&GProjectManager);
        return true;
    });
}

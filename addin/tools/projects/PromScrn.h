// The project manager TProjectManager: a tree of folders and projects kept
// in a project group file (".OTL"), projects opened in the host IDE, the
// IDE's current project added, ".DPR" files dropped from the desktop, the
// grep window opened on a project's folder, and a project's details.
//
// A project node keeps its ".DPR" path in the item itself (kRolePath), so
// the path goes with the node. The window is modal and freed when it
// closes; freeing it writes the open group file, and the settings when
// "SaveOnExit" is set.
#pragma once

#include "IdeIntf.h"
#include "rtl/AtomicFile.h"
#include "winapi/WindowDirectory.h"

#include <QDialog>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QToolButton;
class TDprInfo;
class TPromDefa;

namespace projects {
struct TOtlNode;
}

// Item roles of the tree: the project's path (file system bytes, null for
// a folder), the image index and the selected image index.
constexpr int kRolePath = Qt::UserRole;
constexpr int kRoleImage = Qt::UserRole + 1;
constexpr int kRoleSelectedImage = Qt::UserRole + 2;

class TProjectManager;

// The tree: label editing, drags inside it, and files dropped from outside
// are handed to the window's handlers.
class TProjectTree : public QTreeWidget {
  public:
    TProjectTree(TProjectManager* Owner);

  protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void startDrag(Qt::DropActions actions) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    TProjectManager* FOwner;
};

class TProjectManager : public QDialog {
  public:
    explicit TProjectManager(QWidget* Owner);
    ~TProjectManager() override;

    bool FCloseOnLoad = false;
    bool FOnTop = false;
    bool FSavePos = false;
    bool FSaveOnExit = true;
    bool FExpOnLoad = true;
    bool FHints = true;
    std::string FProFile;
    std::string FOtlFile;
    bool FEditing = false;
    QTreeWidgetItem* FDropTarget = nullptr;

    void LoadProjectFile();
    // Writes the tree to FOtlFile; false when the user declined to write
    // over a file changed on disk, or writing failed (the error was shown).
    bool SaveProjectFile();
    QTreeWidgetItem* AddProjectNode(const std::string& Title, const std::string& Path, bool Edit);
    void DeleteProjectNode();
    void UpdateProjectMenus();
    std::string GetDrcName();

    // A node's project path; empty for a folder.
    static std::string NodePath(const QTreeWidgetItem* Node);
    static bool IsProject(const QTreeWidgetItem* Node) { return !NodePath(Node).empty(); }
    // The tree as group file nodes, in tree order.
    std::vector<projects::TOtlNode> TreeNodes() const;
    // Every node in tree order.
    std::vector<QTreeWidgetItem*> AllNodes() const;

    // Commands.
    void miOpenClick();
    void miSaveClick();
    void miSaveAsClick();
    void miExitClick();
    void MpiClick();
    void PpGrepClick();
    void MapClick();
    void MepClick();
    void MacpClick();
    void PacClick();
    void MapfClick();
    void MafClick();
    void MdfClick();
    void PdfClick();
    void MdefsClick();
    void SpHelpClick();
    void mmHelpContentsClick();
    void About1Click();

    // Tree events.
    void ProjectsDblClick();
    bool ProjectsKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void ProjectsChange();
    void ProjectsEditing();
    void ProjectsEdited(QTreeWidgetItem* Node);
    // Runs ProjectsEdited for the edits ended since it last ran: queued
    // after each one, and run as the window closes.
    void CheckEdited();
    bool ProjectsDragOver(const QPoint& At) const;
    void ProjectsEndDrag(QTreeWidgetItem* Target);
    void ProjectsExpanded(QTreeWidgetItem* Node);
    void ProjectsCollapsed(QTreeWidgetItem* Node);
    // Files dropped from the desktop.
    void FilesDropped(const std::vector<std::string>& Names);

    void FormResize();
    void SetTopMost(bool On);

    // Named parts, for the tests.
    QWidget* Tb;
    TProjectTree* Projects;
    QMenu* Pm;
    QToolButton *SbOpen, *SpSave, *SpeedButton3, *SpeedButton4, *SpeedButton5, *SpeedButton6, *SpeedButton7,
        *SpeedButton8, *SpDefs, *SpHelp;
    QAction *miOpen, *miSave, *miSaveAs, *miExit, *Mpi, *PPi, *MGrepPrj, *PpGrep, *Map, *Pap, *Mep, *Pep, *Macp, *Pac,
        *Mapf, *Papf, *Maf, *Paf, *Mdf, *Pdf, *Mdefs, *Defaults, *mmHelpContents, *About1;

    // The open group file could not be read whole and the tree has changed
    // since: asks whether to save the tree to another file (Save as) or drop
    // the changes. The unread file is never written. False when the Save as
    // was not done (cancelled, not shown, failed, or the unread file chosen):
    // the caller then stops what it was doing, and asks again next time.
    bool KeepUnreadChanges();

  protected:
    // Every way out of the window (Exit, the close box, Escape) comes here.
    void done(int r) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    // Files dropped anywhere on the window, once it is shown.
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    // A command that holds nodes across a dialog or a question, each of
    // which serves events, or changes the tree, runs alone: one served
    // meanwhile (a queued click, a drop) is refused, as the grep window
    // refuses a search while one runs, so that no node is freed or moved
    // under the first and no question is answered for a tree it no longer
    // shows.
    class THold;
    // What a command took before serving events is still there afterwards:
    // the window lives and no node has left the tree since.
    class TWatch;
    bool FBusy = false;
    uint64_t FNodesGone = 0;
    // Nodes whose label edit ended and is still to be checked.
    std::vector<QTreeWidgetItem*> FEdited;
    void BuildForm();
    void FormCreate();
    void FormShow();
    void FormDestroy();
    void ApplyHints();
    void ShowLoadedTree();
    // LoadProjectFile, then the tree shown and the menus updated.
    void LoadAndShowProjectFile();
    void StartEditing(QTreeWidgetItem* Node);
    QTreeWidgetItem* AddFolder(QTreeWidgetItem* Parent, const std::string& Text);
    void OpenSelectedProject();

    // The open group file could not be read: it is not written back on
    // its own, so a file the tree holds only part of is not cut short.
    bool FOtlUnread = false;
    // The tree as the partial read left it, to tell whether it changed.
    std::vector<projects::TOtlNode> FUnreadTree;
    // FOtlFile as last read or written here; empty for a file not read.
    TFileStamp FOtlStamp;
    // Asks before writing over a group file that changed on disk since.
    bool ConfirmOverwrite();
    WindowDirectory::TWindowRegistration FRegistration;
};

// The window that exists now, or nil.
TProjectManager* ProjectManager();
// The window's copy of the host's services; nil under the run export.
IdeServices* ProjectManagerServices();

// How the defaults and details dialogs are run; tests replace them so that
// nothing waits in a modal loop. The default runs exec().
void SetPromDefaultsRunner(std::function<int(TPromDefa&)> Runner);
void SetDprInfoRunner(std::function<int(TDprInfo&)> Runner);

// Where the window's frame goes (its top-left), for a frame of that size in
// that work area; SavedLeft and SavedTop are -1 when no place was saved.
QPoint ProjectManagerPlace(const QSize& Frame, const QRect& Area, int SavedLeft, int SavedTop);

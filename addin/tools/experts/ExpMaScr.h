// The expert manager TExpertManager: it edits the host IDE's list of add-in
// libraries ("\Software\Borland\Delphi\2.0", section "Experts") beside the
// add-in's own list of disabled experts and their comments, and, inside the
// host, loads a library into the running IDE through its INITEXPERT0016.
//
// Every change is written to the store at once, command by command, through
// TExpertStore; the window keeps only its tree, whose expert nodes own their
// ExpertEntry.
#pragma once

#include "ExpertList.h"
#include "IdeIntf.h"
#include "winapi/WindowDirectory.h"

#include <QDialog>
#include <QTreeWidgetItem>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;
class QMenuBar;
class QToolButton;
class QTreeWidget;

// The data of one expert node.
struct ExpertEntry {
    std::string Path;
    std::string Comment;
};

// A node of the tree: roots carry no entry, expert nodes own theirs.
class TExpertNode : public QTreeWidgetItem {
  public:
    TExpertNode() : QTreeWidgetItem(UserType) {}
    ExpertEntry* Entry = nullptr;
    int ImageIndex = 0;
    std::string Name() const;
    void SetImage(int Index);
    QVariant data(int Column, int Role) const override;
    // The tree sorts by text without regard to case.
    bool operator<(const QTreeWidgetItem& Other) const override;
};

class TExpertsTree;

class TExpertManager : public QDialog {
  public:
    explicit TExpertManager(QWidget* Owner);
    ~TExpertManager() override;

    // Commands; each menu item, popup item and speed button shares one.
    void AddExpertClick();
    void EditDetailsClick();
    void RemoveExpertClick();
    void EnableExpertClick();
    void DisableExpertClick();
    void StartExpertClick();
    void DefaultsClick();
    void HelpClick();
    void HelpTopicsClick();
    void AboutClick();
    void ExitClick();

    // Files dropped from the desktop, in the order given.
    void DropFiles(const std::vector<std::string>& Paths);
    // Drag and drop inside the tree.
    bool ExpertsDragOver(TExpertNode* Dragged) const;
    void ExpertsDragDrop(TExpertNode* Dragged, TExpertNode* Target);
    // End of an in-place edit of Node's text; false refuses NewText.
    bool ExpertsEdited(TExpertNode* Node, const std::string& NewText);
    // A committed edit: checked by ExpertsEdited once the view's handler
    // that committed it has returned (CheckRenames), or as the window closes.
    void QueueRename(TExpertNode* Node, const std::string& NewText);
    void CheckRenames();
    void ExpertsEditing(TExpertNode* Node);
    void UpdateCommands();

    // Loads the library at Path into the running host under Name; Node is
    // the expert's node, which shows the loaded image afterwards.
    void LoadExpertDynamically(const std::string& Name, const std::string& Path, TExpertNode* Node);

    // Tree access for the commands and the tests.
    TExpertNode* Selected() const;
    TExpertNode* FindExpert(const std::string& Name) const;  // either list, case-blind
    std::vector<TExpertNode*> Children(TExpertNode* Root) const;
    void SelectNode(TExpertNode* Node);

    IdeServices* FServices = nullptr;
    bool SaveOnExit = true;
    bool ExpOnLoad = true;
    bool FHints = true;
    bool FEditing = false;
    TExpertNode* FDropTarget = nullptr;
    TExpertNode* ActiveRoot = nullptr;
    TExpertNode* DisabledRoot = nullptr;

    QTreeWidget* Experts = nullptr;  // a TExpertsTree
    QWidget* Tb;
    QMenuBar* FMenuBar;
    QMenu* Pm;
    QToolButton *SbAdd, *SbEdit, *SbDelete, *SbEnable, *SbDisable, *SbDefaults, *SbHelp;
    QAction *mfExit, *meAdd, *meEdit, *meRemove, *meEnable, *meDisable, *meDefaults, *meStart, *mhTopics, *mhAbout;
    QAction *pmAdd, *pmEdit, *pmRemove, *pmEnable, *pmDisable, *pmStart, *pmDefaults;

  protected:
    // Every way out of the window (Exit, the close box) comes here.
    void done(int Result) override;
    void showEvent(QShowEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

  private:
    friend class TExpertsTree;
    // A node command holds nodes across dialogs, questions and a library's
    // entry, each of which serves events: another node command served there
    // (a queued click, a drop, a drag) could free a node under it, so one
    // runs at a time and the others are refused, as the grep window refuses
    // a search while one runs. A rename only changes a text, and the
    // commands read names again after serving events.
    class THold;
    // What a command took before serving events is still there afterwards:
    // the window lives and has freed no node since.
    class TWatch;
    bool FBusy = false;
    uint64_t FNodesFreed = 0;
    struct TRename {
        TExpertNode* Node;
        std::string OldName;
        std::string NewText;
    };
    std::vector<TRename> FRenames;
    void DragDrop(TExpertNode* Dragged, TExpertNode* Target);
    // Nothing the controls do from now on reaches this window.
    void DetachControls();
    void BuildForm();
    void FormCreate();
    void FormShow();
    void LoadTree();
    void LayoutControls();
    void ApplyHints();
    TExpertNode* AddExpertNode(const std::string& Name, ExpertEntry* Entry, bool Active);
    // Add and drop: a checked library becomes a new node of either list.
    void AddLibrary(const std::string& Path, bool StartEditing);
    void WriteEntry(const std::string& Name, const std::string& Path, bool Active, TExpertNode* Node);
    TExpertNode* MoveNode(TExpertNode* Node, TExpertNode* Root);
    void EnableNode(TExpertNode* Node);
    void DisableNode(TExpertNode* Node);
    void RemoveNode(TExpertNode* Node);
    bool TreeKeyDown(QKeyEvent* Event);

    WindowDirectory::TWindowRegistration FRegistration;
};

// True when the host IDE runs: a window of class "TAppBuilder" exists and
// some top-level window's title, read up to 127 characters, is "Delphi 2.0".
bool IsIdeRunning();

// True when the file is a library that exports INITEXPERT0016; otherwise
// the error "%s is not a proper Expert DLL!". The library is not loaded.
bool IsExpertDll(const std::string& FileName);

// How the two dialogs are run; tests replace it so that nothing waits in a
// modal loop. The default runs exec().
void SetExpertDialogRunner(std::function<int(QDialog&)> Runner);

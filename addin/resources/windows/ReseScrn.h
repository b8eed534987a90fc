// The resource editor's main window: the kind tree on the left, one page per
// kind on the right, the database commands of the "&File" menu, the recent
// databases, and the settings kept in the store. It owns the one current
// project and hands the rows of its list pages to the item editors
// (ItemEdit.h says how a kind plugs in).
#pragma once

#include "winapi/WindowDirectory.h"

#include <QDialog>
#include <QIcon>
#include <QString>
#include "Resources.h"
#include "vcl/ImageList.h"

#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TSplash;
class TSplitControl;
namespace vcl {
class TFindDialog;
}
class IdeServices;

class TResEditr : public QDialog {
  public:
    explicit TResEditr(QWidget* Owner);
    ~TResEditr() override;

    // Set by the entries before the first show.
    QPointer<TSplash> FProgressBox;
    bool FOwnsProgressBox = false;
    std::string FFileToOpen;
    IdeServices* FServices = nullptr;

    void SetModified(bool Value);
    bool Modified() const { return FModified; }
    void ShowStatus(const std::string& Text, bool Refresh);
    void BuildResourceTree(const std::string& RootText);
    std::string ProjectDrcName();
    void PassSettings();

    bool QuerySave();
    void OpenResourceFile(const std::string& Path);
    void ResetProject(bool RebuildTree);
    void AddMruFile(const std::string& Path);
    std::vector<std::string> MruFiles() const;

    void ReadSettings();
    // The Defaults dialog; on OK the settings and the current project's
    // compile options take its values.
    void mmDefaultsClick();
    void WriteSettings();

    // The commands of the "&File" menu.
    void fmNewClick();
    void FileOpen();
    void PrevFileClick(const std::string& Caption);
    void fmSaveClick();
    void fmSaveAsClick();

    // Compile to the 32-bit or 16-bit file and write the identifier unit;
    // the project's own choice for Save is kept.
    void fmCompileClick(bool Is32);
    void UpdateProjectConstUnit();
    void fmSaveRcClick();
    void fmAscHistClick();
    void fmAscStringsClick();
    // Find in a list page: pmFindClick starts at the first row of List and
    // shows the find dialog; FdFind runs on each Find Next.
    void pmFindClick(QTreeWidget* List);
    void FdFind();
    vcl::TFindDialog* FindDialog() const { return Fd; }

    // About: the progress box, or a new one, shown modally.
    void ShowAboutBox();

    // The version page and the statistics page.
    void SetVersionField(int Tag, int Value);
    void ResetVersionPage();
    void FillVersionPage();
    void IncFileVersion();
    void ShowResourceStats();

    // Thumbnails of the Icon and Cursor pages (ReseImg.cpp). A row's image
    // index is -1 while it has no thumbnail.
    void LoadIconImage(const std::string& Path, QTreeWidgetItem* Row, bool AddNew);
    void LoadCursorImage(const std::string& Path, QTreeWidgetItem* Row, bool AddNew);
    static int RowImageIndex(const QTreeWidgetItem* Row);
    void SetRowImageIndex(QTreeWidgetItem* Row, int Index);
    // Deletes the pictures at Img from the image lists of List's kind; rows
    // with a higher index move down by one.
    void DeleteListImage(QTreeWidget* List, int Img);
    // The "&View" items on the current list: 0 report, 1 list, 2 large
    // icons, 3 small icons.
    void miViewListStyle(int Tag);
    TImageList Icoli{32, 32}, Icosi{16, 16}, CurLi{32, 32}, CurSi{16, 16};

    TResources* Project() const { return FResources.get(); }
    TResEditorSettings& Settings() { return FSettings; }
    QString ActivePageCaption() const;
    // Set while a command runs; status refreshes handle events then, so
    // other commands and closing are refused until it ends.
    bool Busy() const { return FBusy > 0; }

    // Pages of ResPages, by index.
    enum TPage {
        pgBlank,
        pgVersion,
        pgString,
        pgHistory,
        pgNotes,
        pgPopUp,
        pgRcData,
        pgMsg,
        pgStats,
        pgBitmap,
        pgIcon,
        pgCursor
    };

    // The hand-off to the item editors (ReseEdit.cpp). Set while pages are
    // filled or an editor changes a list: the change handlers then do
    // nothing.
    bool FListUpdating = false;
    // Set by every opener, cleared when an editor window is destroyed.
    bool FEditorOpen = false;
    // The editor window of each kind, nil when there is none. A closed
    // editor is only hidden and keeps its reference.
    QPointer<QWidget> FStringEditor, FHistoryEditor, FPopUpEditor, FRcDataEditor, FMsgEditor, FBitmapEditor,
        FCursorEditor, FIconEditor;
    // The list views of the pages.
    QTreeWidget *Sg, *History, *HelpPopUps, *RcDataList, *MsgList, *Bmps, *Icos, *Curs;

    void FreeEditors();
    // Frees the editor Ref holds, if any. An opener then makes its new
    // window and hands it to InstallEditor, which places and shows it.
    void FreeEditor(QPointer<QWidget>& Ref);
    void InstallEditor(QPointer<QWidget>& Ref, QWidget* Editor);

    // Commands that open an editor.
    void SpInsResClick();
    void PmEditClick();
    void ListDblClick(QTreeWidget* List);
    void ListKeyDown(QTreeWidget* List, int Key);
    // Runs the change body of List's kind unless FListUpdating is set.
    void ListChange(QTreeWidget* List);

    // Row operations.
    void EnsureSelection(QTreeWidget* List);
    void SelectRowAtPoint(QTreeWidget* List, int X, int Y);
    void StepListSelection(QTreeWidget* List, bool Up);
    void FocusEditEnd(QLineEdit* Edit);
    void ShowStringCaption();
    void SelectStringByName(const QString& Name);
    // The listing commands: a text file chosen in the save dialog, when List has rows.
    void SaveListing(QTreeWidget* List, const std::function<void(const std::string&)>& Write);

    // Openers, loaders and change bodies, each defined in its kind's
    // editor source.
    void OpenStringEditor();
    void LoadStringEditor();
    void SgChange();
    void OpenHistoryEditor();
    void HistoryChange();
    void OpenPopUpEditor();
    void LoadPopUpEditor();
    void HelpPopUpsChange();
    void OpenRcDataEditor();
    void LoadRcDataEditor();
    void RcDataListChange();
    void OpenMsgEditor();
    void LoadMsgEditor();
    void MsgListChange();
    // The facility cells of MsgList after the facility names changed.
    void RefreshMsgFacilityNames();
    void OpenBitmapEditor();
    void LoadBitmapEditor();
    void BmpsChange();
    void OpenIconEditor();
    void LoadIconEditor();
    void IcosChange();
    void OpenCursorEditor();
    void LoadCursorEditor();
    void CursChange();

  protected:
    void showEvent(QShowEvent* Event) override;
    void done(int Result) override;
    void closeEvent(QCloseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void changeEvent(QEvent* Event) override;

  private:
    // Stamps entries from the version page and sets the modified flag
    // without the status text.
    friend class THistoryEditor;
    void FormShow();
    // The splitter drags the width of the tree's panel.
    void SplitterMouseDown(Qt::MouseButton Button, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift);
    void SplitterMouseMove(int X, int Y);
    void SplitterMouseUp();
    bool FormCloseQuery();
    void CreateProject();
    void TreeViewChange(QTreeWidgetItem* Node);
    QTreeWidgetItem* FindStartNode();
    void SelectStartNode();
    void SetDateFormats();
    // The kind tree as wide as its longest name at the font in use, and at
    // least as wide as the design's 155 px.
    void FitKindTree();
    void ApplyViewSettings();
    void FillAll();
    void EnableFileCommands(bool On);
    // Compile and the identifier unit after a save, when CompOnSave is set.
    void CompileOnSave();
    // Puts status panel 2 back as it was when a command fails, so that no
    // stale progress text stays.
    struct TStatusKeep {
        explicit TStatusKeep(TResEditr* W);
        ~TStatusKeep();
        TResEditr* w;
        QString text;
        int exceptions;
    };
    void DoSave();
    void DoSaveAs();
    void SyncNotes();
    // Clears the modified flag after a save unless an edit came in since
    // Edits was taken (FEdits then).
    void SavedSince(unsigned Edits);
    // RightColumns: the columns whose header and cells stand flush right.
    QTreeWidget* MakeList(const QString& Name, const QStringList& Columns, const std::vector<int>& Widths, int Help,
                          const std::vector<int>& RightColumns = {});
    QAction* ItemAction(QMenu* Menu, const char* Name, const char* Caption);
    void MakeImageViews();
    void FillThumbnails(QTreeWidget* List);
    void LoadThumbnail(const QImage& Icon, QTreeWidgetItem* Row, bool AddNew);
    QListView* FStyleViews[2] = {};  // Icos, Curs in the three icon styles

    WindowDirectory::TWindowRegistration FRegistration;
    class TPrompt;
    std::unique_ptr<TPrompt> FPrompt;
    std::unique_ptr<TResources> FResources;
    TResEditorSettings FSettings;
    bool FModified = false;
    // Counts SetModified(true): a save compares it across its event pumps.
    // The history editor's Delete sets the flag alone, but it is refused
    // while a save runs.
    unsigned FEdits = 0;
    int FBusy = 0;
    struct TBusy {
        TResEditr* w;
        explicit TBusy(TResEditr* W) : w(W) { ++w->FBusy; }
        ~TBusy() { --w->FBusy; }
    };
    bool FFirstShow = true;
    bool FClosing = false;
    std::string FProjectName;
    QTreeWidgetItem* FStartNode = nullptr;
    QTreeWidget* FCurrentList = nullptr;
    QTreeWidget* FFindList = nullptr;
    int FFindStart = 0;
    vcl::TFindDialog* Fd = nullptr;

    std::unique_ptr<TSplitControl> FSplitControl;
    QWidget* TreeViewPanel;
    QWidget* Splitter;
    QTreeWidget* TreeView;
    std::vector<QIcon> FTreeImages;  // Si: the tree's images by index
    QLabel* CurTvItem;
    QLabel* Lvc;
    QStackedWidget* ResPages;
    QWidget* Tb;
    QLabel* StatusModified;
    QLabel* StatusText;
    QPlainTextEdit* Notes;
    // The memo's text as filled from the project: a save that finds it
    // unchanged keeps the notes' bytes as read, whatever their line ends.
    QString FNotesShown;
    QWidget* FVerControls[24] = {};  // by Tag; no Tag 14
    std::map<std::string, QLineEdit*> FInfo;
    QMenu* FileMenu;
    QAction *fmOpen, *fmNew, *fmCompile32, *fmCompile16, *fmSave, *fmSaveAs, *fmSaveRc, *fmAscHist, *fmAscStrings,
        *fmExit, *miView;
    QAction *SbSave, *SpInsRes, *PmEdit;
    // The kind of each list page: its list, editor reference, opener and
    // change body (nil while the kind has no editor).
    struct THandOff {
        QTreeWidget* List = nullptr;
        QPointer<QWidget>* Editor = nullptr;
        void (TResEditr::*Open)() = nullptr;
        void (TResEditr::*Change)() = nullptr;
    };
    THandOff HandOff(int Page);
    THandOff HandOffOfList(QTreeWidget* List);
    void ConnectHandOff();
    QAction* FMruSeparator = nullptr;
    std::vector<QAction*> FMru;
};

// The one window of the library, nil while none exists.
TResEditr* ResourceEditorInstance();

// Rows of the list pages carry a pointer to their entry's node.
void SetRowNode(QTreeWidgetItem* Row, const void* Node);
void* RowData(const QTreeWidgetItem* Row);
template <class T>
T* RowNode(const QTreeWidgetItem* Row) {
    return static_cast<T*>(RowData(Row));
}
// The selected row of a list (the first, should there be several), or nil.
QTreeWidgetItem* SelectedRow(const QTreeWidget* List);

// The grep window TDelphiGrepWin: it searches the files of a folder (and
// of its sub-folders) that match its file masks, through the engine for a
// regular expression or with the byte scanner for a literal string, lists
// files and hits in its tree, shows a hit in its viewer or the host's
// editor, and keeps its settings and recent lists in SharedRegIni.
//
// The search runs on the user-interface thread and pumps events as it goes,
// so everything the pump can run is guarded: a second search, Clear and the
// window's destruction wait for the run to end (FSearching), and every
// callback reaches the window through a guarded pointer.
#pragma once

#include "GrepHits.h"
#include "GrepRun.h"
#include "GrepSettings.h"
#include "IdeIntf.h"
#include "winapi/WindowDirectory.h"

#include <QDialog>

#include <QElapsedTimer>
#include <QPointer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QProgressBar;
class QStackedWidget;
class QToolButton;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;
class TRegIniFile;
class TSplitter;
namespace grep {
class THitListModel;
}
namespace vcl {
class TFileViewer;
class TFindDialog;
}  // namespace vcl

using grep::TGrepHit;

// The settings object every grep window of the library shares; it lives
// from the library's load to its unload.
TRegIniFile* SharedRegIni();

// A row of labels standing in for a status bar with fixed-width panels.
class TPanelBar;

class TDelphiGrepWin : public QDialog {
  public:
    explicit TDelphiGrepWin(QWidget* owner);
    ~TDelphiGrepWin() override;

    std::string FStartFile;
    // Takes the search path as a show does, for a window already on screen.
    void ApplyShowPath() { FormShow(); }

    // Commands.
    void SearchButtonClick();
    void StopGrepClick();
    void ClearGrepClick();
    void BinScanClick();
    void CaseSensClick();
    void SubDirsClick();
    void DprClick();
    void RtlClick();
    void VclClick();
    void Bro95Click();
    void Exit2Click();
    void CloseButtonClick();
    void ODfesClick();
    void Font1Click();
    void SpOnTopClick();
    void ShowScClick();
    void mvSearchCriteriaClick();
    void vmTbClick();
    void vmSbClick();
    void HabtClick();
    void mmHelpTopClick();
    void emCopyClick();
    void emFindClick();
    void ViewerFdFind();
    void emGotoLineClick();
    void mfPrintClick();
    void mfPrintPvClick();
    void mfPsetClick();

    // Results.
    void TvClick();
    void TvChange();
    void TvExpanding(QTreeWidgetItem* node);
    void TvDblClick();
    void LvDblClick();
    void ShowSelectedNode();
    std::string ShowNodeFileName();
    void ShowHitInViewer(const std::string& path, const TGrepHit& hit);
    void ShowHitInEditor(const std::string& path, const TGrepHit& hit);
    void FormResize();

    // Settings.
    void LoadGrepSettings();
    void SaveGrepSettings();
    // The settings as the window and its options hold them now.
    grep::TGrepSettings SettingsNow() const;

    // Search state, read by the tests and the benchmark.
    bool Searching() const { return FSearching; }
    bool Binary() const { return FBinary; }
    const std::deque<TGrepHit>& HitList() const { return FResults.Hits(); }
    std::string HitText(size_t index) const;
    const std::vector<grep::TGrepFile>& FileNames() const { return FResults.Files(); }
    std::string StatusText(int panel) const;
    std::string ViewerStatusText(int panel) const;
    vcl::TFileViewer* Viewer() const { return TxtView; }
    const std::string& ListedFile() const { return FListedFile; }
    const grep::THitListModel& HitRows() const { return *FHitRows; }
    int PrintCopies() const { return FCopies; }

    // Pumps pending events at most every few milliseconds; true when it did.
    bool PumpMessage();

    // Options kept in the settings.
    bool FSload = true, FDeFocus = false, FExMru = true, FHideSel = false;
    bool FDelphiEditor = false, FInternalView = true, FHints = true;
    std::string FRtlDir, FVclDir;
    std::string FProjectFolder;

    // Named parts, for the settings dialog and the tests.
    QComboBox *lPathname, *EToken, *EFileSpec;
    QToolButton *GrepIt, *StopGrep, *BinScan, *CaseSens, *SubDirs, *Dpr, *Sp2, *Vcl, *ClearGrep, *ShowSc, *SpOnTop,
        *Sp10, *Sp11, *Prn, *PPv, *SpeedButton2, *Bro95;
    QAction *msGrep, *msStop, *smBinSearch, *smCase, *smSubs, *CurrentProjectdirectory1, *RtlDirectory1, *VclFolder1,
        *ODfes, *vmTb, *vmSb, *mvSearchCriteria, *miViewFont, *mfPrint, *mfPrintPv, *mfPset, *Exit2, *Habt, *mmHelpTop,
        *emCopy, *emSep, *emFind, *emFindNext, *emGotoLine, *emPmCopy, *emPmFind, *emPmNext, *emPmGoto;
    QMenu* Em;
    QWidget *Tb, *ControlPanel, *TvPanel, *NbPanel;
    QFrame* Bv;
    TPanelBar *Sb, *Tsb;
    QTreeWidget* Tv;
    QTableView* Lv;  // the hit list; its rows are FHitRows
    QStackedWidget* Nb;
    TSplitter* Splitter1;
    vcl::TFileViewer* TxtView;
    vcl::TFindDialog* ViewerFd = nullptr;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildForm();
    void FormCreate();
    void FormShow();
    void FormClose();
    void SetIdle(bool idle);
    // Widens the window to `wanted` as far as the screen's work area allows.
    void GrowInsideWorkArea(int wanted);
    void ClearResultTree();
    // Hears of the search run: pumps events, adds file nodes, and answers
    // whether the run goes on.
    struct TRunSink;
    friend struct TRunSink;
    void AddFileNode(int64_t index);
    void FlushFileNodes();
    int RunSearch(QElapsedTimer& started);
    void AddHitPlaceholder(QTreeWidgetItem* node, int64_t first, int64_t hits);
    // A file's node, with its placeholder; nullptr when the index is out of range.
    QTreeWidgetItem* MakeFileNode(int64_t index);
    // A file node's entry in the records, or nullptr.
    const grep::TGrepFile* NodeFile(QTreeWidgetItem* node) const;
    bool CompileExpression();
    void InitLineMatcher();
    void ExpandPlaceholder(QTreeWidgetItem* node);
    // A file node's hits in the records, from its placeholder or its hit nodes.
    void NodeHits(QTreeWidgetItem* node, int64_t& first, int64_t& count) const;
    void UpdateTokenStatus(QTreeWidgetItem* node);
    void RefitTextColumn();
    void SetTopMost(bool on);
    int GrepMessageBox(const std::string& text, int kind, unsigned buttons, int helpContext = 0);
    void ShowViewerCommands(bool show);
    void ApplyHints();
    // The options kept in members rather than in controls.
    void TakeOptions(const grep::TGrepSettings& s);
    void SetSearchPath(const std::string& folder);
    std::string SearchPath() const;
    std::string FSearchPathBytes;  // the path set or picked last, as the system's bytes
    std::string FFileSpecBytes;    // the same for the file spec
    void InsertMru(QComboBox* box, const QString& text);
    // The folder and file-spec lists keep each entry as bytes.
    void InsertFileNameMru(QComboBox* box, const std::string& name);
    void CloseViewer();
    void ShowRunStatus();
    // The files the engine failed on in this run (its error texts), told
    // at the run's end.
    std::vector<std::string> FNotSearched;
    void ReportNotSearched();
    vcl::TFileViewer& ReportViewer(QTreeWidgetItem* node, std::unique_ptr<vcl::TFileViewer>& own);

    std::string FToken;
    int32_t FTokenLength = 0;
    bool FIgnoreCase = true;
    bool FBinary = false;
    bool FSearching = false;
    bool FStopFlag = false;
    bool FQuitPending = false;
    bool FMatcherReady = false;
    bool FInClick = false;
    bool FNT351 = false;
    // The records are shared with the search run, which may outlive the window.
    std::shared_ptr<grep::TGrepResults> FResultsHold = std::make_shared<grep::TGrepResults>();
    grep::TGrepResults& FResults = *FResultsHold;
    const grep::TSearchRun* FRun = nullptr;  // the run in progress
    // A file node and its text as bytes. FNodes mirrors the tree's roots in
    // their order. FPendingNodes holds the files with hits found since nodes
    // last joined, in the order found; their nodes are made and join the
    // tree in one step at a pump (one insertion per file costs more than its
    // scan), made in the tree's order, so that the later walks of the tree
    // read its nodes in the order they lie in memory.
    struct TNodeEntry {
        // The text's first 16 bytes, big-endian and padded with zeros: most
        // comparisons end there, without reading the text.
        uint64_t key[2];
        size_t at, size;  // the whole text, in FNodeNames
        QTreeWidgetItem* item;
    };
    struct TPendingNode {
        uint64_t key[2];  // as in TNodeEntry
        size_t at, size;
        int64_t file;  // its index in the records, which grows in the order found
    };
    std::vector<TNodeEntry> FNodes;
    std::vector<TPendingNode> FPendingNodes;
    std::string FNodeNames;    // the texts of both, one after another, each ended by a 0
    bool FRootOpened = false;  // a node was opened since the tree was cleared
    // Counts the clears of the tree (Clear and every search): a handler that
    // serves events while it holds a node compares it afterwards, since the
    // events it served may have freed every node.
    uint64_t FTreeGeneration = 0;
    int64_t FTotalHits = 0;
    int64_t FTotalLines = 0;
    std::string FListedFile;
    grep::THitListModel* FHitRows = nullptr;
    // The file the caption names, as the system's bytes: the caption itself
    // is text and cannot carry a name that is not valid UTF-8.
    std::string FCaptionFile;
    // The caption as a file name, for the editor commands.
    std::string CaptionFileName() const;
    void TakeFocusBack(QWidget* w);
    std::string FViewerFile;
    int64_t FExpandCount = 0;
    int FFindOptions = 0;
    int FSumPanelWidths = 0;
    int FMinTrackWidth = 300, FMinTrackHeight = 0;
    QProgressBar* FProgress = nullptr;
    int64_t FPumpAt = -1;    // when events were last handled (ms), -1: not yet in this run
    int64_t FStatusAt = -1;  // when the run's status was last shown
    int64_t FFlushAt = -1;   // when new file nodes last joined the tree, or the run began
    bool FHasPrinter = false;
    int FCopies = 1;  // the print dialog's copy count
    bool FPrinting = false;
    // Other programs find the window by class and caption; the caption is
    // passed on when no search runs (a search names each file in it).
    WindowDirectory::TWindowRegistration FRegistration;
};

// The window entries are in ToolEntries.h.
// The window that exists now, or nil.
TDelphiGrepWin* GrepWindow();
// The windows' copy of the host's services; nil under a run export.
IdeServices* GrepServices();

// How the defaults dialog is run; tests replace it so that nothing waits
// in a modal loop. The default runs exec().
class TGrepDefaults;
void SetGrepDefaultsRunner(std::function<int(TGrepDefaults&)> runner);

// How often a search handles pending events, in milliseconds (30 unless a
// test sets otherwise); returns the interval it replaces.
int SetGrepPumpInterval(int ms);

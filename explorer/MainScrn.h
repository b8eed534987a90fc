// TMainForm, the explorer's only window: the open file's resource types and
// resources in a tree, a type's resources in a list, and the selected
// resource in a view that suits it (picture, hex, ASCII or text dump,
// string block, version information). It copies the current view to the
// clipboard and saves the current resource or view to a file. It keeps no
// settings: the files opened since start live only in its combo box.
#pragma once

#include "ResInfo.h"
#include "vcl/FileDialogs.h"
#include "vcl/ListView.h"

#include <QImage>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TSplitControl;

namespace lanterix {

// Pages of the notebook.
enum TNotebookPage { pgListView = 0, pgImageView = 1, pgOtherView = 2, pgBlank = 3, pgBinaryView = 4 };
// What the list shows.
enum TListMode { lmStrings = 1, lmVersion = 2, lmResources = 3 };

// One dump line of up to 16 bytes (75 characters) or 64 bytes (64
// characters) from Data at Position; Position advances past the bytes used.
std::string HexLine(std::span<const uint8_t> Data, uint64_t& Position);
std::string AsciiLine(std::span<const uint8_t> Data, uint64_t& Position);
// The bytes as text up to the first NUL, cut at CR, LF or CR LF.
std::vector<std::string> TextLines(std::span<const uint8_t> Data);

// The first type number 0..17 whose name is Name, or -1; and its image.
int TypeIndexOfName(const std::string& Name);
int TypeImageIndex(const std::string& Name);

class TMainForm : public QMainWindow {
  public:
    // Params are the program's parameters (without the program name).
    explicit TMainForm(const QStringList& Params = {}, QWidget* parent = nullptr);
    ~TMainForm() override;

    void OpenImage(const std::string& FileName);
    void SetColumns(int Mode);
    std::vector<uint8_t> ReadNodeData(QTreeWidgetItem* Node) const;
    void SetStatus(int Panel, const std::string& Text);
    void ShowSelection();

    // Menu and tool bar commands.
    void FileOpen();
    void miFileCloseClick();
    void SaveResource();
    void miSaveViewClick();
    void FileExit();
    void EditCopy();
    void ViewMenuDropDown();
    void miViewToolbarClick();
    void ToggleStatusBar();
    void miBinAsHexClick();
    void miBinAsAsciiClick();
    void miBinAsTextClick();
    void SelectListViewType(QAction* Item);
    void ShowAboutBox();
    void TbViewClick(int Tag);
    void PrevFilesClick();
    void ResourcesChange();
    void ResourcesExpanded(QTreeWidgetItem* Node);
    void ResourcesCollapsed(QTreeWidgetItem* Node);
    void ListViewEnter();
    void ListViewDblClick();

    // The views.
    bool ShowBinary();
    void ShowStrings();
    void ShowVersion();
    bool ConfirmFmt(const std::string& Text);

    // Rows of the list as texts, each ending in CR LF.
    std::vector<std::string> ListViewToStrings() const;

    // State, open for the tests as a form's fields are.
    TExeImage* ExeImage() const { return FExeImage.get(); }
    bool ImageOpen() const { return FImageOpen; }
    int ListMode() const { return FListMode; }
    int Page() const;
    const std::vector<std::string>& BinLines() const { return FBinLines; }
    const QImage& Picture() const { return FPicture; }
    std::string StatusText(int Panel) const;
    std::string ListCaption() const;
    QTreeWidget* Resources() const { return FResources; }
    TListView* ListView() const { return FListView; }
    QComboBox* PrevFiles() const { return FPrevFiles; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // While a command holds the open file's items or the tree's nodes across
    // a dialog, a question or an event pump, the commands that would free
    // them (open, close) are refused, as the grep window refuses a search
    // while one runs. Views count their showings, so that one started before
    // a question can tell that another has replaced it.
    class THold {
      public:
        explicit THold(TMainForm* Form);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

      private:
        QPointer<TMainForm> FForm;
    };
    bool Held() const { return FHolds > 0; }
    void ClearViews();

    void BuildForm();
    void FormCreate(const QStringList& Params);
    void BuildTree();
    void ShowTypeList(QTreeWidgetItem* Node);
    void ShowPicture();
    void SetPage(int Page);
    void EnableFileCommands(bool On);
    void BinModeClick(int Mode);
    TResourceItem* NodeItem(QTreeWidgetItem* Node) const;
    void WriteLines(const std::string& FileName, const std::vector<std::string>& Lines) const;

    // Controls by their form names.
    QWidget* FToolBar = nullptr;
    QComboBox* FPrevFiles = nullptr;
    QToolButton* FClipCopy = nullptr;
    std::array<QToolButton*, 4> FViewButtons{};
    QWidget* FTreeViewPanel = nullptr;
    QTreeWidget* FResources = nullptr;
    QWidget* FSplitter = nullptr;
    QLabel* FListViewCaption = nullptr;
    QStackedWidget* FNotebook = nullptr;
    TListView* FListView = nullptr;
    QLabel* FImageViewer = nullptr;
    QPlainTextEdit* FBinView = nullptr;
    std::array<QLabel*, 2> FStatusPanels{};
    QMenu* FViewMenu = nullptr;
    QAction* FmiFileSave = nullptr;
    QAction* FmiSaveView = nullptr;
    QAction* FmiEditCopy = nullptr;
    QAction* FmiViewToolbar = nullptr;
    QAction* FmiViewStatusBar = nullptr;
    QAction* FmiBinAsHex = nullptr;
    QAction* FmiBinAsAscii = nullptr;
    QAction* FmiBinAsText = nullptr;
    std::array<QAction*, 4> FViewItems{};
    // The open and save dialogs' settings, kept between runs.
    TOpenDialogRequest FOd;
    TSaveDialogRequest FSd;
    std::vector<QPixmap> FLarge;
    std::vector<QPixmap> FSmall;

    std::unique_ptr<TSplitControl> FSplitControl;
    bool FImageOpen = false;
    bool FBusy = false;
    std::unique_ptr<TExeImage> FExeImage;
    int FListMode = 0;
    int FBinMode = 0;  // 0 hex, 1 ASCII, 2 text: the checked "Binary as" item
    std::vector<std::string> FBinLines;
    QImage FPicture;
    int FHolds = 0;
    uint64_t FViewSerial = 0;
};

}  // namespace lanterix

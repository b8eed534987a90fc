// The debug window TDbWinScrn: it logs, one time-stamped line each, the
// texts that running programs send it through the copy-data channel (also
// while it is hidden), and inside the IDE it inserts a debug statement
// above the cursor's line of the IDE's current source file.
#pragma once

#include "IdeIntf.h"
#include "winapi/WindowDirectory.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QAction;
class QLabel;
class QTimer;
class QToolButton;
struct SYSTEMTIME;
namespace CopyData {
class TCopyDataReceiver;
}
namespace vcl {
class TCommandController;
class TFindDialog;
class TLogEditor;
}  // namespace vcl

// One log line: "dd/mm/yy @ hh:nn:ss.zzz - text".
std::string DebugLogLine(const SYSTEMTIME& Time, const std::string& Text);

class TDbWinScrn : public QDialog {
  public:
    explicit TDbWinScrn(QWidget* Owner);
    ~TDbWinScrn() override;

    // A message of the channel: logs the text up to the first NUL; answers 1.
    uint32_t CopyDataReceived(std::string_view Data);

    void SaveAsClick();
    void ExitClick();
    void FindClick();
    void FindNextClick();
    void ClearClick();
    void InsertDebugClick();
    void FontClick();
    void HelpClick();
    void HelpTopicsClick();
    void AboutClick();
    void DbgTextCaretMove();

    std::string StatusText(int Panel) const;
    // The window directory entry other programs find the window by.
    std::string WindowId() const { return FRegistration.Id(); }

    QWidget* Tb;
    vcl::TLogEditor* DbgText;
    QWidget* Sb;
    QToolButton *SbSave, *SbFind, *SbFindNext, *SbClear, *SbInsert, *SbFont, *SbHelp;
    QAction *miSaveAs, *miExit, *miFind, *miFindNext, *miClear, *miInsert, *miFont, *miHelpTopics, *miAbout;
    vcl::TFindDialog* FindDialog;

  protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    void FormShow();
    void FormClose();

    std::vector<QLabel*> FPanels;
    QTimer* FPaintTimer;
    std::unique_ptr<vcl::TCommandController> FController;
    WindowDirectory::TWindowRegistration FRegistration;
    std::unique_ptr<CopyData::TCopyDataReceiver> FReceiver;
};

// The window that exists now (the IDE's, or the run entry's), or nil.
TDbWinScrn* DebugWindow();
// The window's copy of the host's services; nil under the run export.
IdeServices* DebugWinServices();

// How the window asks for a font; tests replace it so that nothing waits in
// a modal dialog. Empty restores the default. (The file to save to comes
// from the shared save dialog service.)
using TFontDialogRunner = std::function<bool(QFont& Font)>;
void SetDebugWinFontDialog(TFontDialogRunner Font);

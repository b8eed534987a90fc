// Bare debug window and its two entries, until the debug window is built: a
// window of class TDbWinScrn captioned "Debug Window". Closing it hides it
// and clears its caption, so that a hidden window does not count as active;
// both entries refuse while a window of that class and caption exists.
#include "../ToolEntries.h"
#include "../ToolWindow.h"
#include "../WindowEntry.h"
#include "vcl/Dialogs.h"
#include "winapi/WindowDirectory.h"

#include <QCloseEvent>

namespace {

const char* const kCaption = "Debug Window";

class TDbWinScrn : public TToolWindow {
public:
    explicit TDbWinScrn(QWidget* Owner) : TToolWindow(Owner, "TDbWinScrn", "DbWinScrn", kCaption) {}

protected:
    void showEvent(QShowEvent* e) override {
        setWindowTitle(kCaption);
        TToolWindow::showEvent(e);
    }
    void hideEvent(QHideEvent* e) override {
        setWindowTitle(QString());
        TToolWindow::hideEvent(e);
    }
};

QPointer<TDbWinScrn> DbWinScrn;
IdeServices* FIdeServices = nullptr;

bool IsActive() { return WindowDirectory::FindWindow("TDbWinScrn", std::string(kCaption)); }

}  // namespace

void ShowDebugWindow(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        if (IsActive()) {
            MessageDlg("Debug window is already active", mtError, mbOK);
            return;
        }
        FIdeServices = Services;
        if (!DbWinScrn) {
            DbWinScrn = new TDbWinScrn(Application().Handle());
            Application().Own(DbWinScrn);
        }
        DbWinScrn->setWindowState(Qt::WindowNoState);
        DbWinScrn->show();
    });
}

bool RunDebugWindowModal() {
    return GuardRunEntry([] {
        FIdeServices = nullptr;
        if (IsActive()) {
            MessageDlg("Debug window is already active", mtError, mbOK);
            return false;
        }
        QPointer<TDbWinScrn> w;
        ShowModalAndFree<TDbWinScrn>(&w);
        return true;
    });
}

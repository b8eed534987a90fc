// Bare grep window and its two entries, until the grep window is built: a
// window of class TDelphiGrepWin captioned "Delphi Grep", created once and
// modeless in the host, modal under the run entry, which never refuses.
#include "../ToolEntries.h"
#include "../ToolWindow.h"
#include "../WindowEntry.h"
#include "vcl/Cursor.h"

namespace {

class TDelphiGrepWin : public TToolWindow {
public:
    explicit TDelphiGrepWin(QWidget* Owner) : TToolWindow(Owner, "TDelphiGrepWin", "DelphiGrepWin", "Delphi Grep") {}
};

QPointer<TDelphiGrepWin> DelphiGrepWin;
IdeServices* FIdeServices = nullptr;

}  // namespace

void ShowGrepWindow(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        FIdeServices = Services;
        SetScreenCursor(crDefault);
        if (!DelphiGrepWin) {
            DelphiGrepWin = new TDelphiGrepWin(Application().Handle());
            Application().Own(DelphiGrepWin);
        }
        DelphiGrepWin->setWindowState(Qt::WindowNoState);
        DelphiGrepWin->show();
        DelphiGrepWin->raise();
        DelphiGrepWin->activateWindow();
    });
}

bool RunGrepModal() {
    return GuardRunEntry([] {
        FIdeServices = nullptr;
        ShowModalAndFree<TDelphiGrepWin>(&DelphiGrepWin);
        return true;
    });
}

// Bare resource editor window and its two entries, until the resource
// editor is built: a window of class TResEditr captioned "Resource Editor".
// The in-IDE window is created once and hidden when closed; the run entry
// refuses silently while a window exists.
#include "../Splasher.h"
#include "../ToolEntries.h"
#include "../ToolWindow.h"
#include "../WindowEntry.h"

#include <QPushButton>

namespace {

class TResEditr : public TToolWindow {
public:
    explicit TResEditr(QWidget* Owner) : TToolWindow(Owner, "TResEditr", "ResEditr", "Resource Editor") {}
    QPointer<TSplash> FProgressBox;
    bool FOwnsProgressBox = false;

protected:
    void showEvent(QShowEvent* e) override {
        TToolWindow::showEvent(e);
        if (FProgressBox) {
            FProgressBox->hide();
            if (FOwnsProgressBox) delete FProgressBox.data();
        }
    }
};

QPointer<TResEditr> ResEditr;
IdeServices* FIdeServices = nullptr;

}  // namespace

void ShowResourceEditor(IdeServices* Services, TSplash* ProgressBox) {
    GuardEntry([&] {
        if (!Services) return;
        FIdeServices = Services;
        const bool wasVisible = ResEditr && ResEditr->isVisible();
        if (!ResEditr) {
            ResEditr = new TResEditr(Application().Handle());
            Application().Own(ResEditr);
            ResEditr->FProgressBox = ProgressBox;
        }
        ResEditr->setWindowState(ResEditr->windowState() & ~Qt::WindowMinimized);
        ResEditr->show();
        ResEditr->raise();
        ResEditr->activateWindow();
        if (wasVisible && ProgressBox) ProgressBox->hide();
    });
}

bool RunResourceEditorModal(const char* VersionFile, const char* DrcFile) {
    QPointer<TSplash> box;
    bool takenOver = false;
    const bool ok = GuardRunEntry([&] {
        FIdeServices = nullptr;
        if (ResEditr) return false;
        box = new TSplash(Application().Handle());
        Application().Own(box);
        box->Cancel->hide();
        box->VersionFile = VersionFile ? VersionFile : "";
        box->show();
        box->repaint();
        ShowModalAndFree<TResEditr>(&ResEditr, [&](TResEditr* w) {
            // With a database to open, the window takes the box over and
            // frees it after its first show; otherwise the box stays.
            w->FOwnsProgressBox = takenOver = DrcFile != nullptr;
            w->FProgressBox = box;
        });
        return true;
    });
    // The window had not taken the box over when the entry failed.
    if (!ok && box && !takenOver) delete box.data();
    return ok;
}

// Bare expert manager and its two entries, until the expert manager is
// built: a window of class TExpertManager captioned "Expert Manager", shown
// modally and freed. The run entry refuses while such a window exists in any
// of the user's processes.
#include "../ToolEntries.h"
#include "../ToolWindow.h"
#include "../WindowEntry.h"
#include "vcl/Dialogs.h"
#include "winapi/WindowDirectory.h"

namespace {

class TExpertManager : public TToolWindow {
public:
    explicit TExpertManager(QWidget* Owner)
        : TToolWindow(Owner, "TExpertManager", "ExpertManager", "Expert Manager") {}
};

IdeServices* FIdeServices = nullptr;

// The host IDE runs: its main window exists and some window has its title.
bool IsIdeRunning() {
    if (!WindowDirectory::FindWindow("TAppBuilder")) return false;
    for (const auto& w : WindowDirectory::ListWindows())
        if (w.Caption.substr(0, 127) == "Delphi 2.0") return true;
    return false;
}

}  // namespace

void OpenExpertManager(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        FIdeServices = Services;
        ShowModalAndFree<TExpertManager>(nullptr);
    });
}

bool RunExpertManagerModal() {
    return GuardRunEntry([] {
        FIdeServices = nullptr;
        if (WindowDirectory::FindWindow("TExpertManager", std::string("Expert Manager"))) {
            std::string text = "Expert Manager is already running";
            if (IsIdeRunning()) text += " (Access from Delphi)";
            MessageDlg(text, mtError, mbOK);
            return false;
        }
        ShowModalAndFree<TExpertManager>(nullptr);
        return true;
    });
}

// Bare project manager and its two entries, until the project manager is
// built: a window of class TProjectManager captioned "ProjectManager",
// shown modally and freed on every call; neither entry refuses.
#include "../ToolEntries.h"
#include "../ToolWindow.h"
#include "../WindowEntry.h"

namespace {

class TProjectManager : public TToolWindow {
public:
    explicit TProjectManager(QWidget* Owner)
        : TToolWindow(Owner, "TProjectManager", "ProjectManager", "ProjectManager") {}
};

IdeServices* FIdeServices = nullptr;

}  // namespace

void ShowProjectManager(IdeServices* Services) {
    GuardEntry([&] {
        if (!Services) return;
        FIdeServices = Services;
        ShowModalAndFree<TProjectManager>(nullptr);
    });
}

bool RunProjectManagerModal() {
    return GuardRunEntry([] {
        FIdeServices = nullptr;
        ShowModalAndFree<TProjectManager>(nullptr);
        return true;
    });
}

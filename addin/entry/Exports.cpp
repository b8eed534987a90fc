// The library's exports: the host's entry INITEXPERT0016 and the five run
// exports for a launcher outside the host. Nothing else leaves the library
// (the link's version script hides every other symbol). No exception
// crosses these functions: the run entries catch everything themselves, and
// INITEXPERT0016's own steps are caught here and reported as False.
#include "AddinMain.h"
#include "Experts.h"
#include "ToolEntries.h"
#include "WindowEntry.h"
#include "vcl/Application.h"

#include <QApplication>

#include <vector>

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Windows need the caller's Qt application; without one a run export
// refuses rather than abort the process.
bool HaveApplication() { return QApplication::instance() != nullptr; }

// A run export with a window: it belongs to the caller's application window
// and finds the help file, and no exception leaves it.
template <class F>
bool RunWindowEntry(HWND AppHandle, F&& Run) {
    if (!HaveApplication()) return false;
    return GuardRunEntry([&] {
        Application().SetHandle(AppHandle);
        Application().PressFocusedButtonOnEnter();
        ReadHelpFileSetting();
        return Run();
    });
}

// Written once and not read again: the host owns the experts.
TResourceExpert* gResourceExpert = nullptr;
TGrepExpert* gGrepExpert = nullptr;
TProjectExpert* gProjectExpert = nullptr;
TExpertExpert* gExpertExpert = nullptr;
TDebugWin* gDebugWin = nullptr;

}  // namespace

QV_EXPORT bool INITEXPERT0016(IdeServices* Services, RegisterExpertProc RegisterProc, TExpertTerminateProc* Terminate) {
    // One start-up per process, whatever the first call was handed (a nil
    // services reference included).
    if (GEntryCalled || AddinContext().Services) return false;
    GEntryCalled = true;
    // Experts built but not yet handed to the host; ours to free if the
    // start-up stops half-way.
    std::vector<TIExpert*> pending;
    // Once the host holds one expert the library must stay loaded, so the
    // entry answers True from then on, whatever fails later.
    bool handed = false;
    auto hand = [&](TIExpert* e) {
        std::erase(pending, e);
        try {
            RegisterProc(e);
            handed = true;
        } catch (...) {
            // The host did not take it: it is still ours, and its menu item
            // must not outlive it.
            ReportToIde();
            e->Release();
        }
    };
    try {
        AddinContext().Services = Services;
        if (Services) Application().SetHandle(Services->GetParentHandle());
        if (HaveApplication()) Application().PressFocusedButtonOnEnter();
        if (Terminate) *Terminate = TerminateExperts;

        pending.push_back(gResourceExpert = new TResourceExpert);
        pending.push_back(gGrepExpert = new TGrepExpert);
        pending.push_back(gProjectExpert = new TProjectExpert);
        pending.push_back(gExpertExpert = new TExpertExpert);

        AddinContext().LibraryExpertProcedure = RegisterProc;
        if (RegisterProc) {
            hand(gExpertExpert);
            pending.push_back(gDebugWin = new TDebugWin);
            hand(gDebugWin);
            hand(gResourceExpert);
            hand(gGrepExpert);
            hand(gProjectExpert);
        }
        for (TIExpert* e : pending) e->Release();
        pending.clear();
    } catch (...) {
        // No exception may cross into the host: it is reported to it instead.
        for (TIExpert* e : pending) e->Release();
        ReportToIde();
        return handed;
    }
    // A host that took none of the experts holds nothing of the library.
    if (RegisterProc && !handed) return false;
    // A missing help file setting costs only the help.
    try {
        ReadHelpFileSetting();
    } catch (...) {
        ReportToIde();
    }
    return true;
}

QV_EXPORT bool RunResourceExpert(HWND AppHandle, const char* VersionFile, const char* DrcFile) {
    return RunWindowEntry(AppHandle, [&] { return RunResourceEditorModal(VersionFile ? VersionFile : "", DrcFile); });
}

QV_EXPORT bool RunGrepExpert(HWND AppHandle) {
    return RunWindowEntry(AppHandle, [&] { return RunGrepModal(); });
}

QV_EXPORT bool RunDprExpert() {
    if (!HaveApplication()) return false;
    return GuardRunEntry([] { return RunProjectManagerModal(); });
}

QV_EXPORT bool RunExpertExpert(HWND AppHandle) {
    return RunWindowEntry(AppHandle, [&] { return RunExpertManagerModal(); });
}

QV_EXPORT bool RunDebugWinExpert(HWND AppHandle) {
    return RunWindowEntry(AppHandle, [&] { return RunDebugWindowModal(); });
}

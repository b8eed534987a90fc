// The five experts. Operations that can fail run inside the guard that
// reports to the host; constants need none. The constructors have no guard:
// an exception there reaches the host, after every fetched host object has
// been released.
#include "Experts.h"

#include "AddinMain.h"
#include "IdeKey.h"
#include "Splasher.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "vcl/Application.h"
#include "vcl/Cursor.h"

#include <QCoreApplication>

namespace {

// Puts the five tools into the host's menu and opens them on a click. Each constructor calls
// InsertMenuItem, which ties a callback to the new item; the click goes through MenuItemClick to
// the expert's own LaunchExpert, which passes the shared services reference to the tool. That
// reference must be in AddinContext before an expert is built, or the expert gets no item. The
// callback holds the expert's address, so the expert keeps the item and releases it when
// destroyed.
const char* const kAuthor = "Zorv Software";

// Releases a fetched host object once, on every path.
template <class T>
class TFetched {
  public:
    // Takes over the reference; a null may go in unchecked and is tested afterwards through
    // operator bool.
    explicit TFetched(T* p) : FObj(p) {}
    ~TFetched() {
        if (FObj) FObj->Release();
    }
    TFetched(const TFetched&) = delete;
    TFetched& operator=(const TFetched&) = delete;
    T* operator->() const { return FObj; }
    explicit operator bool() const { return FObj != nullptr; }

  private:
    T* FObj;
};

}  // namespace

// --- shared ------------------------------------------------------------

TQvExpert::~TQvExpert() {
    if (FMenuItem) FMenuItem->Release();
}

std::string TQvExpert::ExpertAuthor() {
    // Building the string can throw; the host then gets the report and the caller an empty string.
    return GuardedCall([] { return std::string(kAuthor); }, std::string());
}

TExpertState TQvExpert::ExpertState() {
    return GuardedCall([] { return esEnabled; }, TExpertState(0));
}

// Needs no guard of its own, since each LaunchExpert override catches what its tool throws.
void TQvExpert::MenuItemClick(IdeMenuItem*) { LaunchExpert(); }

void TQvExpert::InsertMenuItem(const char* Anchor, const char* ItemName) {
    IdeServices* services = AddinContext().Services;
    if (!services) return;
    TFetched<IdeMainMenu> menu(services->GetMainMenu());
    if (!menu) return;
    TFetched<IdeMenuItem> items(menu->GetMenuItems());
    if (!items) return;
    TFetched<IdeMenuItem> anchor(menu->FindMenuItem(Anchor));
    if (!anchor) return;
    TFetched<IdeMenuItem> parent(anchor->GetParent());
    if (!parent) return;
    // Reaches the derived class's caption because that class's constructor body makes the call;
    // from TQvExpert's own constructor the override would not be in place yet.
    const std::string caption = MenuCaption();
    // An anchor at index 3 puts the item at 4. The resource editor and the expert manager share
    // the anchor EditObjectItem, so whichever is built later lands directly after it.
    const int32_t index = anchor->GetIndex();
    // Kept in the member and not in a TFetched, because this reference must last as long as the
    // expert.
    FMenuItem = parent->InsertItem(index + 1, caption, ItemName, nullptr, 0, 0, 0, mfEnabled | mfVisible,
                                   [this](IdeMenuItem* Sender) { MenuItemClick(Sender); });
}

// --- project manager -----------------------------------------------------

TProjectExpert::TProjectExpert() { InsertMenuItem("FileOpenItem", "FileProjectsItem"); }

std::string TProjectExpert::ExpertName() {
    return GuardedCall([] { return std::string("Project Expert"); }, std::string());
}

std::string TProjectExpert::ExpertIdent() {
    return GuardedCall([] { return std::string("Kem.Quillstn"); }, std::string());
}

void TProjectExpert::LaunchExpert() {
    // GuardedCall has to return a value, so the lambda yields a 0 that nobody reads.
    GuardedCall(
        [] {
            ShowProjectManager(AddinContext().Services);
            return 0;
        },
        0);
}

// --- grep window ---------------------------------------------------------

TGrepExpert::TGrepExpert() { InsertMenuItem("SearchFindItem", "SearchGrepItem"); }

std::string TGrepExpert::ExpertName() {
    return GuardedCall([] { return std::string("Grep Expert"); }, std::string());
}

std::string TGrepExpert::ExpertIdent() {
    return GuardedCall([] { return std::string("Kem.Grep"); }, std::string());
}

void TGrepExpert::LaunchExpert() {
    GuardedCall(
        [] {
            ShowGrepWindow(AddinContext().Services);
            return 0;
        },
        0);
}

// --- resource editor -----------------------------------------------------

QPointer<TSplash> TResourceExpert::FProgressBox;

TResourceExpert::TResourceExpert() { InsertMenuItem("EditObjectItem", "EditResourcesItem"); }

std::string TResourceExpert::ExpertName() {
    return GuardedCall([] { return std::string("Resource Expert"); }, std::string());
}

std::string TResourceExpert::ExpertIdent() {
    return GuardedCall([] { return std::string("Kem.Marvolin"); }, std::string());
}

std::string TResourceExpert::MenuCaption() {
    return GuardedCall([] { return std::string("Resource &Editor ..."); }, std::string());
}

// Has its own try block instead of GuardedCall because a failure must also reset the cursor.
void TResourceExpert::LaunchExpert() {
    try {
        // The QPointer turns null if the box is destroyed, so the next launch builds a new one;
        // otherwise the same box is used again.
        if (!FProgressBox) {
            FProgressBox = new TSplash(Application().Handle());
            Application().Own(FProgressBox);
            FProgressBox->setWindowTitle(QCoreApplication::applicationFilePath());
            TRegIniFile reg(kIdeKey);
            FProgressBox->VersionFile = reg.ReadString("Experts", "Quorvane", "");
        }
        FProgressBox->SetSplashStatusLabel("Progress");
        SetResourceEditorDateFormats();
        FProgressBox->ShowAtOnce();
        FProgressBox->SetSplashStatusText("Loading...");
        ShowResourceEditor(AddinContext().Services, FProgressBox);
    } catch (...) {
        // A load that stops half-way may leave another cursor set. ReportToIde must stay inside
        // this block, as it reads the exception being handled.
        SetScreenCursor(crDefault);
        ReportToIde();
    }
}

// --- expert manager ------------------------------------------------------

TExpertExpert::TExpertExpert() { InsertMenuItem("EditObjectItem", "EditExpertsItem"); }

std::string TExpertExpert::ExpertName() {
    return GuardedCall([] { return std::string("Expert Expert"); }, std::string());
}

std::string TExpertExpert::ExpertIdent() {
    return GuardedCall([] { return std::string("Kem.ExpertManager"); }, std::string());
}

void TExpertExpert::LaunchExpert() {
    GuardedCall(
        [] {
            OpenExpertManager(AddinContext().Services);
            return 0;
        },
        0);
}

// --- debug window --------------------------------------------------------

TDebugWin::TDebugWin() { InsertMenuItem("ViewThreadsItem", "ViewDebugWindowItem"); }

std::string TDebugWin::ExpertName() {
    return GuardedCall([] { return std::string("Debug Window Expert"); }, std::string());
}

std::string TDebugWin::ExpertIdent() {
    return GuardedCall([] { return std::string("Kem.DebugWin"); }, std::string());
}

// Reachable from the menu only if INITEXPERT0016 was given a register procedure: it builds this
// expert inside that branch, the other four before it.
void TDebugWin::LaunchExpert() {
    GuardedCall(
        [] {
            ShowDebugWindow(AddinContext().Services);
            return 0;
        },
        0);
}

// The add-in's entry, experts, guards and run exports against an in-process
// fake host: what INITEXPERT0016 builds and registers, the menu items and
// their order, the release of every fetched host object on every path, the
// reports to the host, and the window-entry contract of the run exports.
#include "AddinMain.h"
#include "Experts.h"
#include "FakeHost.h"
#include "Splasher.h"
#include "TEditc.h"

#include <QLabel>
#include "ToolEntries.h"
#include "WindowEntry.h"
#include "registry/Registry.h"
#include "support/GuiTestHelpers.h"
#include "vcl/Application.h"
#include "vcl/Cursor.h"
#include "vcl/Dialogs.h"
#include "winapi/WindowDirectory.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <fstream>
#include <set>
#include <gtest/gtest.h>

extern "C" {
bool INITEXPERT0016(IdeServices*, RegisterExpertProc, TExpertTerminateProc*);
bool RunResourceExpert(HWND, const char*, const char*);
bool RunGrepExpert(HWND);
bool RunDprExpert();
bool RunExpertExpert(HWND);
bool RunDebugWinExpert(HWND);
}

namespace {

fake::Host* gHost = nullptr;

bool RecordExpert(TIExpert* e) {
    gHost->Call("Register " + e->ExpertIdent());
    gHost->Registered.push_back(e);
    return true;
}

void FakeTerminate() {}

using qvtest::ModalCloser;
using qvtest::RecordingBoxes;

class AddinEntry : public ::testing::Test {
  protected:
    void SetUp() override {
        AddinContext().Services = nullptr;
        AddinContext().LibraryExpertProcedure = nullptr;
        GEntryCalled = false;
        gHost = &host;
        SetMessageService(&boxes);
    }
    void TearDown() override {
        // The host frees its experts; each releases its menu item.
        for (TIExpert* e : host.Registered) e->Release();
        // Tool windows left on screen close (the modeless ones only hide).
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
        SetMessageService(nullptr);
        AddinContext().Services = nullptr;
        gHost = nullptr;
    }
    bool Init(TExpertTerminateProc* term) { return INITEXPERT0016(&host, RecordExpert, term); }

    fake::Host host;
    RecordingBoxes boxes;
};

std::vector<std::string> Names(const std::vector<TIExpert*>& experts) {
    std::vector<std::string> v;
    for (TIExpert* e : experts) v.push_back(e->ExpertName());
    return v;
}

TEST_F(AddinEntry, StartUpBuildsRegistersAndInsertsInOrder) {
    QWidget owner;
    host.ParentHandle = &owner;
    TRegIniFile("\\Software\\Zorv").WriteString("Quorvane", "Help", "/opt/help/quorvane.hlp");

    TExpertTerminateProc term = nullptr;
    ASSERT_TRUE(Init(&term));
    EXPECT_NE(term, nullptr);
    EXPECT_EQ(AddinContext().Services, &host);
    EXPECT_EQ(AddinContext().LibraryExpertProcedure, &RecordExpert);
    EXPECT_EQ(Application().Handle(), &owner);
    EXPECT_EQ(Application().HelpFile(), "/opt/help/quorvane.hlp");

    // Registration order: expert manager, debug window, resources, grep, projects.
    EXPECT_EQ(Names(host.Registered), (std::vector<std::string>{"Expert Expert", "Debug Window Expert",
                                                                "Resource Expert", "Grep Expert", "Project Expert"}));
    const std::vector<std::string> idents{"Kem.ExpertManager", "Kem.DebugWin", "Kem.Marvolin", "Kem.Grep",
                                          "Kem.Quillstn"};
    const std::vector<std::string> captions{"Experts...", "Debug Window...", "Resource &Editor ...", "&Grep ...",
                                            "Projects ..."};
    for (size_t i = 0; i < host.Registered.size(); ++i) {
        TIExpert* e = host.Registered[i];
        EXPECT_EQ(e->ExpertIdent(), idents[i]);
        EXPECT_EQ(e->MenuCaption(), captions[i]);
        EXPECT_EQ(e->ExpertStyle(), 3);
        EXPECT_EQ(e->ExpertState(), 1);
        EXPECT_EQ(e->ExpertAuthor(), host.Registered[0]->ExpertAuthor());
        EXPECT_NE(dynamic_cast<TQvExpert*>(e)->FMenuItem, nullptr);
    }

    // Items stand after their anchors; the expert manager above the resource editor.
    EXPECT_EQ(host.Root.Find("EditMenu")->ChildNames(),
              (std::vector<std::string>{"EditUndoItem", "EditObjectItem", "EditExpertsItem", "EditResourcesItem",
                                        "EditLockItem"}));
    EXPECT_EQ(host.Root.Find("FileMenu")->ChildNames(),
              (std::vector<std::string>{"FileNewItem", "FileOpenItem", "FileProjectsItem", "FileSaveItem"}));
    EXPECT_EQ(host.Root.Find("SearchMenu")->ChildNames(),
              (std::vector<std::string>{"SearchFindItem", "SearchGrepItem", "SearchReplaceItem"}));
    EXPECT_EQ(
        host.Root.Find("ViewMenu")->ChildNames(),
        (std::vector<std::string>{"ViewCallStackItem", "ViewThreadsItem", "ViewDebugWindowItem", "ViewWatchItem"}));
    // The start-up's order: four experts built, the expert manager's
    // registered, the debug window's built and registered, then the rest.
    std::vector<std::string> order;
    for (const std::string& c : host.Calls)
        if (c.rfind("InsertItem ", 0) == 0 || c.rfind("Register ", 0) == 0) order.push_back(c);
    EXPECT_EQ(order, (std::vector<std::string>{"InsertItem EditResourcesItem", "InsertItem SearchGrepItem",
                                               "InsertItem FileProjectsItem", "InsertItem EditExpertsItem",
                                               "Register Kem.ExpertManager", "InsertItem ViewDebugWindowItem",
                                               "Register Kem.DebugWin", "Register Kem.Marvolin", "Register Kem.Grep",
                                               "Register Kem.Quillstn"}));
    // Each constructor's steps, and the releases in reverse order of fetching.
    const struct {
        const char* anchor;
        const char* parent;
        const char* item;
    } steps[] = {{"EditObjectItem", "EditMenu", "EditResourcesItem"},
                 {"SearchFindItem", "SearchMenu", "SearchGrepItem"},
                 {"FileOpenItem", "FileMenu", "FileProjectsItem"},
                 {"EditObjectItem", "EditMenu", "EditExpertsItem"},
                 {"ViewThreadsItem", "ViewMenu", "ViewDebugWindowItem"}};
    for (const auto& s : steps) {
        const std::string a = s.anchor;
        const auto at = std::find(host.Calls.begin(), host.Calls.end(), std::string("InsertItem ") + s.item);
        ASSERT_GE(at - host.Calls.begin(), 5) << s.item;
        ASSERT_GE(host.Calls.end() - at, 5) << s.item;
        EXPECT_EQ(std::vector<std::string>(at - 5, at + 5),
                  (std::vector<std::string>{"GetMainMenu", "GetMenuItems", "FindMenuItem " + a, "GetParent " + a,
                                            "GetIndex " + a, std::string("InsertItem ") + s.item,
                                            std::string("Release item:") + s.parent, "Release item:" + a,
                                            "Release items", "Release menu"}))
            << s.item;
    }

    fake::MenuNode* grep = host.Root.Find("SearchGrepItem");
    EXPECT_EQ(grep->Caption, "&Grep ...");
    EXPECT_EQ(grep->Flags, 6);
    EXPECT_EQ(grep->Zeros, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_TRUE(grep->HintNil);

    // Every fetched object was released exactly once; inserted items stay
    // with their experts.
    ASSERT_FALSE(host.Fetched().empty());
    for (fake::Ledger* l : host.Fetched()) EXPECT_EQ(l->Releases, 1) << l->What;
    ASSERT_EQ(host.Inserted().size(), 5u);
    for (fake::Ledger* l : host.Inserted()) EXPECT_EQ(l->Releases, 0) << l->What;

    // The experts release their items when the host frees them.
    for (TIExpert* e : host.Registered) e->Release();
    host.Registered.clear();
    for (fake::Ledger* l : host.Inserted()) EXPECT_EQ(l->Releases, 1) << l->What;
}

TEST_F(AddinEntry, SecondCallIsRefusedAndChangesNothing) {
    TExpertTerminateProc term = nullptr;
    ASSERT_TRUE(Init(&term));
    const auto calls = host.Calls;
    const size_t registered = host.Registered.size();
    const auto edit = host.Root.Find("EditMenu")->ChildNames();

    fake::Host other;
    gHost = &other;
    TExpertTerminateProc term2 = FakeTerminate;
    EXPECT_FALSE(INITEXPERT0016(&other, RecordExpert, &term2));
    gHost = &host;
    EXPECT_EQ(term2, &FakeTerminate);
    EXPECT_EQ(AddinContext().Services, &host);
    EXPECT_TRUE(other.Calls.empty());
    EXPECT_TRUE(other.Registered.empty());
    EXPECT_EQ(host.Calls, calls);
    EXPECT_EQ(host.Registered.size(), registered);
    EXPECT_EQ(host.Root.Find("EditMenu")->ChildNames(), edit);
}

TEST_F(AddinEntry, SecondCallIsRefusedAfterAFirstWithoutServices) {
    TExpertTerminateProc term = nullptr;
    ASSERT_TRUE(INITEXPERT0016(nullptr, RecordExpert, &term));
    ASSERT_EQ(host.Registered.size(), 5u);
    TExpertTerminateProc term2 = FakeTerminate;
    EXPECT_FALSE(INITEXPERT0016(nullptr, RecordExpert, &term2));
    EXPECT_FALSE(INITEXPERT0016(&host, RecordExpert, &term2));
    EXPECT_EQ(term2, &FakeTerminate);
    EXPECT_EQ(host.Registered.size(), 5u);
    EXPECT_EQ(AddinContext().Services, nullptr);
    EXPECT_TRUE(host.Inserted().empty());
}

// A store that cannot be read once the experts are in the host's hands: the
// failure is reported and the entry still answers True, since a False makes
// the host unload a library whose experts it holds.
TEST_F(AddinEntry, UnreadableHelpSettingIsReportedAndTheEntrySucceeds) {
    const std::string bad = std::string(std::getenv("QV_TEST_WORK_DIR")) + "/damaged-entry.db";
    std::ofstream(bad) << "this is not a settings store, not at all, no tables in here...............";
    const std::string saved = std::getenv("QV_REGISTRY_FILE");
    setenv("QV_REGISTRY_FILE", bad.c_str(), 1);
    TExpertTerminateProc term = nullptr;
    const bool ok = Init(&term);
    setenv("QV_REGISTRY_FILE", saved.c_str(), 1);
    EXPECT_TRUE(ok);
    EXPECT_EQ(host.Registered.size(), 5u);
    EXPECT_EQ(host.Inserted().size(), 5u);
    for (fake::Ledger* l : host.Inserted()) EXPECT_EQ(l->Releases, 0) << l->What;
    ASSERT_EQ(host.Reports.size(), 1u);
    EXPECT_NE(host.Reports[0].find("damaged-entry.db"), std::string::npos) << host.Reports[0];
}

// The host's callback throws for some experts: each refused one is freed
// with its menu item and reported; the others stay registered.
TEST_F(AddinEntry, ExpertWhoseRegistrationThrowsIsFreedWithItsItem) {
    static std::set<std::string> refuse;
    auto refusing = [](TIExpert* e) -> bool {
        gHost->Call("Register " + e->ExpertIdent());
        if (refuse.count(e->ExpertIdent())) throw std::runtime_error("no room for " + e->ExpertIdent());
        gHost->Registered.push_back(e);
        return true;
    };
    const struct {
        std::set<std::string> refused;
        bool result;
    } cases[] = {{{"Kem.Grep"}, true},
                 {{"Kem.ExpertManager", "Kem.DebugWin"}, true},
                 {{"Kem.ExpertManager", "Kem.DebugWin", "Kem.Marvolin", "Kem.Grep", "Kem.Quillstn"}, false}};
    for (const auto& c : cases) {
        fake::Host h;
        gHost = &h;
        AddinContext().Services = nullptr;
        GEntryCalled = false;
        refuse = c.refused;
        TExpertTerminateProc term = nullptr;
        EXPECT_EQ(INITEXPERT0016(&h, refusing, &term), c.result);
        EXPECT_EQ(h.Registered.size(), 5 - c.refused.size());
        ASSERT_EQ(h.Inserted().size(), 5u);
        // Each refused expert's item was released once, with the expert; the
        // registered ones' items are still held.
        const std::map<std::string, std::string> itemOf{{"Kem.ExpertManager", "inserted:EditExpertsItem"},
                                                        {"Kem.DebugWin", "inserted:ViewDebugWindowItem"},
                                                        {"Kem.Marvolin", "inserted:EditResourcesItem"},
                                                        {"Kem.Grep", "inserted:SearchGrepItem"},
                                                        {"Kem.Quillstn", "inserted:FileProjectsItem"}};
        for (const auto& [ident, item] : itemOf) {
            int releases = -1;
            for (fake::Ledger* l : h.Inserted())
                if (l->What == item) releases = l->Releases;
            EXPECT_EQ(releases, c.refused.count(ident) ? 1 : 0) << item;
        }
        EXPECT_EQ(h.Reports.size(), c.refused.size());
        for (const std::string& r : h.Reports) EXPECT_EQ(r.rfind("no room for Kem.", 0), 0u) << r;
        for (TIExpert* e : h.Registered) e->Release();
        for (fake::Ledger* l : h.Inserted()) EXPECT_EQ(l->Releases, 1) << l->What;
        gHost = &host;
    }
}

TEST_F(AddinEntry, MissingAnchorLeavesExpertRegisteredWithoutItem) {
    // Take "ViewThreadsItem" out of the View menu.
    auto& view = host.Root.Find("ViewMenu")->Children;
    view.erase(view.begin() + 1);

    TExpertTerminateProc term = nullptr;
    ASSERT_TRUE(Init(&term));
    ASSERT_EQ(host.Registered.size(), 5u);
    auto* debug = dynamic_cast<TDebugWin*>(host.Registered[1]);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->FMenuItem, nullptr);
    EXPECT_EQ(host.Root.Find("ViewDebugWindowItem"), nullptr);
    EXPECT_EQ(host.Inserted().size(), 4u);
    for (fake::Ledger* l : host.Fetched()) EXPECT_EQ(l->Releases, 1) << l->What;
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(AddinEntry, NoMainMenuLeavesEveryExpertWithoutItem) {
    host.MainMenuNil = true;
    TExpertTerminateProc term = nullptr;
    ASSERT_TRUE(Init(&term));
    EXPECT_EQ(host.Registered.size(), 5u);
    EXPECT_TRUE(host.Inserted().empty());
}

TEST_F(AddinEntry, ExceptionInConstructorReleasesEverythingFetched) {
    host.ThrowOnGetIndexOf = "SearchFindItem";  // the grep expert, second built
    TExpertTerminateProc term = nullptr;
    EXPECT_FALSE(Init(&term));
    ASSERT_FALSE(host.Fetched().empty());
    for (fake::Ledger* l : host.Fetched()) EXPECT_EQ(l->Releases, 1) << l->What;
    const auto at = std::find(host.Calls.begin(), host.Calls.end(), "GetIndex SearchFindItem");
    ASSERT_GE(host.Calls.end() - at, 5);
    EXPECT_EQ(std::vector<std::string>(at + 1, at + 5),
              (std::vector<std::string>{"Release item:SearchMenu", "Release item:SearchFindItem", "Release items",
                                        "Release menu"}));
    // The resource expert, built before, was freed with its item.
    ASSERT_EQ(host.Inserted().size(), 1u);
    EXPECT_EQ(host.Inserted()[0]->What, "inserted:EditResourcesItem");
    EXPECT_EQ(host.Inserted()[0]->Releases, 1);
    EXPECT_TRUE(host.Registered.empty());
    EXPECT_EQ(host.Reports, (std::vector<std::string>{"menu index failed"}));
}

TEST_F(AddinEntry, GuardedOperationReportsToHost) {
    AddinContext().Services = &host;
    EXPECT_EQ(GuardedCall([]() -> int { throw std::runtime_error("boom"); }, 7), 7);
    EXPECT_EQ(host.Reports, (std::vector<std::string>{"boom"}));

    // The resource expert's launch: a damaged store makes its registry read
    // fail; the cursor is reset and the message reaches the host.
    const std::string bad = std::string(std::getenv("QV_TEST_WORK_DIR")) + "/damaged.db";
    std::ofstream(bad) << "this is not a settings store, not at all, no tables in here...............";
    const std::string saved = std::getenv("QV_REGISTRY_FILE");
    setenv("QV_REGISTRY_FILE", bad.c_str(), 1);
    ASSERT_TRUE(TResourceExpert::FProgressBox.isNull());
    auto* expert = new TResourceExpert;
    SetScreenCursor(crHourGlass);
    expert->LaunchExpert();
    setenv("QV_REGISTRY_FILE", saved.c_str(), 1);
    EXPECT_EQ(ScreenCursor(), crDefault);
    ASSERT_EQ(host.Reports.size(), 2u);
    EXPECT_NE(host.Reports[1].find("damaged.db"), std::string::npos) << host.Reports[1];
    EXPECT_TRUE(boxes.Shown.empty());
    expert->Release();
    delete TResourceExpert::FProgressBox.data();
}

TEST_F(AddinEntry, RunResourceExpertRunsAgainOnceTheEditorIsFreed) {
    // No editor window may be left from elsewhere in this process.
    std::vector<QPointer<QWidget>> editors;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property("windowClass").toString() == "TResEditr") editors.emplace_back(w);
    for (auto& w : editors) delete w.data();
    for (int run = 0; run < 2; ++run) {
        ModalCloser closer;
        closer.Arm();
        EXPECT_TRUE(RunResourceExpert(nullptr, "", nullptr)) << run;
        EXPECT_EQ(closer.WindowClass, "TResEditr") << run;
    }
    EXPECT_TRUE(boxes.Shown.empty());
}

// Records, in order, the first paint of the progress box and the first show
// of the resource editor's window.
class LaunchOrder : public QObject {
  public:
    std::vector<std::string> Seen;

  protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        auto once = [&](const std::string& what) {
            if (std::find(Seen.begin(), Seen.end(), what) == Seen.end()) Seen.push_back(what);
        };
        if (e->type() == QEvent::Paint && dynamic_cast<TSplash*>(o)) once("box painted");
        if (e->type() == QEvent::Show && o->isWidgetType() &&
            static_cast<QWidget*>(o)->property("windowClass").toString() == "TResEditr")
            once("editor shown");
        return false;
    }
};

TEST_F(AddinEntry, ProgressBoxIsOnTheScreenBeforeTheEditorStarts) {
    ASSERT_TRUE(Init(nullptr));
    delete TResourceExpert::FProgressBox.data();
    LaunchOrder order;
    qApp->installEventFilter(&order);
    host.Root.Find("EditResourcesItem")->OnClick(nullptr);
    qApp->removeEventFilter(&order);
    EXPECT_EQ(order.Seen, (std::vector<std::string>{"box painted", "editor shown"}));
    // The next test starts without box or editor.
    delete TResourceExpert::FProgressBox.data();
    std::vector<QPointer<QWidget>> editors;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->property("windowClass").toString() == "TResEditr") editors.emplace_back(w);
    for (auto& w : editors) delete w.data();
}

TEST_F(AddinEntry, ClickReachesToolEntry) {
    const std::string registered = "/opt/ide/experts/libquorvane.so";
    TRegIniFile("\\Software\\Borland\\Delphi\\2.0").WriteString("Experts", "Quorvane", registered);
    ASSERT_TRUE(Init(nullptr));
    fake::MenuNode* item = host.Root.Find("SearchGrepItem");
    ASSERT_TRUE(item->OnClick);
    item->OnClick(nullptr);
    EXPECT_TRUE(WindowDirectory::FindWindow("TDelphiGrepWin", std::string("Delphi Grep")));

    // The resource editor's launch shows the progress box, then the editor,
    // which hides the box.
    host.Root.Find("EditResourcesItem")->OnClick(nullptr);
    ASSERT_FALSE(TResourceExpert::FProgressBox.isNull());
    EXPECT_EQ(TResourceExpert::FProgressBox->ProgLab->text().toStdString(), "Progress");
    // The editor's first show reports its steps on the box; the last one stays.
    EXPECT_EQ(TResourceExpert::FProgressBox->Progress->Text().toStdString(), "Reading DRC File");
    EXPECT_EQ(TResourceExpert::FProgressBox->windowTitle(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(TResourceExpert::FProgressBox->VersionFile, registered);
    EXPECT_FALSE(TResourceExpert::FProgressBox->isVisible());
    EXPECT_TRUE(WindowDirectory::FindWindow("TResEditr", std::string("Resource Editor")));

    // The run entry refuses, silently, while the editor's window exists.
    EXPECT_FALSE(RunResourceExpert(nullptr, "", nullptr));
    EXPECT_TRUE(boxes.Shown.empty());

    // Modal tools: the window of the right class comes up and goes.
    ModalCloser closer;
    closer.Arm();
    host.Root.Find("FileProjectsItem")->OnClick(nullptr);
    EXPECT_EQ(closer.WindowClass, "TProjectManager");
    EXPECT_EQ(closer.Caption, "ProjectManager");
    closer.Arm();
    host.Root.Find("EditExpertsItem")->OnClick(nullptr);
    EXPECT_EQ(closer.WindowClass, "TExpertManager");
    EXPECT_FALSE(WindowDirectory::FindWindow("TExpertManager"));

    // The debug window: shown once, refused while on screen.
    host.Root.Find("ViewDebugWindowItem")->OnClick(nullptr);
    EXPECT_TRUE(WindowDirectory::FindWindow("TDbWinScrn", std::string("Debug Window")));
    host.Root.Find("ViewDebugWindowItem")->OnClick(nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Debug window is already active");
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
}

TEST_F(AddinEntry, RunDprExpertLeavesApplicationAlone) {
    QWidget before, launcher;
    Application().SetHandle(&before);
    Application().SetHelpFile("before.hlp");
    TRegIniFile("\\Software\\Zorv").WriteString("Quorvane", "Help", "after.hlp");

    ModalCloser closer;
    closer.Arm();
    EXPECT_TRUE(RunDprExpert());
    EXPECT_EQ(closer.WindowClass, "TProjectManager");
    EXPECT_EQ(Application().Handle(), &before);
    EXPECT_EQ(Application().HelpFile(), "before.hlp");

    // The other run exports adopt the launcher's window and read the help file.
    closer.Arm();
    EXPECT_TRUE(RunGrepExpert(&launcher));
    EXPECT_EQ(closer.WindowClass, "TDelphiGrepWin");
    EXPECT_EQ(Application().Handle(), &launcher);
    EXPECT_EQ(Application().HelpFile(), "after.hlp");
    // An address that is no widget of ours gives no owner.
    int notAWindow = 0;
    closer.Arm();
    EXPECT_TRUE(RunExpertExpert(&notAWindow));
    EXPECT_EQ(Application().Handle(), nullptr);
}

TEST_F(AddinEntry, RunEntriesRefuseWhileToolWindowExists) {
    {
        WindowDirectory::TWindowRegistration other("TDbWinScrn", "Debug Window");
        EXPECT_FALSE(RunDebugWinExpert(nullptr));
        ASSERT_EQ(boxes.Shown.size(), 1u);
        EXPECT_EQ(boxes.Shown[0].Text, "Debug window is already active");
    }
    {
        // A hidden debug window has no caption and does not count.
        WindowDirectory::TWindowRegistration hidden("TDbWinScrn", "");
        ModalCloser closer;
        closer.Arm();
        EXPECT_TRUE(RunDebugWinExpert(nullptr));
        EXPECT_EQ(closer.WindowClass, "TDbWinScrn");
    }
    boxes.Shown.clear();
    {
        WindowDirectory::TWindowRegistration other("TExpertManager", "Expert Manager");
        EXPECT_FALSE(RunExpertExpert(nullptr));
        WindowDirectory::TWindowRegistration ide("TAppBuilder", "Delphi 2.0");
        EXPECT_FALSE(RunExpertExpert(nullptr));
        ASSERT_EQ(boxes.Shown.size(), 2u);
        EXPECT_EQ(boxes.Shown[0].Text, "Expert Manager is already running");
        EXPECT_EQ(boxes.Shown[1].Text, "Expert Manager is already running (Access from Delphi)");
    }
}

// A tool window that fails while it is being made.
class TFailingWindow : public QDialog {
  public:
    explicit TFailingWindow(QWidget* Owner) : QDialog(Owner) { throw std::runtime_error("window failed"); }
};

TEST_F(AddinEntry, RunEntryShowsUntrappedExceptionAndReturnsFalse) {
    QWidget owner;
    Application().SetHandle(&owner);
    QPointer<TFailingWindow> ref;
    EXPECT_FALSE(GuardRunEntry([&] {
        ShowModalAndFree<TFailingWindow>(&ref);
        return true;
    }));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Untrapped exception");
    EXPECT_EQ(boxes.Shown[0].Text, "window failed");
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    EXPECT_EQ(boxes.Shown[0].Owner, nullptr);

    // The in-IDE guard shows the same box and lets nothing through.
    GuardEntry([] { throw std::runtime_error("entry failed"); });
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Caption, "Untrapped exception");
    EXPECT_EQ(boxes.Shown[1].Text, "entry failed");
}

}  // namespace

// The expert manager offscreen, with the in-process fake host and a private
// store: the lists and comments round trip through the store command by
// command, Add and drops check libraries without loading them, a library
// (the tests' own add-in, under several names) loads into the fake host
// once and only inside the host, the loaded libraries end in load order,
// paths that are no regular file (a FIFO, a folder, a link to a FIFO, a
// device) are refused before the loader touches them, and a second manager
// is refused.
#include "AddinContext.h"
#include "FakeHost.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "support/PoisonedStore.h"
#include "ExpMaDef.h"
#include "ExpMaInf.h"
#include "ExpMaScr.h"
#include "support/GuiTestHelpers.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "winapi/WindowDirectory.h"

#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <sys/stat.h>
#include <thread>
#include <mutex>
#include <condition_variable>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const kIdeKey = "\\Software\\Borland\\Delphi\\2.0";
const char* const kExpertsKey = "\\Software\\Zorv\\Quorvane\\Experts";
const char* const kAddinKey = "\\Software\\Zorv\\Quorvane";

fs::path Work() { return fs::path(std::getenv("QV_TEST_WORK_DIR")); }

// Answers confirmations with Confirm (Yes unless a test says otherwise).
class RecordingBoxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Confirm = mrYes;
    // A box serves events while it is up, as a real one's loop does.
    bool Pump = false;
    // Run while a box is up, as a user or a queued event would.
    std::function<void()> During;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        if (During) During();
        if (Pump) QApplication::processEvents();
        return r.Kind == mtConfirmation ? Confirm : mrOk;
    }
    std::vector<std::string> Texts(TMsgDlgType kind) const {
        std::vector<std::string> v;
        for (auto& r : Shown)
            if (r.Kind == kind) v.push_back(r.Text);
        return v;
    }
};

class ScriptedOpenDialog : public TOpenDialogService {
  public:
    std::string Answer;
    std::vector<TOpenDialogRequest> Requests;
    bool Execute(const TOpenDialogRequest& r, std::string& FileName) override {
        Requests.push_back(r);
        if (Answer.empty()) return false;
        FileName = Answer;
        return true;
    }
};

std::map<std::string, std::string> Section(const char* key, const char* section) {
    std::vector<std::string> lines;
    TRegIniFile(key).ReadSectionValues(section, lines);
    std::map<std::string, std::string> m;
    for (auto& l : lines) m[l.substr(0, l.find('='))] = l.substr(l.find('=') + 1);
    return m;
}

using Pairs = std::map<std::string, std::string>;

std::vector<std::string> LogLines() {
    std::ifstream f(Work() / "addin.log");
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
}

// A copy of the tests' add-in library under its own name: a distinct file
// is a distinct module to the loader.
std::string AddinCopy(const std::string& name) {
    fs::create_directories(Work() / "libs");
    const fs::path p = Work() / "libs" / name;
    fs::copy_file(TEST_ADDIN_PATH, p, fs::copy_options::overwrite_existing);
    return p.string();
}

std::string TextFile(const std::string& name) {
    const fs::path p = Work() / name;
    std::ofstream(p) << "INITEXPERT0016 is only named here\n";
    return p.string();
}

fake::Host* gHost = nullptr;
std::vector<std::string> gRegistered;

bool RecordExpert(TIExpert* e) {
    gRegistered.push_back(e->ExpertIdent());
    e->Release();  // the fake host keeps nothing
    return true;
}

class ExpertManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageService(&boxes);
        SetOpenDialogService(&dialog);
        TRegIniFile(kIdeKey).EraseSection("Experts");
        TRegIniFile(kExpertsKey).EraseSection("Disabled");
        TRegIniFile(kExpertsKey).EraseSection("Comments");
        TRegIniFile(kAddinKey).EraseSection("ExpertManager");
        fs::remove(Work() / "addin.log");
        AddinContext().Services = nullptr;
        AddinContext().LibraryExpertProcedure = nullptr;
        gHost = &host;
        gRegistered.clear();
    }
    void TearDown() override {
        SetExpertDialogRunner(nullptr);
        SetOpenDialogService(nullptr);
        SetMessageService(nullptr);
        AddinContext().Services = nullptr;
        AddinContext().LibraryExpertProcedure = nullptr;
    }
    std::unique_ptr<TExpertManager> Open(IdeServices* services = nullptr) {
        auto w = std::make_unique<TExpertManager>(nullptr);
        w->FServices = services;
        w->show();
        return w;
    }
    static std::vector<std::string> Names(TExpertManager& w, TExpertNode* root) {
        std::vector<std::string> v;
        for (TExpertNode* n : w.Children(root)) v.push_back(n->Name());
        return v;
    }
    static TExpertNode* Select(TExpertManager& w, const std::string& name) {
        TExpertNode* n = w.FindExpert(name);
        EXPECT_NE(n, nullptr) << name;
        w.SelectNode(n);
        return n;
    }
    RecordingBoxes boxes;
    ScriptedOpenDialog dialog;
    fake::Host host;
};

TEST_F(ExpertManagerTest, LoadsBothListsWithTheirOwnComments) {
    TRegIniFile ide(kIdeKey);
    ide.WriteString("Experts", "AlphaBeta", "/x/alphabeta.so");
    ide.WriteString("Experts", "Alpha", "/x/alpha.so");
    TRegIniFile ours(kExpertsKey);
    ours.WriteString("Disabled", "Gamma", "/x/gamma.so");
    // The longer name first: a comment found by prefix would go astray.
    ours.WriteString("Comments", "AlphaBeta", "second");
    ours.WriteString("Comments", "alpha", "first");

    auto w = Open();
    EXPECT_EQ(w->windowTitle(), "Expert Manager");
    EXPECT_TRUE(WindowDirectory::FindWindow("TExpertManager", std::string("Expert Manager")));
    EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"Alpha", "AlphaBeta"}));
    EXPECT_EQ(Names(*w, w->DisabledRoot), (std::vector<std::string>{"Gamma"}));
    EXPECT_EQ(w->FindExpert("Alpha")->Entry->Comment, "first");
    EXPECT_EQ(w->FindExpert("AlphaBeta")->Entry->Comment, "second");
    EXPECT_EQ(w->FindExpert("AlphaBeta")->Entry->Path, "/x/alphabeta.so");
    EXPECT_EQ(w->FindExpert("Gamma")->Entry->Comment, "");
    EXPECT_EQ(w->FindExpert("Alpha")->ImageIndex, 17);
    EXPECT_EQ(w->FindExpert("Gamma")->ImageIndex, 18);
    EXPECT_EQ(w->ActiveRoot->ImageIndex, 1);  // expanded on load
    EXPECT_TRUE(w->ActiveRoot->isExpanded());

    // Commands follow the selection.
    struct Case {
        TExpertNode* node;
        bool edit, add, disable, enable;
    } cases[] = {{w->ActiveRoot, false, true, false, false},
                 {w->DisabledRoot, false, false, false, false},
                 {w->FindExpert("Alpha"), true, true, true, false},
                 {w->FindExpert("Gamma"), true, true, false, true}};
    for (const Case& c : cases) {
        w->SelectNode(c.node);
        EXPECT_EQ(w->meEdit->isEnabled(), c.edit) << c.node->Name();
        EXPECT_EQ(w->meRemove->isEnabled(), c.edit) << c.node->Name();
        EXPECT_EQ(w->meAdd->isEnabled(), c.add) << c.node->Name();
        EXPECT_EQ(w->meDisable->isEnabled(), c.disable) << c.node->Name();
        EXPECT_EQ(w->meEnable->isEnabled(), c.enable) << c.node->Name();
        EXPECT_EQ(w->meStart->isEnabled(), c.enable) << c.node->Name();
    }
    w.reset();
    EXPECT_FALSE(WindowDirectory::FindWindow("TExpertManager"));
}

TEST_F(ExpertManagerTest, EditsRoundTripThroughTheStore) {
    TRegIniFile(kIdeKey).WriteString("Experts", "Alpha", "/x/alpha.so");
    TRegIniFile(kIdeKey).WriteString("Experts", "Beta", "/x/beta.so");
    TRegIniFile(kExpertsKey).WriteString("Disabled", "Gamma", "/x/gamma.so");
    TRegIniFile(kExpertsKey).WriteString("Comments", "Alpha", "first");
    TRegIniFile(kExpertsKey).WriteString("Comments", "Beta", "second");
    {
        auto w = Open();
        // Disable keeps the comment and, outside the host, says nothing.
        Select(*w, "Alpha");
        w->DisableExpertClick();
        EXPECT_EQ(w->Selected()->Name(), "Alpha");
        EXPECT_EQ(w->Selected()->ImageIndex, 18);
        // Enable writes the active list and loads nothing outside the host.
        Select(*w, "Gamma");
        w->EnableExpertClick();
        EXPECT_EQ(w->FindExpert("Gamma")->parent(), w->ActiveRoot);
        EXPECT_TRUE(boxes.Shown.empty());
        EXPECT_TRUE(LoadedExpertNames().empty());
    }
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"Beta", "/x/beta.so"}, {"Gamma", "/x/gamma.so"}}));
    EXPECT_EQ(Section(kExpertsKey, "Disabled"), (Pairs{{"Alpha", "/x/alpha.so"}}));
    {
        auto w = Open();
        EXPECT_EQ(Names(*w, w->DisabledRoot), (std::vector<std::string>{"Alpha"}));
        EXPECT_EQ(w->FindExpert("Alpha")->Entry->Comment, "first");

        // Renaming a disabled expert to an active one's name is refused, case-blind.
        TExpertNode* alpha = Select(*w, "Alpha");
        EXPECT_FALSE(w->ExpertsEdited(alpha, "beta"));
        EXPECT_EQ(boxes.Texts(mtWarning), (std::vector<std::string>{"Expert beta already exists"}));
        // A new name takes the path and the comment along.
        EXPECT_TRUE(w->ExpertsEdited(alpha, "Delta"));
        // Details: a new path and comment.
        SetExpertDialogRunner([](QDialog& d) {
            auto& info = dynamic_cast<TExpertInfo&>(d);
            info.show();
            EXPECT_EQ(info.Path->text(), "/x/alpha.so");
            EXPECT_EQ(info.Comment->text(), "first");
            EXPECT_EQ(info.Date->text(), "Unknown");
            info.Path->setText("/y/delta.so");
            info.Comment->setText("changed");
            return int(QDialog::Accepted);
        });
        Select(*w, "Delta");
        w->EditDetailsClick();
        EXPECT_EQ(w->FindExpert("Delta")->Entry->Path, "/y/delta.so");

        // Remove: No keeps it, Yes deletes the value and its comment.
        Select(*w, "Beta");
        boxes.Confirm = mrNo;
        w->RemoveExpertClick();
        EXPECT_NE(w->FindExpert("Beta"), nullptr);
        boxes.Confirm = mrYes;
        w->RemoveExpertClick();
        EXPECT_EQ(w->FindExpert("Beta"), nullptr);
        EXPECT_EQ(boxes.Texts(mtConfirmation).back(), "Permanently remove Expert Beta ?");
        w->SelectNode(w->ActiveRoot);
        w->RemoveExpertClick();
        EXPECT_EQ(boxes.Texts(mtError), (std::vector<std::string>{"Can't delete root items"}));

        // Drags between the lists enable and disable; over nothing or from a root, nothing.
        w->ExpertsDragDrop(w->FindExpert("Gamma"), w->DisabledRoot);
        EXPECT_EQ(w->FindExpert("Gamma")->parent(), w->DisabledRoot);
        EXPECT_EQ(w->FindExpert("Gamma")->ImageIndex, 18);
        w->ExpertsDragDrop(w->FindExpert("Delta"), w->ActiveRoot);  // the active list is empty now
        EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"Delta"}));
        EXPECT_FALSE(w->ExpertsDragOver(w->DisabledRoot));
        w->ExpertsDragDrop(w->DisabledRoot, w->FindExpert("Delta"));
        w->ExpertsDragDrop(w->FindExpert("Delta"), nullptr);
        EXPECT_EQ(w->FindExpert("Delta")->parent(), w->ActiveRoot);
    }
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"Delta", "/y/delta.so"}}));
    EXPECT_EQ(Section(kExpertsKey, "Disabled"), (Pairs{{"Gamma", "/x/gamma.so"}}));
    EXPECT_EQ(Section(kExpertsKey, "Comments"), (Pairs{{"Delta", "changed"}}));
    auto w = Open();
    EXPECT_EQ(w->FindExpert("Delta")->Entry->Comment, "changed");
}

TEST_F(ExpertManagerTest, DetailsShowTheFilesDateAndSize) {
    const fs::path file = Work() / "big.so";
    std::ofstream(file, std::ios::binary) << std::string(1234567, 'x');
    TExpertInfo info(nullptr);
    EXPECT_EQ(info.windowTitle(), "ExpertInfo");
    EXPECT_TRUE(info.CancelButton->isDefault());
    info.Path->setText(QString::fromStdString(file.string()));
    info.show();
    const std::string size = info.Size->text().toStdString();
    ASSERT_GT(size.size(), 6u);
    EXPECT_EQ(size.substr(size.size() - 6), " Bytes");
    std::string digits;
    for (char ch : size)
        if (ch >= '0' && ch <= '9') digits += ch;
    EXPECT_EQ(digits, "1234567");
    EXPECT_NE(size.substr(0, 7), "1234567");  // thousands are set apart
    EXPECT_NE(info.Date->text(), "Unknown");
    EXPECT_FALSE(info.Date->text().isEmpty());
    info.hide();
    // Browsing takes only a library that exports the entry.
    dialog.Answer = TextFile("other.so");
    info.GetPathClick();
    EXPECT_EQ(info.Path->text().toStdString(), file.string());
    EXPECT_EQ(dialog.Requests.back().DefaultExt, "DLL");
    dialog.Answer = AddinCopy("browse.so");
    info.GetPathClick();
    EXPECT_EQ(info.Path->text().toStdString(), dialog.Answer);
}

TEST_F(ExpertManagerTest, DefaultsAndSaveOnExit) {
    {
        auto w = Open();
        EXPECT_EQ(w->SbAdd->toolTip(), "Add Expert");
        SetExpertDialogRunner([](QDialog& d) {
            auto& defs = dynamic_cast<TExpertDefs&>(d);
            EXPECT_TRUE(defs.SaveOnExit->isChecked());
            EXPECT_TRUE(defs.Hints->isChecked());
            EXPECT_EQ(defs.Hints->property("helpContext").toInt(), 10140);
            defs.SaveOnExit->setChecked(false);
            defs.Hints->setChecked(false);
            return int(QDialog::Accepted);
        });
        w->DefaultsClick();
        EXPECT_EQ(w->SbAdd->toolTip(), "");
        EXPECT_EQ(TRegIniFile(kAddinKey).ReadString("ExpertManager", "SaveOnExit", "?"), "0");
    }
    {
        // Not saved on exit: the old hint setting comes back.
        auto w = Open();
        EXPECT_EQ(w->SbAdd->toolTip(), "Add Expert");
        EXPECT_FALSE(w->SaveOnExit);
        SetExpertDialogRunner([](QDialog& d) {
            auto& defs = dynamic_cast<TExpertDefs&>(d);
            defs.SaveOnExit->setChecked(true);
            defs.ToolBar->setChecked(false);
            defs.ExpandOnLoad->setChecked(false);
            return int(QDialog::Accepted);
        });
        w->DefaultsClick();
        EXPECT_TRUE(w->Tb->isHidden());
    }
    // "ToolBar" is written and "Toolbar" read: one value.
    auto w = Open();
    EXPECT_TRUE(w->Tb->isHidden());
    EXPECT_FALSE(w->ActiveRoot->isExpanded());
    EXPECT_EQ(w->ActiveRoot->ImageIndex, 0);
    const int menu = w->FMenuBar->geometry().bottom() + 1;
    const QRect tree = w->Experts->geometry();
    EXPECT_EQ(tree.top(), menu + 8);
    EXPECT_EQ(tree.width(), w->width() - 8);
}

// Options that fail at their last value when the window closes leave the
// old set whole.
TEST_F(ExpertManagerTest, OptionsThatFailHalfWayLeaveTheOldSet) {
    TRegIniFile store(kAddinKey);
    for (const char* name : {"Hints", "ExpOnLoad", "ToolBar"}) store.WriteBool("ExpertManager", name, false);
    std::vector<std::string> before, after;
    store.ReadSectionValues("ExpertManager", before);
    auto w = Open();
    w->FHints = true;
    w->ExpOnLoad = true;
    w->Tb->setVisible(true);
    {
        qvtest::TPoisonedValue poison("ToolBar", "1");
        ASSERT_TRUE(poison.Ok());
        w.reset();
    }
    store.ReadSectionValues("ExpertManager", after);
    EXPECT_EQ(after, before);
}

TEST_F(ExpertManagerTest, AddAndDropCheckLibrariesWithoutLoadingThem) {
    const std::string plug = AddinCopy("plug.so");
    auto w = Open();
    // Add: the name is the file name cut before its first "."; No means disabled.
    dialog.Answer = plug;
    boxes.Confirm = mrNo;
    w->AddExpertClick();
    ASSERT_EQ(dialog.Requests.size(), 1u);
    EXPECT_EQ(dialog.Requests[0].Filter.substr(0, 28), "Delphi Experts (*.dll)|*.DLL");
    EXPECT_EQ(boxes.Texts(mtConfirmation), (std::vector<std::string>{"Add Expert plug to Active Experts"}));
    EXPECT_EQ(Names(*w, w->DisabledRoot), (std::vector<std::string>{"plug"}));
    EXPECT_TRUE(w->FEditing);  // the new name is open for editing
    EXPECT_EQ(Section(kExpertsKey, "Disabled"), (Pairs{{"plug", plug}}));
    // The same name again, now active: it replaces the disabled one.
    boxes.Confirm = mrYes;
    w->AddExpertClick();
    EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"plug"}));
    EXPECT_TRUE(Names(*w, w->DisabledRoot).empty());
    EXPECT_EQ(Section(kExpertsKey, "Disabled"), Pairs{});
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"plug", plug}}));
    // A file that is no library is refused with the path.
    const std::string notes = TextFile("notes.dll");
    dialog.Answer = notes;
    w->AddExpertClick();
    EXPECT_EQ(boxes.Texts(mtError), (std::vector<std::string>{notes + " is not a proper Expert DLL!"}));
    EXPECT_EQ(w->FindExpert("notes"), nullptr);

    // Three libraries and a text file dropped at once: the text file is passed
    // over in silence, the three are added, and no name is opened for editing.
    w->Experts->closePersistentEditor(w->Experts->currentItem());
    w->FEditing = false;
    boxes.Shown.clear();
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(AddinCopy("one.so"))),
                  QUrl::fromLocalFile(QString::fromStdString(TextFile("readme.txt"))),
                  QUrl::fromLocalFile(QString::fromStdString(AddinCopy("two.so.1"))),
                  QUrl::fromLocalFile(QString::fromStdString(AddinCopy("THREE.DLL")))});
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(w.get())->event(&drop);
    // The questions come once the drop's handler has returned.
    EXPECT_TRUE(boxes.Shown.empty());
    QApplication::processEvents();
    EXPECT_EQ(boxes.Texts(mtConfirmation).size(), 3u);
    EXPECT_TRUE(boxes.Texts(mtError).empty());
    EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"one", "plug", "THREE", "two"}));
    EXPECT_FALSE(w->FEditing);
    // One dropped library is opened for editing.
    w->DropFiles({AddinCopy("four.so")});
    EXPECT_TRUE(w->FEditing);
    // Nothing was loaded: outside the host, and the checks read the files only.
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ExpertManagerTest, LoadsIntoTheHostOnceAndEndsInLoadOrder) {
    AddinContext().Services = &host;
    AddinContext().LibraryExpertProcedure = RecordExpert;
    const std::string a = AddinCopy("a.so"), b = AddinCopy("b.so"), c = AddinCopy("c.so");
    const std::string bad = TextFile("bad.so");
    TRegIniFile ours(kExpertsKey);
    ours.WriteString("Disabled", "A", a);
    ours.WriteString("Disabled", "Held", b);
    ours.WriteString("Disabled", "C", c);
    ours.WriteString("Disabled", "Bad", bad);
    const std::string wide = AddinCopy("wide.so");
    ASSERT_EQ(::chmod(wide.c_str(), 0666), 0);
    ours.WriteString("Disabled", "Wide", wide);
    ours.WriteString("Disabled", "X", a);

    // A library the process holds already is not loaded again, silently.
    void* held = dlopen(b.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(held, nullptr);
    fs::remove(Work() / "addin.log");
    {
        auto w = Open(&host);
        Select(*w, "Held");
        w->StartExpertClick();
        EXPECT_TRUE(boxes.Shown.empty());
        EXPECT_FALSE(IsExpertLoaded("Held"));

        // Start loads without moving the node; the host gets its expert.
        TExpertNode* node = Select(*w, "A");
        w->StartExpertClick();
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"init a.so"}));
        EXPECT_EQ(gRegistered, (std::vector<std::string>{"Test.a.so"}));
        EXPECT_EQ(node->ImageIndex, 19);
        EXPECT_EQ(node->parent(), w->DisabledRoot);
        EXPECT_TRUE(IsExpertLoaded("a"));
        w->StartExpertClick();
        EXPECT_EQ(boxes.Texts(mtError),
                  (std::vector<std::string>{"Expert Ahas already been dynamically loaded, can't load again"}));

        // Refusals give the box and tell the host's report why; a library
        // others may write is refused unrun, on Start and on Add.
        Select(*w, "Bad");
        w->StartExpertClick();
        EXPECT_EQ(boxes.Texts(mtError).back(), bad + " is not a valid Expert");
        ASSERT_EQ(host.Reports.size(), 1u);
        EXPECT_EQ(host.Reports[0].rfind(bad + ": ", 0), 0u) << host.Reports[0];
        Select(*w, "Wide");
        w->StartExpertClick();
        EXPECT_EQ(boxes.Texts(mtError).back(), wide + " is not a valid Expert");
        ASSERT_EQ(host.Reports.size(), 2u);
        EXPECT_EQ(host.Reports[1], wide + ": the file may be written by other users (mode 0666)");
        dialog.Answer = wide;
        w->AddExpertClick();
        EXPECT_EQ(boxes.Texts(mtError).back(), wide + " is not a proper Expert DLL!");
        EXPECT_EQ(host.Reports.back(), host.Reports[1]);
        EXPECT_FALSE(IsExpertLoaded("Wide"));
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"init a.so"}));
        host.Reports.clear();
        // Enabling in the host loads.
        Select(*w, "C");
        w->EnableExpertClick();
        EXPECT_EQ(w->FindExpert("C")->ImageIndex, 19);
        EXPECT_EQ(LoadedExpertNames(), (std::vector<std::string>{"A", "C"}));
        // Disabling in the host says the IDE must restart.
        w->DisableExpertClick();
        EXPECT_EQ(boxes.Texts(mtInformation).back(),
                  "Delphi must be restarted before Expert C is removed from the IDE");
    }
    boxes.Shown.clear();
    {
        // A new window: the list belongs to the library and remembers.
        auto w = Open(&host);
        Select(*w, "A");
        w->StartExpertClick();
        EXPECT_EQ(boxes.Texts(mtError),
                  (std::vector<std::string>{"Expert Ahas already been dynamically loaded, can't load again"}));
        AddinContext().LibraryExpertProcedure = nullptr;
        Select(*w, "X");
        w->StartExpertClick();
        EXPECT_EQ(boxes.Texts(mtError).back(), "LibraryExpertProcedure not available!");
        // Removing a loaded expert warns that the host keeps it.
        Select(*w, "A");
        w->RemoveExpertClick();
        EXPECT_EQ(boxes.Texts(mtWarning),
                  (std::vector<std::string>{"Expert A was dynamically loaded it will not be removed  from the IDE "
                                            "until Delphi is restarted."}));
    }
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"init a.so", "init c.so"}));

    // An entry that throws is reported to the host; the library stays listed,
    // since it may have registered experts before it failed.
    const std::string d = AddinCopy("d.so");
    std::ofstream(Work() / "throw-init-d.so") << "";
    AddinContext().LibraryExpertProcedure = RecordExpert;
    ours.WriteString("Disabled", "D", d);
    {
        auto w = Open(&host);
        Select(*w, "D");
        w->StartExpertClick();
        EXPECT_EQ(host.Reports, (std::vector<std::string>{"entry failed"}));
        EXPECT_TRUE(IsExpertLoaded("D"));
    }

    // Unloading the add-in: each terminate procedure, then the library, in
    // load order; a's terminate throws and c still ends.
    std::ofstream(Work() / "throw-a.so") << "";
    UnloadLoadedExperts();
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"init a.so", "init c.so", "init d.so", "terminate a.so", "free a.so",
                                        "terminate c.so", "free c.so", "terminate d.so", "free d.so"}));
    EXPECT_TRUE(LoadedExpertNames().empty());
    dlclose(held);
}

// A click queued before the details dialog or the remove question (the
// dialog's loop serves it, as exec does) that would free or replace the
// node under it is refused: the first command ends on its own node, and the
// sanitizer build sees any touch of a freed one.
TEST_F(ExpertManagerTest, ACommandQueuedInsideADialogOrQuestionIsRefused) {
    const std::string alpha = AddinCopy("Alpha.so");
    using Queued = std::function<void(TExpertManager&)>;
    const std::pair<const char*, Queued> seconds[] = {
        {"Remove", [](TExpertManager& w) { w.SbDelete->click(); }},
        {"Disable", [](TExpertManager& w) { w.SbDisable->click(); }},
        {"a drop of the same name", [&](TExpertManager& w) { w.DropFiles({alpha}); }},
    };
    struct First {
        const char* name;
        std::function<void(TExpertManager&)> run;
        Pairs active, comments;
    };
    const First firsts[] = {
        {"details", [](TExpertManager& w) { w.EditDetailsClick(); }, {{"Alpha", "/y/alpha.so"}}, {{"Alpha", "new"}}},
        {"remove", [](TExpertManager& w) { w.RemoveExpertClick(); }, {}, {}},
    };
    SetExpertDialogRunner([](QDialog& d) {
        QApplication::processEvents();
        auto& info = dynamic_cast<TExpertInfo&>(d);
        info.Path->setText("/y/alpha.so");
        info.Comment->setText("new");
        return int(QDialog::Accepted);
    });
    boxes.Pump = true;
    for (const First& first : firsts)
        for (const auto& [second, queue] : seconds) {
            SCOPED_TRACE(std::string(first.name) + " with " + second);
            TRegIniFile(kIdeKey).EraseSection("Experts");
            TRegIniFile(kExpertsKey).EraseSection("Comments");
            TRegIniFile(kIdeKey).WriteString("Experts", "Alpha", "/x/alpha.so");
            auto w = Open();
            Select(*w, "Alpha");
            boxes.Shown.clear();
            QMetaObject::invokeMethod(
                w.get(), [&w, q = queue] { q(*w); }, Qt::QueuedConnection);
            first.run(*w);
            QApplication::processEvents();
            EXPECT_EQ(Section(kIdeKey, "Experts"), first.active);
            EXPECT_EQ(Section(kExpertsKey, "Disabled"), Pairs{});
            EXPECT_EQ(Section(kExpertsKey, "Comments"), first.comments);
            EXPECT_EQ(Names(*w, w->ActiveRoot),
                      first.active.empty() ? std::vector<std::string>{} : std::vector<std::string>{"Alpha"});
            EXPECT_TRUE(Names(*w, w->DisabledRoot).empty());
            // Only the first command asked anything.
            EXPECT_EQ(boxes.Texts(mtConfirmation), first.active.empty()
                                                       ? std::vector<std::string>{"Permanently remove Expert Alpha ?"}
                                                       : std::vector<std::string>{});
        }
}

TEST_F(ExpertManagerTest, InPlaceRenameIsCheckedBeforeTheNodeChanges) {
    TRegIniFile(kIdeKey).WriteString("Experts", "Alpha", "/x/alpha.so");
    TRegIniFile(kExpertsKey).WriteString("Disabled", "Beta", "/x/beta.so");
    TRegIniFile(kExpertsKey).WriteString("Comments", "Alpha", "first");
    auto w = Open();
    auto rename = [&](TExpertNode* node, const char* text) {
        w->Experts->editItem(node, 0);
        auto* editor = w->Experts->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(w->FEditing);
        editor->setText(text);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(editor, &enter);
        // The commit, then the check it queued.
        QApplication::processEvents();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    // Roots cannot be edited.
    w->Experts->editItem(w->ActiveRoot, 0);
    EXPECT_FALSE(w->FEditing);
    rename(w->FindExpert("Alpha"), "BETA");
    EXPECT_EQ(boxes.Texts(mtWarning), (std::vector<std::string>{"Expert BETA already exists"}));
    EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"Alpha"}));
    EXPECT_FALSE(w->FEditing);
    rename(w->FindExpert("Alpha"), "Omega");
    EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"Omega"}));
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"Omega", "/x/alpha.so"}}));
    EXPECT_EQ(Section(kExpertsKey, "Comments"), (Pairs{{"Omega", "first"}}));
}

// The label editor the tree has open, or nil.
QLineEdit* NameEditor(TExpertManager& w) {
    for (QLineEdit* e : w.Experts->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

// An edit ended inside the tree's own key handler (Down moves to the next
// row, which commits the editor) is checked once that handler returned. The
// warning's loop here moves the selection and frees the editor, as a user
// and a real box's loop may; the view meets none of it, and the sanitizer
// build sees any touch of what was freed.
TEST_F(ExpertManagerTest, ARenameIsCheckedAfterTheViewsHandlerReturned) {
    TRegIniFile(kIdeKey).WriteString("Experts", "Alpha", "/x/alpha.so");
    TRegIniFile(kIdeKey).WriteString("Experts", "Gamma", "/x/gamma.so");
    TRegIniFile(kExpertsKey).WriteString("Disabled", "Beta", "/x/beta.so");
    auto w = Open();
    w->activateWindow();
    QApplication::processEvents();
    for (const int key : {Qt::Key_Down, Qt::Key_Return}) {
        SCOPED_TRACE(key);
        boxes.Shown.clear();
        TExpertNode* alpha = Select(*w, "Alpha");
        w->Experts->editItem(alpha, 0);
        QLineEdit* editor = NameEditor(*w);
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        editor->setText("BETA");
        bool inKey = true;
        bool boxInKey = false;
        boxes.During = [&] {
            boxInKey = boxInKey || inKey;
            w->SelectNode(w->FindExpert("Beta"));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(editor, &press);
        inKey = false;
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        boxes.During = nullptr;
        EXPECT_FALSE(boxInKey);
        EXPECT_EQ(boxes.Texts(mtWarning), (std::vector<std::string>{"Expert BETA already exists"}));
        EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"Alpha", "Gamma"}));
        EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"Alpha", "/x/alpha.so"}, {"Gamma", "/x/gamma.so"}}));
        EXPECT_FALSE(w->FEditing);
    }
    // A node removed before its check runs is passed over.
    TExpertNode* gamma = Select(*w, "Gamma");
    w->QueueRename(gamma, "Omega");
    w->RemoveExpertClick();
    QApplication::processEvents();
    EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"Alpha"}));
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"Alpha", "/x/alpha.so"}}));
}

// A name holding "=" would not read back from the store (its lines split at
// the first "="), so it is refused where it comes in: typed, or made from a
// library's file name. What the window shows is what a new one reads.
TEST_F(ExpertManagerTest, NamesWithEqualsAreRefusedAndNamesReadBackAsShown) {
    TRegIniFile(kIdeKey).WriteString("Experts", "Alpha", "/x/alpha.so");
    TRegIniFile(kExpertsKey).WriteString("Comments", "Alpha", "note");
    {
        auto w = Open();
        w->Experts->editItem(w->FindExpert("Alpha"), 0);
        NameEditor(*w)->setText("x=y");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(NameEditor(*w), &enter);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(boxes.Texts(mtWarning),
                  (std::vector<std::string>{"Expert name x=y cannot be used: an expert name cannot hold \"=\""}));
        EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"Alpha"}));

        // A library whose name would hold "=", added and dropped.
        const std::string odd = AddinCopy("e=q.so");
        dialog.Answer = odd;
        w->AddExpertClick();
        w->DropFiles({odd});
        const std::string refusal = "Expert name e=q cannot be used: an expert name cannot hold \"=\" (" + odd + ")";
        EXPECT_EQ(boxes.Texts(mtError), (std::vector<std::string>{refusal, refusal}));
        EXPECT_TRUE(boxes.Texts(mtConfirmation).empty());

        // Typed characters 1252 lacks never reach the name; the others do.
        w->Experts->editItem(w->FindExpert("Alpha"), 0);
        NameEditor(*w)->setText(QString::fromUtf8("\u03A9m\u20ACga\u4E2D"));
        EXPECT_EQ(NameEditor(*w)->text(), QString::fromUtf8("m\u20ACga"));
        NameEditor(*w)->insert(QString::fromUtf8("\u0416!"));
        QApplication::sendEvent(NameEditor(*w), &enter);
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        EXPECT_EQ(w->FindExpert("Alpha"), nullptr);
    }
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"m\x80ga!", "/x/alpha.so"}}));
    auto w = Open();
    EXPECT_EQ(Names(*w, w->ActiveRoot), (std::vector<std::string>{"m\x80ga!"}));
    EXPECT_EQ(w->FindExpert("m\x80ga!")->text(0), QString::fromUtf8("m\u20ACga!"));
    EXPECT_EQ(w->FindExpert("m\x80ga!")->Entry->Comment, "note");
}

// A window that goes with a name still being edited: freed, the edit is
// dropped (nothing is written as windows are torn down); closed, the edit
// ends as a commit, checked first. The sanitizer build sees any use of the
// half-destroyed window.
TEST_F(ExpertManagerTest, AWindowGoesWithItsEditorOpen) {
    TRegIniFile(kIdeKey).WriteString("Experts", "Alpha", "/x/alpha.so");
    TRegIniFile(kExpertsKey).WriteString("Disabled", "Beta", "/x/beta.so");
    auto editOpen = [&](TExpertManager& w, const char* text) {
        w.activateWindow();
        w.Experts->editItem(w.FindExpert("Alpha"), 0);
        ASSERT_NE(NameEditor(w), nullptr);
        NameEditor(w)->setFocus();
        NameEditor(w)->setText(text);
    };
    {
        auto w = Open();
        editOpen(*w, "Omega");
    }
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"Alpha", "/x/alpha.so"}}));
    EXPECT_TRUE(boxes.Shown.empty());
    // Closed through the entry: a clash is warned of and the name stays;
    // a free name is taken.
    for (const char* text : {"beta", "Omega"}) {
        QTimer::singleShot(0, [&] {
            auto* w = dynamic_cast<TExpertManager*>(QApplication::activeModalWidget());
            if (!w) return;
            editOpen(*w, text);
            w->close();
        });
        EXPECT_TRUE(RunExpertManagerModal());
    }
    EXPECT_EQ(boxes.Texts(mtWarning), (std::vector<std::string>{"Expert beta already exists"}));
    EXPECT_EQ(Section(kIdeKey, "Experts"), (Pairs{{"Omega", "/x/alpha.so"}}));
}

// A store that cannot be read gives the entry's box with the store's own
// message, and the window, half built, is torn down cleanly.
TEST_F(ExpertManagerTest, ADamagedStoreIsReportedByTheEntry) {
    const std::string saved = std::getenv("QV_REGISTRY_FILE");
    const fs::path damaged = Work() / "damaged-store.db";
    std::ofstream(damaged, std::ios::binary) << "SQLite format 3" << std::string(200, '\x7f');
    setenv("QV_REGISTRY_FILE", damaged.c_str(), 1);
    const bool result = RunExpertManagerModal();
    setenv("QV_REGISTRY_FILE", saved.c_str(), 1);
    EXPECT_FALSE(result);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Untrapped exception");
    EXPECT_NE(boxes.Shown[0].Text.find("damaged or not a settings store"), std::string::npos) << boxes.Shown[0].Text;
}

TEST_F(ExpertManagerTest, TreeKeys) {
    TRegIniFile(kIdeKey).WriteString("Experts", "Alpha", "/x/alpha.so");
    auto w = Open();
    auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, k, m);
        static_cast<QObject*>(w->Experts)->event(&e);
    };
    // Numpad - and + fold and open a root.
    w->SelectNode(w->ActiveRoot);
    key(Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_FALSE(w->ActiveRoot->isExpanded());
    EXPECT_EQ(w->ActiveRoot->ImageIndex, 0);
    key(Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_TRUE(w->ActiveRoot->isExpanded());
    EXPECT_EQ(w->ActiveRoot->ImageIndex, 1);
    // Del on a root does nothing; on an expert it removes after asking.
    key(Qt::Key_Delete);
    EXPECT_TRUE(boxes.Shown.empty());
    Select(*w, "Alpha");
    key(Qt::Key_Delete);
    // The question comes once the key's handler has returned.
    EXPECT_TRUE(boxes.Shown.empty());
    QApplication::processEvents();
    EXPECT_EQ(boxes.Texts(mtConfirmation), (std::vector<std::string>{"Permanently remove Expert Alpha ?"}));
    EXPECT_EQ(w->FindExpert("Alpha"), nullptr);
    EXPECT_EQ(Section(kIdeKey, "Experts"), Pairs{});
}

// Esc leaves the window open, as in every tool window; the window opens
// centred on the screen's work area.
TEST_F(ExpertManagerTest, EscKeepsTheWindowWhichOpensCentred) {
    bool open = false;
    QRect frame;
    QTimer::singleShot(0, [&] {
        auto* w = dynamic_cast<TExpertManager*>(QApplication::activeModalWidget());
        if (!w) return;
        QApplication::processEvents();  // the frame, once shown, is placed again
        frame = w->frameGeometry();
        for (QWidget* target : {static_cast<QWidget*>(w->Experts), static_cast<QWidget*>(w)}) {
            target->setFocus(Qt::OtherFocusReason);
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(target, &esc);
        }
        QApplication::processEvents();
        open = w->isVisible();
        w->ExitClick();
    });
    EXPECT_TRUE(RunExpertManagerModal());
    EXPECT_TRUE(open);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(frame.center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(frame.center().y() - area.center().y()), 1);
}

// The help button and F1 anywhere give the window's context, Help Topics
// the contents; the defaults dialog's help mode gives each box's own.
TEST_F(ExpertManagerTest, Help) {
    auto w = Open();
    {
        qvtest::RecordingHelp help;
        w->SbHelp->click();
        w->mhTopics->trigger();
        EXPECT_EQ(help.Take(), (std::vector<int>{40000, 0}));
        EXPECT_EQ(help.F1(w->Experts), std::vector<int>{40000});
        TExpertDefs defaults(w.get());
        defaults.show();
        EXPECT_EQ(help.HelpMode(defaults.ToolBar), std::vector<int>{10170});
        EXPECT_EQ(help.F1(defaults.Hints), std::vector<int>{10140});
    }
    EXPECT_TRUE(boxes.Shown.empty());
    w->mhTopics->trigger();
    EXPECT_EQ(boxes.Texts(mtInformation),
              std::vector<std::string>{"No help file is set, so there is no help to show."});
}

TEST_F(ExpertManagerTest, OneManagerAtATime) {
    // Inside the host, the window keeps the services; a run entry meanwhile is refused.
    bool refused = false, refusedWithIde = false;
    IdeServices* seen = nullptr;
    QTimer::singleShot(0, [&] {
        auto* w = dynamic_cast<TExpertManager*>(QApplication::activeModalWidget());
        if (!w) return;
        seen = w->FServices;
        refused = !RunExpertManagerModal();
        WindowDirectory::TWindowRegistration ide("TAppBuilder", "Delphi 2.0");
        refusedWithIde = !RunExpertManagerModal();
        w->ExitClick();
    });
    OpenExpertManager(&host);
    EXPECT_EQ(seen, &host);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(refusedWithIde);
    EXPECT_EQ(boxes.Texts(mtError),
              (std::vector<std::string>{"Expert Manager is already running",
                                        "Expert Manager is already running (Access from Delphi)"}));
    EXPECT_FALSE(WindowDirectory::FindWindow("TExpertManager"));

    // Under the run export with the host running, the window warns on showing.
    boxes.Shown.clear();
    WindowDirectory::TWindowRegistration ide("TAppBuilder", "Delphi 2.0");
    QTimer::singleShot(0, [] {
        if (auto* w = dynamic_cast<TExpertManager*>(QApplication::activeModalWidget())) w->close();
    });
    EXPECT_TRUE(RunExpertManagerModal());
    EXPECT_EQ(boxes.Texts(mtInformation),
              (std::vector<std::string>{"Warning : Delphi 2.0 is running.\r\nAny changes made will not come into "
                                        "effect until Delphi is restarted."}));
}

}  // namespace

// Start, Enable and Add on paths that are no regular file: each is refused
// with its message, and nothing waits on a FIFO. A watchdog turns a hang
// into a failure.
TEST_F(ExpertManagerTest, PathsThatAreNoRegularFileAreRefusedWithoutBlocking) {
    AddinContext().Services = &host;
    AddinContext().LibraryExpertProcedure = RecordExpert;
    const fs::path dir = Work() / "odd";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.so");
    ASSERT_EQ(mkfifo((dir / "fifo.so").c_str(), 0600), 0);
    fs::create_symlink(dir / "fifo.so", dir / "link.so");
    const std::vector<std::string> paths = {(dir / "fifo.so").string(), (dir / "folder.so").string(),
                                            (dir / "link.so").string(), "/dev/zero"};
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
            std::fprintf(stderr, "a check blocked on a path that is no regular file\n");
            std::abort();
        }
    });
    TRegIniFile ours(kExpertsKey);
    for (size_t i = 0; i < paths.size(); ++i) ours.WriteString("Disabled", "Odd" + std::to_string(i), paths[i]);
    {
        auto w = Open(&host);
        for (size_t i = 0; i < paths.size(); ++i) {
            Select(*w, "Odd" + std::to_string(i));
            w->StartExpertClick();
            EXPECT_EQ(boxes.Texts(mtError).back(), paths[i] + " is not a valid Expert");
            w->EnableExpertClick();  // moves it and loads: the same check
            EXPECT_EQ(boxes.Texts(mtError).back(), paths[i] + " is not a valid Expert");
            boxes.Shown.clear();
            dialog.Answer = paths[i];
            w->AddExpertClick();
            EXPECT_EQ(boxes.Texts(mtError), std::vector<std::string>{paths[i] + " is not a proper Expert DLL!"});
            boxes.Shown.clear();
        }
    }
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    EXPECT_TRUE(LoadedExpertNames().empty());
    EXPECT_TRUE(LogLines().empty());
}

// Libraries that export the entry but were built for another class or
// machine (copies of the tests' add-in with that header field changed)
// fail both checks with their texts: Add and a drop write nothing to the
// IDE's list, Start and Enable load nothing.
TEST_F(ExpertManagerTest, LibrariesForAnotherMachineFailTheChecks) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the copies are changed to machines other than x86-64";
#endif
    AddinContext().Services = &host;
    AddinContext().LibraryExpertProcedure = RecordExpert;
    auto changed = [](const std::string& name, size_t at, const std::string& bytes) {
        const std::string p = AddinCopy(name);
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(std::streamoff(at));
        f.write(bytes.data(), std::streamsize(bytes.size()));
        return p;
    };
    const std::vector<std::string> paths = {changed("elf32.so", 4, "\x01"),
                                            changed("arm64.so", 18, std::string("\xb7\x00", 2)),
                                            changed("i386.so", 18, std::string("\x03\x00", 2))};
    TRegIniFile ours(kExpertsKey);
    for (size_t i = 0; i < paths.size(); ++i) ours.WriteString("Disabled", "Other" + std::to_string(i), paths[i]);
    {
        auto w = Open(&host);
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            boxes.Shown.clear();
            dialog.Answer = paths[i];
            w->AddExpertClick();
            EXPECT_EQ(boxes.Texts(mtError), std::vector<std::string>{paths[i] + " is not a proper Expert DLL!"});
            EXPECT_TRUE(boxes.Texts(mtConfirmation).empty());
            boxes.Shown.clear();
            w->DropFiles({paths[i]});
            EXPECT_EQ(boxes.Texts(mtError), std::vector<std::string>{paths[i] + " is not a proper Expert DLL!"});
        }
        EXPECT_EQ(Section(kIdeKey, "Experts"), Pairs{});
        EXPECT_TRUE(Names(*w, w->ActiveRoot).empty());
        for (size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(paths[i]);
            Select(*w, "Other" + std::to_string(i));
            w->StartExpertClick();
            EXPECT_EQ(boxes.Texts(mtError).back(), paths[i] + " is not a valid Expert");
            w->EnableExpertClick();
            EXPECT_EQ(boxes.Texts(mtError).back(), paths[i] + " is not a valid Expert");
        }
    }
    EXPECT_TRUE(LoadedExpertNames().empty());
    EXPECT_TRUE(LogLines().empty());
}

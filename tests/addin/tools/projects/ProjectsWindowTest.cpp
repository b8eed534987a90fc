// The project manager offscreen with the in-process fake host and a private
// store: the tree read from and written to its group file when the window
// is freed, a broken group file, projects opened in the host, drops from
// the desktop, deleting, renaming and moving nodes, "&Grep this project",
// the details of a project and its built program, the defaults dialog and
// the settings.
#include "FakeHost.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "support/PoisonedStore.h"
#include "rtl/Ansi.h"
#include "support/VersionFixtures.h"
#include "support/GuiTestHelpers.h"
#include "support/TestFiles.h"
#include "PromDefs.h"
#include "PromFile.h"
#include "PromInfo.h"
#include "PromScrn.h"
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "vcl/Help.h"
#include "vcl/ItemEditing.h"
#include "winapi/WindowDirectory.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class RecordingBoxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Answer = mrYes;
    // Answers to questions in turn, before Answer.
    std::deque<TModalResult> Queue;
    // A box serves events while it is up, as a real one's loop does.
    bool Pump = false;
    // Run while a box is up, as a user or a queued event would.
    std::function<void()> During;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        if (During) During();
        if (Pump) QApplication::processEvents();
        if (!(r.Buttons & mbYes)) return mrOk;
        if (Queue.empty()) return Answer;
        const TModalResult a = Queue.front();
        Queue.pop_front();
        return a;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> v;
        for (auto& r : Shown) v.push_back(r.Text);
        return v;
    }
};

class ProjectHost : public fake::Host {
  public:
    bool CloseAnswer = true;
    bool OpenAnswer = true;
    std::string Project;
    bool CloseProject() override { return Call("CloseProject"), CloseAnswer; }
    bool OpenProject(const std::string& f) override { return Call("OpenProject " + f), OpenAnswer; }
    std::string GetProjectName() override { return Call("GetProjectName"), Project; }
};

using qvtest::Read;
using qvtest::WorkFolder;
using qvtest::Write;

TRegIniFile Store() { return TRegIniFile("\\Software\\Zorv\\Quorvane"); }

std::string Text(QTreeWidgetItem* n) { return QStringToAnsi(n->text(0)); }

// The label editor the tree has open, or nil.
QLineEdit* LabelEditor(TProjectManager& w) {
    for (QLineEdit* e : w.Projects->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

// Types a label into the open editor and presses Enter.
void TypeLabel(TProjectManager& w, const std::string& text) {
    QLineEdit* e = LabelEditor(w);
    ASSERT_NE(e, nullptr);
    e->setText(AnsiToQString(text));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(e, &press);
    // The commit, then the check it queued.
    QApplication::processEvents();
    QApplication::processEvents();
}

// The tree as "level:text[=path]" lines.
std::vector<std::string> Shape(TProjectManager& w) {
    std::vector<std::string> v;
    for (const auto& n : w.TreeNodes())
        v.push_back(std::to_string(n.Level) + ":" + n.Text + (n.Path.empty() ? "" : "=" + n.Path));
    return v;
}

QTreeWidgetItem* Find(TProjectManager& w, const std::string& text) {
    for (QTreeWidgetItem* n : w.AllNodes())
        if (Text(n) == text) return n;
    return nullptr;
}

class ProjectManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageService(&boxes);
        SetOpenDialogService(&openDialogs);
        SetSaveDialogService(&saveDialogs);
        TRegIniFile ini = Store();
        ini.EraseSection("PromDefs");
        otl = WorkFolder() / (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".otl");
        fs::remove(otl);
    }
    void TearDown() override {
        SetMessageService(nullptr);
        SetOpenDialogService(nullptr);
        SetSaveDialogService(nullptr);
        SetPromDefaultsRunner(nullptr);
        SetDprInfoRunner(nullptr);
    }
    // A window as an entry makes it, shown; freed by the test.
    std::unique_ptr<TProjectManager> Open() {
        auto w = std::make_unique<TProjectManager>(nullptr);
        w->show();
        return w;
    }
    void UseGroupFile(const std::string& bytes) {
        Write(otl, bytes);
        Store().WriteString("PromDefs", "ProFile", otl.string());
    }

    // Both dialogs record what they were asked and answer with `chosen`
    // (an empty one cancels).
    struct Dialogs : TOpenDialogService, TSaveDialogService {
        ProjectManagerTest* T;
        explicit Dialogs(ProjectManagerTest* t) : T(t) {}
        bool Answer(const std::string& filter, bool save, std::string& name) {
            T->requests.push_back({filter, save});
            if (T->pump) QApplication::processEvents();
            name = T->chosen;
            return !name.empty();
        }
        bool Execute(const TOpenDialogRequest& r, std::string& name) override { return Answer(r.Filter, false, name); }
        bool Execute(TSaveDialogRequest& r) override {
            EXPECT_TRUE(r.OverwritePrompt);
            return Answer(r.Filter, true, r.FileName);
        }
    };
    struct Request {
        std::string Filter;
        bool Save;
    };

    RecordingBoxes boxes;
    std::vector<Request> requests;
    std::string chosen;
    bool pump = false;  // the dialogs serve events, as a real one's loop does
    Dialogs openDialogs{this}, saveDialogs{this};
    fs::path otl;
};

const std::string kGroup = "Delphi Projects\r\n\tNew Folder\r\n\t\tDemo\x01/p/Demo.dpr\r\n\t\tTools\x01/p/Tools.dpr\r\n"
                           "\tEmpty\r\nOther\r\n";

TEST_F(ProjectManagerTest, LoadsTheGroupFileExpandedAndWritesItWhenFreed) {
    UseGroupFile(kGroup);
    auto w = Open();
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Delphi Projects", "1:New Folder", "2:Demo=/p/Demo.dpr",
                                                   "2:Tools=/p/Tools.dpr", "1:Empty", "0:Other"}));
    EXPECT_EQ(w->Projects->currentItem(), w->Projects->topLevelItem(0));
    EXPECT_TRUE(Find(*w, "New Folder")->isExpanded());
    // Images: folders 0/1 (1 while expanded), projects 2/2.
    EXPECT_EQ(Find(*w, "New Folder")->data(0, kRoleImage).toInt(), 1);
    EXPECT_EQ(Find(*w, "Empty")->data(0, kRoleImage).toInt(), 0);
    EXPECT_EQ(Find(*w, "Demo")->data(0, kRoleImage).toInt(), 2);
    EXPECT_EQ(Find(*w, "Demo")->data(0, kRoleSelectedImage).toInt(), 2);
    Find(*w, "New Folder")->setExpanded(false);
    EXPECT_EQ(Find(*w, "New Folder")->data(0, kRoleImage).toInt(), 0);
    EXPECT_TRUE(boxes.Shown.empty());

    w->Projects->setCurrentItem(Find(*w, "Empty"));
    w->MafClick();
    Find(*w, "NewFolder")->setText(0, "Sub");
    w->Projects->setCurrentItem(Find(*w, "Sub"));
    w->AddProjectNode("Third", "/p/Third.dpr", false);
    // SaveOnExit off: the group file is written all the same.
    w->FSaveOnExit = false;
    w.reset();
    EXPECT_EQ(Read(otl), "Delphi Projects\r\n\tNew Folder\r\n\t\tDemo\x01/p/Demo.dpr\r\n\t\tTools\x01/p/Tools.dpr\r\n"
                         "\tEmpty\r\n\t\tSub\r\n\t\t\tThird\x01/p/Third.dpr\r\nOther\r\n");
    std::vector<std::string> names;
    Store().ReadSection("PromDefs", names);
    EXPECT_EQ(names, std::vector<std::string>{"ProFile"});
}

TEST_F(ProjectManagerTest, BrokenGroupFileKeepsItsTreeAndIsNotWrittenBack) {
    const std::string broken = "Root\r\n\tA\x01/a.dpr\r\n\t\t\tDeep\r\n\tB\r\n";
    UseGroupFile(broken);
    auto w = Open();
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid item level assignment"});
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Root", "1:A=/a.dpr"}));
    w.reset();
    EXPECT_EQ(Read(otl), broken);
}

// A group file read only in part is never written back; changes made to
// its tree since are offered to Save as at exit, or dropped, as the user
// answers. A Save as not done (cancelled, not shown, the unread file itself
// chosen, or failed) stops the close once, without asking again; the next
// close asks anew.
TEST_F(ProjectManagerTest, PartlyReadGroupFileAsksBeforeChangesAreLost) {
    const std::string broken = "Root\r\n\tA\x01/a.dpr\r\n\t\t\tDeep\r\n";
    const std::string other = (WorkFolder() / "saved-elsewhere.otl").string();
    struct Case {
        const char* name;
        bool change;
        std::deque<TModalResult> answers;
        std::string chosen;
        size_t asked;
        bool saved;
        bool closes = true;
        size_t errors = 0;
    };
    const Case cases[] = {
        {"unchanged: nothing to ask", false, {}, other, 0, false},
        {"No drops the changes", true, {mrNo}, other, 1, false},
        {"Yes saves the tree to the chosen file", true, {mrYes}, other, 1, true},
        {"a Save as not shown or cancelled", true, {mrYes}, "", 1, false, false},
        {"the unread file itself is not taken", true, {mrYes}, otl.string(), 1, false, false},
        {"a Save as that fails", true, {mrYes}, (WorkFolder() / "no" / "x.otl").string(), 1, false, false, 1},
    };
    // Were the question asked again, it would get No and the window close.
    boxes.Answer = mrNo;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(other);
        UseGroupFile(broken);
        boxes.Shown.clear();
        auto w = Open();
        ASSERT_EQ(boxes.Texts(), std::vector<std::string>{"Invalid item level assignment"});
        boxes.Shown.clear();
        boxes.Queue = c.answers;
        chosen = c.chosen;
        if (c.change) w->AddProjectNode("X", "/x.dpr", false);
        w->miExitClick();
        EXPECT_EQ(w->isVisible(), !c.closes);
        if (!c.closes) {
            EXPECT_NE(Find(*w, "X"), nullptr);
            boxes.Queue = {mrNo};
            w->miExitClick();
            EXPECT_FALSE(w->isVisible());
        }
        size_t asked = 0, errors = 0;
        for (const TMessageRequest& r : boxes.Shown) {
            if (r.Kind == mtError) {
                ++errors;
                continue;
            }
            ++asked;
            EXPECT_EQ(r.Kind, mtConfirmation);
            EXPECT_EQ(r.Buttons, mbYesNo);
            EXPECT_NE(r.Text.find(otl.string()), std::string::npos) << r.Text;
        }
        EXPECT_EQ(asked, c.asked + (c.closes ? 0 : 1));
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(boxes.Queue.empty());
        w.reset();
        EXPECT_EQ(Read(otl), broken);
        if (c.saved)
            EXPECT_EQ(Read(other), "Root\r\n\tA\x01/a.dpr\r\nX\x01/x.dpr\r\n");
        else
            EXPECT_FALSE(fs::exists(other));
    }

    // Opening another group file over a changed partial tree asks the same.
    Write(other, "Other\r\n");
    UseGroupFile(broken);
    boxes.Shown.clear();
    auto w = Open();
    boxes.Shown.clear();
    w->AddProjectNode("X", "/x.dpr", false);
    boxes.Queue = {mrNo};
    chosen = other;
    w->miOpenClick();
    EXPECT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(Shape(*w), std::vector<std::string>{"0:Other"});
    w.reset();
    EXPECT_EQ(Read(otl), broken);
    EXPECT_EQ(Read(other), "Other\r\n");
}

// Another program writes the group file while the window has it open: a
// save, and the close that saves, ask first. No keeps the window with its
// tree and the other's file; Yes writes over it, asked once. Saves of its
// own ask nothing.
TEST_F(ProjectManagerTest, GroupFileChangedOnDiskIsWrittenOverOnlyWhenAsked) {
    const std::string theirs = "Theirs\r\n";
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"written in place", [&] { Write(otl, theirs); }},
        {"replaced by rename",
         [&] {
             projects::WriteOtlFile(otl.string(), {{0, "Theirs", ""}});
         }},
    };
    const std::string question = otl.string() + " has changed on disk. Overwrite it?";
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        UseGroupFile(kGroup);
        boxes.Shown.clear();
        auto w = Open();
        w->AddProjectNode("Mine", "/m.dpr", false);
        write();
        boxes.Queue = {mrNo};
        w->miSaveClick();
        ASSERT_EQ(boxes.Texts(), std::vector<std::string>{question});
        EXPECT_EQ(boxes.Shown[0].Kind, mtConfirmation);
        EXPECT_EQ(boxes.Shown[0].Buttons, mbYesNo);
        EXPECT_EQ(Read(otl), theirs);
        boxes.Queue = {mrNo};
        w->miExitClick();
        EXPECT_TRUE(w->isVisible());
        EXPECT_NE(Find(*w, "Mine"), nullptr);
        EXPECT_EQ(Read(otl), theirs);
        boxes.Queue = {mrYes};
        w->miExitClick();
        EXPECT_FALSE(w->isVisible());
        w.reset();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>(3, question));
        EXPECT_NE(Read(otl).find("Mine\x01/m.dpr"), std::string::npos);
    }

    boxes.Shown.clear();
    auto w = Open();
    w->AddProjectNode("Again", "/a.dpr", false);
    w->miSaveClick();
    w->AddProjectNode("More", "/b.dpr", false);
    w->miSaveClick();
    w->miExitClick();
    w.reset();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_NE(Read(otl).find("More\x01/b.dpr"), std::string::npos);
}

TEST_F(ProjectManagerTest, FirstStartShowsAnEmptyTreeAtTheBottomRight) {
    auto w = Open();
    EXPECT_EQ(w->Projects->topLevelItemCount(), 0);
    EXPECT_TRUE(boxes.Shown.empty());
    QApplication::processEvents();  // the frame, once shown, is placed again
    const QRect s = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(w->frameGeometry().bottomRight(), s.bottomRight() - QPoint(8, 8));
    EXPECT_FALSE(w->Map->isEnabled());
    EXPECT_FALSE(w->Mpi->isEnabled());
    EXPECT_FALSE(w->Tb->isHidden());
    w.reset();
    // Fresh settings are written back with their defaults; no group file.
    TRegIniFile ini = Store();
    EXPECT_TRUE(ini.ReadBool("PromDefs", "Hints", false));
    EXPECT_TRUE(ini.ReadBool("PromDefs", "toolbar", false));
    EXPECT_TRUE(ini.ReadBool("PromDefs", "ExpOnLoad", false));
    EXPECT_FALSE(ini.ReadBool("PromDefs", "CloseOnLoad", true));
    EXPECT_FALSE(ini.ValueExists("PromDefs", "TX"));
    EXPECT_FALSE(fs::exists(otl));
}

// Settings that fail half-way through the close leave the old set whole.
TEST_F(ProjectManagerTest, SettingsThatFailHalfWayLeaveTheOldSet) {
    Open().reset();
    std::vector<std::string> before, after;
    Store().ReadSectionValues("PromDefs", before);
    auto w = Open();
    w->FHints = false;
    w->FCloseOnLoad = true;
    w->FProFile = "/poisoned.otl";
    {
        qvtest::TPoisonedValue poison("ProFile", "/poisoned.otl");
        ASSERT_TRUE(poison.Ok());
        w.reset();
    }
    Store().ReadSectionValues("PromDefs", after);
    EXPECT_EQ(after, before);
}

TEST_F(ProjectManagerTest, SavedPositionAndSizeComeBack) {
    TRegIniFile ini = Store();
    ini.WriteBool("PromDefs", "SavePos", true);
    ini.WriteInteger("PromDefs", "TX", 20);
    ini.WriteInteger("PromDefs", "TY", 30);
    ini.WriteInteger("PromDefs", "Wi", 300);
    ini.WriteInteger("PromDefs", "Ht", 350);
    ini.WriteBool("PromDefs", "ToolBar", false);
    ini.WriteBool("PromDefs", "OnTop", true);
    auto w = Open();
    EXPECT_EQ(w->pos(), QPoint(20, 30));
    EXPECT_EQ(w->size(), QSize(300, 350));
    EXPECT_TRUE(w->Tb->isHidden());
    EXPECT_EQ(w->Projects->y(), w->contentsRect().y() + 8);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    w->move(40, 50);
    w.reset();
    EXPECT_EQ(ini.ReadInteger("PromDefs", "TX", -1), 40);
    EXPECT_EQ(ini.ReadInteger("PromDefs", "Wi", -1), 300);
    EXPECT_FALSE(ini.ReadBool("PromDefs", "Toolbar", true));
}

// The frame's place: its outer size counts (title bar and borders), the
// work area's edges bound it, and a saved place past them is pulled in.
TEST(ProjectManagerPlace, BottomRightOfTheWorkAreaBySize) {
    const QRect screen(0, 0, 1280, 1024);
    const struct {
        QSize frame;
        QRect area;
        int left, top;
        QPoint at;
    } cases[] = {
        {{316, 404}, screen, -1, -1, {956, 612}},
        {{316, 404}, QRect(0, 0, 1280, 984), -1, -1, {956, 572}},    // a panel along the bottom
        {{316, 404}, QRect(60, 0, 1220, 1024), -1, -1, {956, 612}},  // and one on the left
        {{316, 404}, screen, 20, 30, {20, 30}},
        {{316, 404}, screen, 1200, 900, {956, 612}},
        {{316, 1100}, screen, 20, 30, {20, 30}},  // taller than the screen: counts as half
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectManagerPlace(c.frame, c.area, c.left, c.top), c.at)
            << c.frame.width() << "x" << c.frame.height() << " at " << c.left << "," << c.top;
}

// Esc closes no tool window, from the tree or from the window itself.
TEST_F(ProjectManagerTest, EscKeepsTheWindowOpen) {
    auto w = Open();
    for (QWidget* target : {static_cast<QWidget*>(w->Projects), static_cast<QWidget*>(w.get())}) {
        target->setFocus(Qt::OtherFocusReason);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &esc);
        EXPECT_TRUE(w->isVisible());
    }
}

TEST_F(ProjectManagerTest, MenusFollowTheSelection) {
    UseGroupFile(kGroup);
    auto w = Open();
    w->Projects->setCurrentItem(Find(*w, "Demo"));
    EXPECT_TRUE(w->Mpi->isEnabled());
    EXPECT_TRUE(w->PpGrep->isEnabled());
    EXPECT_FALSE(w->Maf->isEnabled());
    EXPECT_TRUE(w->Mdf->isEnabled());
    EXPECT_TRUE(w->SpeedButton4->isEnabled());
    w->Projects->setCurrentItem(Find(*w, "New Folder"));
    EXPECT_FALSE(w->Mep->isEnabled());
    EXPECT_TRUE(w->Paf->isEnabled());
    EXPECT_FALSE(w->SpeedButton4->isEnabled()) << "a folder with children";
    EXPECT_TRUE(w->Pac->isEnabled());
}

TEST_F(ProjectManagerTest, OpensProjectsThroughTheHost) {
    // The same tree with project files that exist, and one that does not.
    const std::string p = (WorkFolder() / "p").string();
    Write(p + "/Demo.dpr", "program Demo;\r\nbegin\r\nend.\r\n");
    Write(p + "/Tools.dpr", "program Tools;\r\nbegin\r\nend.\r\n");
    UseGroupFile("Delphi Projects\r\n\tNew Folder\r\n\t\tDemo\x01" + p + "/Demo.dpr\r\n\t\tTools\x01" + p +
                 "/Tools.dpr\r\n\t\tGone\x01" + p + "/Gone.dpr\r\n\tEmpty\r\nOther\r\n");
    Store().WriteBool("PromDefs", "CloseOnLoad", true);
    ProjectHost host;
    // Refused close: a box, nothing opened, the window stays.
    host.CloseAnswer = false;
    QTimer::singleShot(0, [&] {
        TProjectManager* w = ProjectManager();
        ASSERT_NE(w, nullptr);
        // A real double click: the project opens once the view's mouse
        // handler has returned.
        const QPointF at = w->Projects->visualItemRect(Find(*w, "Demo")).center();
        for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick}) {
            QMouseEvent m(t, at, w->Projects->viewport()->mapToGlobal(at), Qt::LeftButton,
                          t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w->Projects->viewport(), &m);
        }
        EXPECT_TRUE(host.Calls.empty());
        QApplication::processEvents();
        EXPECT_EQ(host.Calls, std::vector<std::string>{"CloseProject"});
        EXPECT_TRUE(w->isVisible());
        host.CloseAnswer = true;
        // A project whose file is gone: said so before the IDE closes anything.
        w->Projects->setCurrentItem(Find(*w, "Gone"));
        w->ProjectsDblClick();
        EXPECT_TRUE(w->isVisible());
        w->Projects->setCurrentItem(Find(*w, "New Folder"));
        w->ProjectsKeyDown(Qt::Key_Return, Qt::NoModifier);
        w->Projects->setCurrentItem(Find(*w, "Tools"));
        w->ProjectsKeyDown(Qt::Key_Return, Qt::NoModifier);
    });
    ShowProjectManager(&host);
    EXPECT_EQ(ProjectManager(), nullptr);
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"Previous project not closed", "Project file " + p + "/Gone.dpr not found"}));
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Kind, mtError);
    EXPECT_EQ(host.Calls,
              (std::vector<std::string>{"CloseProject", "CloseProject", "OpenProject " + p + "/Tools.dpr"}));
    for (fake::Ledger* l : host.Fetched()) EXPECT_EQ(l->Releases, 1) << l->What;
    EXPECT_EQ(ProjectManagerServices(), &host);

    // Without the host a double click does nothing.
    host.Calls.clear();
    QTimer::singleShot(0, [&] {
        TProjectManager* w = ProjectManager();
        ASSERT_NE(w, nullptr);
        w->Projects->setCurrentItem(Find(*w, "Demo"));
        w->ProjectsDblClick();
        w->MacpClick();
        w->PacClick();
        EXPECT_EQ(w->AllNodes().size(), 7u);
        w->close();
    });
    EXPECT_TRUE(RunProjectManagerModal());
    EXPECT_EQ(ProjectManagerServices(), nullptr);
    EXPECT_TRUE(host.Calls.empty());
    ShowProjectManager(nullptr);
    EXPECT_EQ(ProjectManager(), nullptr);
}

// Stay on Top, set in the defaults during a modal run, keeps the run open.
TEST_F(ProjectManagerTest, StayOnTopKeepsAModalRunOpen) {
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        TProjectManager* w = ProjectManager();
        ASSERT_NE(w, nullptr);
        w->SetTopMost(true);
        QTimer::singleShot(0, [&] {
            TProjectManager* m = ProjectManager();
            stillOpen = m && m->isVisible();
            if (!m) return;
            EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
            m->SetTopMost(false);
            EXPECT_FALSE(m->windowFlags() & Qt::WindowStaysOnTopHint);
            EXPECT_TRUE(m->isVisible());
            m->close();
        });
    });
    EXPECT_TRUE(RunProjectManagerModal());
    EXPECT_TRUE(stillOpen);
}

TEST_F(ProjectManagerTest, AddsTheHostsCurrentProject) {
    ProjectHost host;
    host.Project = "/work/Cur.Proj.dpr";
    QTimer::singleShot(0, [&] {
        TProjectManager* w = ProjectManager();
        w->MacpClick();
        EXPECT_EQ(Shape(*w),
                  (std::vector<std::string>{"0:Delphi Projects", "1:New Folder", "2:Cur=/work/Cur.Proj.dpr"}));
        w->Projects->setCurrentItem(Find(*w, "Delphi Projects"));
        w->PacClick();
        EXPECT_EQ(Shape(*w).back(), "1:Cur=/work/Cur.Proj.dpr");
        host.Project.clear();
        w->MacpClick();
        w->close();
    });
    ShowProjectManager(&host);
    // The name is shown, an empty one too; the popup's command shows none.
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"/work/Cur.Proj.dpr", ""}));
}

TEST_F(ProjectManagerTest, DroppedProjectFiles) {
    auto w = Open();
    w->FilesDropped({"/d/One.dpr"});
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Delphi Projects", "1:New Folder", "2:One=/d/One.dpr"}));
    EXPECT_NE(LabelEditor(*w), nullptr);
    EXPECT_TRUE(w->FEditing);
    TypeLabel(*w, "First");
    EXPECT_FALSE(w->FEditing);
    EXPECT_EQ(LabelEditor(*w), nullptr);

    // Through a real drop: two projects and a unit; no editing.
    auto* mime = new QMimeData;
    mime->setUrls(
        {QUrl::fromLocalFile("/d/Two.DPR"), QUrl::fromLocalFile("/d/unit.pas"), QUrl::fromLocalFile("/d/three.dpr")});
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Projects->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w->Projects->viewport(), &drop);
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Delphi Projects", "1:New Folder", "2:First=/d/One.dpr",
                                                   "2:Two=/d/Two.DPR", "2:three=/d/three.dpr"}));
    EXPECT_EQ(LabelEditor(*w), nullptr);
    EXPECT_FALSE(w->FEditing);
    delete mime;

    // Onto the window outside the tree (its tool bar).
    auto* one = new QMimeData;
    one->setUrls({QUrl::fromLocalFile("/d/Four.dpr")});
    const QPoint onBar = w->Tb->geometry().center();
    QDragEnterEvent enterWindow(onBar, Qt::CopyAction, one, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &enterWindow);
    EXPECT_TRUE(enterWindow.isAccepted());
    QDropEvent dropWindow(QPointF(onBar), Qt::CopyAction, one, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &dropWindow);
    EXPECT_EQ(Shape(*w).back(), "2:Four=/d/Four.dpr");
    EXPECT_TRUE(w->FEditing);
    delete one;
}

TEST_F(ProjectManagerTest, DeletesAfterAskingAndWarnsOfNameClashes) {
    UseGroupFile(kGroup);
    auto w = Open();
    boxes.Answer = mrNo;
    w->Projects->setCurrentItem(Find(*w, "New Folder"));
    w->ProjectsKeyDown(Qt::Key_Delete, Qt::NoModifier);
    // The question comes once the key's handler has returned.
    EXPECT_TRUE(boxes.Shown.empty());
    QApplication::processEvents();
    EXPECT_EQ(w->AllNodes().size(), 6u);
    boxes.Answer = mrYes;
    w->Projects->setCurrentItem(Find(*w, "Demo"));
    w->MdfClick();
    w->Projects->setCurrentItem(Find(*w, "Empty"));
    w->PdfClick();
    w->Projects->setCurrentItem(Find(*w, "New Folder"));
    w->MdfClick();
    EXPECT_EQ(boxes.Texts(),
              (std::vector<std::string>{"Folder : New Folder contains items, Delete ?",
                                        "Delete project /p/Demo.dpr from QUILLSTN", "Delete Folder : Empty ?",
                                        "Folder : New Folder contains items, Delete ?"}));
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Delphi Projects", "0:Other"}));
    for (const auto& r : boxes.Shown) EXPECT_EQ(r.Buttons, mbYesNo);

    boxes.Shown.clear();
    w->Projects->setCurrentItem(Find(*w, "Other"));
    w->MapfClick();
    EXPECT_TRUE(w->FEditing);
    QTreeWidgetItem* made = Find(*w, "NewFolder");
    EXPECT_EQ(w->Projects->currentItem(), made);
    TypeLabel(*w, "Other");
    EXPECT_FALSE(w->FEditing);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Item Other already exists"});
    EXPECT_EQ(boxes.Shown[0].Kind, mtWarning);
    EXPECT_EQ(Text(made), "Other");
    // Same name under another parent is no clash.
    boxes.Shown.clear();
    w->Projects->setCurrentItem(made);
    w->MafClick();
    TypeLabel(*w, "Other");
    EXPECT_EQ(Shape(*w).back(), "1:Other");
    EXPECT_TRUE(boxes.Shown.empty());
}

// Labels read back from the group file as the tree shows them: the label
// editor drops leading blanks and lets no control character in, which the
// file would read as a level, a line end or the start of a path. A title
// made from a dropped file's name follows the same rule.
TEST_F(ProjectManagerTest, LabelsReadBackFromTheGroupFileAsShown) {
    const struct {
        const char* typed;
        bool top;
        const char* shown;
    } cases[] = {
        {" Sub", false, "Sub"},
        {"  padded  ", true, "padded  "},
        {"\t\tTabbed", false, "Tabbed"},
        {"line\r\nbreak", false, "linebreak"},
        {"a\x01/p/a.dpr", false, "a/p/a.dpr"},
        {"  inner  blanks ", false, "inner  blanks "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        UseGroupFile("Root\r\n");
        std::vector<std::string> shown;
        {
            auto w = Open();
            if (c.top) {
                w->MapfClick();
            } else {
                w->Projects->setCurrentItem(Find(*w, "Root"));
                w->MafClick();
            }
            TypeLabel(*w, c.typed);
            w->Projects->setCurrentItem(Find(*w, "Root"));
            w->MafClick();
            TypeLabel(*w, "After");
            w->FilesDropped({"/d/ Lead.dpr", "/d/Next.dpr"});
            shown = Shape(*w);
            for (const std::string& line :
                 {(c.top ? "0:" : "1:") + std::string(c.shown), std::string("2:Lead=/d/ Lead.dpr")})
                EXPECT_TRUE(std::find(shown.begin(), shown.end(), line) != shown.end()) << line;
        }
        auto w = Open();
        EXPECT_EQ(Shape(*w), shown);
        EXPECT_TRUE(boxes.Shown.empty());
    }
}

// Characters code page 1252 lacks are dropped as they are typed or pasted,
// as control characters are: the label shown is the label that reads back.
TEST_F(ProjectManagerTest, LabelsKeepToCodePage1252) {
    UseGroupFile("Root\r\n\tA\r\n");
    {
        auto w = Open();
        w->Projects->setCurrentItem(Find(*w, "A"));
        w->Projects->editItem(Find(*w, "A"));
        QLineEdit* e = LabelEditor(*w);
        ASSERT_NE(e, nullptr);
        e->setText(QString::fromUtf8("\u03A9m\u20ACga\u4E2D"));
        EXPECT_EQ(e->text(), QString::fromUtf8("m\u20ACga"));
        e->insert(QString::fromUtf8("\u0416\t\u00E9!"));
        EXPECT_EQ(e->text(), QString::fromUtf8("m\u20ACga\u00E9!"));
        EndOpenEditor(w->Projects, true);
        QApplication::processEvents();
        EXPECT_EQ(Text(w->Projects->currentItem()), "m\x80ga\xE9!");
    }
    EXPECT_EQ(Read(otl), "Root\r\n\tm\x80ga\xE9!\r\n");
    auto w = Open();
    EXPECT_EQ(Find(*w, "m\x80ga\xE9!")->text(0), QString::fromUtf8("m\u20ACga\u00E9!"));
    EXPECT_TRUE(boxes.Shown.empty());
}

// A label's edit ends inside the view's own handler (here Down, which moves
// to the next row and so commits the editor); its clash warning comes once
// that handler has returned. The warning's loop here moves the selection and
// frees the editor, as a user and a real box's loop may; the view meets none
// of it. A node gone before its check, and a cancelled edit, warn of nothing.
TEST_F(ProjectManagerTest, ALabelIsCheckedAfterTheViewsHandlerReturned) {
    UseGroupFile("Root\r\n\tA\r\n\tB\r\n\tC\r\n");
    auto w = Open();
    w->activateWindow();
    QApplication::processEvents();
    w->Projects->setCurrentItem(Find(*w, "A"));
    w->Projects->editItem(Find(*w, "A"));
    QLineEdit* e = LabelEditor(*w);
    ASSERT_NE(e, nullptr);
    e->setFocus();
    e->setText("B");
    bool inKey = true, boxInKey = false;
    boxes.During = [&] {
        boxInKey = boxInKey || inKey;
        w->Projects->setCurrentItem(Find(*w, "Root"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(e, &down);
    inKey = false;
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    boxes.During = nullptr;
    EXPECT_FALSE(boxInKey);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Item B already exists"});
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Root", "1:B", "1:B", "1:C"}));
    EXPECT_FALSE(w->FEditing);

    boxes.Shown.clear();
    QTreeWidgetItem* c = Find(*w, "C");
    w->Projects->setCurrentItem(c);
    w->Projects->editItem(c);
    LabelEditor(*w)->setText("B");
    EndOpenEditor(w->Projects, true);
    delete c;
    QApplication::processEvents();
    w->Projects->setCurrentItem(w->Projects->topLevelItem(0)->child(0));
    w->Projects->editItem(w->Projects->currentItem());
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(LabelEditor(*w), &escape);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Root", "1:B", "1:B"}));
}

// A window that goes with a label being edited: freed, the edit is dropped
// and the group file is written as the tree was; closed, the edit ends as a
// commit, checked first, and is written. The sanitizer build sees any use
// of the half-destroyed window.
TEST_F(ProjectManagerTest, AWindowGoesWithItsLabelEditorOpen) {
    UseGroupFile("Root\r\n\tA\r\n\tB\r\n");
    auto editFirst = [&](TProjectManager& w, const char* text) {
        QTreeWidgetItem* first = w.Projects->topLevelItem(0)->child(0);
        w.Projects->setCurrentItem(first);
        w.Projects->editItem(first);
        ASSERT_NE(LabelEditor(w), nullptr);
        LabelEditor(w)->setText(text);
    };
    {
        auto w = Open();
        editFirst(*w, "Changed");
    }
    EXPECT_EQ(Read(otl), "Root\r\n\tA\r\n\tB\r\n");
    EXPECT_TRUE(boxes.Shown.empty());
    for (const char* text : {"B", "C"}) {
        QTimer::singleShot(0, [&] {
            TProjectManager* w = ProjectManager();
            editFirst(*w, text);
            w->close();
        });
        EXPECT_TRUE(RunProjectManagerModal());
    }
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Item B already exists"});
    EXPECT_EQ(Read(otl), "Root\r\n\tC\r\n\tB\r\n");
}

// A project path holding a line break would end its line in the group file
// and cut the tree after it: it is refused where it comes in, with a box
// naming it, and the file written reads back as the tree showed.
TEST_F(ProjectManagerTest, PathsWithLineBreaksAreRefusedWhereTheyComeIn) {
    UseGroupFile("Root\r\n\tKeep\x01/p/Keep.dpr\r\n");
    const std::string lf = "/d/lf\nx.dpr", cr = "/d/cr\rx.dpr";
    const std::string tail = " is not added: a project group file cannot hold a line break in a path";
    const std::string lfText = "Project /d/lf\\nx.dpr" + tail, crText = "Project /d/cr\\rx.dpr" + tail;
    ProjectHost host;
    QTimer::singleShot(0, [&] {
        TProjectManager* w = ProjectManager();
        w->Projects->setCurrentItem(Find(*w, "Root"));
        // Dropped: the box comes once the drop's handler has returned.
        w->FilesDropped({lf, "/d/Fine.dpr", cr});
        EXPECT_TRUE(boxes.Shown.empty());
        QApplication::processEvents();
        EXPECT_EQ(boxes.Texts(), std::vector<std::string>{lfText + "\n" + crText});
        // Through the open dialog, as the host's current project (menu and
        // popup), and as the new file of an edited project.
        boxes.Shown.clear();
        chosen = lf;
        w->MapClick();
        host.Project = cr;
        w->MacpClick();
        w->PacClick();
        w->Projects->setCurrentItem(Find(*w, "Keep"));
        chosen = cr;
        w->MepClick();
        EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{lfText, cr, crText, crText, crText}));
        w->close();
    });
    ShowProjectManager(&host);
    EXPECT_EQ(Read(otl), "Root\r\n\tKeep\x01/p/Keep.dpr\r\n\tFine\x01/d/Fine.dpr\r\n");
}

// A store that cannot be read gives the entry's box with the store's own
// message, and the window, half built, is torn down cleanly.
TEST_F(ProjectManagerTest, ADamagedStoreIsReportedByTheEntry) {
    const std::string saved = std::getenv("QV_REGISTRY_FILE");
    const fs::path damaged = WorkFolder() / "damaged-store.db";
    Write(damaged, "SQLite format 3" + std::string(200, '\x7f'));
    setenv("QV_REGISTRY_FILE", damaged.c_str(), 1);
    const bool result = RunProjectManagerModal();
    setenv("QV_REGISTRY_FILE", saved.c_str(), 1);
    EXPECT_FALSE(result);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, "Untrapped exception");
    EXPECT_NE(boxes.Shown[0].Text.find("damaged or not a settings store"), std::string::npos) << boxes.Shown[0].Text;
    EXPECT_EQ(ProjectManager(), nullptr);
}

// A click queued before a question or a dialog (whose loop serves it, as a
// real one's does) that would free, replace or fill the nodes the first
// command holds is refused: the first ends on the tree it asked about.
TEST_F(ProjectManagerTest, ACommandQueuedInsideAQuestionOrDialogIsRefused) {
    const std::string other = (WorkFolder() / "queued-other.otl").string();
    Write(other, "Other group\r\n");
    using Command = std::function<void(TProjectManager&)>;
    const Command remove = [](TProjectManager& w) { w.SpeedButton8->click(); };
    const struct {
        const char* name;
        const char* selected;
        Command first, queued;
        std::string chosen;
        std::vector<std::string> asked, shape;
    } cases[] = {
        {"Open inside Delete's question",
         "Demo",
         remove,
         [](TProjectManager& w) { w.SbOpen->click(); },
         other,
         {"Delete project /p/Demo.dpr from QUILLSTN"},
         {"0:Delphi Projects", "1:New Folder", "2:Tools=/p/Tools.dpr", "1:Empty", "0:Other"}},
        {"a drop inside Delete's question",
         "Empty",
         remove,
         [](TProjectManager& w) { w.FilesDropped({"/d/New.dpr"}); },
         "",
         {"Delete Folder : Empty ?"},
         {"0:Delphi Projects", "1:New Folder", "2:Demo=/p/Demo.dpr", "2:Tools=/p/Tools.dpr", "0:Other"}},
        {"Delete inside Edit Project's dialog",
         "Demo",
         [](TProjectManager& w) { w.MepClick(); },
         remove,
         "/q/Moved.dpr",
         {},
         {"0:Delphi Projects", "1:New Folder", "2:Demo=/q/Moved.dpr", "2:Tools=/p/Tools.dpr", "1:Empty", "0:Other"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseGroupFile(kGroup);
        auto w = Open();
        w->Projects->setCurrentItem(Find(*w, c.selected));
        boxes.Shown.clear();
        chosen = c.chosen;
        pump = boxes.Pump = true;
        QMetaObject::invokeMethod(
            w.get(), [&w, q = c.queued] { q(*w); }, Qt::QueuedConnection);
        c.first(*w);
        QApplication::processEvents();
        pump = boxes.Pump = false;
        EXPECT_EQ(boxes.Texts(), c.asked);
        EXPECT_EQ(Shape(*w), c.shape);
        EXPECT_EQ(w->FOtlFile, otl.string());
    }
}

TEST_F(ProjectManagerTest, DragsMoveNodesByTheirTarget) {
    const struct {
        const char* moving;
        const char* target;
        std::vector<std::string> shape;
    } cases[] = {
        {"Tools",
         "Demo",
         {"0:Delphi Projects", "1:New Folder", "2:Tools=/p/Tools.dpr", "2:Demo=/p/Demo.dpr", "1:Empty", "0:Other"}},
        {"Other",
         "New Folder",
         {"0:Delphi Projects", "1:New Folder", "2:Demo=/p/Demo.dpr", "2:Tools=/p/Tools.dpr", "2:Other", "1:Empty"}},
        {"Demo",
         "Empty",
         {"0:Delphi Projects", "1:New Folder", "2:Tools=/p/Tools.dpr", "1:Empty", "2:Demo=/p/Demo.dpr", "0:Other"}},
        {"Delphi Projects",
         "Demo",
         {"0:Delphi Projects", "1:New Folder", "2:Demo=/p/Demo.dpr", "2:Tools=/p/Tools.dpr", "1:Empty", "0:Other"}},
        {"New Folder",
         "Other",
         {"0:Delphi Projects", "1:Empty", "0:Other", "1:New Folder", "2:Demo=/p/Demo.dpr", "2:Tools=/p/Tools.dpr"}},
    };
    for (const auto& c : cases) {
        UseGroupFile(kGroup);
        auto w = Open();
        w->Projects->setCurrentItem(Find(*w, c.moving));
        w->ProjectsEndDrag(Find(*w, c.target));
        EXPECT_EQ(Shape(*w), c.shape) << c.moving << " onto " << c.target;
        EXPECT_EQ(Text(w->Projects->currentItem()), c.moving);
        EXPECT_EQ(Text(w->FDropTarget), c.target);
    }
    auto w = Open();
    w->Projects->setCurrentItem(Find(*w, "Demo"));
    w->ProjectsEndDrag(nullptr);
    EXPECT_FALSE(w->ProjectsDragOver(QPoint(5, 5000)));
}

TEST_F(ProjectManagerTest, GrepThisProjectOpensTheGrepWindowAndCloses) {
    UseGroupFile(kGroup);
    ProjectHost host;
    QTimer::singleShot(0, [&] {
        TProjectManager* w = ProjectManager();
        w->Projects->setCurrentItem(Find(*w, "Demo"));
        w->PpGrepClick();
    });
    ShowProjectManager(&host);
    EXPECT_EQ(ProjectManager(), nullptr);
    EXPECT_TRUE(WindowDirectory::FindWindow("TDelphiGrepWin"));
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->property("windowClass").toString() == "TDelphiGrepWin") top->close();
    // Without the host it only closes.
    QTimer::singleShot(0, [&] {
        TProjectManager* w = ProjectManager();
        w->Projects->setCurrentItem(Find(*w, "Tools"));
        w->PpGrepClick();
    });
    EXPECT_TRUE(RunProjectManagerModal());
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(ProjectManagerTest, FileCommandsSwitchSaveAndSaveAs) {
    UseGroupFile(kGroup);
    const fs::path second = WorkFolder() / "second.otl";
    Write(second, "Alpha\r\n\tBeta\x01/b.dpr\r\n");
    auto w = Open();
    Find(*w, "Other")->setText(0, "Changed");
    chosen = "  " + second.string() + " ";
    w->miOpenClick();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Filter, "Project Manager Files (*.otl)|*.otl");
    EXPECT_FALSE(requests.back().Save);
    EXPECT_EQ(w->FOtlFile, second.string());
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Alpha", "1:Beta=/b.dpr"}));
    EXPECT_NE(Read(otl).find("Changed\r\n"), std::string::npos) << "the open file was saved first";
    const fs::path third = WorkFolder() / "third.otl";
    chosen = third.string();
    w->miSaveAsClick();
    EXPECT_TRUE(requests.back().Save);
    EXPECT_EQ(Read(third), "Alpha\r\n\tBeta\x01/b.dpr\r\n");
    // A missing file chosen in Open empties the tree.
    fs::remove(WorkFolder() / "missing.otl");
    chosen = (WorkFolder() / "missing.otl").string();
    w->miOpenClick();
    EXPECT_EQ(w->Projects->topLevelItemCount(), 0);
    // Add Project takes a chosen source.
    chosen = "/x/New.Demo.dpr";
    w->MapClick();
    EXPECT_EQ(requests.back().Filter, "Delphi Projects (*.dpr)|*.DPR");
    EXPECT_EQ(Shape(*w).back(), "2:New=/x/New.Demo.dpr");
    // Edit Project gives an empty folder a path.
    w->Projects->setCurrentItem(Find(*w, "New Folder"));
    qDeleteAll(w->Projects->currentItem()->takeChildren());
    chosen = "/x/Made.dpr";
    w->MepClick();
    EXPECT_EQ(TProjectManager::NodePath(Find(*w, "New Folder")), "/x/Made.dpr");
    EXPECT_TRUE(w->Mpi->isEnabled());
}

TEST_F(ProjectManagerTest, DefaultsDialogAppliesAndStoresSaveOnExitAtOnce) {
    const fs::path other = WorkFolder() / "other.otl";
    Write(other, "Loaded\r\n\tP\x01/p.dpr\r\n");
    UseGroupFile(kGroup);
    auto w = Open();
    SetPromDefaultsRunner([&](TPromDefa& d) {
        EXPECT_TRUE(d.SaveOnExit->isChecked());
        EXPECT_TRUE(d.ToolBar->isChecked());
        EXPECT_EQ(QStringToFileName(d.ProFile->text()), otl.string());
        EXPECT_EQ(d.CloseOnLoad->property("helpContext").toInt(), 10110);
        EXPECT_EQ(d.windowTitle(), "Defaults");
        d.SaveOnExit->setChecked(false);
        d.ToolBar->setChecked(false);
        d.ExpOnLoad->setChecked(false);
        d.OnTop->setChecked(true);
        d.ProFile->setText(FileNameToQString(" " + other.string() + " "));
        return int(QDialog::Accepted);
    });
    w->MdefsClick();
    EXPECT_TRUE(w->Tb->isHidden());
    EXPECT_FALSE(w->FSaveOnExit);
    EXPECT_FALSE(Store().ReadBool("PromDefs", "SaveOnExit", true));
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(w->FProFile, other.string());
    EXPECT_EQ(Shape(*w), (std::vector<std::string>{"0:Loaded", "1:P=/p.dpr"}));
    EXPECT_FALSE(Find(*w, "Loaded")->isExpanded());
    // Cancel changes nothing.
    SetPromDefaultsRunner([](TPromDefa& d) {
        d.ToolBar->setChecked(true);
        return int(QDialog::Rejected);
    });
    w->MdefsClick();
    EXPECT_TRUE(w->Tb->isHidden());
    w.reset();
    // SaveOnExit off: no settings but SaveOnExit itself; ProFile stays.
    EXPECT_EQ(Store().ReadString("PromDefs", "ProFile", ""), otl.string());
    EXPECT_TRUE(Store().ReadBool("PromDefs", "Toolbar", true));
}

// The help button, Help Topics, F1 (the tree has no help of its own: the
// window's) and the defaults dialog's help mode; with no help file set, a
// box says so.
TEST_F(ProjectManagerTest, Help) {
    auto w = Open();
    {
        qvtest::RecordingHelp help;
        w->SpHelp->click();
        w->mmHelpContents->trigger();
        EXPECT_EQ(help.Take(), (std::vector<int>{10010, 0}));
        EXPECT_EQ(help.F1(w->Projects), std::vector<int>{10010});
        TPromDefa defaults(w.get());
        defaults.show();
        EXPECT_EQ(help.HelpMode(defaults.OnTop), std::vector<int>{10160});
        EXPECT_EQ(help.F1(defaults.ProFile), std::vector<int>{10180});
        EXPECT_TRUE(boxes.Shown.empty());
    }
    Application().SetHelpFile("");
    w->SpHelp->click();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "No help file is set, so there is no help to show.");
}

class DetailsTest : public ProjectManagerTest {};

TEST_F(DetailsTest, ProjectSourceTargetAndVersions) {
    const fs::path dir = WorkFolder() / "demo";
    Write(dir / "Demo.dpr", "program Demo;\r\nuses\r\n  Forms,\r\n  DemoMain in 'DemoMain.pas' {MainForm},\r\n"
                            "  Util in 'Util.pas';\r\nbegin\r\nend.\r\n");
    qvtest::VerSpec spec;
    qvtest::WriteBytes((dir / "Demo.EXE").string(), qvtest::Res32File(16, 1, qvtest::Version32(spec)));
    Write(dir / "Tools.dpr", "library Tools;\r\nbegin\r\nend.\r\n");
    Write(dir / "Tools.DLL", "no version here");

    TDprInfo info(nullptr);
    info.Fill((dir / "Demo.dpr").string(), "My Demo");
    EXPECT_EQ(info.windowTitle(), "Project details for : My Demo");
    EXPECT_EQ(info.FileType->text(), "EXE");
    EXPECT_EQ(QStringToFileName(info.ExeName->text()), (dir / "Demo.EXE").string());
    ASSERT_EQ(info.Units->topLevelItemCount(), 2);
    EXPECT_EQ(info.Units->topLevelItem(0)->text(0), "DEMOMAIN");
    EXPECT_EQ(info.Units->topLevelItem(0)->text(1), "'DEMOMAIN.PAS'");
    EXPECT_EQ(info.Units->topLevelItem(0)->text(2), "MAINFORM");
    EXPECT_EQ(info.Units->topLevelItem(1)->text(2), "?");
    EXPECT_EQ(info.ExeVer->text(), "05.06.07.08");
    EXPECT_TRUE(info.ExeRel->text().startsWith("01.02.03.04 Dated ")) << info.ExeRel->text().toStdString();
    const QRegularExpression date("^[A-Z][a-z]{2} \\d{2} [A-Z][a-z]{2} \\d{4} @ \\d{2}:\\d{2}$");
    EXPECT_TRUE(date.match(info.DprLupDate->text()).hasMatch()) << info.DprLupDate->text().toStdString();
    EXPECT_TRUE(date.match(info.ExeLupDate->text()).hasMatch());
    info.FormShow();
    EXPECT_EQ(info.Units->x(), info.Path->x());
    EXPECT_EQ(info.Units->y(), 2 * info.ExeVer->y() - info.ExeLupDate->y());
    EXPECT_EQ(info.Units->parentWidget(), info.Bevel1);
    EXPECT_EQ(info.Units->y() + info.Units->height(), info.Bevel1->height() - 8);

    TDprInfo tools(nullptr);
    tools.Fill((dir / "Tools.dpr").string(), "Tools");
    EXPECT_EQ(tools.FileType->text(), "DLL");
    EXPECT_EQ(QStringToFileName(tools.ExeName->text()), (dir / "Tools.DLL").string());
    EXPECT_EQ(tools.ExeVer->text(), "(None)");
    EXPECT_EQ(tools.ExeRel->text(), "(None)");

    TDprInfo missing(nullptr);
    missing.Fill((dir / "Gone.dpr").string(), "Gone");
    EXPECT_EQ(missing.DprLupDate->text(), "File Missing");
    EXPECT_EQ(missing.ExeLupDate->text(), "File Missing");
    EXPECT_EQ(missing.FileType->text(), "EXE");
    EXPECT_EQ(missing.ExeVer->text(), "");
    EXPECT_EQ(missing.Units->topLevelItemCount(), 0);
}

TEST_F(DetailsTest, ProjectInfoCommandShowsTheDialog) {
    UseGroupFile("Root\r\n\tSample\x01" QV_SOURCE_DIR "/platform/idehost/sample/Sample.dpr\r\n\tBad\x01" +
                 WorkFolder().string() + "\r\n");
    auto w = Open();
    int shown = 0;
    SetDprInfoRunner([&](TDprInfo& d) {
        ++shown;
        EXPECT_EQ(d.Units->topLevelItemCount(), 4);
        EXPECT_EQ(d.windowTitle(), "Project details for : Sample");
        return int(QDialog::Accepted);
    });
    w->Projects->setCurrentItem(Find(*w, "Sample"));
    w->PPi->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(boxes.Shown.empty());
}

}  // namespace

// The resource editor window offscreen, with the fake host, a private store
// and fake dialog services: databases opened and saved through the window,
// the kind tree and its pages, the recent files, the settings in the store
// (the unit name from the store taken only when bare), and the entries'
// refusal and lifetime.
#include "EditorTestUtil.h"
#include "FakeHost.h"
#include "RunTool.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "support/PoisonedStore.h"
#include "Splasher.h"
#include "TEditc.h"
#include "Defaults.h"
#include "vcl/Application.h"
#include "vcl/Help.h"
#include "ReseScrn.h"
#include "vcl/FindDialog.h"
#include "ResStream.h"
#include "vcl/Dialogs.h"
#include "vcl/FileDialogs.h"
#include "rtl/Ansi.h"
#include "rtl/SysUtils.h"
#include "rtl/DateTime.h"
#include "support/VersionFixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolBar>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QStatusBar>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <iterator>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

const char* const Key = "\\Software\\Zorv\\Quorvane";

using edtest::Boxes;
using edtest::NoPrompt;

// The database as a fresh project reads it back from disk.
void ReadBack(const std::string& drc, const std::function<void(const TResources&)>& check) {
    TResEditorSettings s;
    NoPrompt p;
    TResources r(
        "US English", 1033, s, [](const std::string&, bool) {}, p);
    r.SetFileNames(drc);
    ASSERT_TRUE(r.Open());
    check(r);
}

class OpenDlg : public TOpenDialogService {
  public:
    std::string Choice;
    bool Execute(const TOpenDialogRequest& r, std::string& f) override {
        Filter = r.Filter;
        f = Choice;
        return !Choice.empty();
    }
    std::string Filter;
};

class SaveDlg : public TSaveDialogService {
  public:
    std::string Choice;
    int Calls = 0;
    bool Execute(TSaveDialogRequest& r) override {
        ++Calls;
        r.FileName = Choice;
        return !Choice.empty();
    }
};

class ProjectHost : public fake::Host {
  public:
    std::string Project;
    std::vector<std::string> Units;
    bool Open = false, Refuse = false;
    std::string GetProjectName() override { return Project; }
    int32_t GetUnitCount() override { return int32_t(Units.size()); }
    std::string GetUnitName(int32_t i) override { return Units.at(size_t(i)); }
    bool IsFileOpen(const std::string& f) override { return Call("IsFileOpen " + f), Open; }
    bool CreateModule(const std::string& f, void*, void*, TCreateModuleFlags flags) override {
        Call("CreateModule " + f + " " + std::to_string(flags));
        return !Refuse;
    }
};

class ResEditorWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        Work =
            fs::path(std::getenv("QV_TEST_WORK_DIR")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(Work);
        fs::create_directories(Work);
        TRegIniFile(Key).EraseSection("ReDefaults");
        TRegIniFile(Key).EraseSection("MRUF");
        SetMessageService(&boxes);
        SetOpenDialogService(&open);
        SetSaveDialogService(&save);
    }
    void TearDown() override {
        if (TResEditr* w = ResourceEditorInstance()) {
            boxes.Answer = mrNo;
            delete w;
        }
        SetMessageService(nullptr);
        SetOpenDialogService(nullptr);
        SetSaveDialogService(nullptr);
    }

    // A database with a few strings, a history entry and notes, written by
    // the model alone.
    std::string MakeDrc(const std::string& Name, const std::function<void(TResources&)>& More = {}) {
        TResEditorSettings s;
        NoPrompt p;
        TResources r(
            "US English", 1033, s, [](const std::string&, bool) {}, p);
        r.SetFileNames((Work / Name).string());
        r.Strings.Add(1, "IDS_ONE", "first");
        r.Strings.Add(17, "IDS_SEVENTEEN", "seventeen");
        r.History.Add(0x01000000, 0x01000000, 35300.5, "Kem", "made");
        r.Notes.Text = "some notes";
        if (More) More(r);
        r.Save();
        return r.DrcFileName;
    }

    TResEditr* Show() {
        ShowResourceEditor(&host, nullptr);
        TResEditr* w = ResourceEditorInstance();
        EXPECT_TRUE(w && w->isVisible());
        return w;
    }

    template <class T>
    static T* Child(TResEditr* w, const char* name) {
        return w->findChild<T*>(name);
    }
    static QString CurrentNode(TResEditr* w) {
        QTreeWidgetItem* n = Child<QTreeWidget>(w, "TreeView")->currentItem();
        return n ? n->text(0) : QString();
    }
    static void Select(TResEditr* w, const QString& text) {
        auto* t = Child<QTreeWidget>(w, "TreeView");
        auto found = t->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        t->setCurrentItem(found[0]);
    }

    fs::path Work;
    Boxes boxes;
    OpenDlg open;
    SaveDlg save;
    ProjectHost host;
};

TEST_F(ResEditorWindow, KindTreeShowsItsPages) {
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), "Resource Editor");
    EXPECT_EQ(w->property("windowClass").toString(), "TResEditr");
    EXPECT_EQ(CurrentNode(w), "Version");  // StartPage 1 on a first start
    const std::pair<const char*, const char*> cases[] = {{"Strings", "String"},
                                                         {"Notes", "Notes"},
                                                         {"RCData", "RCDATA"},
                                                         {"Resources", "Blank"},
                                                         {"Unnamed.Drc", "ResourceStats"},
                                                         {"Msg Table", "Msg Table"},
                                                         {"Pop Up", "Pop Up"},
                                                         {"Icons", "Icon"},
                                                         {"Cursors", "Cursor"},
                                                         {"Help Text", "Blank"}};
    for (auto [node, page] : cases) {
        Select(w, node);
        EXPECT_EQ(w->ActivePageCaption().toStdString(), page) << node;
        EXPECT_EQ(Child<QLabel>(w, "CurTvItem")->text().toStdString(), node);
    }
    auto* insert = w->findChild<QAction*>("SpInsRes");
    Select(w, "Strings");
    EXPECT_EQ(insert->toolTip(), "Insert/Edit String resource");
}

TEST_F(ResEditorWindow, OpenEditSaveAndSaveAs) {
    const std::string drc = MakeDrc("First.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    open.Choice = drc;
    w->FileOpen();
    EXPECT_EQ(open.Filter, "Delphi Resource Database Files (*.DRC)|*.DRC");
    EXPECT_EQ(w->windowTitle().toStdString(), "[ " + drc + " ]");
    EXPECT_FALSE(w->Modified());
    auto* sg = Child<QTreeWidget>(w, "Sg");
    ASSERT_EQ(sg->topLevelItemCount(), 2);
    EXPECT_EQ(sg->topLevelItem(1)->text(0), "IDS_SEVENTEEN");
    EXPECT_EQ(sg->topLevelItem(1)->text(2), "2");
    EXPECT_EQ(Child<QTreeWidget>(w, "History")->topLevelItemCount(), 1);
    EXPECT_EQ(Child<QTreeWidget>(w, "TreeView")->topLevelItem(0)->text(0), "First.DRC");
    EXPECT_EQ(w->MruFiles(), std::vector<std::string>{drc});
    EXPECT_TRUE(w->findChild<QAction*>("fmSave")->isEnabled());

    // The notes memo marks the project modified; Save writes it.
    auto* notes = Child<QPlainTextEdit>(w, "Notes");
    EXPECT_EQ(notes->toPlainText(), "some notes");
    notes->setPlainText("changed notes");
    EXPECT_TRUE(w->Modified());
    w->fmSaveClick();
    EXPECT_FALSE(w->Modified());
    ReadBack(drc, [](const TResources& r) {
        EXPECT_EQ(r.Notes.Text, "changed notes");
        EXPECT_EQ(r.Strings.Count, 2);
    });

    // Save as writes a second database and renames the root.
    save.Choice = (Work / "Second.DRC").string();
    w->fmSaveAsClick();
    EXPECT_TRUE(fs::exists(save.Choice));
    EXPECT_EQ(w->Project()->DrcFileName, save.Choice);
    EXPECT_EQ(Child<QTreeWidget>(w, "TreeView")->topLevelItem(0)->text(0), "Second.DRC");
    EXPECT_EQ(fs::file_size(save.Choice), fs::file_size(drc));

    // A file that is not there: a box, and an empty project without a path.
    boxes.Shown.clear();
    w->OpenResourceFile((Work / "Missing.DRC").string());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "File " + (Work / "Missing.DRC").string() + " not found");
    EXPECT_EQ(sg->topLevelItemCount(), 0);
    EXPECT_TRUE(w->Project()->DrcFileName.empty());
}

TEST_F(ResEditorWindow, NotesKeepTheirLineEnds) {
    // The save time is part of the file; a stopped clock makes two saves
    // comparable byte for byte.
    SetClock([] { return 35300.5; });
    struct ClockBack {
        ~ClockBack() { SetClock(nullptr); }
    } clockBack;
    const std::string drc =
        MakeDrc("Ends.DRC", [](TResources& r) { r.Notes.Text = "crlf\r\nlone cr\rlone lf\nlast\r\n"; });
    auto bytesOf = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string before = bytesOf(drc);
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    // Opening leaves the version as it was.
    w->Settings().IncVerOnLoad = false;
    w->Settings().SetVerToCurTime = false;
    w->OpenResourceFile(drc);
    EXPECT_TRUE(Child<QPlainTextEdit>(w, "Notes")->toPlainText().startsWith("crlf\nlone cr"));
    w->fmSaveClick();
    EXPECT_EQ(bytesOf(drc), before);

    // Lines typed in the memo are kept with CR LF.
    Child<QPlainTextEdit>(w, "Notes")->setPlainText("typed\nlines\n");
    w->fmSaveClick();
    ReadBack(drc, [](const TResources& r) { EXPECT_EQ(r.Notes.Text, "typed\r\nlines\r\n"); });
}

TEST_F(ResEditorWindow, OpenMakesTheFirstRowOfEachListCurrent) {
    const std::string drc = MakeDrc("Rows.DRC", [](TResources& r) {
        r.MsgTables->Add(3, 0, 0, "MSG_A", "a");
        r.MsgTables->Add(4, 0, 0, "MSG_B", "b");
        r.PopUp->Add(5, 200, "help");
        r.PopUp->Add(6, 200, "more help");
        r.RcData->Add(7, "DATA_A", 10, 0, "a.bin");
        r.RcData->Add(8, "DATA_B", 10, 0, "b.bin");
        r.History.Add(0x01000000, 0x01000000, 35301.5, "Kem", "second");
    });
    // Start pages: Version (not a list), Notes, and the string list.
    for (int startPage : {1, 9, 2}) {
        TRegIniFile(Key).WriteInteger("ReDefaults", "StartPage", startPage);
        TResEditr* w = Show();
        ASSERT_TRUE(w);
        w->OpenResourceFile(drc);
        for (const char* name : {"Sg", "History", "MsgList", "HelpPopUps", "RcDataList"}) {
            auto* list = Child<QTreeWidget>(w, name);
            ASSERT_EQ(list->topLevelItemCount(), 2) << name;
            EXPECT_EQ(list->currentItem(), list->topLevelItem(0)) << name << ", start page " << startPage;
            EXPECT_TRUE(list->topLevelItem(0)->isSelected()) << name << ", start page " << startPage;
            EXPECT_FALSE(list->topLevelItem(1)->isSelected()) << name;
        }
        boxes.Answer = mrNo;
        delete w;
    }
}

TEST_F(ResEditorWindow, BrokenDatabaseIsNotOverwrittenBySave) {
    const std::string drc = (Work / "Broken.DRC").string();
    {
        std::ofstream f(drc, std::ios::binary);
        f << "not a database at all";
    }
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    EXPECT_TRUE(w->Project()->DrcFileName.empty());
    save.Choice.clear();
    w->fmSaveClick();  // no path: Save as, cancelled
    EXPECT_EQ(save.Calls, 1);
    EXPECT_EQ(fs::file_size(drc), 21u);
}

TEST_F(ResEditorWindow, QuerySaveAnswers) {
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->SetModified(true);
    boxes.Answer = mrCancel;
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Modified());
    ASSERT_FALSE(boxes.Shown.empty());
    EXPECT_EQ(boxes.Shown.back().Text, "Untitled NOT saved yet.  Save ?");
    EXPECT_EQ(boxes.Shown.back().Buttons, mbYesNoCancel);

    // Yes without a database: Save as; a cancelled Save as asks again.
    int asked = 0;
    class Sequence : public TMessageService {
      public:
        int* n;
        TModalResult Show(const TMessageRequest&) override { return ++*n == 1 ? mrYes : mrNo; }
    } seq;
    seq.n = &asked;
    SetMessageService(&seq);
    EXPECT_TRUE(w->QuerySave());
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(save.Calls, 1);
    EXPECT_FALSE(w->Modified());
    SetMessageService(&boxes);

    // Yes with Save as chosen writes the database.
    w->SetModified(true);
    boxes.Answer = mrYes;
    save.Choice = (Work / "Saved.DRC").string();
    EXPECT_TRUE(w->QuerySave());
    EXPECT_TRUE(fs::exists(save.Choice));
    EXPECT_FALSE(w->Modified());
}

// Two editors on one database: a Save over a file that another program
// wrote since this window read it asks first. No keeps the edits in the
// window and the other's file as it is; Yes overwrites it. Either way of
// writing counts: a new file renamed over it, or bytes added in place.
TEST_F(ResEditorWindow, SaveAsksBeforeOverwritingADatabaseChangedOnDisk) {
    const std::string drc = MakeDrc("Shared.DRC");
    const std::string question = drc + " has changed on disk. Overwrite it?";
    auto onDisk = [&](const std::function<void(TResources&)>& change) {
        TResEditorSettings s;
        NoPrompt p;
        TResources r(
            "US English", 1033, s, [](const std::string&, bool) {}, p);
        r.SetFileNames(drc);
        EXPECT_TRUE(r.Open());
        change(r);
        return std::make_pair(r.Strings.Count, r.Notes.Text);
    };
    const std::pair<const char*, std::function<void()>> writers[] = {
        {"another editor saves",
         [&] { onDisk([](TResources& r) { r.Strings.Add(2, "IDS_OTHER", "theirs"), r.Save(); }); }},
        {"bytes added in place", [&] { std::ofstream(drc, std::ios::binary | std::ios::app) << "tail"; }},
    };
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    auto* notes = Child<QPlainTextEdit>(w, "Notes");
    for (const auto& [name, write] : writers) {
        SCOPED_TRACE(name);
        MakeDrc("Shared.DRC");
        w->OpenResourceFile(drc);
        notes->setPlainText("mine");
        write();
        const auto theirs = onDisk([](TResources&) {});

        boxes.Shown.clear();
        boxes.Answer = mrNo;
        w->fmSaveClick();
        ASSERT_EQ(boxes.Texts(), std::vector<std::string>{question});
        EXPECT_EQ(boxes.Shown[0].Kind, mtConfirmation);
        EXPECT_EQ(boxes.Shown[0].Buttons, mbYesNo);
        EXPECT_TRUE(w->Modified());
        EXPECT_EQ(notes->toPlainText(), "mine");
        EXPECT_EQ(onDisk([](TResources&) {}), theirs);

        boxes.Answer = mrYes;
        w->fmSaveClick();
        EXPECT_EQ(boxes.Shown.size(), 2u);
        EXPECT_FALSE(w->Modified());
        EXPECT_EQ(onDisk([](TResources&) {}), std::make_pair(2, std::string("mine")));

        // Its own save is no change by another: the next Save asks nothing.
        notes->setPlainText("mine again");
        w->fmSaveClick();
        EXPECT_EQ(boxes.Shown.size(), 2u);
        EXPECT_EQ(onDisk([](TResources&) {}).second, "mine again");
    }

    // A Save as that failed leaves the database and what is known of it.
    std::ofstream(drc, std::ios::binary | std::ios::app) << "tail";
    boxes.Shown.clear();
    save.Choice = (Work / "NoSuchFolder" / "Other.DRC").string();
    w->findChild<QAction*>("fmSaveAs")->trigger();
    boxes.Answer = mrNo;
    w->fmSaveClick();
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text, question);
}

TEST_F(ResEditorWindow, RecentFilesKeepFourNewestFirst) {
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    for (const char* p : {"/a/1.DRC", "/a/2.DRC", "/a/3.DRC", "/a/2.DRC", "/a/4.DRC", "/a/5.DRC"}) w->AddMruFile(p);
    EXPECT_EQ(w->MruFiles(), (std::vector<std::string>{"/a/5.DRC", "/a/4.DRC", "/a/3.DRC", "/a/2.DRC"}));
    auto* file = w->findChild<QMenu*>("FileMenu");
    ASSERT_TRUE(file);
    QStringList captions;
    for (QAction* a : file->actions())
        if (a->text().startsWith('&') && a->text().size() > 2 && a->text()[1].isDigit()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"&1 /a/5.DRC", "&2 /a/4.DRC", "&3 /a/3.DRC", "&4 /a/2.DRC"}));

    // Closing writes them to the store; the next window reads them back.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(TRegIniFile(Key).ReadString("MRUF", "1", ""), "/a/5.DRC");
    EXPECT_EQ(TRegIniFile(Key).ReadString("MRUF", "4", ""), "/a/2.DRC");
    delete w;
    TResEditr* again = Show();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->MruFiles(), (std::vector<std::string>{"/a/5.DRC", "/a/4.DRC", "/a/3.DRC", "/a/2.DRC"}));
}

TEST_F(ResEditorWindow, SettingsRoundTripAndUnitNameFromStore) {
    {
        TRegIniFile ini(Key);
        ini.WriteInteger("ReDefaults", "StartPage", 9);
        ini.WriteString("ReDefaults", "StringPrefix", "STR_");
        ini.WriteBool("ReDefaults", "32BitResource", false);
        ini.WriteString("ReDefaults", "ConstFileName", "../../evil.pas");
    }
    const std::string drc = MakeDrc("Units.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    EXPECT_EQ(CurrentNode(w), "Notes");
    EXPECT_EQ(w->ActivePageCaption(), "Notes");
    EXPECT_EQ(w->Settings().StringPrefix, "STR_");
    EXPECT_FALSE(w->Project()->Is32Bit);
    w->OpenResourceFile(drc);
    EXPECT_EQ(fs::path(w->Project()->ConstsFileName), Work / "RES__IDS.PAS");

    // A bare name is taken, beside the database.
    w->Settings().ConstFileName = "MYIDS.PAS";
    w->OpenResourceFile(drc);
    EXPECT_EQ(fs::path(w->Project()->ConstsFileName), Work / "MYIDS.PAS");

    // Closing writes every setting; a fresh read gives them back equal.
    w->Settings().HistoryAuthor = "Someone";
    const TResEditorSettings before = w->Settings();
    w->close();
    TRegIniFile ini(Key);
    EXPECT_EQ(ini.ReadString("ReDefaults", "HistoryAuthor", ""), "Someone");
    EXPECT_EQ(ini.ReadString("ReDefaults", "32BitResource", ""), "0");
    w->Settings() = TResEditorSettings();
    w->ReadSettings();
    EXPECT_TRUE(w->Settings() == before);
}

TEST_F(ResEditorWindow, LaterShowStartsEmptyProjectOrOpensTheIdeProjectsDatabase) {
    const std::string drc = MakeDrc("Proj.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    w->close();
    ShowResourceEditor(&host, nullptr);
    EXPECT_EQ(ResourceEditorInstance(), w);
    EXPECT_EQ(Child<QTreeWidget>(w, "TreeView")->topLevelItem(0)->text(0), "Unnamed.Drc");
    EXPECT_EQ(Child<QTreeWidget>(w, "Sg")->topLevelItemCount(), 0);

    w->close();
    host.Project = (Work / "Proj.dpr").string();
    ShowResourceEditor(&host, nullptr);
    EXPECT_EQ(Child<QTreeWidget>(w, "TreeView")->topLevelItem(0)->text(0), "Proj.DRC");
    EXPECT_EQ(Child<QTreeWidget>(w, "Sg")->topLevelItemCount(), 2);
}

TEST_F(ResEditorWindow, RunEntryRefusesWhileAWindowExistsAndRunsAgainAfter) {
    const std::string drc = MakeDrc("Run.DRC");
    // Each modal run: check the window inside its loop, then close it.
    auto runOnce = [&](const char* file) {
        int rows = -1;
        // Status refreshes handle events during the first show; the window
        // refuses to close until its set-up is done.
        std::function<void()> check = [&] {
            TResEditr* w = ResourceEditorInstance();
            ASSERT_TRUE(w);
            if (w->Busy()) {
                EXPECT_TRUE(w->close() == false);
                QTimer::singleShot(0, check);
                return;
            }
            rows = Child<QTreeWidget>(w, "Sg")->topLevelItemCount();
            EXPECT_FALSE(RunResourceEditorModal("", nullptr));
            w->close();
        };
        QTimer::singleShot(0, check);
        EXPECT_TRUE(RunResourceEditorModal("", file));
        EXPECT_EQ(ResourceEditorInstance(), nullptr);
        return rows;
    };
    EXPECT_EQ(runOnce(drc.c_str()), 2);
    EXPECT_EQ(runOnce(nullptr), 0);

    // The in-IDE window, even hidden, makes the run entry refuse.
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->close();
    EXPECT_FALSE(RunResourceEditorModal("", nullptr));
    EXPECT_TRUE(boxes.Shown.empty());
    // Nil services: the in-IDE entry does nothing.
    delete w;
    ShowResourceEditor(nullptr, nullptr);
    EXPECT_EQ(ResourceEditorInstance(), nullptr);
}

// Runs the Defaults dialog with Act working on it inside its modal loop.
void RunDefaults(TResEditr* w, const std::function<void(TSetDefs*)>& Act) {
    QTimer::singleShot(0, [&] {
        auto* d = static_cast<TSetDefs*>(w->findChild<QDialog*>("SetDefs"));
        ASSERT_TRUE(d);
        Act(d);
        if (d->isVisible()) d->reject();
    });
    w->mmDefaultsClick();
}

TEST_F(ResEditorWindow, DefaultsDialogEditsTheSettings) {
    const std::string drc = MakeDrc("Defs.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    const TResEditorSettings before = w->Settings();

    // Cancel changes nothing, also after edits.
    RunDefaults(w, [](TSetDefs* d) {
        EXPECT_TRUE(d->Start[0]->isChecked());  // Version
        EXPECT_EQ(d->Language->currentData().toUInt(), 1033u);
        EXPECT_EQ(d->FileOs->currentText(), "VOS_DOS_WINDOWS16");
        EXPECT_EQ(d->AutoUpdate->text(), "Auto Load RES__IDS.PAS");
        d->Prefix[0]->setText("XX_");
        d->Cancel->click();
    });
    EXPECT_TRUE(w->Settings() == before);

    // Blank and invalid unit names keep the dialog open with their message.
    boxes.Shown.clear();
    RunDefaults(w, [&](TSetDefs* d) {
        const std::pair<const char*, const char*> bad[] = {{"", "Const file name may not be blank"},
                                                           {"A?.PAS", "Const file name contains invalid characters"},
                                                           {"a/b.pas", "Const file name contains invalid characters"}};
        for (auto [name, msg] : bad) {
            d->ConstFileName->setText(name);
            d->Ok->click();
            EXPECT_TRUE(d->isVisible()) << name;
            ASSERT_FALSE(boxes.Shown.empty());
            EXPECT_EQ(boxes.Shown.back().Text, msg);
        }
        d->Cancel->click();
    });
    EXPECT_TRUE(TSetDefs::IsValidConstFileName("C:IDS.PAS"));

    // OK takes every change; the project's compile options follow at once.
    RunDefaults(w, [](TSetDefs* d) {
        d->Start[3]->setChecked(true);  // Notes
        emit d->Prefix[0]->textEdited("ab c");
        EXPECT_EQ(d->Prefix[0]->text(), "AB_C");
        d->ConstFileName->setText("OTHER.PAS");
        EXPECT_EQ(d->AutoUpdate->text(), "Auto load OTHER.PAS");
        d->Res16->setChecked(true);
        d->NoWriteVer->setChecked(true);
        d->Toolbar->setChecked(false);
        d->ResIdInc->setValue(10);
        d->Ok->click();
    });
    EXPECT_EQ(w->Settings().StartPage, 9);
    EXPECT_EQ(w->Settings().StringPrefix, "AB_C");
    EXPECT_EQ(w->Settings().BumpResId, 10);
    EXPECT_FALSE(w->Project()->Is32Bit);
    EXPECT_TRUE(w->Project()->NoVersion);
    EXPECT_EQ(fs::path(w->Project()->ConstsFileName), Work / "OTHER.PAS");
    EXPECT_TRUE(w->findChild<QToolBar*>("Tb")->isHidden());

    // The fields' limits hold typing only: longer values from the store
    // survive OK whole.
    const std::string author(25, 'A'), prefix = "PREFIX_OVER_TEN_";
    w->Settings().HistoryAuthor = author;
    w->Settings().BitmapPrefix = prefix;
    RunDefaults(w, [](TSetDefs* d) { d->Ok->click(); });
    EXPECT_EQ(w->Settings().HistoryAuthor, author);
    EXPECT_EQ(w->Settings().BitmapPrefix, prefix);

    // Read from the store gives back what it holds (nothing written yet).
    w->ReadSettings();
    EXPECT_EQ(w->Settings().StartPage, 1);
    EXPECT_EQ(w->Settings().StringPrefix, "IDS_");
    EXPECT_FALSE(w->findChild<QToolBar*>("Tb")->isHidden());
}

TEST_F(ResEditorWindow, DefaultsInDatabaseLeaveTheStoreAlone) {
    TRegIniFile(Key).WriteString("ReDefaults", "HistoryAuthor", "Stored");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->Settings().DefaultsInDrc = true;
    w->Settings().HistoryAuthor = "InDrc";
    w->PassSettings();
    w->AddMruFile("/x/one.DRC");
    save.Choice = (Work / "WithDefs.DRC").string();
    w->fmSaveAsClick();
    w->close();
    TRegIniFile ini(Key);
    EXPECT_EQ(ini.ReadString("ReDefaults", "HistoryAuthor", ""), "Stored");
    EXPECT_FALSE(ini.ReadBool("ReDefaults", "DefaultsInDrc", false));
    EXPECT_EQ(ini.ReadString("MRUF", "1", ""), "/x/one.DRC");

    // Opening the database brings its settings back into the window.
    delete w;
    w = Show();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->Settings().HistoryAuthor, "Stored");
    w->OpenResourceFile(save.Choice);
    EXPECT_EQ(w->Settings().HistoryAuthor, "InDrc");
    EXPECT_TRUE(w->Settings().DefaultsInDrc);
}

TEST_F(ResEditorWindow, CompileWritesBothFormsAndHandsTheUnitToTheIde) {
    const std::string drc = MakeDrc("Comp.DRC");
    host.Project = (Work / "Comp.dpr").string();
    TResEditr* w = Show();  // opens the IDE project's database
    ASSERT_TRUE(w);
    ASSERT_EQ(w->Project()->DrcFileName, drc);
    const fs::path unit = Work / "RES__IDS.PAS";
    host.Calls.clear();
    w->fmCompileClick(false);
    EXPECT_TRUE(fs::exists(Work / "Comp.R16"));
    EXPECT_FALSE(fs::exists(Work / "Comp.R32"));
    EXPECT_TRUE(fs::exists(unit));
    EXPECT_TRUE(w->Project()->Is32Bit);  // Save keeps compiling 32-bit
    EXPECT_NE(std::find(host.Calls.begin(), host.Calls.end(), "CreateModule " + unit.string() + " 515"),
              host.Calls.end());
    w->fmCompileClick(true);
    ASSERT_TRUE(fs::exists(Work / "Comp.R32"));
    // windres reads the 32-bit file back with the strings and the version.
    std::string rc;
    EXPECT_EQ(
        restest::RunTool({"x86_64-w64-mingw32-windres", "-J", "res", "-O", "rc", (Work / "Comp.R32").string()}, &rc), 0)
        << rc;
    EXPECT_NE(rc.find("\"seventeen\""), std::string::npos) << rc;
    EXPECT_NE(rc.find("VERSIONINFO"), std::string::npos) << rc;

    // Named in the project and open: closed and reopened, not added again.
    host.Units = {"/elsewhere/res__ids.pas"};
    host.Open = true;
    host.Calls.clear();
    w->UpdateProjectConstUnit();
    const std::vector<std::string> expect{"IsFileOpen " + unit.string(), "CloseFile " + unit.string(),
                                          "OpenFile " + unit.string()};
    EXPECT_EQ(host.Calls, expect);

    // Refused: the error box with the unit's path.
    host.Units.clear();
    host.Refuse = true;
    boxes.Shown.clear();
    w->UpdateProjectConstUnit();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "Something bad has happened trying to add " + unit.string() + " to the current project.");

    // Another project in the IDE since the window was shown: nothing.
    host.Project = (Work / "Other.dpr").string();
    host.Calls.clear();
    w->UpdateProjectConstUnit();
    EXPECT_TRUE(host.Calls.empty());
}

TEST_F(ResEditorWindow, ScriptAndListingsAreWritten) {
    const std::string drc = MakeDrc("Lists.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    const std::pair<void (TResEditr::*)(), const char*> cases[] = {{&TResEditr::fmSaveRcClick, "Out.RC"},
                                                                   {&TResEditr::fmAscHistClick, "Hist.TXT"},
                                                                   {&TResEditr::fmAscStringsClick, "Str.TXT"}};
    for (auto [cmd, name] : cases) {
        save.Choice = (Work / name).string();
        (w->*cmd)();
        ASSERT_TRUE(fs::exists(save.Choice)) << name;
        EXPECT_GT(fs::file_size(save.Choice), 0u) << name;
    }
    std::ifstream rc(Work / "Out.RC");
    std::string all((std::istreambuf_iterator<char>(rc)), {});
    EXPECT_NE(all.find("seventeen"), std::string::npos);
    std::ifstream st(Work / "Str.TXT");
    std::string listing((std::istreambuf_iterator<char>(st)), {});
    EXPECT_NE(listing.find("IDS_SEVENTEEN"), std::string::npos);
}

TEST_F(ResEditorWindow, FindRunsDownTheListAndHonoursCase) {
    const std::string drc = MakeDrc("Find.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    auto* sg = Child<QTreeWidget>(w, "Sg");
    auto* hist = Child<QTreeWidget>(w, "History");
    vcl::TFindDialog* fd = w->FindDialog();
    w->pmFindClick(sg);
    fd->SetFindText("seventeen");
    fd->SetOptions(vcl::TFindDialog::frMatchCase);
    boxes.Shown.clear();
    w->FdFind();
    EXPECT_EQ(sg->currentItem()->text(0), "IDS_SEVENTEEN");  // the text cell matches in lower case
    EXPECT_EQ(Child<QLabel>(w, "Lvc")->text(), " (17) -> seventeen");
    fd->SetFindText("ids_one");
    w->pmFindClick(sg);
    w->FdFind();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Token \"ids_one\" not found.");
    fd->SetOptions(0);
    w->FdFind();
    EXPECT_EQ(sg->currentItem()->text(0), "IDS_ONE");

    // Outside the string list a hit in the last row starts the next search
    // at the top.
    w->pmFindClick(hist);
    fd->SetFindText("kem");
    boxes.Shown.clear();
    w->FdFind();
    w->FdFind();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(hist->currentItem(), hist->topLevelItem(0));
}

// Enter in the window's controls presses no button of a dialog the window
// owns: with the find dialog and the string editor open, no find runs and
// the editor's default "&Add" adds nothing; the tree and the list keep
// their rows, a field its text, and the notes memo takes one line break per
// Enter. Enter in the find dialog's own field is its Find Next.
TEST_F(ResEditorWindow, EnterInTheWindowPressesNoButtonOfAnOwnedDialog) {
    const std::string drc = MakeDrc("Enter.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    Select(w, "Strings");
    auto* tree = Child<QTreeWidget>(w, "TreeView");
    auto* sg = Child<QTreeWidget>(w, "Sg");
    ASSERT_EQ(sg->topLevelItemCount(), 2);
    w->SpInsResClick();
    ASSERT_TRUE(w->FStringEditor && w->FStringEditor->isVisible());
    vcl::TFindDialog* fd = w->FindDialog();
    auto enter = [](QWidget* target) {
        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
        } keys[] = {{Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
        for (auto k : keys) {
            target->setFocus(Qt::OtherFocusReason);
            QKeyEvent press(QEvent::KeyPress, k.key, k.mods);
            QApplication::sendEvent(target, &press);
        }
        QApplication::processEvents();
    };
    boxes.Shown.clear();
    // The editor alone, then the find dialog over it too.
    for (const bool finding : {false, true}) {
        if (finding) {
            w->pmFindClick(sg);
            fd->SetFindText("absent");
            ASSERT_TRUE(fd->isVisible());
        }
        for (QTreeWidget* target : {tree, sg}) {
            SCOPED_TRACE(target->objectName().toStdString() + (finding ? " finding" : ""));
            enter(target);
            EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
            EXPECT_EQ(CurrentNode(w), "Strings");
            EXPECT_EQ(sg->topLevelItemCount(), 2);
            EXPECT_EQ(w->Project()->Strings.Count, 2);
            EXPECT_EQ(sg->indexOfTopLevelItem(SelectedRow(sg)), 0);
            EXPECT_FALSE(w->Modified());
        }
    }
    Select(w, "Version");
    auto* coName = Child<QLineEdit>(w, "CoName");
    const QString company = coName->text();
    enter(coName);
    EXPECT_EQ(coName->text(), company);
    EXPECT_FALSE(w->Modified());
    Select(w, "Notes");
    auto* notes = Child<QPlainTextEdit>(w, "Notes");
    notes->moveCursor(QTextCursor::End);
    enter(notes);
    EXPECT_EQ(notes->toPlainText(), "some notes\n\n");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{});
    ASSERT_TRUE(fd->isVisible());

    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(fd->findChild<QWidget*>("FindText"), &press);
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Token \"absent\" not found."});
}

TEST_F(ResEditorWindow, VersionPageFollowsTheProjectAndStatsCount) {
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    // A new project: the settings' texts, version 0.0.0.0, "No" builds.
    EXPECT_EQ(w->findChild<QLineEdit*>("CoName")->text(), "Your Company");
    EXPECT_EQ(w->findChild<QLineEdit*>("SpecBuild")->text(), "No");
    EXPECT_EQ(w->Project()->Version.CompanyName, "Your Company");
    EXPECT_EQ(w->Project()->Version.PrivateBuild, "No");
    EXPECT_EQ(w->findChild<QComboBox*>("ReLang")->currentData().toUInt(), 1033u);
    Select(w, "Unnamed.Drc");
    EXPECT_EQ(w->findChild<QLineEdit*>("InfName")->text(), "Unnamed.Drc");
    EXPECT_EQ(w->findChild<QLineEdit*>("Info")->text(), "UnModified");
    EXPECT_EQ(w->findChild<QLineEdit*>("InfStrings")->text(), "0");

    // A change on the page marks the project and reaches the version.
    w->findChild<QSpinBox*>("Fv2")->setValue(7);
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->Project()->Version.FileVer2, 7);
    w->findChild<QLineEdit*>("ProdName")->setText("Prod");
    EXPECT_EQ(w->Project()->Version.ProductName, "Prod");
    w->findChild<QSpinBox*>("Fv3")->setValue(150);
    EXPECT_EQ(w->findChild<QSpinBox*>("Fv3")->value(), 99);

    // The file version rises with carries.
    struct Case {
        int in[4];
        int out[4];
    } cases[] = {{{1, 2, 3, 99}, {1, 2, 4, 0}}, {{1, 2, 99, 99}, {1, 3, 0, 0}}, {{99, 99, 99, 99}, {0, 0, 0, 0}}};
    const char* names[4] = {"Fv1", "Fv2", "Fv3", "Fv4"};
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) w->findChild<QSpinBox*>(names[i])->setValue(c.in[i]);
        w->IncFileVersion();
        const TVersionResource& V = w->Project()->Version;
        EXPECT_EQ((std::vector<int>{V.FileVer1, V.FileVer2, V.FileVer3, V.FileVer4}),
                  (std::vector<int>{c.out[0], c.out[1], c.out[2], c.out[3]}));
        EXPECT_EQ(w->findChild<QSpinBox*>("Fv4")->value(), c.out[3]);
    }

    // Saved and opened again: the page shows the stored version, raised by
    // one on load (IncVerOnLoad), and the project is not modified.
    w->findChild<QSpinBox*>("Fv4")->setValue(5);
    save.Choice = (Work / "Ver.DRC").string();
    w->fmSaveAsClick();
    w->OpenResourceFile(save.Choice);
    EXPECT_EQ(w->findChild<QSpinBox*>("Fv4")->value(), 6);
    EXPECT_EQ(w->findChild<QLineEdit*>("ProdName")->text(), "Prod");
    EXPECT_FALSE(w->Modified());
    Select(w, "Ver.DRC");
    EXPECT_EQ(w->findChild<QLineEdit*>("InfVer")->text(), "Yes");
    EXPECT_TRUE(w->findChild<QLineEdit*>("Info")->text().endsWith("status UnModified"));
    fs::remove(save.Choice);
    Select(w, "Strings");
    Select(w, "Ver.DRC");
    EXPECT_EQ(w->findChild<QLineEdit*>("Info")->text(), "FILE MISSING ?");
}

TEST_F(ResEditorWindow, AboutBoxAndHelp) {
    TRegIniFile(Key).WriteString("", "Dll", "/opt/ide/libquorvane.so");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    ASSERT_FALSE(w->FProgressBox);
    QPointer<TSplash> seen;
    auto runAbout = [&] {
        QTimer::singleShot(0, [&] {
            seen = dynamic_cast<TSplash*>(QApplication::activeModalWidget());
            ASSERT_TRUE(seen);
            EXPECT_TRUE(seen->Cancel->isVisible());
            seen->reject();
        });
        w->ShowAboutBox();
    };
    runAbout();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->VersionFile, "/opt/ide/libquorvane.so");
    EXPECT_EQ(w->FProgressBox.data(), seen.data());  // kept, hidden, for the next time
    EXPECT_FALSE(seen->isVisible());
    w->FOwnsProgressBox = true;
    runAbout();
    EXPECT_TRUE(seen.isNull());
    EXPECT_TRUE(w->FProgressBox.isNull());

    std::vector<int> contexts;
    const std::string helpFile = Application().HelpFile();
    Application().SetHelpFile("/opt/ide/QUORVANE.HLP");
    SetHelpService([&](const std::string&, int c) { contexts.push_back(c); });
    w->findChild<QAction*>("SpHelp")->trigger();
    SetHelpService(nullptr);
    Application().SetHelpFile(helpFile);
    EXPECT_EQ(contexts, std::vector<int>{30002});
}

// A run's progress box dates the version as the about box does later: in
// the editor's formats from the box's first show, though the system's
// formats read month/day/year with seconds and AM/PM.
TEST_F(ResEditorWindow, ProgressAndAboutBoxDateTheVersionAlike) {
    const TFormatSettings old = FormatSettings();
    FormatSettings() = TFormatSettings::English();
    qvtest::VerSpec spec;
    spec.dateMS = 0x21178620;  // 23 August 1996, 16:49:00, packed as MS-DOS does
    const std::string file = (Work / "Ver.res").string();
    qvtest::WriteBytes(file, qvtest::Res32File(16, 1, qvtest::Version32(spec)));
    QString progress, about;
    std::function<void()> check = [&] {
        TResEditr* w = ResourceEditorInstance();
        ASSERT_TRUE(w);
        if (w->Busy()) {
            QTimer::singleShot(0, check);
            return;
        }
        ASSERT_TRUE(w->FProgressBox);
        progress = w->FProgressBox->Release->Text();
        QTimer::singleShot(0, [&] {
            auto* box = dynamic_cast<TSplash*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            about = box->Release->Text();
            box->reject();
        });
        w->ShowAboutBox();
        w->close();
    };
    QTimer::singleShot(0, check);
    EXPECT_TRUE(RunResourceEditorModal(file.c_str(), nullptr));
    FormatSettings() = old;
    EXPECT_EQ(progress.toStdString(), "01.02.03.04 Dated 08/23/96 @  16:49");
    EXPECT_EQ(about.toStdString(), progress.toStdString());
}

TEST_F(ResEditorWindow, SplitterDragsTheTreePanelWidth) {
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    QApplication::processEvents();
    QWidget* splitter = Child<QWidget>(w, "Splitter");
    QWidget* panel = Child<QWidget>(w, "TreeViewPanel");
    ASSERT_TRUE(splitter && panel);
    EXPECT_EQ(splitter->width(), 2);
    EXPECT_EQ(splitter->cursor().shape(), Qt::SplitHCursor);
    EXPECT_EQ(panel->width(), 155);
    auto drag = [&](int To, Qt::MouseButton Button, Qt::KeyboardModifiers Mods) {
        auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons bs) {
            QMouseEvent e(type, at, splitter->mapToGlobal(at), b, bs, Mods);
            QApplication::sendEvent(splitter, &e);
        };
        send(QEvent::MouseButtonPress, {0, 10}, Button, Button);
        send(QEvent::MouseMove, {To, 10}, Qt::NoButton, Button);
        send(QEvent::MouseButtonRelease, {To, 10}, Button, Qt::NoButton);
        QApplication::processEvents();
    };
    drag(60, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(panel->width(), 215);
    drag(-40, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(panel->width(), 175);
    // Only a plain left-button drag moves it.
    drag(30, Qt::RightButton, Qt::NoModifier);
    drag(30, Qt::LeftButton, Qt::ControlModifier);
    drag(30, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(panel->width(), 175);
}

// What a folder holds: each file's name and size.
std::map<std::string, uintmax_t> Listing(const fs::path& Dir) {
    std::map<std::string, uintmax_t> out;
    for (const auto& e : fs::recursive_directory_iterator(Dir))
        out[fs::relative(e.path(), Dir).string()] = e.is_regular_file() ? e.file_size() : 0;
    return out;
}

const char* const DatabaseCommands[] = {"fmSave",       "SbSave",   "fmCompile32", "fmCompile16", "SpeedButton1",
                                        "SpeedButton2", "fmSaveRc", "fmAscHist",   "fmAscStrings"};

// A truncated database opened from the recent list, and a recent path that
// names no file: the window is as after New, and no route writes a file.
TEST_F(ResEditorWindow, FailedOpenFromRecentListLeavesNothingToWrite) {
    const std::string drc = MakeDrc("Recent.DRC");
    host.Project = (Work / "Recent.dpr").string();
    TResEditr* w = Show();  // opens the IDE project's database
    ASSERT_TRUE(w);
    ASSERT_EQ(w->MruFiles(), std::vector<std::string>{drc});
    for (const char* name : DatabaseCommands) EXPECT_TRUE(w->findChild<QAction*>(name)->isEnabled()) << name;
    fs::resize_file(drc, 40);
    auto* fileMenu = w->findChild<QMenu*>("FileMenu");
    auto recent = [&] {
        for (QAction* a : fileMenu->actions())
            if (a->text().startsWith("&1 ")) return a;
        return static_cast<QAction*>(nullptr);
    };
    for (bool missing : {false, true}) {
        if (missing) fs::remove(drc);
        boxes.Shown.clear();
        ASSERT_TRUE(recent());
        recent()->trigger();
        EXPECT_FALSE(boxes.Shown.empty()) << missing;
        EXPECT_TRUE(w->Project()->DrcFileName.empty());
        EXPECT_EQ(w->windowTitle(), "[ Untitled ]");
        for (const char* name : DatabaseCommands)
            EXPECT_FALSE(w->findChild<QAction*>(name)->isEnabled()) << name << " after " << missing;
        EXPECT_TRUE(w->findChild<QAction*>("fmSaveAs")->isEnabled());

        // Every route to a database command: the actions and the commands
        // themselves, with dialogs that would name a file.
        const auto before = Listing(Work);
        save.Choice = (Work / "Chosen.TXT").string();
        for (const char* name : DatabaseCommands) w->findChild<QAction*>(name)->trigger();
        w->fmCompileClick(true);
        w->fmCompileClick(false);
        w->fmSaveRcClick();
        w->fmAscHistClick();
        w->fmAscStringsClick();
        EXPECT_EQ(Listing(Work), before) << missing;
        EXPECT_FALSE(fs::exists(".R32"));
        EXPECT_FALSE(fs::exists(".R16"));
        EXPECT_FALSE(fs::exists("RES__IDS.PAS"));
        save.Choice.clear();
    }
}

// A Save as into a folder that does not exist: the error comes over the
// window with the application's title; title, names, modified state and
// status stay as they were, and the next Save as works.
TEST_F(ResEditorWindow, FailedSaveAsChangesNothing) {
    const std::string drc = MakeDrc("Keep.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    const QString title = w->windowTitle();
    Child<QPlainTextEdit>(w, "Notes")->setPlainText("edited");
    ASSERT_TRUE(w->Modified());
    w->ShowStatus(" Before", false);
    boxes.Shown.clear();
    save.Choice = (Work / "NoSuchFolder" / "Other.DRC").string();
    w->findChild<QAction*>("fmSaveAs")->trigger();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, Application().Title());
    EXPECT_NE(boxes.Shown[0].Caption, "Untrapped exception");
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    EXPECT_EQ(boxes.Shown[0].Owner, w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), title);
    EXPECT_TRUE(w->Modified());
    EXPECT_EQ(w->Project()->DrcFileName, drc);
    EXPECT_EQ(w->Project()->ConstsFileName, (Work / "RES__IDS.PAS").string());
    EXPECT_EQ(w->findChild<QStatusBar*>("StatusBar")->findChildren<QLabel*>()[1]->text(), " Before");
    EXPECT_EQ(Child<QTreeWidget>(w, "TreeView")->topLevelItem(0)->text(0), "Keep.DRC");

    save.Choice = (Work / "Other.DRC").string();
    w->findChild<QAction*>("fmSaveAs")->trigger();
    EXPECT_TRUE(fs::exists(save.Choice));
    EXPECT_EQ(w->windowTitle().toStdString(), save.Choice);
    EXPECT_FALSE(w->Modified());
}

// A compile whose output cannot be written: the status text is put back,
// the error box is the application's, and the project keeps its settings.
TEST_F(ResEditorWindow, FailedCompileLeavesTheStatus) {
    const std::string drc = MakeDrc("Fail.DRC");
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->OpenResourceFile(drc);
    fs::create_directories(Work / "Fail.R32" / "inside");
    w->ShowStatus(" Before", false);
    boxes.Shown.clear();
    w->findChild<QAction*>("fmCompile32")->trigger();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Caption, Application().Title());
    EXPECT_EQ(boxes.Shown[0].Owner, w);
    EXPECT_EQ(w->findChild<QStatusBar*>("StatusBar")->findChildren<QLabel*>()[1]->text(), " Before");
    EXPECT_TRUE(fs::is_directory(Work / "Fail.R32" / "inside"));
    EXPECT_TRUE(w->Project()->Is32Bit);
}

// Save as, inside the IDE with the default AutoUpdate: the database is
// written, and neither the IDE's project nor the recent files hear of it.
TEST_F(ResEditorWindow, SaveAsLeavesTheIdeProjectAndRecentFilesAlone) {
    const std::string drc = MakeDrc("Ide.DRC");
    host.Project = (Work / "Ide.dpr").string();
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Settings().AutoUpdate);
    const auto mru = w->MruFiles();
    host.Calls.clear();
    boxes.Shown.clear();
    save.Choice = (Work / "Copy.DRC").string();
    w->fmSaveAsClick();
    EXPECT_TRUE(fs::exists(save.Choice));
    EXPECT_TRUE(host.Calls.empty());
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(w->MruFiles(), mru);
    // Save itself still offers the unit.
    w->fmSaveClick();
    EXPECT_FALSE(host.Calls.empty());
}

// Status panel 2, where a save, an open and a compile say which section runs.
QString StatusText(TResEditr* w) { return w->findChild<QStatusBar*>("StatusBar")->findChildren<QLabel*>()[1]->text(); }

// Runs Act once from the first event pump in which Ready holds, the way a
// click or a key comes in while a long command handles events.
class When {
  public:
    When(std::function<bool()> Ready, std::function<void()> Act) {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this, Ready, Act] {
            if (Fired || !Ready()) return;
            Fired = true;
            timer.stop();
            Act();
        });
        timer.start();
    }
    bool Fired = false;

  private:
    QTimer timer;
};

QAction* RecentFile(TResEditr* w, int n) {
    for (QAction* a : w->findChild<QMenu*>("FileMenu")->actions())
        if (a->text().startsWith(QString("&%1 ").arg(n))) return a;
    return nullptr;
}

// A command given while another database command handles events (the save
// that closing starts, Save, Compile, an open, the Defaults dialog) is
// refused: it does nothing, the project the first one works on stays alive,
// and the first one ends as it would alone.
TEST_F(ResEditorWindow, NoDatabaseCommandRunsUnderAnother) {
    const std::string a = MakeDrc("A.DRC");
    const std::string other = MakeDrc("Other.DRC");
    const std::string b = (Work / "B.DRC").string();
    const std::pair<const char*, std::function<void(TResEditr*)>> seconds[] = {
        {"a recent file", [](TResEditr* w) { RecentFile(w, 1)->trigger(); }},
        {"Open", [](TResEditr* w) { w->findChild<QAction*>("fmOpen")->trigger(); }},
        {"New", [](TResEditr* w) { w->findChild<QAction*>("fmNew")->trigger(); }},
        {"closing", [](TResEditr* w) { w->close(); }},
    };
    auto action = [](const char* name) { return [name](TResEditr* w) { w->findChild<QAction*>(name)->trigger(); }; };
    struct First {
        std::string name;
        const char* section;  // nil: the Defaults dialog is up
        std::function<void(TResEditr*)> run;
        std::string drc;  // the project's database after it
    };
    const First firsts[] = {
        // New, notes typed, closed, Yes, Save as B.
        {"closing", " Writing Binary ", [](TResEditr* w) { w->close(); }, b},
        {"Save", " Writing Binary ", action("fmSave"), b},
        {"Compile", " Compiling ", action("fmCompile32"), b},
        // Other.DRC from the recent files; the question saves B first.
        {"Open", " Reading ", [](TResEditr* w) { RecentFile(w, 2)->trigger(); }, other},
        {"Defaults", nullptr, action("mmDefaults"), b},
    };
    for (const First& first : firsts)
        for (const auto& [name, second] : seconds) {
            SCOPED_TRACE(first.name + ", then " + name);
            fs::remove(b);
            TResEditr* w = Show();
            ASSERT_TRUE(w);
            w->OpenResourceFile(other);
            w->OpenResourceFile(a);  // recent file 1, Other.DRC 2
            boxes.Answer = mrYes;
            save.Choice = b;
            if (first.name == "closing")
                w->fmNewClick();
            else
                w->fmSaveAsClick();
            Child<QPlainTextEdit>(w, "Notes")->setPlainText("typed before");
            boxes.Shown.clear();
            open.Choice = a;
            const auto mru = w->MruFiles();
            auto* defaults = static_cast<QDialog*>(nullptr);
            When at(
                [&] {
                    if (first.section) return StatusText(w).startsWith(first.section);
                    defaults = w->findChild<QDialog*>("SetDefs");
                    return defaults && defaults->isVisible();
                },
                [&] {
                    second(w);
                    if (defaults) defaults->reject();
                });
            first.run(w);
            EXPECT_TRUE(at.Fired);
            EXPECT_EQ(w->isVisible(), first.name != "closing");
            EXPECT_EQ(w->Project()->DrcFileName, first.drc);
            EXPECT_EQ(w->MruFiles(), mru);
            // The refused command asked nothing; only a first command that
            // saves asked the question.
            const bool asks = first.name == "closing" || first.name == "Open";
            EXPECT_EQ(boxes.Texts(),
                      asks ? std::vector<std::string>{first.name == "closing" ? "Untitled NOT saved yet.  Save ?"
                                                                              : b + " NOT saved yet.  Save ?"}
                           : std::vector<std::string>{});
            if (asks || first.name == "Save") {
                ReadBack(b, [](const TResources& r) { EXPECT_EQ(r.Notes.Text, "typed before"); });
            }
            EXPECT_EQ(fs::exists(Work / "B.R32"), first.name == "Compile");
            fs::remove(Work / "B.R32");
            boxes.Answer = mrNo;
            delete w;
        }
}

// An edit made while a save handles events may miss the file: after the
// save the window stays modified, the next save writes it, and closing asks
// again. The notes are typed in the first pump, before any section is
// written; the company name after the version section is written.
TEST_F(ResEditorWindow, AnEditWhileSavingIsNotLost) {
    const std::string drc = MakeDrc("Typed.DRC");
    const std::pair<const char*, std::function<void(TResEditr*)>> saves[] = {
        {"Save", [](TResEditr* w) { w->fmSaveClick(); }},
        {"Save as", [](TResEditr* w) { w->fmSaveAsClick(); }},
        {"closing", [](TResEditr* w) { w->close(); }},
    };
    struct Edit {
        const char* control;
        const char* section;
    };
    const Edit edits[] = {{"Notes", " Writing Binary Version"}, {"CoName", " Writing Binary Strings"}};
    for (const auto& [name, run] : saves)
        for (const Edit& edit : edits) {
            SCOPED_TRACE(std::string(name) + ", " + edit.control);
            TResEditr* w = Show();
            ASSERT_TRUE(w);
            w->OpenResourceFile(drc);
            auto* notes = Child<QPlainTextEdit>(w, "Notes");
            auto* company = Child<QLineEdit>(w, "CoName");
            notes->setPlainText("before");
            company->setText("Before Inc");
            boxes.Shown.clear();
            boxes.Answer = mrYes;
            save.Choice = drc;
            When at([&] { return StatusText(w).startsWith(edit.section); },
                    [&] {
                        if (edit.control == std::string("Notes")) {
                            notes->moveCursor(QTextCursor::End);
                            notes->insertPlainText(" typed");
                        } else {
                            company->end(false);
                            company->insert(" typed");
                        }
                    });
            run(w);
            EXPECT_TRUE(at.Fired);
            if (w->isVisible()) {
                EXPECT_TRUE(w->Modified());
                w->fmSaveClick();
            } else {
                EXPECT_EQ(boxes.Shown.size(), 2u);  // asked again after the first save
            }
            EXPECT_FALSE(w->Modified());
            const std::string shownNotes = QStringToAnsi(notes->toPlainText());
            const std::string shownCompany = QStringToAnsi(company->text());
            EXPECT_NE((shownNotes + shownCompany).find(" typed"), std::string::npos);
            ReadBack(drc, [&](const TResources& r) {
                EXPECT_EQ(r.Notes.Text, shownNotes);
                EXPECT_EQ(r.Version.CompanyName, shownCompany);
            });
            boxes.Answer = mrNo;
            delete w;
        }
}

}  // namespace

// Every setting away from its default, each text a value of its own, so a
// field the settings table misses, doubles or files under the wrong name or
// control shows.
TResEditorSettings EverySettingChanged() {
    TResEditorSettings s;
    s.CompName = "Acme";
    s.CopName = "(c) Acme";
    s.TradeMarks = "TM";
    s.FileOs = "VOS_NT";
    s.FileType = "VFT_DLL";
    s.StringPrefix = "S_";
    s.RcDataPrefix = "R_";
    s.MsgPrefix = "M_";
    s.DefaultLanguageName = "German";
    s.HistoryAuthor = "Ann";
    s.NoVerResource = s.CompOnSave = s.AutoClip = s.FindNames = s.DefaultsInDrc = true;
    s.SetVerToCurTime = s.IncVerOnLoad = s.AutoUpdate = false;
    s.Language = 1031;
    s.CharSet = 1250;
    s.StartPage = 9;
    s.BumpResId = 7;
    s.ConstFileName = "IDS.PAS";
    s.Is32BitResource = false;
    s.BitmapPrefix = "B_";
    s.IconPrefix = "I_";
    s.CursorPrefix = "C_";
    s.EncryptStrings = s.EncryptForms = true;
    s.EncryptMsg = s.EncryptRcData = true;
    s.ImageEditor = "/opt/paint \xC3\xA9";
    s.Toolbar = s.Hints = false;
    return s;
}

TEST_F(ResEditorWindow, EverySettingGoesThroughStoreAndDefaultsDialog) {
    TResEditorSettings x = EverySettingChanged();
    x.DefaultsInDrc = false;  // else the store is left alone
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->Settings() = x;
    w->findChild<QToolBar*>("Tb")->hide();
    w->WriteSettings();
    std::vector<std::string> written;
    TRegIniFile(Key).ReadSectionValues("ReDefaults", written);
    EXPECT_EQ(written, (std::vector<std::string>{"Hints=0",
                                                 "ToolBar=0",
                                                 "StartPage=9",
                                                 "CompOnSave=1",
                                                 "CompName=Acme",
                                                 "CopName=(c) Acme",
                                                 "TradeMarks=TM",
                                                 "Language=1031",
                                                 "DefaultLanguageName=German",
                                                 "CharSet=1250",
                                                 "FileOs=VOS_NT",
                                                 "FileType=VFT_DLL",
                                                 "StringPrefix=S_",
                                                 "RcDataPrefix=R_",
                                                 "MsgPrefix=M_",
                                                 "BitmapPrefix=B_",
                                                 "IconPrefix=I_",
                                                 "CursorPrefix=C_",
                                                 "BumpResId=7",
                                                 "HistoryAuthor=Ann",
                                                 "IncVerOnLoad=0",
                                                 "SetVerToCurTime=0",
                                                 "NoVerResource=1",
                                                 "AutoClip=1",
                                                 "AutoUpdate=0",
                                                 "DefaultsInDrc=0",
                                                 "EncryptStrings=1",
                                                 "EncryptForms=1",
                                                 "EncryptRcData=1",
                                                 "EncryptMsg=1",
                                                 "32BitResource=0",
                                                 "ConstFileName=IDS.PAS",
                                                 "ImageEditor=/opt/paint \xC3\xA9"}));
    w->Settings() = TResEditorSettings();
    w->ReadSettings();
    TResEditorSettings back = x;
    back.FindNames = false;  // never written to the store
    EXPECT_TRUE(w->Settings() == back);

    // The dialog shows each setting in its own control and gives it back;
    // the settings it has no control for stay as the record had them.
    x = EverySettingChanged();
    TSetDefs d(nullptr);
    d.LoadFrom(x, TVersionResource(), x.Toolbar, x.Hints);
    std::vector<std::string> shown;
    for (QWidget* c : d.findChildren<QWidget*>()) {
        if (c->objectName().isEmpty() || c->objectName().startsWith("qt_")) continue;
        const std::string n = c->objectName().toStdString() + "=";
        if (auto* e = qobject_cast<QLineEdit*>(c))
            shown.push_back(n + QStringToFileName(e->text()));
        else if (auto* b = qobject_cast<QComboBox*>(c))
            shown.push_back(n + b->currentText().toStdString());
        else if (auto* s = qobject_cast<QSpinBox*>(c))
            shown.push_back(n + std::to_string(s->value()));
        else if (auto* k = qobject_cast<QAbstractButton*>(c); k && k->isCheckable() && k->isChecked())
            shown.push_back(n);
    }
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"AutoClip=",
                                               "BmpPrx=B_",
                                               "CharSet=Windows, Latin-2 (Eastern European)",
                                               "CompName=Acme",
                                               "CompSave=",
                                               "ConstFileName=IDS.PAS",
                                               "CopyName=(c) Acme",
                                               "CurPrx=C_",
                                               "DefDrc=",
                                               "DefImEdit=/opt/paint \xC3\xA9",
                                               "FileOs=VOS_NT",
                                               "FileType=VFT_DLL",
                                               "HistAu=Ann",
                                               "IcoPrx=I_",
                                               "Language=German",
                                               "MSGPRX=M_",
                                               "NoWriteVer=",
                                               "RCDPRX=R_",
                                               "Res16=",
                                               "ResIdInc=7",
                                               "StNot=",
                                               "StrPrx=S_",
                                               "TMarks=TM"}));
    TResEditorSettings taken;
    d.StoreTo(taken);
    back = x;
    back.FindNames = false;
    back.EncryptStrings = back.EncryptForms = back.EncryptMsg = back.EncryptRcData = false;
    EXPECT_TRUE(taken == back);
}

// Settings that fail at their last value leave the old set whole.
TEST_F(ResEditorWindow, SettingsThatFailHalfWayLeaveTheOldSet) {
    TResEditr* w = Show();
    ASSERT_TRUE(w);
    w->Settings().DefaultsInDrc = false;
    w->WriteSettings();
    std::vector<std::string> before, after;
    TRegIniFile(Key).ReadSectionValues("ReDefaults", before);
    TResEditorSettings x = EverySettingChanged();
    x.DefaultsInDrc = false;
    x.ImageEditor = "poison";
    w->Settings() = x;
    {
        qvtest::TPoisonedValue poison("ImageEditor", "poison");
        ASSERT_TRUE(poison.Ok());
        EXPECT_THROW(w->WriteSettings(), ERegistryError);
    }
    TRegIniFile(Key).ReadSectionValues("ReDefaults", after);
    EXPECT_EQ(after, before);
}

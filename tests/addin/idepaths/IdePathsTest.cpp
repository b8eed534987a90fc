// The tools' paths into the host IDE, with the real host stand-in in the
// same process: "Grep this project" and the project-folder button after the
// IDE switches projects, a hit in a file whose name is not valid UTF-8
// opened in the IDE's editor with the keyboard where the settings say, and
// a unit whose file name is not an identifier added to the project.
#include "IdeHost.h"
#include "ToolEntries.h"
#include "rtl/Ansi.h"
#include "support/GuiTestHelpers.h"
#include "support/HostRef.h"
#include "support/TestFiles.h"
#include "Grep.h"
#include "vcl/Dialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

using qvtest::RecordingBoxes;

using qvtest::Read;
using qvtest::WorkFolder;
using qvtest::Write;

// A project folder with its source; returns the ".DPR" path.
std::string MakeProject(const std::string& name) {
    const fs::path dpr = WorkFolder() / name / (name + ".dpr");
    Write(dpr, "program " + name + ";\r\n\r\nuses\r\n  Forms;\r\n\r\nbegin\r\nend.\r\n");
    return dpr.string();
}

// Handles events until the state holds; generous, since the machine may be
// loaded: a state that never comes fails the test, it does not hang it.
bool WaitFor(const std::function<bool()>& state) {
    QDeadlineTimer deadline(20000);
    while (!state()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

std::string Path(TDelphiGrepWin* w) { return QStringToFileName(w->lPathname->currentText()); }

using qvtest::Held;

class IdePaths : public ::testing::Test {
  protected:
    void SetUp() override {
        SetMessageService(&boxes);
        host.show();
        svc = host.Services();
    }
    void TearDown() override {
        if (TDelphiGrepWin* w = GrepWindow()) {
            w->ClearGrepClick();
            w->hide();
        }
        SetMessageService(nullptr);
    }
    RecordingBoxes boxes;
    TIdeHost host;
    IdeServices* svc = nullptr;
};

TEST_F(IdePaths, GrepThisProjectAndTheProjectButtonFollowTheChosenProject) {
    const std::string a = MakeProject("Alpha"), b = MakeProject("Beta"), c = MakeProject("Gamma");
    ASSERT_TRUE(svc->OpenProject(a));
    ShowGrepWindow(svc);
    TDelphiGrepWin* w = GrepWindow();
    ASSERT_NE(w, nullptr);
    const auto folder = [](const std::string& dpr) { return fs::path(dpr).parent_path().string() + "/"; };
    EXPECT_EQ(Path(w), folder(a));

    // The IDE switches projects while the window stays on screen.
    ASSERT_TRUE(svc->OpenProject(b));
    w->lPathname->setEditText("/elsewhere/");
    w->Dpr->click();
    EXPECT_EQ(Path(w), folder(b));

    // "Grep this project" on a window already on screen takes the project.
    ASSERT_TRUE(w->isVisible());
    ShowGrepWindowOnFile(svc, c);
    EXPECT_EQ(Path(w), folder(c));
    EXPECT_TRUE(w->isVisible());
    // The button still means the IDE's own project.
    w->Dpr->click();
    EXPECT_EQ(Path(w), folder(b));
    EXPECT_TRUE(boxes.Shown.empty());
}

// A file whose name is Latin-1, not UTF-8: the hit list reads it, and the
// IDE's editor opens that very file at the hit.
TEST_F(IdePaths, HitInAFileWithANonUtf8NameOpensInTheEditor) {
    const fs::path dir = WorkFolder() / "latin1";
    const std::string file = (dir / "caf\xE9.pas").string();
    Write(file, "unit cafe;\r\n\r\n\r\n\r\n\r\n\r\n\r\n  token here;\r\nend.\r\n");
    ShowGrepWindow(svc);
    TDelphiGrepWin* w = GrepWindow();
    ASSERT_NE(w, nullptr);
    w->FDelphiEditor = true;
    w->FSload = false;
    w->lPathname->setEditText(FileNameToQString(dir.string() + "/"));
    w->EToken->setEditText("token");
    w->EFileSpec->setEditText("*.pas");
    w->SubDirs->setChecked(false);
    w->BinScan->setChecked(false);
    w->BinScanClick();
    w->SearchButtonClick();
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    QTreeWidgetItem* node = w->Tv->topLevelItem(0);
    w->Tv->setCurrentItem(node);
    w->TvClick();
    node->setExpanded(true);  // hit nodes are made when their file opens
    ASSERT_GE(node->childCount(), 1);

    for (const bool editorKeepsFocus : {true, false}) {
        SCOPED_TRACE(editorKeepsFocus ? "editor keeps the focus" : "the grep window takes it back");
        w->FDeFocus = editorKeepsFocus;
        w->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == w; }));
        w->Tv->setCurrentItem(node->child(0));
        w->TvDblClick();
        EXPECT_TRUE(boxes.Shown.empty()) << (boxes.Shown.empty() ? "" : boxes.Shown[0].Text);
        ASSERT_TRUE(svc->IsFileOpen(file));
        EXPECT_EQ(svc->GetCurrentFile(), file);
        Held<IdeModule> module(svc->GetModule(file));
        ASSERT_NE(module.p, nullptr);
        Held<IdeEditor> editor(module->GetEditor());
        Held<IdeEditView> view(editor->GetView(0));
        EXPECT_EQ(view->GetPos(0).Line, 8);
        EXPECT_EQ(view->GetPos(0).Col, 1);
        if (editorKeepsFocus) {
            EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &host; }));
            EXPECT_NE(qobject_cast<QPlainTextEdit*>(QApplication::focusWidget()), nullptr);
        } else {
            EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == w; }));
            EXPECT_EQ(QApplication::focusWidget(), w->Tv);
        }
    }
}

// The uses clause takes the name the unit declares; a unit that declares
// no identifier is refused with a message and the project stays as it was.
TEST_F(IdePaths, AddedUnitsGoInUnderTheNameTheyDeclare) {
    const std::string dpr = MakeProject("Units");
    const fs::path dir = fs::path(dpr).parent_path();
    ASSERT_TRUE(svc->OpenProject(dpr));
    Write(dir / "my-ids.pas", "unit MyIds;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
    EXPECT_TRUE(svc->CreateModule((dir / "my-ids.pas").string(), nullptr, nullptr, 515));
    EXPECT_NE(Read(dpr).find("  Forms,\r\n  MyIds in 'my-ids.pas';"), std::string::npos) << Read(dpr);
    EXPECT_TRUE(boxes.Shown.empty());

    const std::string before = Read(dpr);
    Write(dir / "bad-ids.pas", "unit bad-ids;\r\n\r\ninterface\r\n\r\nimplementation\r\n\r\nend.\r\n");
    EXPECT_FALSE(svc->CreateModule((dir / "bad-ids.pas").string(), nullptr, nullptr, 515));
    EXPECT_EQ(Read(dpr), before);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    EXPECT_NE(boxes.Shown[0].Text.find("\"bad-ids\" is not a valid unit name"), std::string::npos)
        << boxes.Shown[0].Text;
    EXPECT_EQ(svc->GetUnitCount(), 2);
}

}  // namespace

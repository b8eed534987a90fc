// Help: what a help command does without a help file, what reaches the
// help service from F1 and the title bar's help mode, and the default
// service's opener, started from an argument list (a stand-in opener on
// PATH records its arguments, or fails, or is missing).
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Dialogs.h"
#include "vcl/Help.h"
#include "support/GuiTestHelpers.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct HelpTest : ::testing::Test {
    qvtest::RecordingBoxes boxes;
    std::vector<std::pair<std::string, int>> opened;
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::path work = fs::path(std::getenv("QV_TEST_WORK_DIR")) / "help";

    void SetUp() override {
        SetMessageService(&boxes);
        fs::remove_all(work);
        fs::create_directories(work / "bin");
    }
    void TearDown() override {
        SetHelpService(nullptr);
        Application().SetHelpFile("");
        SetMessageService(nullptr);
        setenv("PATH", oldPath.c_str(), 1);
    }
    void Record() {
        SetHelpService([this](const std::string& f, int c) { opened.emplace_back(f, c); });
    }
    // A stand-in for the desktop's opener: writes its arguments, one a line,
    // and ends with Code.
    void Opener(int Code) {
        const fs::path script = work / "bin" / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                              << (work / "args").string() << "'\nexit " << Code << "\n";
        fs::permissions(script, fs::perms::owner_all);
        setenv("PATH", (work / "bin").c_str(), 1);
    }
    std::string Args() {
        std::ifstream in(work / "args");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Serves events until a box is shown or a few seconds have passed.
    void AwaitBox() {
        QDeadlineTimer deadline(10000);
        while (boxes.Shown.empty() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
};

TEST_F(HelpTest, WithoutAHelpFileABoxSaysSo) {
    Record();
    HelpContext(0);
    HelpContext(20012);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].Text, "No help file is set, so there is no help to show.");
    EXPECT_EQ(boxes.Shown[0].Kind, mtInformation);

    boxes.Shown.clear();
    Application().SetHelpFile("/opt/help/tools.hlp");
    HelpContext(20012);
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, int>>{{"/opt/help/tools.hlp", 20012}}));
}

// F1 and a click in help mode: the control's context, else its nearest
// parent's up to the form; a form without one says nothing.
TEST_F(HelpTest, FormHelpKeysFindTheNearestContext) {
    Application().SetHelpFile("/opt/help/tools.hlp");
    Record();
    QWidget form;
    auto* layout = new QVBoxLayout(&form);
    auto* own = new QLineEdit;
    auto* panel = new QWidget;
    auto* inner = new QLineEdit(panel);
    auto* bare = new QLineEdit;
    layout->addWidget(own);
    layout->addWidget(panel);
    layout->addWidget(bare);
    panel->setMinimumHeight(40);
    SetHelpContextOf(own, 101);
    SetHelpContextOf(panel, 202);
    InstallFormHelp(&form);
    form.show();

    const struct {
        QWidget* control;
        int formContext;
        std::vector<int> contexts;
    } cases[] = {{own, 0, {101}}, {inner, 0, {202}}, {bare, 0, {}}, {bare, 303, {303}}};
    for (const auto& c : cases) {
        SetHelpContextOf(&form, c.formContext);
        const std::string name = c.control == own ? "own" : c.control == inner ? "inner" : "bare";
        opened.clear();
        c.control->setFocus(Qt::OtherFocusReason);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(c.control, &f1);
        std::vector<int> got;
        for (auto& o : opened) got.push_back(o.second);
        EXPECT_EQ(got, c.contexts) << "F1 on " << name;

        opened.clear();
        const QPoint at = c.control->rect().center();
        QHelpEvent query(QEvent::QueryWhatsThis, at, c.control->mapToGlobal(at));
        QApplication::sendEvent(c.control, &query);
        EXPECT_TRUE(query.isAccepted()) << name;
        QHelpEvent click(QEvent::WhatsThis, at, c.control->mapToGlobal(at));
        QApplication::sendEvent(c.control, &click);
        got.clear();
        for (auto& o : opened) got.push_back(o.second);
        EXPECT_EQ(got, c.contexts) << "help mode on " << name;
    }
    // Other keys pass on to the control.
    own->setFocus(Qt::OtherFocusReason);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(own, &a);
    EXPECT_EQ(own->text(), "a");
}

// The opener gets the file's absolute path as one argument, whatever blanks,
// quotes or a leading dash the name holds; no shell reads it.
TEST_F(HelpTest, DefaultServiceHandsTheFileToTheOpener) {
    Opener(0);
    const fs::path dir = work / "my help";
    fs::create_directories(dir);
    const fs::path file = dir / "-it's \"$HOME\".hlp";
    std::ofstream(file) << "help";
    fs::current_path(dir);
    Application().SetHelpFile("-it's \"$HOME\".hlp");
    HelpContext(45000);
    fs::current_path(work);
    QDeadlineTimer deadline(10000);
    while (Args().empty() && !deadline.hasExpired()) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Args(), file.string() + "\n");
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(HelpTest, DefaultServiceSaysWhyNothingOpens) {
    const fs::path file = work / "tools.hlp";
    std::ofstream(file) << "help";

    // A help file that is not there: the opener is not started.
    Opener(0);
    Application().SetHelpFile((work / "gone.hlp").string());
    HelpContext(0);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Cannot find the help file " + (work / "gone.hlp").string() + ".");
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    EXPECT_FALSE(fs::exists(work / "args"));

    // No opener on PATH.
    boxes.Shown.clear();
    fs::remove(work / "bin" / "xdg-open");
    Application().SetHelpFile(file.string());
    HelpContext(0);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text.rfind("Cannot show the help file " + file.string() + ": no help viewer was found", 0),
              0u)
        << boxes.Shown[0].Text;

    // An opener that finds no viewer for the file (xdg-open's code 3).
    boxes.Shown.clear();
    Opener(3);
    HelpContext(0);
    AwaitBox();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "The help viewer could not show the help file " + file.string() + " (xdg-open ended with code 3).");
    EXPECT_EQ(Args(), file.string() + "\n");
}

}  // namespace

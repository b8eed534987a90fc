// The expert manager inside the real host with the real add-in library:
// Start on a disabled expert loads the tests' add-in into the running host,
// which gets its expert; when the host unloads the add-in, the started
// library's terminate procedure runs and the library is freed.
#include "IdeHost.h"
#include "registry/Registry.h"

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path Work() { return fs::path(std::getenv("QV_TEST_WORK_DIR")); }

std::vector<std::string> LogLines() {
    std::ifstream f(Work() / "addin.log");
    std::vector<std::string> v;
    for (std::string l; std::getline(f, l);) v.push_back(l);
    return v;
}

TEST(ExpertManagerInHost, StartedLibraryEndsWithTheAddin) {
    const fs::path lib = Work() / "started.so";
    fs::copy_file(TEST_ADDIN_PATH, lib, fs::copy_options::overwrite_existing);
    fs::remove(Work() / "addin.log");
    TRegIniFile("\\Software\\Borland\\Delphi\\2.0").EraseSection("Experts");
    TRegIniFile("\\Software\\Borland\\Delphi\\2.0").WriteString("Experts", "Quorvane", QUORVANE_PATH);
    TRegIniFile("\\Software\\Zorv\\Quorvane\\Experts").WriteString("Disabled", "Started", lib.string());

    TIdeHost host;
    host.LoadAddins();
    ASSERT_EQ(host.Experts().size(), 5u);

    // Inside the modal manager: select the disabled expert and start it.
    bool started = false;
    QTimer::singleShot(0, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w) return;
        auto* tree = w->findChild<QTreeWidget*>("Experts");
        const auto found =
            tree ? tree->findItems("Started", Qt::MatchExactly | Qt::MatchRecursive) : QList<QTreeWidgetItem*>();
        if (found.size() == 1) {
            tree->setCurrentItem(found[0]);
            w->findChild<QAction*>("meStart")->trigger();
            started = true;
        }
        w->close();
    });
    host.findChild<QAction*>("EditExpertsItem")->trigger();
    ASSERT_TRUE(started);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"init started.so"}));
    ASSERT_EQ(host.Experts().size(), 6u);
    EXPECT_EQ(host.Experts().back()->ExpertIdent(), "Test.started.so");

    host.UnloadAddins();
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"init started.so", "terminate started.so", "free started.so"}));
}

}  // namespace

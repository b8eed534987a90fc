// The host IDE: every service an add-in calls, on a copy of the sample
// project; the real add-in library loaded by the host from the add-in list,
// with its menu items in place and each reaching its tool; and the launcher
// running each tool through its run export.
#include "IdeHost.h"
#include "registry/Registry.h"
#include "support/GuiTestHelpers.h"
#include "support/HostRef.h"
#include "vcl/Dialogs.h"
#include "winapi/WindowDirectory.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

const QString kBin = QV_BINARY_DIR "/bin";

class Answers : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Answer = mrCancel;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        return Answer;
    }
};

// A fresh copy of the sample project.
std::string CopySample(const char* name) {
    const QString dir = QString::fromLocal8Bit(qgetenv("QV_TEST_WORK_DIR")) + "/" + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QDir src(QV_SOURCE_DIR "/platform/idehost/sample");
    for (const QString& f : src.entryList(QDir::Files)) QFile::copy(src.filePath(f), dir + "/" + f);
    return dir.toStdString();
}

std::string ReadFile(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    return f.readAll().toStdString();
}

std::string WithoutCr(std::string s) {
    std::erase(s, '\r');
    return s;
}

// Releases a host object at the end of a scope.
using qvtest::Held;

QStringList ActionNames(QMenu* m) {
    QStringList names;
    for (QAction* a : m->actions()) names << a->objectName();
    return names;
}

TEST(IdeHost, ProjectFilesAndEditorServices) {
    Answers answers;
    SetMessageService(&answers);
    const std::string dir = CopySample("services");
    TIdeHost host;
    IdeServices* svc = host.Services();

    EXPECT_EQ(svc->GetProjectName(), "");
    EXPECT_EQ(svc->GetUnitCount(), 0);
    EXPECT_FALSE(svc->OpenProject(dir + "/Missing.dpr"));
    ASSERT_TRUE(svc->OpenProject(dir + "/Sample.dpr"));
    EXPECT_EQ(svc->GetProjectName(), dir + "/Sample.dpr");
    ASSERT_EQ(svc->GetUnitCount(), 3);
    EXPECT_EQ(svc->GetUnitName(0), dir + "/Main.pas");
    EXPECT_EQ(svc->GetUnitName(2), dir + "/Texts.pas");
    EXPECT_EQ(svc->GetUnitName(3), "");
    EXPECT_EQ(svc->GetParentHandle(), static_cast<QWidget*>(&host));

    const std::string main = dir + "/Main.pas";
    EXPECT_FALSE(svc->IsFileOpen(main));
    EXPECT_EQ(svc->GetModule(main), nullptr);
    ASSERT_TRUE(svc->OpenFile(main));
    EXPECT_FALSE(svc->OpenFile(dir + "/Nothing.pas"));
    EXPECT_TRUE(svc->IsFileOpen(main));
    EXPECT_EQ(svc->GetCurrentFile(), main);

    {
        Held<IdeModule> module(svc->GetModule(main));
        ASSERT_NE(module.p, nullptr);
        Held<IdeEditor> editor(module->GetEditor());
        ASSERT_NE(editor.p, nullptr);
        EXPECT_EQ(editor->GetView(1), nullptr);

        // The reader gives the editor's text one character or many at a time.
        const std::string want = WithoutCr(ReadFile(main));
        {
            Held<IdeEditReader> reader(editor->CreateReader());
            std::string got;
            char c;
            for (int32_t off = 0; reader->GetText(off, &c, 1) == 1; ++off) got += c;
            EXPECT_EQ(got, want);
            char buf[8] = {};
            EXPECT_EQ(reader->GetText(0, buf, 4), 4);
            EXPECT_EQ(std::string(buf, 4), "unit");
            EXPECT_EQ(reader->GetText(static_cast<int32_t>(want.size()) - 2, buf, 8), 2);
            EXPECT_EQ(reader->GetText(-1, buf, 8), 0);
        }
        {
            Held<IdeEditView> view(editor->GetView(0));
            view->SetPos(0, IdeEditPos{3, 0, 5});
            const IdeEditPos pos = view->GetPos(0);
            EXPECT_EQ(pos.Line, 5);
            EXPECT_EQ(pos.Col, 3);
            view->SetPos(0, IdeEditPos{1, 0, 100000});  // past the end: the last line
            EXPECT_EQ(view->GetPos(0).Line, static_cast<int32_t>(std::count(want.begin(), want.end(), '\n')) + 1);
        }
        {
            // Insert a line before line 3, as the debug window does.
            const size_t line3 = want.find('\n', want.find('\n') + 1) + 1;
            Held<IdeEditWriter> writer(editor->CreateWriter());
            EXPECT_TRUE(writer->CopyTo(static_cast<int32_t>(line3)));
            EXPECT_TRUE(writer->Insert("{ inserted }\r\n"));
            EXPECT_FALSE(writer->CopyTo(0));  // no going back
        }
        Held<IdeEditReader> reader(editor->CreateReader());
        std::string after(want.size() + 20, '\0');
        after.resize(static_cast<size_t>(reader->GetText(0, after.data(), static_cast<int32_t>(after.size()))));
        const size_t line3 = want.find('\n', want.find('\n') + 1) + 1;
        EXPECT_EQ(after, want.substr(0, line3) + "{ inserted }\n" + want.substr(line3));
        EXPECT_TRUE(module->ShowSource());
    }

    // Closing a changed file asks; Cancel keeps it open, Yes saves it with
    // its own line ends.
    answers.Answer = mrCancel;
    EXPECT_FALSE(svc->CloseFile(main));
    EXPECT_TRUE(svc->IsFileOpen(main));
    ASSERT_EQ(answers.Shown.size(), 1u);
    EXPECT_EQ(answers.Shown[0].Kind, mtConfirmation);
    answers.Answer = mrYes;
    EXPECT_TRUE(svc->CloseFile(main));
    EXPECT_FALSE(svc->IsFileOpen(main));
    const std::string saved = ReadFile(main);
    EXPECT_NE(saved.find("{ inserted }\r\n"), std::string::npos);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), std::count(saved.begin(), saved.end(), '\r'));

    // Adding an existing unit changes the project source on disk and shows it.
    {
        QFile f(QString::fromStdString(dir + "/Extra.pas"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("unit Extra;\r\ninterface\r\nimplementation\r\nend.\r\n");
    }
    EXPECT_TRUE(svc->CreateModule(dir + "/Extra.pas", nullptr, nullptr, 515));
    EXPECT_EQ(svc->GetUnitCount(), 4);
    EXPECT_EQ(svc->GetUnitName(3), dir + "/Extra.pas");
    EXPECT_TRUE(svc->IsFileOpen(dir + "/Extra.pas"));
    EXPECT_NE(ReadFile(dir + "/Sample.dpr").find("Texts in 'Texts.pas',\r\n  Extra in 'Extra.pas';"),
              std::string::npos);
    EXPECT_FALSE(svc->CreateModule(dir + "/Extra.pas", nullptr, nullptr, 515));    // already in
    EXPECT_FALSE(svc->CreateModule(dir + "/Missing.pas", nullptr, nullptr, 515));  // no such file

    svc->ReportException("Something went wrong");
    EXPECT_EQ(host.Messages(), (std::vector<std::string>{"Something went wrong"}));

    answers.Answer = mrNo;
    EXPECT_TRUE(svc->CloseProject());
    EXPECT_EQ(svc->GetProjectName(), "");
    EXPECT_EQ(svc->GetUnitCount(), 0);
    EXPECT_FALSE(svc->IsFileOpen(dir + "/Extra.pas"));
    EXPECT_FALSE(svc->CreateModule(dir + "/Extra.pas", nullptr, nullptr, 515));  // no project
    SetMessageService(nullptr);
}

TEST(IdeHost, MenuServices) {
    TIdeHost host;
    EXPECT_TRUE(WindowDirectory::FindWindow("TAppBuilder", std::string("Delphi 2.0")));
    Held<IdeMainMenu> menu(host.Services()->GetMainMenu());
    Held<IdeMenuItem> items(menu->GetMenuItems());
    ASSERT_NE(items.p, nullptr);
    EXPECT_EQ(items->GetParent(), nullptr);
    EXPECT_EQ(menu->FindMenuItem("NoSuchItem"), nullptr);
    for (const char* name : {"FileOpenItem", "SearchFindItem", "EditObjectItem", "ViewThreadsItem"}) {
        Held<IdeMenuItem> item(menu->FindMenuItem(name));
        EXPECT_NE(item.p, nullptr) << name;
    }

    Held<IdeMenuItem> anchor(menu->FindMenuItem("SearchFindItem"));
    Held<IdeMenuItem> parent(anchor->GetParent());
    ASSERT_NE(parent.p, nullptr);
    EXPECT_EQ(anchor->GetIndex(), 0);
    QMenu* search = host.menuBar()->findChild<QMenu*>("SearchMenu");
    ASSERT_NE(search, nullptr);

    IdeMenuItem* clicked = nullptr;
    IdeMenuItem* inserted = parent->InsertItem(anchor->GetIndex() + 1, "&Mine", "SearchMineItem", nullptr, 0, 0, 0,
                                               mfEnabled | mfVisible, [&](IdeMenuItem* s) { clicked = s; });
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->GetIndex(), 1);
    EXPECT_EQ(ActionNames(search).mid(0, 3), (QStringList{"SearchFindItem", "SearchMineItem", "SearchAgainItem"}));
    QAction* action = host.findChild<QAction*>("SearchMineItem");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), "&Mine");
    action->trigger();
    EXPECT_EQ(clicked, inserted);
    // The item goes with its owner's last reference.
    inserted->Release();
    EXPECT_FALSE(ActionNames(search).contains("SearchMineItem"));
}

using qvtest::ModalCloser;

TEST(IdeHost, LoadsTheRealAddinAndItsMenuItemsReachTheTools) {
    TRegIniFile("\\Software\\Borland\\Delphi\\2.0")
        .WriteString("Experts", "Quorvane", (kBin + "/libquorvane.so").toStdString());
    TIdeHost host;
    host.LoadAddins();
    ASSERT_EQ(host.Experts().size(), 5u) << (host.Messages().empty() ? "" : host.Messages()[0]);
    EXPECT_TRUE(host.Messages().empty());

    auto menu = [&](const char* name) { return host.menuBar()->findChild<QMenu*>(name); };
    auto after = [&](const char* menuName, const char* anchor) {
        const QStringList names = ActionNames(menu(menuName));
        const int i = static_cast<int>(names.indexOf(anchor));
        return i >= 0 && i + 1 < names.size() ? names[i + 1] : QString();
    };
    const QStringList edit = ActionNames(menu("EditMenu"));
    const int obj = static_cast<int>(edit.indexOf("EditObjectItem"));
    ASSERT_GE(obj, 0);
    ASSERT_EQ(edit.size(), obj + 3);
    EXPECT_EQ(edit.mid(obj), (QStringList{"EditObjectItem", "EditExpertsItem", "EditResourcesItem"}));
    EXPECT_EQ(host.findChild<QAction*>("EditExpertsItem")->text(), "Experts...");
    EXPECT_EQ(host.findChild<QAction*>("EditResourcesItem")->text(), "Resource &Editor ...");
    EXPECT_EQ(after("FileMenu", "FileOpenItem"), "FileProjectsItem");
    EXPECT_EQ(after("SearchMenu", "SearchFindItem"), "SearchGrepItem");
    EXPECT_EQ(after("ViewMenu", "ViewThreadsItem"), "ViewDebugWindowItem");
    EXPECT_EQ(host.findChild<QAction*>("FileProjectsItem")->text(), "Projects ...");
    EXPECT_EQ(host.findChild<QAction*>("SearchGrepItem")->text(), "&Grep ...");
    EXPECT_EQ(host.findChild<QAction*>("ViewDebugWindowItem")->text(), "Debug Window...");

    // The modeless tools come up and stay.
    const struct {
        const char* item;
        const char* windowClass;
        const char* caption;
    } modeless[] = {{"SearchGrepItem", "TDelphiGrepWin", "Delphi Grep"},
                    {"EditResourcesItem", "TResEditr", "Resource Editor"},
                    {"ViewDebugWindowItem", "TDbWinScrn", "Debug Window"}};
    for (const auto& m : modeless) {
        host.findChild<QAction*>(m.item)->trigger();
        EXPECT_TRUE(WindowDirectory::FindWindow(m.windowClass, std::string(m.caption))) << m.item;
    }
    // The add-in's windows and the host's main window are listed side by side.
    EXPECT_TRUE(WindowDirectory::FindWindow("TAppBuilder", std::string("Delphi 2.0")));
    // The modal ones run and are freed.
    for (const auto& m : {std::pair{"FileProjectsItem", "TProjectManager"}, {"EditExpertsItem", "TExpertManager"}}) {
        ModalCloser closer;
        closer.Arm();
        host.findChild<QAction*>(m.first)->trigger();
        EXPECT_EQ(closer.WindowClass, m.second) << m.first;
        EXPECT_FALSE(WindowDirectory::FindWindow(m.second)) << m.first;
    }
    EXPECT_TRUE(host.Messages().empty());
    EXPECT_TRUE(WindowDirectory::FindWindow("TAppBuilder", std::string("Delphi 2.0")));

    // At exit the experts go and take their items with them.
    host.UnloadAddins();
    EXPECT_TRUE(host.Experts().empty());
    EXPECT_EQ(host.findChild<QAction*>("SearchGrepItem"), nullptr);
    EXPECT_EQ(ActionNames(menu("EditMenu")).size(), obj + 1);
    // The library's application object frees the windows still alive (the
    // hidden modeless ones) when the library goes.
    for (const auto& m : modeless) EXPECT_FALSE(WindowDirectory::FindWindow(m.windowClass)) << m.windowClass;
}

TEST(IdeHost, ReportsLibrariesThatDoNotLoad) {
    TIdeHost host;
    EXPECT_FALSE(host.LoadAddin("/nonexistent/libnothing.so"));
    EXPECT_FALSE(host.LoadAddin((kBin + "/libsievex.so").toStdString()));  // no INITEXPERT0016
    ASSERT_EQ(host.Messages().size(), 2u);
    EXPECT_NE(host.Messages()[0].find("/nonexistent/libnothing.so"), std::string::npos);
    EXPECT_NE(host.Messages()[1].find("is not an expert library"), std::string::npos);
    EXPECT_TRUE(host.Experts().empty());

    // Paths that are no regular file are refused before the loader opens
    // them; a FIFO would otherwise hang the host. A watchdog turns a hang
    // into a failure.
    const QString dir = QString::fromLocal8Bit(qgetenv("QV_TEST_WORK_DIR")) + "/odd";
    QDir(dir).removeRecursively();
    QDir().mkpath(dir + "/folder.so");
    const std::string fifo = (dir + "/fifo.so").toStdString(), link = (dir + "/link.so").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(symlink(fifo.c_str(), link.c_str()), 0);
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::fprintf(stderr, "the loader blocked on a path that is no regular file\n");
            std::abort();
        }
    });
    for (const std::string& p : {fifo, (dir + "/folder.so").toStdString(), link, std::string("/dev/zero")}) {
        const size_t before = host.Messages().size();
        EXPECT_FALSE(host.LoadAddin(p)) << p;
        ASSERT_EQ(host.Messages().size(), before + 1) << p;
        EXPECT_EQ(host.Messages().back(), p + " is not an expert library");
    }
    done = true;
    watchdog.join();
    EXPECT_TRUE(host.Experts().empty());
}

// The command line's names are bytes: a name that is no UTF-8 opens the
// file of that name, as a project when it ends in ".dpr" in any case.
TEST(IdeHost, CommandLineNamesAreBytes) {
    const std::string dir = qgetenv("QV_TEST_WORK_DIR").toStdString() + "/args";
    QDir(QString::fromStdString(dir)).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(dir)));
    const std::string project = dir + "/Gr\xE9.DPR", unit = dir + "/caf\xE9.pas", missing = dir + "/no\xE9.dpr";
    for (const std::string& name : {project, unit}) {
        FILE* f = std::fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        std::fputs("program Gr;\nbegin\nend.\n", f);
        std::fclose(f);
    }
    TIdeHost host;
    host.OpenArguments({project, unit, missing});
    EXPECT_EQ(host.ProjectName(), project);
    EXPECT_TRUE(host.IsFileOpen(project));
    EXPECT_TRUE(host.IsFileOpen(unit));
    EXPECT_EQ(host.Messages(), std::vector<std::string>{"Cannot open " + missing});
}

// An add-in whose entry throws is not kept, and the message names it, since
// the exception's own text cannot tell which library of the list failed.
TEST(IdeHost, AnEntryThatThrowsIsReportedWithItsLibrary) {
    const QString work = QString::fromLocal8Bit(qgetenv("QV_TEST_WORK_DIR"));
    const std::string lib = (work + "/thrower.so").toStdString();
    QFile::remove(QString::fromStdString(lib));
    ASSERT_TRUE(QFile::copy(TEST_ADDIN_PATH, QString::fromStdString(lib)));
    QFile flag(work + "/throw-init-thrower.so");
    ASSERT_TRUE(flag.open(QIODevice::WriteOnly));
    flag.close();
    TIdeHost host;
    EXPECT_FALSE(host.LoadAddin(lib));
    flag.remove();
    EXPECT_EQ(host.Messages(), std::vector<std::string>{"Exception in " + lib + ": entry failed"});
    EXPECT_TRUE(host.Experts().empty());
}

// A library that another user could have changed never runs in the host:
// the list names it with the reason, and its entry is never called.
TEST(IdeHost, LibrariesOthersMayWriteAreNotLoaded) {
    const QString work = QString::fromLocal8Bit(qgetenv("QV_TEST_WORK_DIR"));
    const std::string lib = (work + "/shared.so").toStdString();
    QFile::remove(QString::fromStdString(lib));
    ASSERT_TRUE(QFile::copy(TEST_ADDIN_PATH, QString::fromStdString(lib)));
    ASSERT_EQ(::chmod(lib.c_str(), 0646), 0);
    QFile::remove(work + "/addin.log");
    TIdeHost host;
    EXPECT_FALSE(host.LoadAddin(lib));
    EXPECT_EQ(host.Messages(),
              std::vector<std::string>{lib + " is not an expert library: the file may be written by other users "
                                             "(mode 0646)"});
    EXPECT_TRUE(host.Experts().empty());
    EXPECT_FALSE(QFile::exists(work + "/addin.log"));  // its entry would have written there
    ASSERT_EQ(::chmod(lib.c_str(), 0644), 0);
    EXPECT_TRUE(host.LoadAddin(lib));
    EXPECT_TRUE(QFile::exists(work + "/addin.log"));
    host.UnloadAddins();
}

// --- the launcher -----------------------------------------------------------------

struct Launch {
    int Code = -1;
    std::string Err;
};

Launch RunLauncher(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                   const QString& program = "qvlaunch") {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kBin + "/" + program, args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError().toStdString()};
}

TEST(Launcher, RefusalsAndWrongCommandLinesGiveTheirCodes) {
    EXPECT_EQ(RunLauncher({}).Code, 2);
    EXPECT_EQ(RunLauncher({"bogus"}).Code, 2);
    EXPECT_EQ(RunLauncher({"grep", "extra"}).Code, 2);
    {
        WindowDirectory::TWindowRegistration dbwin("TDbWinScrn", "Debug Window");
        const Launch l = RunLauncher({"debugwin"});
        EXPECT_EQ(l.Code, 1);
        EXPECT_NE(l.Err.find("Debug window is already active"), std::string::npos) << l.Err;
    }
    {
        WindowDirectory::TWindowRegistration em("TExpertManager", "Expert Manager");
        TIdeHost ide;  // the IDE runs too
        const Launch l = RunLauncher({"experts"});
        EXPECT_EQ(l.Code, 1);
        EXPECT_NE(l.Err.find("Expert Manager is already running (Access from Delphi)"), std::string::npos) << l.Err;
    }
}

// Without a display the launcher still checks its command line first; a
// right one, and the host, end with exit 1 and a message naming the
// program, never with Qt's abort.
TEST(Launcher, WithoutADisplay) {
    QProcessEnvironment none = QProcessEnvironment::systemEnvironment();
    none.remove("DISPLAY");
    none.remove("WAYLAND_DISPLAY");
    none.remove("QT_QPA_PLATFORM");
    QProcessEnvironment unnamed = none;  // Qt asked, with no display to try
    unnamed.insert("QT_QPA_PLATFORM", "xcb");
    QProcessEnvironment gone = unnamed;
    gone.insert("DISPLAY", ":977");  // no server answers there
    for (const QProcessEnvironment& env : {none, unnamed, gone}) {
        for (const QStringList& wrong : {QStringList{}, QStringList{"bogus"}, QStringList{"grep", "extra"},
                                         QStringList{"resources", "a", "b", "c"}}) {
            const Launch l = RunLauncher(wrong, env);
            EXPECT_EQ(l.Code, 2) << wrong.join(' ').toStdString();
            EXPECT_NE(l.Err.find("usage: qvlaunch grep | resources"), std::string::npos) << l.Err;
        }
        for (const auto& [program, args] :
             {std::pair<QString, QStringList>{"qvlaunch", {"grep"}}, std::pair<QString, QStringList>{"qvide", {}}}) {
            const Launch l = RunLauncher(args, env, program);
            EXPECT_EQ(l.Code, 1) << l.Err;
            EXPECT_NE(l.Err.find(program.toStdString() + ": cannot connect to a display: "), std::string::npos)
                << l.Err;
        }
    }
}

TEST(Launcher, RunsEachToolsEntry) {
    const struct {
        QStringList args;
        const char* windowClass;
    } tools[] = {{{"grep"}, "TDelphiGrepWin"},
                 {{"resources"}, "TResEditr"},
                 {{"projects"}, "TProjectManager"},
                 {{"experts"}, "TExpertManager"},
                 {{"debugwin"}, "TDbWinScrn"}};
    for (const auto& t : tools) {
        QProcess p;
        p.start(kBin + "/qvlaunch", t.args);
        ASSERT_TRUE(p.waitForStarted());
        // The tool's window runs modally until closed; seeing it is enough.
        QElapsedTimer clock;
        clock.start();
        bool seen = false;
        while (!seen && clock.elapsed() < 30000 && p.state() == QProcess::Running) {
            seen = WindowDirectory::FindWindow(t.windowClass);
            if (!seen) p.waitForFinished(50);
        }
        EXPECT_TRUE(seen) << t.windowClass << " " << p.readAllStandardError().toStdString();
        p.kill();
        p.waitForFinished();
    }
}

}  // namespace

// qvlaunch: runs one tool of the add-in library outside the host, through
// the library's run export, with its own hidden application window as the
// owner. The exit code tells the export's result: 0 for True, 1 for False
// (also when there is no display to show the tool on), 2 when the command
// line or the library is wrong. The command line is checked before anything
// needs a display.
//   qvlaunch grep | resources [VersionFile [DrcFile]] | projects | experts | debugwin
#include "Display.h"
#include "IdeIntf.h"

#include <QApplication>
#include <QDir>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>

namespace {

int Usage() {
    std::fprintf(stderr, "usage: qvlaunch grep | resources [VersionFile [DrcFile]] | projects | experts | debugwin\n");
    return 2;
}

// The tools and how many arguments each takes after its name.
bool RightCommandLine(int argc, char** argv) {
    if (argc < 2) return false;
    const std::string tool = argv[1];
    if (tool == "resources") return argc <= 4;
    return argc == 2 && (tool == "grep" || tool == "projects" || tool == "experts" || tool == "debugwin");
}

}  // namespace

int main(int argc, char** argv) {
    if (!RightCommandLine(argc, argv)) return Usage();
    const std::string tool = argv[1];
    const auto app = ApplicationOnADisplay(argc, argv, "qvlaunch");
    const std::string lib = QDir(QCoreApplication::applicationDirPath()).filePath("libquorvane.so").toStdString();
    void* handle = ::dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* err = ::dlerror();
        std::fprintf(stderr, "qvlaunch: cannot load %s: %s\n", lib.c_str(), err ? err : "");
        return 2;
    }
    auto sym = [&](const char* name) {
        void* p = ::dlsym(handle, name);
        if (!p) std::fprintf(stderr, "qvlaunch: %s does not export %s\n", lib.c_str(), name);
        return p;
    };

    // The launcher's application window: never shown, owner of the tool.
    QWidget appWindow;
    appWindow.setWindowTitle("qvlaunch");
    HWND appHandle = &appWindow;

    bool result = false;
    if (tool == "grep" && argc == 2) {
        auto f = reinterpret_cast<bool (*)(HWND)>(sym("RunGrepExpert"));
        if (!f) return 2;
        result = f(appHandle);
    } else if (tool == "resources" && argc <= 4) {
        auto f = reinterpret_cast<bool (*)(HWND, const char*, const char*)>(sym("RunResourceExpert"));
        if (!f) return 2;
        // Without a file named, the box shows the library's own version.
        const std::string version = argc >= 3 ? argv[2] : lib;
        result = f(appHandle, version.c_str(), argc >= 4 ? argv[3] : nullptr);
    } else if (tool == "projects" && argc == 2) {
        auto f = reinterpret_cast<bool (*)()>(sym("RunDprExpert"));
        if (!f) return 2;
        result = f();
    } else if (tool == "experts" && argc == 2) {
        auto f = reinterpret_cast<bool (*)(HWND)>(sym("RunExpertExpert"));
        if (!f) return 2;
        result = f(appHandle);
    } else if (tool == "debugwin" && argc == 2) {
        auto f = reinterpret_cast<bool (*)(HWND)>(sym("RunDebugWinExpert"));
        if (!f) return 2;
        result = f(appHandle);
    } else {
        return Usage();
    }
    // The library stays loaded: its application object frees its windows
    // when the process ends, after this one's.
    return result ? 0 : 1;
}

// Qt ends the process with an abort when no platform plugin can open a
// display, and says why in its fatal message; the handler installed around
// the application's construction turns that into exit code 1 with Qt's
// reason. Without any display named, Qt is not even asked.
#include "Display.h"

#include <cstdio>
#include <cstdlib>

namespace {

const char* gProgram = "";

void NoDisplayHandler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", msg.toLocal8Bit().constData());
        return;
    }
    std::fprintf(stderr, "%s: cannot connect to a display: %s\n", gProgram, msg.toLocal8Bit().constData());
    std::_Exit(1);
}

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

}  // namespace

std::unique_ptr<QApplication> ApplicationOnADisplay(int& argc, char** argv, const char* program) {
    if (!Set("QT_QPA_PLATFORM") && !Set("DISPLAY") && !Set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s: cannot connect to a display: DISPLAY is not set\n", program);
        std::exit(1);
    }
    gProgram = program;
    const QtMessageHandler previous = qInstallMessageHandler(NoDisplayHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previous);
    return app;
}

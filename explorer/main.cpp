// Lanterix, the resource explorer: names itself, creates the main window
// (which opens the file named by the first parameter) and runs until that
// window closes.
#include "MainScrn.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lanterix Explorer");
    QApplication::setApplicationDisplayName("Lanterix Explorer");
    lanterix::TMainForm form(QApplication::arguments().mid(1));
    form.show();
    return app.exec();
}

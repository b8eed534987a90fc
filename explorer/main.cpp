// Lanterix, the resource explorer: names itself, creates the main window
// (which opens the file named by the first parameter) and runs until that
// window closes.
#include "MainScrn.h"
#include "Splasher.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    lanterix::NameProgram();
    lanterix::TMainForm form(QApplication::arguments().mid(1));
    form.show();
    return app.exec();
}

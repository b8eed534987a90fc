// qvide: the host IDE. Loads the add-ins of its list, opens the project or
// files named on the command line, and runs until its window closes; then
// the add-ins are unloaded while the application still exists.
#include "IdeHost.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName("Delphi 2.0");
    int rc = 0;
    {
        TIdeHost host;
        host.LoadAddins();
        for (const QString& arg : app.arguments().mid(1)) {
            const std::string name = arg.toLocal8Bit().toStdString();
            if (arg.endsWith(".dpr", Qt::CaseInsensitive) ? !host.OpenProject(name) : !host.OpenFile(name))
                host.ReportException("Cannot open " + name);
        }
        host.show();
        rc = app.exec();
        host.UnloadAddins();
    }
    return rc;
}

// qvide: the host IDE. Loads the add-ins of its list, opens the project or
// files named on the command line, and runs until its window closes; then
// the add-ins are unloaded while the application still exists. Without a
// display it says so and exits 1.
#include "Display.h"
#include "IdeHost.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const auto app = ApplicationOnADisplay(argc, argv, "qvide");
    app->setApplicationName("Delphi 2.0");
    int rc = 0;
    {
        TIdeHost host;
        host.LoadAddins();
        // File names are bytes: Qt's decoded argument list would turn one
        // that is not UTF-8 into another name. QApplication has taken its
        // own options out of argv.
        host.OpenArguments(std::vector<std::string>(argv + 1, argv + argc));
        host.show();
        rc = app->exec();
        host.UnloadAddins();
    }
    return rc;
}

// The default help service hands the file to the desktop; the context has
// no meaning outside the help viewer and is not passed on.
#include "vcl/Help.h"

#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

namespace {
THelpService& Service() {
    static THelpService service;
    return service;
}
}  // namespace

void SetHelpService(THelpService S) { Service() = std::move(S); }

void HelpContext(int Context) {
    const std::string& file = Application().HelpFile();
    if (file.empty()) return;
    if (Service()) {
        Service()(file, Context);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(FileNameToQString(file)));
}

void ShowControlHelp(QWidget* Control, const QWidget* Form) {
    for (QWidget* w = Control; w; w = w == Form ? nullptr : w->parentWidget())
        if (const int context = HelpContextOf(w)) {
            HelpContext(context);
            return;
        }
}

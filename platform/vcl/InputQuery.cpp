// The default input box is Qt's, owned by the active window.
#include "vcl/InputQuery.h"

#include "rtl/Ansi.h"
#include "vcl/Dialogs.h"

#include <QApplication>
#include <QInputDialog>
#include <QPointer>

#include <algorithm>

namespace {
TInputQueryService& Service() {
    static TInputQueryService service;
    return service;
}
}  // namespace

void SetInputQueryService(TInputQueryService S) { Service() = std::move(S); }

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
    if (Service()) return Service()(Caption, Prompt, Value);
    // On the heap: its owner may go while it runs.
    QPointer<QInputDialog> dlg = new QInputDialog(QApplication::activeWindow());
    dlg->setWindowTitle(AnsiToQString(Caption));
    dlg->setLabelText(AnsiToQString(Prompt));
    dlg->setTextValue(AnsiToQString(Value));
    dlg->setMinimumWidth(std::max(dlg->sizeHint().width(), TitleBarWidth(dlg)));
    const bool ok = dlg->exec() == QDialog::Accepted && dlg;
    if (ok) Value = QStringToAnsi(dlg->textValue());
    delete dlg.data();
    return ok;
}

// The default input box is Qt's, owned by the active window.
#include "vcl/InputQuery.h"

#include "rtl/Ansi.h"

#include <QApplication>
#include <QInputDialog>

namespace {
TInputQueryService& Service() {
    static TInputQueryService service;
    return service;
}
}  // namespace

void SetInputQueryService(TInputQueryService S) { Service() = std::move(S); }

bool InputQuery(const std::string& Caption, const std::string& Prompt, std::string& Value) {
    if (Service()) return Service()(Caption, Prompt, Value);
    bool ok = false;
    QString text = QInputDialog::getText(QApplication::activeWindow(), AnsiToQString(Caption), AnsiToQString(Prompt),
                                         QLineEdit::Normal, AnsiToQString(Value), &ok);
    if (ok) Value = QStringToAnsi(text);
    return ok;
}

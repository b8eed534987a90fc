// The bare tool window: caption, class, directory entry and a note that the
// tool is still to come.
#include "ToolWindow.h"

#include "rtl/Ansi.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

TToolWindow::TToolWindow(QWidget* Owner, const char* WindowClass, const char* FormName, const std::string& Caption)
    : QDialog(Owner, Qt::Window), FRegistration(WindowClass, Caption) {
    setObjectName(QString::fromLatin1(FormName));
    setProperty("windowClass", QString::fromLatin1(WindowClass));
    setWindowTitle(AnsiToQString(Caption));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("This tool is not built yet."), this));
    resize(360, 120);
}

void TToolWindow::changeEvent(QEvent* Event) {
    if (Event->type() == QEvent::WindowTitleChange) FRegistration.SetCaption(QStringToAnsi(windowTitle()));
    QDialog::changeEvent(Event);
}

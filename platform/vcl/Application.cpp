// One application object per module. Windows it owns are freed when the
// module goes (program exit, library unload), but only while Qt's
// application still exists: after that no widget may be touched.
#include "vcl/Application.h"

#include "vcl/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

TApplication& Application() {
    static TApplication app;
    return app;
}

TApplication::~TApplication() { FreeWindows(); }

void TApplication::FreeWindows() {
    if (!QCoreApplication::instance()) return;
    // Newest first, as components free what they created.
    std::vector<QPointer<QWidget>> owned;
    owned.swap(FOwned);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it)
        if (*it) delete it->data();
}

void TApplication::SetHandle(void* Handle) {
    FHandle = nullptr;
    if (!Handle || !qApp) return;
    // A handle from outside is an address; use it only when it is one of
    // this process's live widgets.
    const auto all = QApplication::allWidgets();
    auto it = std::find(all.begin(), all.end(), static_cast<QWidget*>(Handle));
    if (it != all.end()) FHandle = *it;
}

void TApplication::ProcessMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Own(QWidget* Window) {
    FOwned.erase(std::remove_if(FOwned.begin(), FOwned.end(), [](const QPointer<QWidget>& p) { return p.isNull(); }),
                 FOwned.end());
    FOwned.emplace_back(Window);
}

std::string TApplication::Title() const {
    if (!FTitle.empty() || !QCoreApplication::instance()) return FTitle;
    return QCoreApplication::applicationName().toStdString();
}

void TApplication::ShowException(const std::exception& E, QWidget* Over) {
    MessageBox(Over ? Over : Handle(), E.what(), Title(), mtError, mbOK);
}

void TApplication::HandleException(QWidget* Over) {
    // The box itself must not let a second exception escape a handler.
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            ShowException(e, Over);
        } catch (...) {
            MessageBox(Over ? Over : Handle(), "Unknown exception", Title(), mtError, mbOK);
        }
    } catch (...) {
    }
}

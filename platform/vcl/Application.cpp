// One application object per module. Windows it owns are freed when the
// module goes (program exit, library unload), but only while Qt's
// application still exists: after that no widget may be touched.
#include "vcl/Application.h"

#include "vcl/Dialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QThread>
#include <algorithm>

namespace {

// Shared through Qt's application, so that every module that links its own
// application object agrees.
constexpr char kQuitting[] = "qvQuitting";

// Qt handles a quit request by closing every window (close events, which
// may ask questions in modal loops) and then ending the event loop, unless
// a window refused. The watch hands the request to the application itself
// and holds the flag for exactly that long.
class TQuitWatch : public QObject {
  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != qApp || Event->type() != QEvent::Quit || qApp->property(kQuitting).toBool()) return false;
        qApp->setProperty(kQuitting, true);
        // QObject::event is public; the application's override is reached through it.
        static_cast<QObject*>(qApp)->event(Event);
        if (qApp) qApp->setProperty(kQuitting, false);
        return true;
    }
};

}  // namespace

TApplication& Application() {
    static TApplication app;
    app.WatchQuit();
    return app;
}

TApplication::~TApplication() {
    FreeWindows();
    // A library's copy goes at unload: Qt must not call into its code.
    if (QCoreApplication::instance()) {
        delete FQuitWatch.data();
        delete FEnterFilter.data();
    }
}

void TApplication::WatchQuit() {
    if (FQuitWatch || !qApp || QThread::currentThread() != qApp->thread()) return;
    FQuitWatch = new TQuitWatch;
    qApp->installEventFilter(FQuitWatch);
}

bool TApplication::Quitting() const { return qApp && qApp->property(kQuitting).toBool(); }

namespace {

// Qt presses a focused button on Enter only when it is an auto-default
// button of a dialog, and a dialog that names no default button then takes
// the first such button as its default for Enter in any field.
class TEnterOnButton : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        if (!button || !button->isEnabled() || button->menu()) return false;
        button->click();
        return true;
    }
};

}  // namespace

void TApplication::PressFocusedButtonOnEnter() {
    if (FEnterFilter || !qApp) return;
    FEnterFilter = new TEnterOnButton(qApp);
    qApp->installEventFilter(FEnterFilter);
}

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

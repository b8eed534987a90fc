// Placement by rule: the window is sized and placed by its frame before it
// is shown, and its frame moved once more when the window manager has
// framed it and it stands elsewhere.
#include "vcl/Placement.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {

// The frame the window system gives a shown window, as it reports it; none
// before the window is framed, or where no window manager frames it.
QMargins MarginsOf(const QWidget* Window) {
    const QWindow* handle = Window->windowHandle();
    return handle && Window->isVisible() ? handle->frameMargins() : QMargins();
}

QRect WorkArea(const QWidget* Window) {
    const QScreen* screen = Window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Once the real frame shows (the window manager framing it: on a show,
// move, resize or paint), moves the frame where the rule wants it until it
// stands there, then goes.
class TPlacement : public QObject {
  public:
    TPlacement(QWidget* Window, TPlacementRule Rule) : QObject(Window), FWindow(Window), FRule(std::move(Rule)) {}

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FWindow) return false;
        const QEvent::Type type = Event->type();
        if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize && type != QEvent::Paint)
            return false;
        const QMargins frame = MarginsOf(FWindow);
        if (frame.isNull()) return false;  // not framed yet, or never
        QWindow* handle = FWindow->windowHandle();
        const QPoint want = FRule(FWindow->size().grownBy(frame), WorkArea(FWindow));
        // Asked of the window itself: the widget's idea of its frame may
        // still be none.
        if (handle->framePosition() != want && ++FTries <= kTries) {
            handle->setFramePosition(want);
            return false;
        }
        FWindow->removeEventFilter(this);
        deleteLater();
        return false;
    }

  private:
    // A move asked for while the window is being shown can be overridden by
    // the showing; a window manager that places the window its own way
    // would be argued with for ever.
    static constexpr int kTries = 3;
    QWidget* FWindow;
    TPlacementRule FRule;
    int FTries = 0;
};

}  // namespace

QPoint CentredFrame(const QSize& Frame, const QRect& Area) {
    return {Area.x() + (Area.width() - Frame.width()) / 2, Area.y() + (Area.height() - Frame.height()) / 2};
}

QMargins GuessedFrameMargins(const QWidget* Except) {
    if (!qApp) return {};
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w != Except && w->isVisible() && w->isWindow()) {
            const QMargins m = MarginsOf(w);
            if (!m.isNull()) return m;
        }
    return {};
}

void PlaceWindow(QWidget* Window, TPlacementRule Rule) {
    // Sizes are known only once the style and fonts showing applies are.
    Window->ensurePolished();
    // Sized now as showing would size it: a window sized while it is being
    // shown takes its position for its inside, no longer its frame's.
    if (!Window->testAttribute(Qt::WA_Resized))
        Window->resize(Window->sizeHint().expandedTo(Window->minimumSize()).boundedTo(Window->maximumSize()));
    // Showing grows a window to its layout's minimum: placed for a smaller
    // size, its frame would stand off centre.
    if (QLayout* l = Window->layout()) {
        l->activate();
        Window->resize(Window->size().expandedTo(Window->minimumSize()));
    }
    // Before it is shown, a top-level window's position is its frame's, and
    // the window manager keeps to it.
    Window->move(Rule(Window->size().grownBy(GuessedFrameMargins(Window)), WorkArea(Window)));
    Window->setProperty("placedByRule", true);
    Window->installEventFilter(new TPlacement(Window, std::move(Rule)));
}

bool IsPlacedByRule(const QWidget* Window) { return Window->property("placedByRule").toBool(); }

#include "vcl/Placement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QMargins MarginsOf(const QWidget* Window) {
    const QRect outer = Window->frameGeometry();
    const QRect inner = Window->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QRect WorkArea(const QWidget* Window) {
    const QScreen* screen = Window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QPoint Apply(QWidget* Window, const TPlacementRule& Rule, const QMargins& Frame) {
    const QSize outer = Window->size().grownBy(Frame);
    const QPoint at = Rule(outer, WorkArea(Window));
    // A top-level window's position is its frame's.
    Window->move(at);
    return at;
}

// Applies the rule again as the window is shown (its size and the frame
// guess are final then, and a position set meanwhile gives way), and once
// more on the first move that shows the real frame (the window manager
// framing it), unless the guess was right; then it goes.
class TPlacement : public QObject {
  public:
    TPlacement(QWidget* Window, TPlacementRule Rule) : QObject(Window), FWindow(Window), FRule(std::move(Rule)) {
        FGuess = GuessedFrameMargins(Window);
        Apply(FWindow, FRule, FGuess);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FWindow) return false;
        if (Event->type() == QEvent::Show) {
            FGuess = GuessedFrameMargins(FWindow);
            Apply(FWindow, FRule, FGuess);
            return false;
        }
        if ((Event->type() != QEvent::Move && Event->type() != QEvent::Resize) || !FWindow->isVisible()) return false;
        const QMargins frame = MarginsOf(FWindow);
        if (frame.isNull()) return false;  // not framed yet, or never (no window manager)
        if (frame != FGuess) Apply(FWindow, FRule, frame);
        FWindow->removeEventFilter(this);
        deleteLater();
        return false;
    }

  private:
    QWidget* FWindow;
    TPlacementRule FRule;
    QMargins FGuess;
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
    Window->installEventFilter(new TPlacement(Window, std::move(Rule)));
}

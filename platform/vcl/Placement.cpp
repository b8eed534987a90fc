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

void Apply(QWidget* Window, const TPlacementRule& Rule, const QMargins& Frame) {
    const QSize outer = Window->size().grownBy(Frame);
    const QPoint at = Rule(outer, WorkArea(Window));
    // Before the window exists on the screen's side, a position is its
    // frame's, and the window manager keeps to it. Once it exists (as it is
    // being shown), Qt moves its inside by the frame it knows of, which is
    // none until the window manager has framed it: the inside goes where
    // the frame, as guessed, puts it.
    if (!Window->testAttribute(Qt::WA_WState_Created)) {
        Window->move(at);
        return;
    }
    const QPoint known = Window->geometry().topLeft() - Window->pos();
    Window->move(at + QPoint(Frame.left(), Frame.top()) - known);
}

// Applies the rule again as the window is shown (its size and the frame
// guess are final then, and a position set meanwhile gives way), and once
// more on the first move, resize or paint that shows the real frame (the
// window manager framing it), unless the frame already stands where the
// rule wants it; then it goes.
class TPlacement : public QObject {
  public:
    TPlacement(QWidget* Window, TPlacementRule Rule) : QObject(Window), FWindow(Window), FRule(std::move(Rule)) {
        Apply(FWindow, FRule, GuessedFrameMargins(Window));
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FWindow) return false;
        if (Event->type() == QEvent::Show) {
            Apply(FWindow, FRule, GuessedFrameMargins(FWindow));
            return false;
        }
        const QEvent::Type type = Event->type();
        if ((type != QEvent::Move && type != QEvent::Resize && type != QEvent::Paint) || !FWindow->isVisible())
            return false;
        const QMargins frame = MarginsOf(FWindow);
        if (frame.isNull()) return false;  // not framed yet, or never (no window manager)
        const QRect outer = FWindow->frameGeometry();
        if (outer.topLeft() != FRule(outer.size(), WorkArea(FWindow))) Apply(FWindow, FRule, frame);
        FWindow->removeEventFilter(this);
        deleteLater();
        return false;
    }

  private:
    QWidget* FWindow;
    TPlacementRule FRule;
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

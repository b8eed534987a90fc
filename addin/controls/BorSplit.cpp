// The splitter bar. The maximum keeps MinSize of room for the control that
// fills the parent (or its own minimum, when larger): the parent's extent
// less every other aligned control. A filler already below its minimum is
// not squeezed further.
// Esc during a drag is caught by an application event filter that stands
// in for the active control's key handler for the drag's duration.
#include "BorSplit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

// Draws a thin bar and turns a drag on it into a new size for the neighbouring control. A press
// finds that control and fixes the largest size, each move recomputes FSplit and FNewSize and
// shifts a dotted overlay, and only the release resizes anything. FControl is non-null exactly
// while a drag runs, and the move, release and Esc handlers test it first. Release and Esc both
// finish through StopSizing.
class TSplitter::Bar : public QWidget {
  public:
    explicit Bar(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        show();
        raise();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QBrush(QColor(64, 64, 64), Qt::Dense4Pattern));
    }
};

TSplitter::TSplitter(QWidget* parent, TAlign align) : QWidget(parent), FAlign(align) {
    setObjectName("Splitter");
    SetAlign(align);
}

// The overlay is a child of the parent widget, not of the splitter, so it would outlive the
// splitter if it were not deleted here.
TSplitter::~TSplitter() {
    if (FFiltering) qApp->removeEventFilter(this);
    delete FBar;
}

// Fixes the thickness at 3 pixels and frees the other axis again, since an earlier alignment may
// have fixed it.
void TSplitter::SetAlign(TAlign align) {
    FAlign = align;
    if (Vertical()) {
        setFixedWidth(3);
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
        setCursor(Qt::SplitHCursor);
    } else {
        setFixedHeight(3);
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setCursor(Qt::SplitVCursor);
    }
}

void TSplitter::SetBeveled(bool beveled) {
    FBeveled = beveled;
    update();
}

QColor TSplitter::Color() const { return FParentColor ? palette().window().color() : FColor; }

void TSplitter::SetColor(const QColor& c) {
    FColor = c;
    FParentColor = false;
    update();
}

void TSplitter::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QRect r = rect();
    p.fillRect(r, Color());
    if (!FBeveled) return;
    // The frame is stretched past both ends of the bar so that its short edges fall outside the
    // widget and are clipped. On a vertical bar this leaves a light line at x = 2 and a dark one
    // at x = 0, with the base colour between them.
    if (Vertical())
        r.adjust(1, -2, -1, 2);
    else
        r.adjust(-2, 1, 2, -1);
    r.translate(1, 1);
    p.setPen(palette().light().color());
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.translate(-2, -2);
    p.setPen(palette().dark().color());
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Probes the point one pixel beyond the bar on its aligned side, level with the bar's top left
// corner, and returns the visible sibling that covers it. A sibling therefore has to touch the bar
// to be found.
QWidget* TSplitter::FindControl() const {
    QWidget* parent = parentWidget();
    if (!parent) return nullptr;
    QPoint probe;
    const QRect g = geometry();
    switch (FAlign) {
    case alTop:
        probe = QPoint(g.left(), g.top() - 1);
        break;
    case alBottom:
        probe = QPoint(g.left(), g.bottom() + 1);
        break;
    case alLeft:
        probe = QPoint(g.left() - 1, g.top());
        break;
    case alRight:
        probe = QPoint(g.right() + 1, g.top());
        break;
    }
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && w != this && !w->isWindow() && w->isVisible() && w->geometry().contains(probe)) return w;
    }
    return nullptr;
}

void TSplitter::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    QWidget* control = FindControl();
    if (!control) return;
    FControl = control;
    FDownPos = e->position().toPoint();
    QWidget* parent = parentWidget();
    auto* box = qobject_cast<QBoxLayout*>(parent->layout());
    // Every aligned control on the bar's axis takes room; the filling one
    // (stretch > 0) is what MinSize protects, and it keeps its own minimum
    // too: squeezed below it, its parts would lie over one another.
    int taken = 0;
    int keep = MinSize;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // The overlay shares the parent but takes no room.
        if (!w || w->isWindow() || !w->isVisible() || w == FBar) continue;
        if (box) {
            int i = box->indexOf(w);
            if (i < 0) continue;
            if (box->stretch(i) > 0) {
                const QSize least = w->minimumSize().expandedTo(w->minimumSizeHint());
                keep = std::max(keep, Vertical() ? least.width() : least.height());
                continue;
            }
        }
        taken += Vertical() ? w->width() : w->height();
    }
    int extent = Vertical() ? parent->contentsRect().width() : parent->contentsRect().height();
    const int now = Vertical() ? control->width() : control->height();
    // Since taken includes the control itself, its present size is added back. With a parent 400
    // wide, a control of 100, a bar of 3 and a filler that needs 50, the maximum is 400 - 50 - 103
    // + 100 = 347, which leaves the filler exactly 50. The outer max keeps a control that already
    // exceeds this from being forced to shrink, as long as the filler still has MinSize.
    FMaxSize = std::max(std::min(now, extent - MinSize - taken + now), extent - keep - taken + now);
    // A zero movement gives FSplit and FNewSize their starting values, so a release without any
    // move has a size to apply.
    CalcSplitSize(FDownPos.x(), FDownPos.y());
    qApp->installEventFilter(this);
    FFiltering = true;
    ShowBar();
    if (OnBeginSplit) OnBeginSplit(this);
}

// Coordinates are relative to the splitter, which stays put during the drag, so they can be
// compared with FDownPos. Moving 20 pixels right makes a control of 100 on the left 120 wide, but
// one on the right 80.
void TSplitter::CalcSplitSize(int x, int y) {
    if (!FControl) return;
    int split = Vertical() ? x - FDownPos.x() : y - FDownPos.y();
    int size = Vertical() ? FControl->width() : FControl->height();
    int newSize = (FAlign == alLeft || FAlign == alTop) ? size + split : size - split;
    int clamped = std::max(MinSize, std::min(newSize, FMaxSize));
    // The overlay has to stop where the size stops. With alLeft, a size of 100 and a movement of
    // -90, the new size of 10 is raised to 30 and the split becomes -70.
    if (clamped != newSize) {
        if (FAlign == alRight || FAlign == alBottom)
            split -= clamped - newSize;
        else
            split += clamped - newSize;
    }
    FSplit = split;
    FNewSize = clamped;
}

void TSplitter::ShowBar() {
    if (!FBar) FBar = new Bar(parentWidget());
    // The overlay and the splitter have the same parent, so the splitter's geometry can be used
    // without mapping.
    QRect r = geometry();
    if (Vertical())
        r.translate(FSplit, 0);
    else
        r.translate(0, FSplit);
    FBar->setGeometry(r);
    FBar->raise();
    FBar->update();
}

void TSplitter::mouseMoveEvent(QMouseEvent* e) {
    if (!FControl) return;
    CalcSplitSize(e->position().toPoint().x(), e->position().toPoint().y());
    ShowBar();
}

void TSplitter::mouseReleaseEvent(QMouseEvent* e) {
    if (!FControl || e->button() != Qt::LeftButton) return;
    QWidget* c = FControl;
    const bool inLayout = parentWidget()->layout() != nullptr;
    if (Vertical()) {
        // A layout would undo a plain resize, so there the size is fixed instead. Without a
        // layout, a control on the right or bottom also moves so that its far edge stays: x 300
        // and width 100 become x 280 and width 120.
        if (inLayout)
            c->setFixedWidth(FNewSize);
        else if (FAlign == alLeft)
            c->resize(FNewSize, c->height());
        else
            c->setGeometry(c->x() - (FNewSize - c->width()), c->y(), FNewSize, c->height());
    } else {
        if (inLayout)
            c->setFixedHeight(FNewSize);
        else if (FAlign == alTop)
            c->resize(c->width(), FNewSize);
        else
            c->setGeometry(c->x(), c->y() - (FNewSize - c->height()), c->width(), FNewSize);
    }
    StopSizing();
}

bool TSplitter::eventFilter(QObject* watched, QEvent* event) {
    if (FControl && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        StopSizing();
        // Swallowing the key keeps Esc from also closing a dialog around the splitter. The control
        // was never resized, so there is nothing to restore.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// OnEndSplit comes last, so the handler already sees IsSplitting() as false and the event filter
// gone. It runs after a cancelled drag too.
void TSplitter::StopSizing() {
    delete FBar;
    FBar = nullptr;
    FControl = nullptr;
    if (FFiltering) qApp->removeEventFilter(this);
    FFiltering = false;
    if (OnEndSplit) OnEndSplit(this);
}

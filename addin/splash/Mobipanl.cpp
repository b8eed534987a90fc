// TMobilePanel; see Mobipanl.h.
#include "Mobipanl.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

// Four one-pixel lines along the panel's shifted rectangle, on a widget over
// the parent that lets the mouse through.
class TMobilePanel::Outline : public QWidget {
  public:
    explicit Outline(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // With no background filled in, the parent and its other children stay visible inside the
        // outline.
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QRect Band;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QPen pen(Qt::black, 1, Qt::DotLine);
        pen.setDashOffset(0);
        // A solid white line goes down first and black dots over it, so the outline shows on light
        // and on dark surfaces.
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(Band.adjusted(0, 0, -1, -1));
        p.setPen(pen);
        p.drawRect(Band.adjusted(0, 0, -1, -1));
    }
};

TMobilePanel::TMobilePanel(QWidget* parent) : QFrame(parent) { setFrameStyle(QFrame::Panel | QFrame::Raised); }

// The overlay is a child of the parent widget, so it would outlive this panel if not deleted here;
// the QPointer is null when the parent has already destroyed it.
TMobilePanel::~TMobilePanel() { delete FOutline.data(); }

void TMobilePanel::SetRubberBand(bool on) {
    FRubberBand = on;
    // mouseReleaseEvent adds FDx and FDy in both modes, so an offset left from an outline drag
    // would shift the panel again.
    if (!on) {
        FDx = 0;
        FDy = 0;
    }
}

void TMobilePanel::SetAutoSize(bool on) {
    FAutoSize = on;
    AdjustSize();
}

void TMobilePanel::SetWordWrap(bool on) {
    FWordWrap = on;
    AdjustSize();
}

void TMobilePanel::SetCaption(const QString& c) {
    FCaption = c;
    AdjustSize();
    update();
}

void TMobilePanel::changeEvent(QEvent* e) {
    QFrame::changeEvent(e);
    if (e->type() == QEvent::FontChange) AdjustSize();
}

void TMobilePanel::AdjustSize() {
    if (!FAutoSize || Loading) return;
    int flags = Qt::TextExpandTabs | (FWordWrap ? Qt::TextWordWrap : 0);
    QRect r = fontMetrics().boundingRect(contentsRect(), flags, FCaption);
    resize(r.width() + 4, r.height() + 2);
}

void TMobilePanel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    if (FCaption.isEmpty()) return;
    QPainter p(this);
    p.drawText(contentsRect(), Qt::AlignCenter | (FWordWrap ? Qt::TextWordWrap : 0), FCaption);
}

QRect TMobilePanel::OutlineRect() const { return geometry().translated(FDx, FDy); }

void TMobilePanel::DrawOutline() {
    if (!parentWidget()) return;
    if (!FOutline) FOutline = new Outline(parentWidget());
    auto* o = static_cast<Outline*>(FOutline.data());
    // The overlay takes the parent's whole area at each call, so Band can use the parent's
    // coordinates.
    o->setGeometry(parentWidget()->rect());
    o->Band = OutlineRect();
    o->raise();
    o->show();
    o->update();
    FOutlineShown = true;
}

void TMobilePanel::EraseOutline() {
    if (FOutline) FOutline->hide();
    FOutlineShown = false;
}

void TMobilePanel::mousePressEvent(QMouseEvent* e) {
    FDown = e->position().toPoint();
    QFrame::mousePressEvent(e);
}

void TMobilePanel::mouseMoveEvent(QMouseEvent* e) {
    QFrame::mouseMoveEvent(e);
    if (!(e->buttons() & Qt::LeftButton) || Fixed) return;
    QPoint at = e->position().toPoint();
    FDragging = true;
    if (FRubberBand) {
        if (FOutlineShown) EraseOutline();
        FDx = at.x() - FDown.x();
        FDy = at.y() - FDown.y();
        DrawOutline();
        return;
    }
    if (FMoving) return;
    FMoving = true;
    // The position is relative to the panel: pressed at x 10 and now at 14, the panel goes 4 right
    // and the pointer is over 10 again. It is read once, before either move, so both steps use the
    // same position.
    move(x(), y() + at.y() - FDown.y());
    move(x() + at.x() - FDown.x(), y());
    FMoving = false;
}

void TMobilePanel::mouseReleaseEvent(QMouseEvent* e) {
    QFrame::mouseReleaseEvent(e);
    // A plain click neither moves the panel nor calls OnMoved.
    if (!FDragging) return;
    if (FRubberBand) {
        EraseOutline();
        QPoint at = e->position().toPoint();
        FDx = at.x() - FDown.x();
        FDy = at.y() - FDown.y();
    }
    // An outline drag moves the panel only here; in the other mode both offsets are 0 and the
    // panel already stands in place.
    move(x() + FDx, y() + FDy);
    if (OnMoved) OnMoved(this, y(), x());
    FDragging = false;
}

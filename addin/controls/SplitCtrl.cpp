// The split line lives on a transparent child of the owner form that lets
// the mouse through; it exists only between StartSplit and FinishSplit.
#include "SplitCtrl.h"

#include <QPainter>

// Runs a splitter drag in three steps: StartSplit takes the mouse and builds the overlay,
// MoveSplit records one coordinate and redraws the line, and FinishSplit turns the last position
// into the target's new size. The target keeps its old size until then. FPosition stays in the
// splitter's client coordinates, and MapClientPoint converts it to the form's for drawing and to
// the target's for sizing.
class TSplitControl::Overlay : public QWidget {
  public:
    explicit Overlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(parent->rect());
        raise();
        show();
    }
    QLine line;
    int thickness = 1;

  protected:
    void paintEvent(QPaintEvent*) override {
        if (line.isNull()) return;
        QPainter p(this);
        p.setPen(QPen(QColor(128, 128, 128), thickness, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(line);
    }
};

TSplitControl::TSplitControl(QWidget* ownerForm) : FOwnerForm(ownerForm) {}

TSplitControl::~TSplitControl() { delete FOverlay; }

void TSplitControl::MapClientPoint(QWidget* target, QWidget* source, const QPoint& p, QPoint& result) {
    result = target->mapFromGlobal(source->mapToGlobal(p));
}

void TSplitControl::StartSplit(QWidget* splitter, QWidget* target) {
    FSplitter = splitter;
    FTarget = target;
    splitter->grabMouse();
    // A 300 x 4 splitter is horizontal and moves in y; a square one counts as vertical.
    FHorizontal = splitter->width() > splitter->height();
    FPosition = QPoint(0, 0);
    delete FOverlay;
    FOverlay = new Overlay(FOwnerForm);
    FOverlay->thickness = FHorizontal ? splitter->height() : splitter->width();
    DrawSplitLine();
}

void TSplitControl::DrawSplitLine() {
    if (!FOverlay || !FSplitter) return;
    QPoint p;
    MapClientPoint(FOwnerForm, FSplitter, FPosition, p);
    // The pen is centred on the line, so shift it by half its thickness to
    // cover the splitter's own band.
    int half = FOverlay->thickness / 2;
    // A 300 x 5 splitter at form point (0, 100) has half = 2, so its line runs along y = 102 from
    // x = 0 to 300.
    if (FHorizontal)
        FOverlay->line = QLine(p.x(), p.y() + half, p.x() + FSplitter->width(), p.y() + half);
    else
        FOverlay->line = QLine(p.x() + half, p.y(), p.x() + half, p.y() + FSplitter->height());
    FOverlay->update();
}

void TSplitControl::MoveSplit(int x, int y) {
    if (!IsSplitting()) return;
    if (FHorizontal)
        FPosition.setY(y);
    else
        FPosition.setX(x);
    DrawSplitLine();
}

void TSplitControl::FinishSplit() {
    if (!IsSplitting()) return;
    delete FOverlay;
    FOverlay = nullptr;
    QPoint p;
    // Done while FSplitter is still set. Measured from the target's top left corner, the point is
    // the new size itself: target top at 40, splitter at 200, moved down 25, gives height 185.
    if (FTarget) MapClientPoint(FTarget, FSplitter, FPosition, p);
    FSplitter->releaseMouse();
    FSplitter = nullptr;
    if (!FTarget) return;
    const bool inLayout = FTarget->parentWidget() && FTarget->parentWidget()->layout();
    if (FHorizontal) {
        int h = std::max(0, p.y());
        // A layout would undo a plain resize at its next pass.
        if (inLayout)
            FTarget->setFixedHeight(h);
        else
            FTarget->resize(FTarget->width(), h);
    } else {
        int w = std::max(0, p.x());
        if (inLayout)
            FTarget->setFixedWidth(w);
        else
            FTarget->resize(w, FTarget->height());
    }
    FTarget = nullptr;
}

// TCubeSpin; see Ccube.h. The geometry keeps the original integer rules
// (truncation toward zero, integer perspective), since the look of the
// animation depends on them.
#include "Ccube.h"

#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

std::array<float, 360>& SineTable() {
    static std::array<float, 360> table{};
    return table;
}

// Fills one entry per whole degree, so t[30] is about 0.5 and t[90] is 1. Every constructor runs
// this on the one shared table and writes the same values again.
void BuildSineTable() {
    auto& t = SineTable();
    for (int i = 0; i < 360; ++i) t[i] = static_cast<float>(std::sin(i * M_PI / 180.0));
}

// Corner numbers follow kCorners in Layout: 0 to 3 form the ring at z = -1, 4 to 7 the ring at z =
// +1, and the last four edges join them. Each ring is listed end to start so that DrawCube can
// carry on from the previous point.
const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                           {6, 7}, {7, 4}, {4, 0}, {5, 1}, {6, 2}, {7, 3}};
// Corners go round each face in order; any other order would make the polygon cross itself. The
// first three also choose the face's colour when shading is off.
const std::array<std::array<int, 4>, 6> kFaces = {
    {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};

}  // namespace

TCubeSpin::TCubeSpin(QWidget* parent) : QWidget(parent), FColor(palette().color(QPalette::Button)) {
    BuildSineTable();
    // The control paints every pixel itself and never erases first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    Layout();
}

TCubeSpin::~TCubeSpin() { SetContinuous(false); }

// Brings any angle into the table's range by whole turns: -90 becomes 270 and 450 becomes 90.
float TCubeSpin::Sin(int a) {
    while (a < 0) a += 360;
    while (a > 359) a -= 360;
    return SineTable()[a];
}

void TCubeSpin::SetSpins(int x, int y, int z) {
    if (x == FXSpin && y == FYSpin && z == FZSpin) return;
    // The remainder in C++ keeps the sign, hence the second step: -10 gives -10, then 350.
    auto norm = [](int v) { return ((v % 360) + 360) % 360; };
    FXSpin = norm(x);
    FYSpin = norm(y);
    FZSpin = norm(z);
    // repaint() draws at once where update() would wait, so OnSpin runs after the new angles are
    // on a visible control.
    repaint();
    if (OnSpin) OnSpin(this);
}

// Hide is added only at the moment Faces is switched on. A later call may drop Hide and keep
// Faces.
void TCubeSpin::SetOptions(TCubeDispOpts o) {
    // Faces need the rearmost corner, which only the hiding mode finds.
    if ((o & Opt(TCubeDispOpt::cdoFaces)) && !(FOptions & Opt(TCubeDispOpt::cdoFaces))) o |= Opt(TCubeDispOpt::cdoHide);
    if (o == FOptions) return;
    FOptions = o;
    update();
}

void TCubeSpin::SetColor(const QColor& c) {
    FColor = c;
    update();
}

void TCubeSpin::SetFontColor(const QColor& c) {
    FFontColor = c;
    update();
}

void TCubeSpin::SetContinuous(bool on) {
    if (on == Continuous()) return;
    if (!on) {
        delete FTimer;
        FTimer = nullptr;
        return;
    }
    // Line height and total height are measured only here, so Credits and the font should be set
    // before the animation starts. The text begins just below the lower edge.
    FLineHeight = QFontMetrics(font()).height();
    FTotalHeight = static_cast<int>(Credits.size()) * FLineHeight;
    TextOffset = height();
    FTimer = new QTimer(this);
    FTimer->setInterval(1);
    connect(FTimer, &QTimer::timeout, this, [this] { Step(); });
    FTimer->start();
}

// Advances the axes that are switched on. With all three off the angles stay equal, SetSpins
// returns early, and the credits stand still too, because they move only in paintEvent.
void TCubeSpin::Step() {
    SetSpins(FXSpin + (XSpinOn ? SpinInc : 0), FYSpin + (YSpinOn ? SpinInc : 0), FZSpin + (ZSpinOn ? SpinInc : 0));
}

void TCubeSpin::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Layout();
}

// Derives everything that depends on the size. For 200 by 120, FS is 120 / 4 = 30, the corners lie
// at plus or minus 30, the centre is (100, 60) and FDivisor is 30 * 8 = 240.
void TCubeSpin::Layout() {
    static const int kCorners[8][3] = {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1},
                                       {-1, -1, 1},  {-1, 1, 1},  {1, 1, 1},  {1, -1, 1}};
    FS = std::min(width(), height()) / 4;
    for (int i = 0; i < 8; ++i) FModel[i] = {kCorners[i][0] * FS, kCorners[i][1] * FS, kCorners[i][2] * FS};
    FEye = 8;
    FCx = width() / 2;
    FCy = height() / 2;
    FDivisor = FS * FEye;
    if (parentWidget() && width() > 0 && height() > 0)
        FBitmap = QPixmap(size());
    else
        FBitmap = QPixmap();
    // A new pixmap has undefined contents, so the next frame must fill the background even when
    // cdoErase is off.
    FFirstFrame = true;
    update();
}

// Turns the model corners by the three angles. It starts from FModel each time, so the truncation
// to integers does not add up over the frames. With all angles 0 the matrix is the identity.
void TCubeSpin::Rotate() {
    float a = Sin(FXSpin), b = Cos(FXSpin), c = Sin(FYSpin), d = Cos(FYSpin), e = Sin(FZSpin), f = Cos(FZSpin);
    float m[3][3] = {{d * f, -d * e, -c},
                     {-c * a * f + e * b, c * a * e + f * b, -d * a},
                     {c * b * f + e * a, -c * b * e + f * a, d * b}};
    std::copy(&m[0][0], &m[0][0] + 9, &FMatrix[0][0]);
    for (int i = 0; i < 8; ++i) {
        const P3& p = FModel[i];
        int r[3];
        for (int row = 0; row < 3; ++row)
            r[row] = static_cast<int>(p.x * FMatrix[row][0] + p.y * FMatrix[row][1] + p.z * FMatrix[row][2]);
        FRotated[i] = {r[0], r[1], r[2]};
    }
    // The rearmost corner is the one with the smallest z; on a tie the lowest number wins. Without
    // cdoHide it stays 0.
    FRear = 0;
    if (FOptions & Opt(TCubeDispOpt::cdoHide))
        for (int i = 1; i < 8; ++i)
            if (FRotated[i].z < FRotated[FRear].z) FRear = i;
}

QPoint TCubeSpin::Project(int i) const {
    const P3& p = FRotated[i];
    // Hiding mode uses a plain parallel view. In the other mode, with FS = 30, a corner at x = 30
    // and z = 30 moves out to 30 + 900 / 240 = 33.
    if (FOptions & Opt(TCubeDispOpt::cdoHide)) return {p.x + FCx, p.y + FCy};
    // Integer perspective: nearer corners (larger z) spread out.
    return {p.x + p.x * p.z / FDivisor + FCx, p.y + p.y * p.z / FDivisor + FCy};
}

QColor TCubeSpin::FaceColour(const std::array<int, 4>& face) const {
    bool colour = FOptions & Opt(TCubeDispOpt::cdoColor);
    if (FOptions & Opt(TCubeDispOpt::cdoShade)) {
        int lo = FRotated[face[0]].z, hi = lo;
        for (int k : face) {
            lo = std::min(lo, FRotated[k].z);
            hi = std::max(hi, FRotated[k].z);
        }
        // The more a face tilts in depth, the darker it gets: a spread of 0 gives 255, and a
        // spread of FS gives 255 - 64 = 191. The division needs FS above 0, which paintEvent
        // checks before drawing.
        int v = std::max(0, 255 - (std::abs(hi - lo) * 64) / FS);
        return colour ? QColor(v / 2, v / 4, v) : QColor(v, v, v);
    }
    int i = face[0], j = face[1], k = face[2];
    if (colour) return QColor((64 * i) & 0xFF, (64 * j) & 0xFF, (64 * k) & 0xFF);
    // Face {4, 5, 6, 7} gives (256 + 80 + 6) % 256 = 86.
    int g = (64 * i + 16 * j + k) % 256;
    return QColor(g, g, g);
}

void TCubeSpin::DrawCube(QPainter& p, const QColor& pen) {
    p.setPen(pen);
    bool hide = FOptions & Opt(TCubeDispOpt::cdoHide);
    if (FOptions & Opt(TCubeDispOpt::cdoFaces)) {
        for (const auto& face : kFaces) {
            // The three faces that meet at the rearmost corner are left out. In the parallel view
            // the other three do not cover each other, so no sorting by depth is needed.
            if (std::find(face.begin(), face.end(), FRear) != face.end()) continue;
            QPolygon poly;
            for (int k : face) poly << Project(k);
            p.setBrush(FaceColour(face));
            p.drawPolygon(poly);
        }
        return;
    }
    // A pen position as on a canvas: a new move only when the edge does not
    // start where the last one ended.
    QPoint at = Project(0);
    int last = 0;
    for (const auto& e : kEdges) {
        // A skipped edge leaves at and last alone. With corner 1 at the rear, edges 0-1 and 1-2
        // are skipped, last is still 0, and edge 2-3 therefore projects corner 2 afresh.
        if (hide && (e[0] == FRear || e[1] == FRear)) continue;
        if (e[0] != last) at = Project(e[0]);
        QPoint to = Project(e[1]);
        p.drawLine(at, to);
        at = to;
        last = e[1];
    }
}

void TCubeSpin::paintEvent(QPaintEvent*) {
    // Layout makes no pixmap while there is no parent, so it is made up for here once there is
    // one.
    if (FBitmap.isNull() && parentWidget() && width() > 0 && height() > 0) FBitmap = QPixmap(size());
    bool erase = FFirstFrame || (FOptions & Opt(TCubeDispOpt::cdoErase));
    // A control under 4 pixels has no cube to draw (s = 0), and the
    // perspective divisor would be 0.
    bool drawable = FS > 0;
    if (drawable) Rotate();
    QPainter screen(this);
    // Drawing straight to the screen shows a black cube without credits, and the text offset does
    // not move.
    if (!(FOptions & Opt(TCubeDispOpt::cdoDblBuf)) || FBitmap.isNull()) {
        if (erase) screen.fillRect(rect(), FColor);
        if (drawable) DrawCube(screen, Qt::black);
    } else {
        {
            QPainter off(&FBitmap);
            if (erase) off.fillRect(rect(), FColor);
            if (drawable) {
                DrawCube(off, Qt::white);
                off.setFont(font());
                off.setPen(FFontColor);
                off.setBrush(Qt::NoBrush);
                QFontMetrics fm(font());
                for (int i = 0; i < Credits.size(); ++i) {
                    int w = fm.horizontalAdvance(Credits[i]);
                    // y is the top of the line, while drawText expects the baseline, hence the
                    // ascent added below.
                    int y = i * FLineHeight + TextOffset;
                    off.drawText(width() / 2 - w / 2, y + fm.ascent(), Credits[i]);
                }
            }
        }
        screen.drawPixmap(0, 0, FBitmap);
        // Each buffered paint moves the credits up one pixel. With height 120 and a total of 75
        // the offset runs from 120 down to -75, where the last line has left the top, and then
        // starts again at 120.
        --TextOffset;
        if (TextOffset < -FTotalHeight) TextOffset = height();
    }
    FFirstFrame = false;
}

// The popup help box. What it does not paint itself (the corners beside the
// shadow, every other pixel of the shadow bands) shows the screen beneath:
// the copy of it taken as the box shows, or, without one, the screen itself
// through the window's transparent background.
#include "PopHelpW.h"

#include "rtl/Ansi.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

namespace {

QColor FromColour(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Line breaks of the system's texts are CR LF.
QString Shown(const std::string& text) {
    QString s = AnsiToQString(text);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

constexpr int kTextFlags = Qt::TextWordWrap | Qt::TextExpandTabs;

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName("HelpWindow");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    QFont f("System");
    f.setPixelSize(17);
    f.setBold(true);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
}

void THelpWindow::FitToText() {
    const QFontMetrics fm(font());
    const QString text = Shown(FText);
    QRect r;
    if (FWrapWidth > 0)
        r = fm.boundingRect(QRect(1, 0, FWrapWidth - 1, 1 << 20), kTextFlags, text);
    else
        r = fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, text);
    const int w = r.width() + 13, h = r.height() + 13;
    int left = FAnchorX - w / 2, top = FAnchorY;
    QScreen* screen = QGuiApplication::screenAt(QPoint(FAnchorX, FAnchorY));
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect sg = screen ? screen->geometry() : QRect(0, 0, 1 << 20, 1 << 20);
    if (left < sg.left()) left = sg.left();
    if (top < sg.top()) top = sg.top();
    if (left + w > sg.left() + sg.width()) left = sg.left() + sg.width() - w;
    if (top + h > sg.top() + sg.height()) top = sg.top() + sg.height() - h;
    setGeometry(left, top, w, h);
}

void THelpWindow::showEvent(QShowEvent* event) {
    FitToText();
    // The box is not on the screen yet: the grab is what it will cover.
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QPoint at = pos() - screen->geometry().topLeft();
        FBackdrop = screen->grabWindow(0, at.x(), at.y(), width(), height());
    }
    QWidget::showEvent(event);
}

void THelpWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    if (!FBackdrop.isNull()) p.drawPixmap(rect(), FBackdrop);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(FromColour(FColour));
    p.drawRect(0, 0, w - 9, h - 9);
    p.setPen(Qt::black);
    p.drawText(QRect(3, 3, w - 13, h - 13), kTextFlags, Shown(FText));
    // The shadow: an 8 x 8 checker of rows $AA and $55, black where the
    // pattern's bit is 0, the screen showing through where it is 1.
    auto band = [&](int x0, int y0, int x1, int y1) {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if ((x + y) & 1) p.drawPoint(x, y);
    };
    band(8, h - 8, w, h);
    band(w - 8, 8, w, h - 8);
}

void THelpWindow::Finish() {
    if (!FShowing) return;
    FShowing = false;
    if (OnDone) OnDone();
}

void THelpWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    Finish();
}

void THelpWindow::keyPressEvent(QKeyEvent* event) {
    event->accept();
    Finish();
}

void THelpWindow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    Finish();
}

void THelpWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    // Only a box that was active can be deactivated: a popup may report
    // itself inactive before it ever was.
    if (isActiveWindow())
        FWasActive = true;
    else if (FWasActive)
        Finish();
}

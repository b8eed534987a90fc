// The speed-button glyphs; see Glyphs.h. Each is drawn on a 16 x 16 grid and
// rendered at 16 and 32 pixels, so that it stays sharp on a scaled screen.
#include "Glyphs.h"

#include "Controls.h"

#include <QBoxLayout>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

namespace {

// Draw picks a picture by its TGlyph value and builds it from the small shape helpers, Render
// scales it onto a transparent pixmap, and GlyphIcon puts two sizes into one icon, which SetGlyph
// and AddToolButton hand to a button. Coordinates are grid units, x to the right and y down. The
// pen and brush are state the helpers share: they set what they need and do not restore it, so
// what follows a helper sets its own or draws with what was left.
const QColor kInk(0x30, 0x30, 0x30);
const QColor kPaper(0xff, 0xff, 0xff);
const QColor kFolder(0xe8, 0xb8, 0x40);
const QColor kRed(0xc0, 0x20, 0x20);
const QColor kGreen(0x20, 0x90, 0x30);
const QColor kBlue(0x20, 0x50, 0xb0);

// The size is in grid pixels, not points, so the painter's scale applies to it: 8 gives letters of
// 8 pixels in the small picture and 16 in the large one, whatever the screen's dots per inch.
void Text(QPainter& p, const QRectF& r, const QString& s, int pixel, bool bold = true, QColor c = kInk) {
    QFont f("Sans");
    f.setPixelSize(pixel);
    f.setBold(bold);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, s);
}

void Page(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
}

// The top edge runs 2 units below y for 40% of the width, then rises to reach y at the half. With
// x 0.5 and w 15 the slope lies between 6.5 and 8. The height h counts from y, the raised part
// included.
void Folder(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
    QPainterPath f;
    f.moveTo(x, y + 2);
    f.lineTo(x + w * 0.4, y + 2);
    f.lineTo(x + w * 0.5, y);
    f.lineTo(x + w, y);
    f.lineTo(x + w, y + h);
    f.lineTo(x, y + h);
    f.closeSubpath();
    p.setPen(QPen(kInk, 1));
    p.setBrush(kFolder);
    p.drawPath(f);
}

// The handle starts at 0.75 r on both axes, about 1.06 r from the centre and so just outside the
// rim, and ends at 1.9 r. Callers must leave room for it: centre 6.5 with r 4.5 ends at 15.05 of
// 16.
void Lens(QPainter& p, qreal cx, qreal cy, qreal r) {
    p.setBrush(QColor(0xd8, 0xe8, 0xff));
    p.setPen(QPen(kInk, 1.5));
    p.drawEllipse(QPointF(cx, cy), r, r);
    p.setPen(QPen(kInk, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx + r * 0.75, cy + r * 0.75), QPointF(cx + r * 1.9, cy + r * 1.9));
}

// Flat caps end the arms exactly 3 units from the centre, so a centre of 12.5 reaches 15.5 and
// stays on the grid.
void Plus(QPainter& p, qreal cx, qreal cy, QColor c = kGreen) {
    p.setPen(QPen(c, 2.2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(cx - 3, cy), QPointF(cx + 3, cy));
    p.drawLine(QPointF(cx, cy - 3), QPointF(cx, cy + 3));
}

// r is measured along each axis, half the side of the square the strokes span; the round caps
// reach a little beyond it.
void Cross(QPainter& p, qreal cx, qreal cy, qreal r) {
    p.setPen(QPen(kRed, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx - r, cy - r), QPointF(cx + r, cy + r));
    p.drawLine(QPointF(cx - r, cy + r), QPointF(cx + r, cy - r));
}

// Odd lines are cut to 70% to look like ragged text. With x 4, y 4, w 5 and n 4 they lie at y 4,
// 6.5, 9 and 11.5 and end at x 9, 7.5, 9 and 7.5.
void Lines(QPainter& p, qreal x, qreal y, qreal w, int n, qreal step = 2.5) {
    p.setPen(QPen(kInk, 1));
    for (int i = 0; i < n; ++i)
        p.drawLine(QPointF(x, y + i * step), QPointF(x + w * (i % 2 ? 0.7 : 1.0), y + i * step));
}

// The order makes the overlap: the body covers the lower edge of the sheet going in, and the sheet
// coming out, from 10.5 down, covers the body, which ends at 12.5.
void Printer(QPainter& p) {
    Page(p, QRectF(4.5, 1.5, 7, 5));
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(0xb0, 0xb0, 0xb0));
    p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1, 1);
    Page(p, QRectF(4.5, 10.5, 7, 4));
    p.setPen(kGreen);
    p.drawPoint(QPointF(12.5, 8.5));
}

// Later shapes paint over earlier ones, so the order within a case matters. There is no default: a
// TGlyph value without a case leaves the picture fully transparent.
void Draw(QPainter& p, TGlyph g) {
    switch (g) {
    case TGlyph::Search:
        Lens(p, 6.5, 6.5, 4.5);
        break;
    case TGlyph::Stop: {
        p.setPen(QPen(kInk, 1));
        p.setBrush(kRed);
        QPolygonF oct;
        for (QPointF q : {QPointF(5, 1.5), QPointF(11, 1.5), QPointF(14.5, 5), QPointF(14.5, 11), QPointF(11, 14.5),
                          QPointF(5, 14.5), QPointF(1.5, 11), QPointF(1.5, 5)})
            oct << q;
        p.drawPolygon(oct);
        p.setPen(QPen(kPaper, 2));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
        break;
    }
    case TGlyph::Clear:
        Page(p, QRectF(2.5, 1.5, 9, 13));
        Lines(p, 4, 4, 5, 4);
        Cross(p, 11.5, 11.5, 3);
        break;
    case TGlyph::Binary:
        Text(p, QRectF(0, 0, 16, 8), "01", 8);
        Text(p, QRectF(0, 8, 16, 8), "10", 8);
        break;
    case TGlyph::Case:
        Text(p, QRectF(0, 0, 16, 16), "Aa", 10);
        break;
    case TGlyph::SubFolders:
        Folder(p, 0.5, 1.5, 9, 6);
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(3, 8), QPointF(3, 12));
        p.drawLine(QPointF(3, 12), QPointF(6, 12));
        Folder(p, 6.5, 8.5, 9, 6);
        break;
    case TGlyph::ProjectFolder:
    case TGlyph::RtlFolder:
    case TGlyph::VclFolder:
        Folder(p, 0.5, 2.5, 15, 11);
        // Only the letter tells these three apart. Its box starts at 5, just under the lower part
        // of the folder's top edge at 4.5.
        Text(p, QRectF(0, 5, 16, 9),
             g == TGlyph::ProjectFolder ? "D"
             : g == TGlyph::RtlFolder   ? "R"
                                        : "V",
             8, true, kBlue);
        break;
    case TGlyph::Criteria:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kPaper);
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(5.5, 1.5 + i * 5, 9, 3));
        // The step of 5 matches the boxes: their tops are at 1.5, 6.5 and 11.5 and they are 3
        // high, so the lines at 3, 8 and 13 meet their middles.
        Lines(p, 1, 3, 3, 3, 5);
        break;
    case TGlyph::OnTop:
        Page(p, QRectF(1.5, 6.5, 9, 8));
        // Only the brush changes; the outline uses the ink pen that Page left set.
        p.setBrush(QColor(0xd8, 0xe8, 0xff));
        p.drawRect(QRectF(5.5, 2.5, 9, 8));
        p.setPen(QPen(kBlue, 1.5));
        p.drawLine(QPointF(10, 9), QPointF(10, 4));
        p.drawLine(QPointF(8, 6), QPointF(10, 4));
        p.drawLine(QPointF(12, 6), QPointF(10, 4));
        break;
    case TGlyph::Font:
        Text(p, QRectF(0, -1, 16, 14), "F", 13, false, kInk);
        p.setPen(QPen(kBlue, 2));
        p.drawLine(QPointF(3, 14.5), QPointF(13, 14.5));
        break;
    case TGlyph::Defaults:
        p.setPen(QPen(kInk, 1));
        for (int i = 0; i < 3; ++i) p.drawLine(QPointF(1.5, 3.5 + i * 4.5), QPointF(14.5, 3.5 + i * 4.5));
        // Each knob is 3 high and centred on its rail: tops 2, 6.5 and 11 for rails at 3.5, 8 and
        // 12.5.
        p.setBrush(kBlue);
        p.drawRect(QRectF(9.5, 2, 3, 3));
        p.drawRect(QRectF(3.5, 6.5, 3, 3));
        p.drawRect(QRectF(7.5, 11, 3, 3));
        break;
    case TGlyph::Print:
        Printer(p);
        break;
    case TGlyph::Preview:
        Page(p, QRectF(1.5, 0.5, 9, 12));
        Lines(p, 3, 3, 5, 3);
        Lens(p, 10, 10, 3);
        break;
    case TGlyph::Help:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xff, 0xf0, 0xa0));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        Text(p, QRectF(0, 0, 16, 16), "?", 11, true, kBlue);
        break;
    case TGlyph::Open:
        Folder(p, 0.5, 3.5, 13, 10);
        p.setPen(QPen(kGreen, 1.5));
        p.drawLine(QPointF(12, 1), QPointF(15, 3.5));
        p.drawLine(QPointF(15, 3.5), QPointF(12, 6));
        break;
    case TGlyph::Save:
        p.setPen(QPen(kInk, 1));
        p.setBrush(kBlue);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        break;
    case TGlyph::Add:
        Page(p, QRectF(1.5, 0.5, 9, 12));
        Lines(p, 3, 3, 5, 3);
        Plus(p, 11.5, 11.5);
        break;
    case TGlyph::Edit:
        Page(p, QRectF(1.5, 0.5, 9, 12));
        Lines(p, 3, 3, 5, 3);
        p.setPen(QPen(kBlue, 2.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(14, 7), QPointF(8, 13.5));
        break;
    case TGlyph::AddCurrent:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(0xd8, 0xe8, 0xff));
        p.drawRect(QRectF(0.5, 1.5, 12, 10));
        p.setBrush(kBlue);
        p.drawRect(QRectF(0.5, 1.5, 12, 2.5));
        Plus(p, 12, 12);
        break;
    case TGlyph::AddGroup:
        Folder(p, 0.5, 1.5, 10, 7);
        Folder(p, 2.5, 4.5, 10, 7);
        Plus(p, 12.5, 12.5);
        break;
    case TGlyph::AddFolder:
        Folder(p, 0.5, 2.5, 12, 9);
        Plus(p, 12.5, 12.5);
        break;
    case TGlyph::Delete:
        Cross(p, 8, 8, 5);
        break;
    case TGlyph::Enable:
        p.setPen(QPen(kGreen, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(2.5, 8.5), QPointF(6.5, 12.5), QPointF(13.5, 3.5)}));
        break;
    case TGlyph::Disable:
        p.setPen(QPen(kRed, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(2, 2, 12, 12));
        p.drawLine(QPointF(4, 12), QPointF(12, 4));
        break;
    case TGlyph::Find:
        Page(p, QRectF(0.5, 0.5, 9, 12));
        Lines(p, 2, 3, 5, 3);
        Lens(p, 9.5, 9.5, 3.2);
        break;
    case TGlyph::FindNext:
        Lens(p, 6, 6, 4);
        p.setPen(QPen(kGreen, 1.5));
        p.drawLine(QPointF(10, 13.5), QPointF(15, 13.5));
        p.drawLine(QPointF(13, 11.5), QPointF(15, 13.5));
        p.drawLine(QPointF(13, 15.5), QPointF(15, 13.5));
        break;
    case TGlyph::Insert:
        Page(p, QRectF(1.5, 0.5, 12, 14));
        Lines(p, 3, 3, 8, 2);
        p.setPen(QPen(kGreen, 2));
        p.drawLine(QPointF(3, 9), QPointF(11, 9));
        // A single line has index 0, so it is not shortened and matches the green bar's span from
        // 3 to 11.
        Lines(p, 3, 12, 8, 1);
        break;
    }
}

QPixmap Render(TGlyph g, int size) {
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // At size 32 the factor is 2, which lets Draw stay unaware of the pixel size.
    p.scale(size / 16.0, size / 16.0);
    Draw(p, g);
    return pm;
}

}  // namespace

QIcon GlyphIcon(TGlyph Glyph) {
    QIcon icon;
    icon.addPixmap(Render(Glyph, 16));
    icon.addPixmap(Render(Glyph, 32));
    return icon;
}

void SetGlyph(QToolButton* Button, TGlyph Glyph) {
    Button->setIcon(GlyphIcon(Glyph));
    Button->setIconSize(QSize(16, 16));
    Button->setToolButtonStyle(Qt::ToolButtonIconOnly);
}

// The bar must already be set on a widget, directly or through an outer layout, because that
// widget is what MakeButton gets as the parent.
QToolButton* AddToolButton(QBoxLayout* bar, const char* name, const char* text, const char* hint, TGlyph glyph,
                           bool checkable) {
    QToolButton* b = MakeButton(bar->parentWidget(), name, text, hint, checkable);
    b->setFocusPolicy(Qt::NoFocus);  // a speed button: Tab goes through the fields alone
    SetGlyph(b, glyph);
    bar->addWidget(b);
    return b;
}

// Glyphs and tree images of the resource editor, drawn on a 16 by 16 grid
// (scaled for the 20-pixel tool bar glyphs). Each picture is a simple shape
// that says what its command or kind is: a folder for Open, a page for New,
// a chip marked 16 or 32 for the compiles, and so on.
#include "ResGlyphs.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <functional>

namespace {

// Builds QIcons by painting vector shapes in code. ToolGlyph and TreeImage wrap Paint or PaintKind
// in a callback, Both runs that callback once per pixel size, and Draw hands it a painter already
// scaled over an empty pixmap, so the shapes are written in grid units only. The shape helpers
// leave their pen, brush or font set on the painter, so whatever is drawn after one must set its
// own. Pixmaps and fonts need the QApplication to exist before either entry point is called.
const QColor Ink(40, 40, 40);
const QColor Paper(252, 252, 248);

QPixmap Draw(int Size, const std::function<void(QPainter&)>& Paint) {
    QPixmap pm(Size, Size);
    // A new QPixmap has undefined contents; without the fill, noise would show around the shapes.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(Size / 16.0, Size / 16.0);
    Paint(p);
    return pm;
}

// Paint runs four times, once for each size, so it must give the same picture on every call.
// Drawing each size afresh keeps the lines cleaner than shrinking one large pixmap would.
QIcon Both(const std::function<void(QPainter&)>& Paint) {
    QIcon icon;
    for (int size : {16, 20, 24, 32}) icon.addPixmap(Draw(size, Paint));
    return icon;
}

// The half coordinates centre a pen of width 1 on a pixel: at size 16 the left edge at 3.5 covers
// exactly the column from 3 to 4. The step from (10, 1.5) to (12.5, 4) is the cut corner.
void Page(QPainter& p, const QColor& Fill = Paper) {
    QPainterPath sheet;
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(10, 1.5);
    sheet.lineTo(12.5, 4);
    sheet.lineTo(12.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(Ink, 1));
    p.setBrush(Fill);
    p.drawPath(sheet);
}

// From and To are both included, but To is reached only if it differs from From by an even number:
// 5 to 9 gives lines at 5.5, 7.5 and 9.5, while 9 to 12 gives 9.5 and 11.5.
void Lines(QPainter& p, int From, int To, double Left = 5, double Right = 11) {
    p.setPen(QPen(QColor(90, 90, 140), 1));
    for (int y = From; y <= To; y += 2) p.drawLine(QPointF(Left, y + 0.5), QPointF(Right, y + 0.5));
}

void Folder(QPainter& p, bool Open) {
    p.setPen(QPen(QColor(120, 90, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(QRectF(1.5, 4.5, 12, 9));
    p.drawRect(QRectF(1.5, 3, 5, 1.5));
    // The lid goes over the finished body and leans 2 units to the right, so its top corner at
    // 15.5 sticks out past the body's edge at 13.5.
    if (Open) {
        QPolygonF lid{{3.5, 7.5}, {15.5, 7.5}, {13.5, 13.5}, {1.5, 13.5}};
        p.setBrush(QColor(250, 220, 130));
        p.drawPolygon(lid);
    }
}

void Chip(QPainter& p, const char* Bits) {
    p.setPen(QPen(Ink, 1));
    for (int i = 0; i < 4; ++i) {
        // The pins stand at 3.5, 6.5, 9.5 and 12.5, and their inner ends meet the body's edges at
        // 2.5 and 13.5.
        const double at = 3.5 + 3 * i;
        p.drawLine(QPointF(at, 0.5), QPointF(at, 2.5));
        p.drawLine(QPointF(at, 13.5), QPointF(at, 15.5));
    }
    p.setBrush(QColor(60, 70, 90));
    p.drawRoundedRect(QRectF(1.5, 2.5, 13, 11), 1.5, 1.5);
    QFont f = QApplication::font();
    // The pixel size is in the painter's units, so the text grows with the picture: 8 here is 16
    // pixels high at Size 32. A point size would depend on the screen's resolution instead.
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(1, 2, 14, 12), Qt::AlignCenter, Bits);
}

void Letters(QPainter& p, const QRectF& Box, const char* Text, const QColor& Colour, int Pixels = 7) {
    QFont f = QApplication::font();
    f.setPixelSize(Pixels);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Colour);
    p.drawText(Box, Qt::AlignCenter, Text);
}

// There is no default, so a new TToolGlyph value without a case here gives a fully transparent
// icon.
void Paint(TToolGlyph g, QPainter& p) {
    switch (g) {
    case TToolGlyph::Open:
        Folder(p, true);
        break;
    case TToolGlyph::New:
        Page(p);
        p.setPen(QPen(QColor(200, 150, 0), 1.5));
        p.drawLine(QPointF(11, 9), QPointF(11, 15));
        p.drawLine(QPointF(8, 12), QPointF(14, 12));
        break;
    case TToolGlyph::Compile16:
        Chip(p, "16");
        break;
    case TToolGlyph::Compile32:
        Chip(p, "32");
        break;
    case TToolGlyph::Save:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(60, 100, 170));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
        p.setBrush(Paper);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case TToolGlyph::InsertEdit:
        Page(p);
        // The lines stop at 9 instead of the usual 11 to leave room for the pencil drawn over the
        // page's lower right.
        Lines(p, 5, 9, 5, 9);
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(230, 180, 60));
        p.drawPolygon(QPolygonF{{8, 14.5}, {8.5, 11.5}, {14, 6}, {15.5, 7.5}, {10, 13}});
        break;
    case TToolGlyph::Defaults:
        p.setPen(QPen(Ink, 1));
        for (int i = 0; i < 3; ++i) {
            const double y = 3.5 + 4.5 * i;
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
            // The knobs sit at x = 5, 10.5 and 7.5 from top to bottom, on rails at y = 3.5, 8 and
            // 12.5; each is a square of 4 units centred on its rail.
            const double x = i == 1 ? 10.5 : i == 0 ? 5 : 7.5;
            p.setBrush(QColor(90, 140, 200));
            p.drawRoundedRect(QRectF(x - 2, y - 2, 4, 4), 1, 1);
        }
        break;
    case TToolGlyph::Help:
        p.setPen(QPen(QColor(30, 70, 150), 1));
        p.setBrush(QColor(80, 130, 220));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        Letters(p, QRectF(1, 1, 14, 14), "?", Qt::white, 11);
        break;
    }
}

// The case numbers must stay in step with the index list at TreeImage's declaration, since nothing
// but the number ties a kind to its picture.
void PaintKind(int Index, QPainter& p) {
    switch (Index) {
    case 2:  // bitmap: a landscape
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(150, 200, 240));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // Turns off the outline for both the hills and the sun.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(70, 150, 70));
        p.drawPolygon(QPolygonF{{2, 13}, {6, 7}, {9, 10}, {11, 8}, {14, 13}});
        p.setBrush(QColor(250, 210, 60));
        p.drawEllipse(QRectF(10, 3.5, 3, 3));
        break;
    case 3:  // icon: a small framed picture with a star
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 11), 2, 2);
        p.setBrush(QColor(220, 60, 60));
        p.drawPolygon(QPolygonF{
            {8, 4}, {9.2, 7}, {12, 7.3}, {9.8, 9.2}, {10.5, 12}, {8, 10.4}, {5.5, 12}, {6.2, 9.2}, {4, 7.3}, {6.8, 7}});
        break;
    case 4:  // cursor: the arrow
        p.setPen(QPen(Ink, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF{{4, 1.5}, {4, 13}, {6.8, 10.5}, {8.8, 14.5}, {10.5, 13.7}, {8.5, 9.8}, {12, 9.8}});
        break;
    case 5:  // strings
        Page(p);
        Letters(p, QRectF(3, 2, 10, 7), "ab", QColor(30, 60, 140));
        Lines(p, 9, 12);
        break;
    case 6:  // version: a tag
        p.setPen(QPen(QColor(30, 100, 40), 1));
        p.setBrush(QColor(200, 240, 200));
        p.drawPolygon(QPolygonF{{1.5, 4.5}, {11, 4.5}, {14.5, 8}, {11, 11.5}, {1.5, 11.5}});
        Letters(p, QRectF(1, 4, 11, 8), "1.0", QColor(30, 100, 40), 6);
        break;
    case 7:  // history: a clock
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(Ink, 1.2));
        p.drawLine(QPointF(8, 8), QPointF(8, 4));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case 8:  // notes: a yellow note
        Page(p, QColor(255, 245, 160));
        Lines(p, 5, 12);
        break;
    case 9:  // popup help: a tip balloon
        p.setPen(QPen(QColor(120, 110, 40), 1));
        p.setBrush(QColor(255, 250, 200));
        p.drawPolygon(QPolygonF{{1.5, 2.5}, {14.5, 2.5}, {14.5, 10.5}, {7, 10.5}, {4, 14}, {4.5, 10.5}, {1.5, 10.5}});
        Letters(p, QRectF(1, 2, 14, 9), "?", QColor(120, 110, 40), 8);
        break;
    case 10:  // message table: an envelope
        p.setPen(QPen(Ink, 1));
        p.setBrush(Paper);
        p.drawRect(QRectF(1.5, 3.5, 13, 9));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF{{1.5, 3.5}, {8, 9}, {14.5, 3.5}});
        break;
    case 11:  // data file: binary digits on a page
        Page(p, QColor(235, 235, 250));
        Letters(p, QRectF(3, 2, 10, 6), "01", QColor(90, 60, 140), 6);
        Letters(p, QRectF(3, 8, 10, 6), "10", QColor(90, 60, 140), 6);
        break;
    // Takes 0 and 1, the closed and the open folder; an index outside the list also ends here and
    // gets the closed one.
    default:
        Folder(p, Index == 1);
        break;
    }
}

}  // namespace

QIcon ToolGlyph(TToolGlyph Glyph) {
    return Both([Glyph](QPainter& p) { Paint(Glyph, p); });
}

QIcon TreeImage(int Index) {
    QIcon icon = Both([Index](QPainter& p) { PaintKind(Index, p); });
    // Only the closed folder has a selected picture of its own; for the other indexes Qt derives
    // that look from the normal pixmaps. The sizes repeat those in Both, so that each normal
    // pixmap has a selected partner.
    if (Index == 0)
        for (int size : {16, 20, 24, 32})
            icon.addPixmap(Draw(size, [](QPainter& p) { PaintKind(1, p); }), QIcon::Selected);
    return icon;
}

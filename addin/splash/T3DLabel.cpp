// TLabel3D; see T3DLabel.h.
#include "T3DLabel.h"

#include <QPainter>

// The background colour is copied from the palette once, here; a later palette change does not
// reach Color.
TLabel3D::TLabel3D(QWidget* parent) : QWidget(parent), Color(palette().color(QPalette::Window)) {
    QFont f("Arial");
    f.setPointSize(16);
    f.setBold(true);
    setFont(f);
}

void TLabel3D::SetCaption(const QString& c) {
    if (c == FCaption) return;
    FCaption = c;
    // Kept as the property "caption" too, for whatever reads widgets
    // generically, such as a check of a form's layout.
    setProperty("caption", c);
    // A new caption changes sizeHint, so a layout has to ask for it again.
    updateGeometry();
    update();
}

void TLabel3D::SetEmbossed(TTextStyle s) {
    if (s == FEmbossed) return;
    FEmbossed = s;
    update();
}

void TLabel3D::SetEmbossWidth(int w) {
    if (w == FEmbossWidth) return;
    FEmbossWidth = w;
    update();
}

void TLabel3D::SetHiliteColour(const QColor& c) {
    if (c == FHilite) return;
    FHilite = c;
    update();
}

void TLabel3D::SetShadowColour(const QColor& c) {
    if (c == FShadow) return;
    FShadow = c;
    update();
}

void TLabel3D::SetFontColour(const QColor& c) {
    if (c == FFontColour) return;
    FFontColour = c;
    update();
}

int TLabel3D::TextFlags() const {
    int flags = static_cast<int>(Alignment) | Qt::TextExpandTabs | Qt::TextWordWrap;
    // Without accelerators a '&' is an ordinary character.
    flags |= ShowAccelChar ? Qt::TextShowMnemonic : 0;
    return flags;
}

QString TLabel3D::DrawnCaption() const {
    // Measuring and painting both take their text from here, so they agree; only the first 255
    // characters are used, while Caption() returns all of them.
    QString s = FCaption.left(255);
    if (!ShowAccelChar) s.replace("&", "&&");
    return s;
}

QSize TLabel3D::MeasureCaption(int width) const {
    QString s = DrawnCaption();
    // An empty caption, or a lone & that only marks an accelerator, is measured as a space, so the
    // label keeps the height of one line.
    if (s.isEmpty() || (ShowAccelChar && FCaption == "&")) s = " ";
    return fontMetrics().boundingRect(QRect(0, 0, width, 0x7FFF), TextFlags(), s).size();
}

QSize TLabel3D::sizeHint() const {
    // One copy shifts down and right by the emboss width, the other up and left, so a width of 1
    // adds 2 pixels to each dimension.
    const int emboss = FEmbossed == TTextStyle::embNone ? 0 : 2 * FEmbossWidth;
    return MeasureCaption(width()) + QSize(emboss, emboss);
}

void TLabel3D::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!Transparent) p.fillRect(rect(), Color);
    p.setFont(font());
    const QString text = DrawnCaption();
    const int flags = TextFlags();
    const int w = FEmbossWidth;
    if (FEmbossed != TTextStyle::embNone) {
        bool raised = FEmbossed == TTextStyle::embRaised;
        // Raised puts the highlight at the lower right and the shadow at the upper left, and
        // lowered swaps them. The face is painted last, or the copies would cover it.
        p.setPen(raised ? FHilite : FShadow);
        p.drawText(rect().translated(w, w), flags, text);
        p.setPen(raised ? FShadow : FHilite);
        p.drawText(rect().translated(-w, -w), flags, text);
    }
    p.setPen(isEnabled() ? FFontColour : palette().color(QPalette::Disabled, QPalette::WindowText));
    p.drawText(rect(), flags, text);
}

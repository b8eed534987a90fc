// TLabel3D: a label with an embossed look, drawn as two offset copies of the
// caption in a highlight and a shadow colour under the face.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

enum class TTextStyle { embNone, embRaised, embLowered };

class TLabel3D : public QWidget {
  public:
    explicit TLabel3D(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& c);
    TTextStyle Embossed() const { return FEmbossed; }
    void SetEmbossed(TTextStyle s);
    int EmbossWidth() const { return FEmbossWidth; }
    void SetEmbossWidth(int w);
    QColor HiliteColour() const { return FHilite; }
    void SetHiliteColour(const QColor& c);
    QColor ShadowColour() const { return FShadow; }
    void SetShadowColour(const QColor& c);
    QColor FontColour() const { return FFontColour; }
    void SetFontColour(const QColor& c);

    Qt::Alignment Alignment = Qt::AlignLeft;
    bool Transparent = false;
    bool ShowAccelChar = true;
    QColor Color;  // background when not transparent

    // Size of the caption as drawn within `width` pixels (word wrap).
    QSize MeasureCaption(int width) const;
    // The caption at the label's width with both embossed copies around it.
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent*) override;

  private:
    int TextFlags() const;
    QString DrawnCaption() const;

    QString FCaption;
    TTextStyle FEmbossed = TTextStyle::embRaised;
    int FEmbossWidth = 1;
    QColor FHilite = Qt::gray;
    QColor FShadow = Qt::white;
    QColor FFontColour = QColor(192, 192, 192);
};

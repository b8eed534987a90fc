// TSplitter: a bar that resizes the control it is aligned against. The
// parent's children stand in for aligned controls: a child with stretch 0
// in the parent's box layout (or any child when there is no layout) counts
// as aligned to the bar's side; the one that stretches fills the rest.
// While dragging, the bar's new place shows on an overlay; Esc cancels.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <functional>

class TSplitter : public QWidget {
  public:
    enum TAlign { alTop, alBottom, alLeft, alRight };

    explicit TSplitter(QWidget* parent = nullptr, TAlign align = alLeft);
    ~TSplitter() override;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool beveled);
    QColor Color() const;
    void SetColor(const QColor& c);
    int MinSize = 30;

    std::function<void(TSplitter*)> OnBeginSplit;
    std::function<void(TSplitter*)> OnEndSplit;

    // The control the bar resizes, or nil.
    QWidget* FindControl() const;
    bool IsSplitting() const { return FControl != nullptr; }

  protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Bar;
    bool Vertical() const { return FAlign == alLeft || FAlign == alRight; }
    void CalcSplitSize(int x, int y);
    void ShowBar();
    void StopSizing();

    TAlign FAlign;
    bool FBeveled = true;
    QColor FColor;
    bool FParentColor = true;
    QPointer<QWidget> FControl;
    QPoint FDownPos;
    int FSplit = 0;
    int FNewSize = 0;
    int FMaxSize = 0;
    Bar* FBar = nullptr;
    bool FFiltering = false;
};

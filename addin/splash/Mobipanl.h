// TMobilePanel: a panel that the user drags at run time, either following
// the mouse or, with RubberBand, showing an outline while dragging and
// moving on release. The outline is drawn on an overlay over the parent,
// since Qt cannot invert pixels over child widgets.
#pragma once

#include <QFrame>
#include <QPoint>
#include <QPointer>
#include <QString>

#include <functional>

class TMobilePanel : public QFrame {
  public:
    using LabelMovedEvent = std::function<void(QObject* Sender, int Top, int Left)>;

    explicit TMobilePanel(QWidget* parent = nullptr);
    ~TMobilePanel() override;

    bool Fixed = false;
    bool RubberBand() const { return FRubberBand; }
    void SetRubberBand(bool on);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool on);
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& c);
    LabelMovedEvent OnMoved;
    // Set while a form builds its controls: no resizing then.
    bool Loading = false;

    bool Dragging() const { return FDragging; }
    bool OutlineShown() const { return FOutlineShown; }
    // The outline's rectangle in the parent's coordinates.
    QRect OutlineRect() const;

  protected:
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent*) override;

  private:
    class Outline;
    void DrawOutline();
    void EraseOutline();
    void AdjustSize();

    bool FRubberBand = false;
    bool FAutoSize = false;
    bool FWordWrap = false;
    QString FCaption;
    QPoint FDown;
    int FDx = 0, FDy = 0;
    bool FDragging = false, FOutlineShown = false, FMoving = false;
    QPointer<QWidget> FOutline;
};

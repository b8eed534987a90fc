// TSplitControl: drags a panel that serves as a splitter and resizes a
// neighbouring panel when the drag ends. The split line is drawn on an
// overlay over the owner form while the mouse moves. Shared with the
// explorer through quorvane_shared.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QWidget>

class TSplitControl {
  public:
    explicit TSplitControl(QWidget* ownerForm);
    ~TSplitControl();
    TSplitControl(const TSplitControl&) = delete;
    TSplitControl& operator=(const TSplitControl&) = delete;

    // Call on a left-button press on the splitter.
    void StartSplit(QWidget* splitter, QWidget* target);
    // The mouse moved to (x, y) in the splitter's client coordinates.
    void MoveSplit(int x, int y);
    // Ends the drag and sets the target's height (horizontal splitter) or
    // width; a target inside a layout gets it as its fixed size.
    void FinishSplit();
    bool IsSplitting() const { return FSplitter != nullptr; }
    static void MapClientPoint(QWidget* target, QWidget* source, const QPoint& p, QPoint& result);

  private:
    class Overlay;
    void DrawSplitLine();

    QWidget* FOwnerForm;
    QPointer<QWidget> FSplitter;
    QPointer<QWidget> FTarget;
    bool FHorizontal = false;
    QPoint FPosition;
    Overlay* FOverlay = nullptr;
};

// TfrmDtCalPop: the month calendar a date and time spin edit drops down on
// a press of the right mouse button. A borderless form that paints itself:
// a title with the date, the day names, six weeks of day cells (column 1 is
// Sunday) and buttons for the previous and next month. Enter, or a click on
// a day, writes the date into the spin edit and closes; Esc closes without
// a change.
#pragma once

#include "rtl/DateTime.h"

#include <QDialog>

#include <cstdint>
#include <string>

class TDateTimeSpin;

class TfrmDtCalPop : public QDialog {
  public:
    // Raises the conversion error when the spin edit's text is no date.
    explicit TfrmDtCalPop(TDateTimeSpin* Owner);

    void FormKeyDown(int Key);
    void FormMouseDown(int X, int Y);
    void FormMouseMove(int X, int Y);
    void FormMouseUp(int X, int Y);
    void FormCancel();

    TDateTime Value() const { return FValue; }
    int SelectedCell() const { return FSelected; }
    int FirstCell() const;
    int MonthLength() const;
    // Cell 1 to 42: the day number, or two blanks.
    const std::string& DayText(int Cell) const { return FDays[Cell - 1]; }
    int CellAt(int X, int Y) const;
    QRect CellRect(int Cell) const;
    int CellWidth() const { return FCw; }
    int CellHeight() const { return FCh; }
    bool Tracking() const { return FTracking; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void Paint();
    void FillDays();
    void MoveBy(int Days);
    void DrawSelection(int Cell);
    void NextYear();
    void PrevYear();
    void Accept();
    bool InGrid(int X, int Y) const;
    bool HoldsDay(int Cell) const;
    QRect PrevButton() const;
    QRect NextButton() const;

    TDateTime FValue = 0;
    int FCw = 0, FCh = 0;
    std::string FDays[42];
    int FSelected = 0;
    int FPrevious = 0;
    bool FTracking = false;
    uint16_t FDay = 0, FYear = 0, FMonth = 0;
    uint16_t FPrevDay = 0, FPrevYear = 0, FPrevMonth = 0;
    TDateTimeSpin* FSpinEdit;
};

// TDateTimeSpin: an edit field for a date and a time of day, a masked edit
// of 16 fixed places ("99/99/9999 99:99" in the order and with the
// separators of the short date format) with a spin button at its right
// edge. It keeps the value and its seven decoded parts in step; the arrow
// keys and the spin button step the part under the caret, and the right
// mouse button opens the month calendar. A value of 0 means empty.
#pragma once

#include "rtl/DateTime.h"
#include "vcl/MaskEdit.h"

#include <cstdint>
#include <functional>
#include <string>

class TSpinButton;

class TDateTimeSpin : public TMaskEdit {
  public:
    explicit TDateTimeSpin(QWidget* parent = nullptr);

    // Re-reads the text; 0 when the control is empty.
    TDateTime GetDateTime();
    // 0 clears the control; any other value is shown with the first
    // character selected.
    void SetDateTime(TDateTime Value);

    virtual void StepUp();
    virtual void StepDown();
    // To be called once the owner has laid out its controls.
    virtual void Loaded();

    uint16_t Hour() const { return FHour; }
    uint16_t Min() const { return FMinute; }
    uint16_t Day() const { return FDay; }
    uint16_t Month() const { return FMonth; }
    uint16_t Year() const { return FYear; }
    bool StartupDate() const { return FStartupDate; }
    void SetHour(uint16_t Value);
    void SetMin(uint16_t Value);
    void SetDay(uint16_t Value);
    void SetMonth(uint16_t Value);
    void SetYear(uint16_t Value);
    void SetStartupDate(bool Value);
    bool NoUpdate = false;
    // Runs when the control loses the focus, after the text is re-read.
    std::function<void()> OnExit;

    // 0 month-day-year, 1 year-month-day, 2 day-month-year.
    uint8_t DateOrder() const { return FDateOrder; }
    int YearPos() const { return FYearPos; }
    int MonthPos() const { return FMonthPos; }
    int DayPos() const { return FDayPos; }
    const std::string& DisplayFormat() const { return FDisplayFormat; }
    // The text of an empty control.
    std::string EmptyText() const { return BlankText(); }
    TSpinButton* Button() const { return FButton; }
    // The lowest height the font allows.
    int MinimumHeight() const;

    // Reads the parts out of the text (after writing them into it when
    // Render is set); see the file's notes on the rules.
    void ParseText(bool Render);

    // Called by the right mouse button; shows the calendar modally.
    void DropCalendar();

  protected:
    void Change() override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void ShowValue();
    void ClearValue();
    void SetToNow();
    void StepField(int Step);
    void DecodeAll();
    void EncodeValue();
    void FitEditRect();
    int TemplateWidth() const;

    TSpinButton* FButton;
    uint16_t FDay = 0, FMonth = 0, FYear = 0, FHour = 0, FMinute = 0, FSecond = 0, FMillisecond = 0;
    bool FStartupDate = false;
    uint8_t FDateOrder = 0;
    TDateTime FValue = 0;
    int FYearPos = 7, FMonthPos = 1, FDayPos = 4;
    std::string FDisplayFormat;
    bool FParsing = false;
    bool FTyping = false;  // the user is typing: the text is read, not rewritten
};

// Days of a month; February has 29 in a leap year.
int MonthDays(uint16_t Year, uint16_t Month);
// The first and the last day the spin edit holds: 1 January 1000 and 31
// December 9999. Its four year places read a year below 1000 back as one
// of the current century, and a fifth digit would shift the mask.
TDateTime SpinFirstDay();
TDateTime SpinLastDay();

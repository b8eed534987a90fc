// TPopupHelp: shows a short help text for a control in a THelpWindow until
// the user dismisses it. The text is the component's own Lines, a message of
// the module's message table (help numbers above 39999, when Messages is
// set), or the module's popup help resource of type 256: four decimal
// digits of wrapping width, then the text up to a zero byte.
#pragma once

#include "rtl/Classes.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <string>

class THelpWindow;

class TPopupHelp : public QObject {
  public:
    static constexpr uint16_t PopupType = 256;

    explicit TPopupHelp(QObject* owner = nullptr);

    uint32_t WindowColour = 0xE8FFFF;  // $00BBGGRR
    QFont Font;
    TStringList Lines;
    int MaxWidth = 300;
    uint16_t Language = 0;
    bool Messages = false;

    // The file whose resources are "the module's"; this library's own file
    // unless set.
    void SetModule(const std::string& File) { FModule = File; }
    const std::string& Module() const { return FModule; }

    // The help of the focused control, anchored under its middle.
    void ShowForActiveControl();
    // The help of the kept control at the kept anchor.
    void ShowForControl();
    void SetControl(QWidget* Control, int AnchorX, int AnchorY);
    int HelpNumber() const { return FNumber; }
    // Message Id of the module's message table in Language; empty when
    // there is none.
    void MessageText(uint32_t Id, std::string& Text) const;
    // Picks the text to show for a help number and its wrapping width;
    // False when there is nothing to show.
    bool ChooseText(int Number, std::string& Text, int& Width) const;
    // Builds, shows and waits for the box; other windows keep working.
    // Refused while a box of this component is showing.
    void ShowHelpWindow();
    THelpWindow* Window() const { return FWindow.data(); }

  private:
    std::string FModule;
    QPointer<QWidget> FControl;
    int FAnchorX = 0, FAnchorY = 0;
    int FNumber = 0;
    QPointer<THelpWindow> FWindow;
};

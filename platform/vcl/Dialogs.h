// Message boxes of the four kinds (warning, error, information,
// confirmation). Every box goes through one replaceable service, so tests
// answer boxes themselves and never wait in a modal loop. The default
// service shows a modal box; under a platform that has no screen (offscreen)
// no one could answer, so it writes the box to standard error and takes the
// default button instead.
#pragma once

#include <QFont>
#include <QWidget>
#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation };

// Buttons, as a set.
enum TMsgDlgBtn : unsigned {
    mbYes = 1,
    mbNo = 2,
    mbOK = 4,
    mbCancel = 8,
    mbAbort = 16,
    mbRetry = 32,
    mbIgnore = 64,
    mbAll = 128,
    mbHelp = 256
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;

enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrAll = 8
};

struct TMessageRequest {
    QWidget* Owner = nullptr;  // nil: the box has no owner window
    std::string Text;          // code page 1252
    std::string Caption;       // code page 1252
    TMsgDlgType Kind = mtInformation;
    TMsgDlgButtons Buttons = mbOK;
    int HelpContext = 0;
    TMsgDlgButtons DefaultButton = 0;  // one button of Buttons; 0: the box's usual default
    bool Beep = false;                 // the system's message sound as the box opens
};

class TMessageService {
  public:
    virtual ~TMessageService() = default;
    // Shows the box and returns the button chosen.
    virtual TModalResult Show(const TMessageRequest& Request) = 0;
};

// Replaces this module's message service; nil restores the default. Returns
// the one that was in place (nil for the default).
TMessageService* SetMessageService(TMessageService* Service);

// Shows a box that the caller described in full.
TModalResult ShowMessageBox(const TMessageRequest& Request);

// A box with the given owner and caption.
TModalResult MessageBox(QWidget* Owner, const std::string& Text, const std::string& Caption, TMsgDlgType Kind,
                        TMsgDlgButtons Buttons = mbOK);

// A box owned by the application's active window, captioned by its kind
// ("Warning", "Error", "Information", "Confirm").
TModalResult MessageDlg(const std::string& Text, TMsgDlgType Kind, TMsgDlgButtons Buttons = mbOK, int HelpContext = 0);

// The width Window needs for a window manager's title bar to show its title
// whole, in the bold face title bars use, beside the window's icon and its
// buttons (measured under openbox at 96 and 120 dpi).
int TitleBarWidth(const QWidget* Window);

// The caption a box of this kind gets from MessageDlg.
std::string KindCaption(TMsgDlgType Kind);

// The face, style and size that text in Asked is shown with. A family the
// system lacks is shown in another, and a font dialog started from the name
// alone would pick a style of its own, so that OK would change the text.
QFont ShownFont(const QFont& Asked);
// The font dialog for fixed-pitch text, started from ShownFont (Font): OK
// without a change gives the font shown. True, with the choice in Font,
// unless the user cancelled.
bool ChooseFixedFont(QFont& Font, QWidget* Parent);

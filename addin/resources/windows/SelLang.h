// The language picker of the message editor, and the message box whose
// default button the caller chooses, which the editor's language commands
// use so that a careless Enter answers No.
#pragma once

#include "VersionRes.h"
#include "vcl/Dialogs.h"

#include <QDialog>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QListWidget;
class QPushButton;

class TSelLang : public QDialog {
  public:
    explicit TSelLang(QWidget* Owner);

    QLabel* Msg;
    QListWidget* LangList;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The list shows the names sorted without regard to case; each item
    // keeps its language id.
    void FillLanguages(const TNameTable& Languages);
    // The chosen item; false when none is chosen.
    bool Chosen(std::string& Name, uint16_t& Language) const;

  protected:
    void showEvent(QShowEvent* Event) override;
};

// A message box whose default button is DefaultButton. Without a Caption
// the box is captioned by its kind.
TModalResult DefaultButtonDlg(const std::optional<std::string>& Caption, const std::string& Msg, TMsgDlgType DlgType,
                              TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, bool Beep);
// Default: the first of Buttons in the order Yes, No, OK, Cancel, Abort,
// Retry, Ignore, All, Help.
TModalResult FirstButtonDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons);
TModalResult ChosenButtonDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                             TMsgDlgBtn DefaultButton);

// The expert details dialog TExpertInfo: an expert's library path and
// comment, with the library file's date and size.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TExpertInfo : public QDialog {
  public:
    explicit TExpertInfo(QWidget* Owner);

    QLineEdit* Path;
    QLineEdit* Comment;
    QPushButton* GetPath;
    QLabel* Date;
    QLabel* Size;
    QPushButton* OkButton;
    QPushButton* CancelButton;

    // Shows the date and size of the file at Path, or "Unknown".
    void FormShow();
    void GetPathClick();

  protected:
    void showEvent(QShowEvent* Event) override;
};

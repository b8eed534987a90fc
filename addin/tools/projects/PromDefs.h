// TPromDefa, the project manager's "Defaults" dialog: the manager fills its
// boxes, runs it and takes the values back on OK; it stores nothing itself.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TPromDefa : public QDialog {
  public:
    explicit TPromDefa(QWidget* Parent);

    QCheckBox *CloseOnLoad, *SaveOnExit, *ExpOnLoad, *Hints, *ScrPos, *OnTop, *ToolBar;
    QLineEdit* ProFile;
    QToolButton* BroRtl;
    QPushButton *Button3, *Button2;

    // BroRtl: browse for the project group file.
    void Button1Click();
};

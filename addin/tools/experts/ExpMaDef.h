// The expert manager's defaults dialog TExpertDefs: four options.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

class TExpertDefs : public QDialog {
  public:
    explicit TExpertDefs(QWidget* Owner);

    QCheckBox* SaveOnExit;
    QCheckBox* ExpandOnLoad;
    QCheckBox* ToolBar;
    QCheckBox* Hints;
    QPushButton* OkButton;
    QPushButton* CancelButton;
};

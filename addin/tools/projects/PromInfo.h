// TDprInfo, the project details dialog: a project source's kind and the
// units it names, and the dates and versions of the source and of the
// program or library built from it.
#pragma once

#include <QDialog>

#include <string>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

class TDprInfo : public QDialog {
  public:
    explicit TDprInfo(QWidget* Parent);

    // Fills the dialog for the project at Path whose tree node reads
    // NodeText. A project source that cannot be read throws.
    void Fill(const std::string& Path, const std::string& NodeText);
    void FormShow();

    QLineEdit *Path, *DprLupDate, *ExeName, *ExeLupDate, *ExeVer, *ExeRel;
    QLabel* FileType;
    QTreeWidget* Units;
    QPushButton *Ok, *Cancel;
    QFrame* Bevel1;

  protected:
    void showEvent(QShowEvent* e) override;
};

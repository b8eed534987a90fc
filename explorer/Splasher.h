// The explorer's own about box: free memory, and the program's file and
// product version read from its version information.
#pragma once

#include <QDialog>

#include <string>

class QLineEdit;

namespace lanterix {

// The two texts of a file's version information: " 01.02.03.04" from the
// fixed part, and " " + "ProductVersion" of the chosen translation. Both
// stay as they are when the file has no version information.
void GetProgramVersion(const std::string& FileName, std::string& VersionText, std::string& ReleaseText);

// Names the program ("Lanterix Explorer") at its start.
void NameProgram();

class TSplash : public QDialog {
  public:
    explicit TSplash(QWidget* parent = nullptr);

    // The file whose version the box shows; the program's own by default.
    std::string VersionFile;

    void FormShow();
    void CancelClick();

    QLineEdit* Mem = nullptr;
    QLineEdit* Version = nullptr;
    QLineEdit* Release = nullptr;

  protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace lanterix

// The resource editor's Defaults dialog: every setting the store keeps, on
// four tabs. The editor window fills it from its settings and the version
// tables of the current project, and takes the values back on OK.
#pragma once

#include "ResEditorSettings.h"
#include "VersionRes.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QPushButton;

class TSetDefs : public QDialog {
  public:
    explicit TSetDefs(QWidget* Owner);

    // Puts the settings into the controls; the combo boxes list the lines of
    // the version tables and choose the setting's line.
    void LoadFrom(const TResEditorSettings& S, const TVersionResource& Tables, bool ToolbarVisible, bool HintsOn);
    // Takes the controls' values into S (everything the dialog shows).
    void StoreTo(TResEditorSettings& S) const;

    static bool IsValidConstFileName(const std::string& Text);
    void OkClick();

    QTabWidget* PageControl1;
    QRadioButton* Start[10];
    QComboBox *Language, *CharSet, *FileOs, *FileType;
    QLineEdit *ConstFileName, *CompName, *CopyName, *TMarks, *HistAu, *DefImEdit;
    QLineEdit* Prefix[6];  // StrPrx, RCDPRX, MSGPRX, BmpPrx, IcoPrx, CurPrx
    QCheckBox *AutoUpdate, *DefDrc, *Toolbar, *Hints, *NoWriteVer, *IncVerOnLoad, *VerToCurTime, *AutoClip, *CompSave;
    QRadioButton *Res32, *Res16;
    QSpinBox* ResIdInc;
    QPushButton *Ok, *Cancel, *ImageEditor, *HelpBtn;

  protected:
    void keyPressEvent(QKeyEvent* Event) override;
    bool event(QEvent* Event) override;
};

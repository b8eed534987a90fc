// TGrepDefaults, the "Grep Defaults" dialog: the grep window fills it from
// its settings, runs it and takes its values back on OK; it stores nothing
// itself.
#pragma once

#include "GrepSettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TGrepDefaults : public QDialog {
  public:
    explicit TGrepDefaults(QWidget* parent);

    QLineEdit *VclDir, *RtlDir;
    QToolButton *BroVcl, *BroRtl;
    QCheckBox *UseDelphi, *EdFocus, *UseViewer, *EdSClick, *Hints, *HideSel, *ExMru, *StayOnTop;
    QPushButton *Button2, *Button1;

    void BroVclClick();
    void BroRtlClick();
    void FormShow();
    // The boxes the settings table names, both ways; a folder taken back
    // ends with "/".
    void LoadFrom(const grep::TGrepSettings& s);
    void StoreTo(grep::TGrepSettings& s) const;

  protected:
    void showEvent(QShowEvent* e) override;
};

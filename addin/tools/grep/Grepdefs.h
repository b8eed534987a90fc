// TGrepDefaults, the "Grep Defaults" dialog: the grep window fills it,
// runs it and takes its values back on OK; it stores nothing itself.
#pragma once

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

  protected:
    void showEvent(QShowEvent* e) override;
};

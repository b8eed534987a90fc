// The least progress box: two labels and a Cancel button that closes it.
#include "ProgressBox.h"

#include "rtl/Ansi.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

// Builds a one-row dialog whose label and status text a caller sets while it works and can read
// back in the same string form. Cancel just rejects the dialog; nothing here stops the caller's
// work.
TProgressBox::TProgressBox(QWidget* Owner) : QDialog(Owner, Qt::Dialog) {
    setObjectName("Splash");
    setWindowTitle("Quorvane Delphi Experts");
    auto* grid = new QGridLayout(this);
    FProgLab = new QLabel("Progress", this);
    FProgLab->setObjectName("ProgLab");
    FProgress = new QLabel(this);
    FProgress->setObjectName("Progress");
    Cancel = new QPushButton("Cancel", this);
    Cancel->setObjectName("Cancel");
    grid->addWidget(FProgLab, 0, 0);
    grid->addWidget(FProgress, 0, 1);
    grid->addWidget(Cancel, 0, 2);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TProgressBox::SetSplashStatusLabel(const std::string& Text) {
    FProgLab->setText(AnsiToQString(Text));
    // repaint() paints at once instead of waiting for the event loop, so the text shows even while
    // the caller is busy.
    FProgLab->repaint();
}

void TProgressBox::SetSplashStatusText(const std::string& Text) {
    FProgress->setText(AnsiToQString(Text));
    FProgress->repaint();
}

std::string TProgressBox::StatusLabel() const { return QStringToAnsi(FProgLab->text()); }
std::string TProgressBox::StatusText() const { return QStringToAnsi(FProgress->text()); }

// The resource expert's progress box, in its least form: a caption, a status
// label and a status text, and the file whose version it stands for. The
// about and progress box proper takes its place.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

class TProgressBox : public QDialog {
public:
    explicit TProgressBox(QWidget* Owner);

    std::string VersionFile;
    QPushButton* Cancel = nullptr;

    void SetSplashStatusLabel(const std::string& Text);
    void SetSplashStatusText(const std::string& Text);
    std::string StatusLabel() const;
    std::string StatusText() const;

private:
    QLabel* FProgLab = nullptr;
    QLabel* FProgress = nullptr;
};

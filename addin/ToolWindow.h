// Base of the tools' bare windows: a dialog with the tool's window class and
// caption, listed in the window directory under both, so that the tools'
// single-instance checks and other programs find it as they will find the
// finished window.
#pragma once

#include "winapi/WindowDirectory.h"

#include <QDialog>
#include <string>

class TToolWindow : public QDialog {
public:
    TToolWindow(QWidget* Owner, const char* WindowClass, const char* FormName, const std::string& Caption);

protected:
    void changeEvent(QEvent* Event) override;

private:
    WindowDirectory::TWindowRegistration FRegistration;
};

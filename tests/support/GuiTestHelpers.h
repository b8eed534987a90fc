// Stand-ins the window tests share: a message box service that records
// every box instead of showing it, and a closer for the next modal window,
// so that a test can drive code that shows boxes and modal windows.
#pragma once

#include "vcl/Dialogs.h"

#include <QApplication>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <string>
#include <vector>

namespace qvtest {

// Answers every box with Answer (OK unless a test sets another) and
// remembers it.
class RecordingBoxes : public TMessageService {
  public:
    std::vector<TMessageRequest> Shown;
    TModalResult Answer = mrOk;
    TModalResult Show(const TMessageRequest& r) override {
        Shown.push_back(r);
        return Answer;
    }
};

// Closes the next modal window once it is up and notes its class and caption.
struct ModalCloser {
    std::string WindowClass;
    std::string Caption;
    void Arm(int Tries = 500) {
        QTimer::singleShot(10, [this, Tries] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w) {
                if (Tries > 0) Arm(Tries - 1);
                return;
            }
            WindowClass = w->property("windowClass").toString().toStdString();
            Caption = w->windowTitle().toStdString();
            w->close();
        });
    }
};

}  // namespace qvtest

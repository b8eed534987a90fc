// Stand-ins the window tests share: a message box service that records
// every box instead of showing it, a help service that records the contexts
// asked for, and a closer for the next modal window, so that a test can
// drive code that shows boxes, help and modal windows.
#pragma once

#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "vcl/Help.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <string>
#include <utility>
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

// While it lives, a help file is set and every context asked for is kept
// instead of opening a viewer. F1 and HelpMode press F1 on a control or
// click it in the title bar's help mode, and answer the contexts asked.
struct RecordingHelp {
    std::vector<int> Contexts;
    std::string OldFile = Application().HelpFile();
    RecordingHelp() {
        Application().SetHelpFile("/opt/ide/QUORVANE.HLP");
        SetHelpService([this](const std::string&, int c) { Contexts.push_back(c); });
    }
    ~RecordingHelp() {
        SetHelpService(nullptr);
        Application().SetHelpFile(OldFile);
    }
    RecordingHelp(const RecordingHelp&) = delete;
    RecordingHelp& operator=(const RecordingHelp&) = delete;
    std::vector<int> Take() { return std::exchange(Contexts, {}); }
    std::vector<int> F1(QWidget* Control) {
        Contexts.clear();
        Control->setFocus(Qt::OtherFocusReason);
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(Control, &f1);
        return Take();
    }
    std::vector<int> HelpMode(QWidget* Control) {
        Contexts.clear();
        const QPoint at = Control->rect().center();
        QHelpEvent click(QEvent::WhatsThis, at, Control->mapToGlobal(at));
        QApplication::sendEvent(Control, &click);
        return Take();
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

// One command at a time in a window. A command that holds nodes, items or a
// file across a dialog, a question or an event pump takes the window's hold
// for its whole run; a command that arrives meanwhile finds the hold taken
// and does nothing, as a second search does in the grep window. The hold
// may outlive its window (a command can close it): it then lets go of
// nothing.
#pragma once

#include <QObject>
#include <QPointer>

class TCommandHold {
  public:
    TCommandHold(QObject* Window, bool& Busy) : FWindow(Window), FBusy(&Busy), FTaken(!Busy) {
        if (FTaken) Busy = true;
    }
    ~TCommandHold() {
        if (FTaken && FWindow) *FBusy = false;
    }
    TCommandHold(const TCommandHold&) = delete;
    TCommandHold& operator=(const TCommandHold&) = delete;
    bool Taken() const { return FTaken; }

  private:
    QPointer<QObject> FWindow;
    bool* FBusy;
    bool FTaken;
};

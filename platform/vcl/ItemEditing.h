// What the windows whose views edit items in place share: ending an open
// editor before the window goes, a check run once the view's handler has
// returned, and a validator that keeps out of a text what code page 1252
// cannot hold.
//
// An editor commits from inside the view's own handlers (a key, a click, a
// focus change). A box shown there runs a loop while the view is half-way
// through its handler; whatever that loop changes (the selection, the
// editor, the window) the handler then works on. So a commit only records
// what it has to check and queues the check.
#pragma once

#include "vcl/Application.h"

#include <QAbstractItemView>
#include <QPointer>
#include <QValidator>

#include <utility>

// Ends the editor open in View, if one is: Commit hands its text to the
// delegate first, else the edit is dropped. True when one was open.
bool EndOpenEditor(QAbstractItemView* View, bool Commit);

// Runs F, inside the guard over Window, once control is back in the event
// loop; not at all when Window is gone by then.
template <class F>
void QueueHandler(QWidget* Window, F&& f) {
    QPointer<QWidget> window(Window);
    QMetaObject::invokeMethod(
        Window,
        [window, f = std::forward<F>(f)]() mutable {
            if (window) GuardHandler(window.data(), f);
        },
        Qt::QueuedConnection);
}

// Cuts every link from the objects Window holds (its controls, their
// models and delegates) to Window itself. A window calls it before its
// members go, so that nothing its controls emit while they are torn down
// reaches a half-destroyed window.
void DisconnectChildren(QObject* Window);

// True when code page 1252 holds the character.
bool IsAnsiChar(QChar C);

// Drops what a text of code page 1252 cannot hold as it is typed or pasted,
// and control characters too when asked; the cursor keeps its place.
class TAnsiTextValidator : public QValidator {
  public:
    TAnsiTextValidator(bool NoControls, QObject* Parent) : QValidator(Parent), FNoControls(NoControls) {}
    State validate(QString& Input, int& Pos) const override;
    bool Refused(QChar C) const;

  private:
    bool FNoControls;
};

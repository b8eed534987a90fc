// The pieces every window entry shares: the "Untrapped exception" box, the
// guards of the two kinds of entry, the single window of a modeless entry,
// and the modal run of a window that the application object owns until it
// is freed.
#pragma once

#include "vcl/Application.h"

#include <QDialog>
#include <QPointer>

// Shows the message of the exception being handled in a box titled
// "Untrapped exception", with a stop icon and no owner window. Call it only
// inside a catch block.
void ShowUntrappedException();

// Guard of an in-IDE entry.
template <class F>
void GuardEntry(F&& f) {
    try {
        f();
    } catch (...) {
        ShowUntrappedException();
    }
}

// Guard of a run entry: False when an exception ended it.
template <class F>
bool GuardRunEntry(F&& f) {
    try {
        return f();
    } catch (...) {
        ShowUntrappedException();
        return false;
    }
}

// The one window of class W a modeless entry shows: created, owned by the
// application object, when Ref points to none; Ref keeps it.
template <class W>
W* SingleWindow(QPointer<W>& Ref) {
    if (!Ref) {
        Ref = new W(Application().Handle());
        Application().Own(Ref);
    }
    return Ref.data();
}

// Creates a window of class W owned by the application object, lets
// Prepare set it up, shows it modally and frees it, also when an exception
// passes. Ref, when given, points to the window while it lives.
template <class W, class P>
void ShowModalAndFree(QPointer<W>* Ref, P&& Prepare) {
    QPointer<W> w = new W(Application().Handle());
    Application().Own(w);
    if (Ref) *Ref = w;
    struct Free {
        QPointer<W>& w;
        QPointer<W>* ref;
        ~Free() {
            delete w.data();
            if (ref) *ref = nullptr;
        }
    } guard{w, Ref};
    Prepare(w.data());
    w->exec();
}

template <class W>
void ShowModalAndFree(QPointer<W>* Ref) {
    ShowModalAndFree(Ref, [](W*) {});
}

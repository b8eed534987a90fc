// Per-control numbers of the class library that Qt widgets lack: a
// windowed control's help context and a control's Tag, kept as the dynamic
// properties "helpContext" and "tag". A widget that can never take the
// focus counts as a graphic control (a label or an image in the class
// library), whose help number is its Tag.
#pragma once

class QAction;
class QMenu;
class QToolButton;
class QWidget;

int HelpContextOf(const QWidget* control);
void SetHelpContextOf(QWidget* control, int context);
int TagOf(const QWidget* control);
void SetTagOf(QWidget* control, int tag);
bool IsGraphicControl(const QWidget* control);

// Gives a control its control name and, when not 0, its help context where
// the form builder creates it: `X = Named(new QCheckBox(...), "X", 10110)`.
template <class W>
W* Named(W* w, const char* name, int helpContext = 0) {
    w->setObjectName(name);
    if (helpContext) SetHelpContextOf(w, helpContext);
    return w;
}

// Keeps a window on top of the others or lets it go. A new window flag
// normally re-creates the window, hidden, which ends a modal run: here the
// live window takes the flag in place.
void SetStaysOnTop(QWidget* window, bool on);

// Form building: a tool button with its short text and its hint (kept as
// the "hint" property, which a window shows or hides with its Hints
// setting), and a menu item; both carry the control name as object name.
QToolButton* MakeButton(QWidget* parent, const char* name, const char* text, const char* hint, bool checkable = false);
QAction* MakeAction(QMenu* menu, const char* name, const char* caption, bool checkable = false);

// A tool window is a main window, not a box to cancel: Esc that reaches it
// (no control took it) closes nothing, whether it runs modally or not.
void IgnoreEscape(QWidget* window);

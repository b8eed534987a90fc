// Per-control numbers of the class library that Qt widgets lack: a
// windowed control's help context and a control's Tag, kept as the dynamic
// properties "helpContext" and "tag". A widget that can never take the
// focus counts as a graphic control (a label or an image in the class
// library), whose help number is its Tag.
#pragma once

class QAction;
class QComboBox;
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
// Shows the "hint" of every control on the window as its tool tip, or none.
void ShowHints(QWidget* window, bool on);

// Sizes at the font in use. Forms are designed at 96 dots per inch; a
// larger font setting widens their fixed measures (list columns, panels) by
// the same ratio, as the class library's scaled forms do.
int ScaleToFont(const QWidget* control, int pixels);
// Scales a form placed by fixed geometry (no layout) from the design's 96
// dots per inch to the font's: its size and the places of the controls on
// it and on its plain panels and group boxes. Call it once the form is built.
void ScaleFormToFont(QWidget* form);
// Keeps a combo box at least as wide as its longest item; call it after
// filling the box.
void FitComboToItems(QComboBox* combo);
// A tool window is a main window, not a box to cancel: Esc that reaches it
// (no control took it) closes nothing, whether it runs modally or not.
void IgnoreEscape(QWidget* window);

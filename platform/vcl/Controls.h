// Per-control numbers of the class library that Qt widgets lack: a
// windowed control's help context and a control's Tag, kept as the dynamic
// properties "helpContext" and "tag". A widget that can never take the
// focus counts as a graphic control (a label or an image in the class
// library), whose help number is its Tag.
#pragma once

class QWidget;

int HelpContextOf(const QWidget* control);
void SetHelpContextOf(QWidget* control, int context);
int TagOf(const QWidget* control);
void SetTagOf(QWidget* control, int tag);
bool IsGraphicControl(const QWidget* control);

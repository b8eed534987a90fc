// Help context and Tag as dynamic properties; see Controls.h.
#include "vcl/Controls.h"

#include <QVariant>
#include <QWidget>

int HelpContextOf(const QWidget* control) { return control ? control->property("helpContext").toInt() : 0; }

void SetHelpContextOf(QWidget* control, int context) { control->setProperty("helpContext", context); }

int TagOf(const QWidget* control) { return control ? control->property("tag").toInt() : 0; }

void SetTagOf(QWidget* control, int tag) { control->setProperty("tag", tag); }

bool IsGraphicControl(const QWidget* control) { return control && control->focusPolicy() == Qt::NoFocus; }

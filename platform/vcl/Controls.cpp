// Help context and Tag as dynamic properties; see Controls.h.
#include "vcl/Controls.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include <QVariant>
#include <QWidget>
#include <QWindow>

int HelpContextOf(const QWidget* control) { return control ? control->property("helpContext").toInt() : 0; }

void SetHelpContextOf(QWidget* control, int context) { control->setProperty("helpContext", context); }

int TagOf(const QWidget* control) { return control ? control->property("tag").toInt() : 0; }

void SetTagOf(QWidget* control, int tag) { control->setProperty("tag", tag); }

bool IsGraphicControl(const QWidget* control) { return control && control->focusPolicy() == Qt::NoFocus; }

void SetStaysOnTop(QWidget* window, bool on) {
    Qt::WindowFlags flags = window->windowFlags();
    if (bool(flags & Qt::WindowStaysOnTopHint) == on) return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle()) handle->setFlags(flags);
}

QToolButton* MakeButton(QWidget* parent, const char* name, const char* text, const char* hint, bool checkable) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setProperty("hint", QString::fromLatin1(hint));
    b->setCheckable(checkable);
    b->setAutoRaise(true);
    return b;
}

QAction* MakeAction(QMenu* menu, const char* name, const char* caption, bool checkable) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(name);
    a->setCheckable(checkable);
    return a;
}

namespace {

class TEscapeEater : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    }
};

}  // namespace

void IgnoreEscape(QWidget* window) { window->installEventFilter(new TEscapeEater(window)); }

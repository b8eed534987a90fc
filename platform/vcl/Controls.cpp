// Help context and Tag as dynamic properties; see Controls.h.
#include "vcl/Controls.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include <QRect>
#include <QVariant>
#include <QWidget>
#include <QWindow>

// Helpers that keep per-control data in Qt dynamic properties, build buttons and menu actions, and
// adapt windows to the screen's DPI. A control that is null or was never given a help context or
// tag reads as 0. MakeButton only stores its hint; ShowHints later turns it into a tooltip.
int HelpContextOf(const QWidget* control) { return control ? control->property("helpContext").toInt() : 0; }

void SetHelpContextOf(QWidget* control, int context) { control->setProperty("helpContext", context); }

int TagOf(const QWidget* control) { return control ? control->property("tag").toInt() : 0; }

void SetTagOf(QWidget* control, int tag) { control->setProperty("tag", tag); }

bool IsGraphicControl(const QWidget* control) { return control && control->focusPolicy() == Qt::NoFocus; }

void SetStaysOnTop(QWidget* window, bool on) {
    Qt::WindowFlags flags = window->windowFlags();
    if (bool(flags & Qt::WindowStaysOnTopHint) == on) return;
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    // Changes the flags without the hiding that setWindowFlags brings; the native window, if
    // already created, must then be told separately.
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

void ShowHints(QWidget* window, bool on) {
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const QVariant hint = w->property("hint");
        // The property keeps the text while hints are off; widgets without it keep their own
        // tooltip.
        if (hint.isValid()) w->setToolTip(on ? hint.toString() : QString());
    }
}

// Adding 48, half of 96, rounds to nearest: at 120 dpi, 10 pixels give 1248 / 96 = 13.
int ScaleToFont(const QWidget* control, int pixels) { return (pixels * control->logicalDpiX() + 48) / 96; }

namespace {

QRect Scaled(const QWidget* form, const QRect& r) {
    return QRect(ScaleToFont(form, r.x()), ScaleToFont(form, r.y()), ScaleToFont(form, r.width()),
                 ScaleToFont(form, r.height()));
}

void ScaleChildren(const QWidget* form, QWidget* parent) {
    if (parent->layout()) return;  // a layout places them
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // Child windows have their own screen position and are not part of this form's layout.
        if (!w || w->isWindow()) continue;
        w->setGeometry(Scaled(form, w->geometry()));
        // Other controls place their own parts when they are resized.
        const QByteArray kind = w->metaObject()->className();
        if (kind == "QWidget" || kind == "QFrame" || kind == "QGroupBox") ScaleChildren(form, w);
    }
}

}  // namespace

// Expects geometry designed for 96 dpi; a second call would scale the scaled values again.
void ScaleFormToFont(QWidget* form) {
    if (form->logicalDpiX() == 96) return;
    const QSize size = Scaled(form, QRect(QPoint(), form->size())).size();
    // Equal limits mean a fixed-size form, which resize alone could not take past its old limits.
    if (form->minimumSize() == form->maximumSize())
        form->setFixedSize(size);
    else
        form->resize(size);
    ScaleChildren(form, form);
}

void FitComboToItems(QComboBox* combo) {
    // The policy drops the hint cached while the box was empty, and keeps
    // it in step with items added later.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // This minimum is a snapshot: items added later do not raise it.
    combo->setMinimumWidth(combo->sizeHint().width());
}
namespace {

class TEscapeEater : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != parent() || event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Only a plain Escape is swallowed; with a modifier it passes through.
        return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
    }
};

}  // namespace

// The window is the filter's parent, which frees it and is also what eventFilter compares against.
void IgnoreEscape(QWidget* window) { window->installEventFilter(new TEscapeEater(window)); }

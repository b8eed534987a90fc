// The spin button: two arrow buttons, upper and lower half of the widget.
#include "vcl/Spin.h"

#include <QToolButton>

TSpinButton::TSpinButton(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    auto make = [this](Qt::ArrowType arrow, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    FUp = make(Qt::UpArrow, "UpButton");
    FDown = make(Qt::DownArrow, "DownButton");
    connect(FUp, &QToolButton::clicked, this, [this] { Clicked(OnUpClick); });
    connect(FDown, &QToolButton::clicked, this, [this] { Clicked(OnDownClick); });
}

void TSpinButton::Clicked(const std::function<void()>& handler) {
    if (FFocusControl && FFocusControl->isEnabled()) FFocusControl->setFocus(Qt::MouseFocusReason);
    if (handler) handler();
}

void TSpinButton::resizeEvent(QResizeEvent*) {
    int half = height() / 2;
    FUp->setGeometry(0, 0, width(), half);
    FDown->setGeometry(0, half, width(), height() - half);
}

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
    // The focus moves while the button is down, so a field that selects
    // all of its text on a focus by keyboard keeps its caret.
    for (QToolButton* b : {FUp, FDown})
        connect(b, &QToolButton::pressed, this, [this] {
            if (FFocusControl && FFocusControl->isEnabled() && !FFocusControl->hasFocus())
                FFocusControl->setFocus(Qt::MouseFocusReason);
        });
    connect(FUp, &QToolButton::clicked, this, [this] { Clicked(OnUpClick); });
    connect(FDown, &QToolButton::clicked, this, [this] { Clicked(OnDownClick); });
}

void TSpinButton::Clicked(const std::function<void()>& handler) {
    if (handler) handler();
}

void TSpinButton::resizeEvent(QResizeEvent*) {
    int half = height() / 2;
    FUp->setGeometry(0, 0, width(), half);
    FDown->setGeometry(0, half, width(), height() - half);
}

// The find dialog, built in code since it is shared by every window that
// searches a viewer.
#include "vcl/FindDialog.h"

#include "rtl/Ansi.h"
#include "vcl/Application.h"

#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vcl {

// Builds a modeless search box and reports its state to whoever opened it; the searching itself is
// left to the OnFind callback. A caller presets text and options, calls Execute, which returns at
// once, and reads FindText and Options back when OnFind fires. Hiding keeps the widgets, so the
// last text and choices are still there at the next Execute.
TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Find");
    setModal(false);
    auto* label = new QLabel("Fi&nd what:", this);
    FText = new QLineEdit(this);
    FText->setObjectName("FindText");
    label->setBuddy(FText);
    FWord = new QCheckBox("Match &whole word only", this);
    FCase = new QCheckBox("Match &case", this);
    auto* dir = new QGroupBox("Direction", this);
    // Sharing the parent `dir` is what makes the two radio buttons exclusive.
    FUp = new QRadioButton("&Up", dir);
    FDown = new QRadioButton("&Down", dir);
    FDown->setChecked(true);
    auto* dirLayout = new QHBoxLayout(dir);
    dirLayout->addWidget(FUp);
    dirLayout->addWidget(FDown);
    auto* find = new QPushButton("&Find Next", this);
    find->setObjectName("FindButton");
    find->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);

    auto* left = new QVBoxLayout;
    auto* row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(FText);
    left->addLayout(row);
    auto* opts = new QHBoxLayout;
    auto* checks = new QVBoxLayout;
    checks->addWidget(FWord);
    checks->addWidget(FCase);
    opts->addLayout(checks);
    opts->addWidget(dir);
    left->addLayout(opts);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(find);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout(this);
    top->addLayout(left);
    top->addLayout(buttons);

    // OnFind is tested at each click, so it may be set after construction; while empty, the button
    // does nothing. The dialog stays open for repeated finds.
    ConnectGuarded(find, &QPushButton::clicked, this, [this] {
        if (OnFind) OnFind();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
    // Owned, it goes away with its window: a Find Next on a hidden window
    // would search what the user no longer sees.
    if (parent) parent->window()->installEventFilter(this);
}

bool TFindDialog::eventFilter(QObject* watched, QEvent* event) {
    // Spontaneous hides come from the window system, for example on minimizing, and leave the
    // dialog alone.
    if (event->type() == QEvent::Hide && !event->spontaneous() && parentWidget() && watched == parentWidget()->window())
        hide();
    return QDialog::eventFilter(watched, event);
}

std::string TFindDialog::FindText() const { return QStringToAnsi(FText->text()); }
void TFindDialog::SetFindText(const std::string& text) { FText->setText(AnsiToQString(text)); }

// Up has no bit of its own: 0 means upward, any case, partial words.
int TFindDialog::Options() const {
    return (FDown->isChecked() ? frDown : 0) | (FWord->isChecked() ? frWholeWord : 0) |
           (FCase->isChecked() ? frMatchCase : 0);
}

void TFindDialog::SetOptions(int options) {
    // Both calls are needed: Qt ignores unchecking the checked button of an exclusive pair, so
    // with options 0 it is checking FUp that clears FDown.
    FDown->setChecked(options & frDown);
    FUp->setChecked(!(options & frDown));
    FWord->setChecked(options & frWholeWord);
    FCase->setChecked(options & frMatchCase);
}

void TFindDialog::Execute(const QPoint& at) {
    move(at);
    show();
    // For a dialog already open, show() changes nothing; these calls bring it forward.
    raise();
    activateWindow();
}

}  // namespace vcl

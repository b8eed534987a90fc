// The defaults dialog, built in code. Help contexts are kept on each control
// as the "helpContext" property.
#include "Grepdefs.h"

#include "BrowsDir.h"
#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Help.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Shared by both folder buttons. The edit's text is the starting folder, converted to file-name
// bytes on the way in and back to a QString on the way out.
void Browse(QLineEdit* edit) {
    std::string dir;
    BrowseForDir(QStringToFileName(edit->text()), dir);
    edit->setText(FileNameToQString(dir));
}
}  // namespace

// Builds the controls, lays them out and wires the buttons. The names given here matter beyond
// display: LoadFrom and StoreTo find each control by object name through the settings table, so a
// name changed on one side only makes that setting silently stop loading and storing.
TGrepDefaults::TGrepDefaults(QWidget* parent) : QDialog(parent) {
    setObjectName("GrepDefaults");
    InstallFormHelp(this);
    setWindowTitle("Grep Defaults");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    VclDir = Named(new QLineEdit(this), "VclDir", 20160);
    RtlDir = Named(new QLineEdit(this), "RtlDir", 20170);
    BroVcl = Named(new QToolButton(this), "BroVcl", 20180);
    BroRtl = Named(new QToolButton(this), "BroRtl", 20180);
    for (QToolButton* b : {BroVcl, BroRtl}) b->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    UseDelphi = Named(new QCheckBox("Display files with Delphi Editor", this), "UseDelphi", 20130);
    EdFocus = Named(new QCheckBox("Focus Delphi Editor on load", this), "EdFocus", 20182);
    UseViewer = Named(new QCheckBox("Display files with Internal Viewer", this), "UseViewer", 20183);
    EdSClick = Named(new QCheckBox("TreeView single click loads file", this), "EdSClick", 20184);
    Hints = Named(new QCheckBox("Display Hints", this), "Hints", 20150);
    HideSel = Named(new QCheckBox("Hide Selection Criteria on Search", this), "HideSel", 20140);
    ExMru = Named(new QCheckBox("Maintain MRU list of Expressions", this), "ExMru", 20186);
    StayOnTop = Named(new QCheckBox("Stay On Top", this), "StayOnTop", 20188);
    Button2 = Named(new QPushButton("&Ok", this), "Button2", 0);
    Button1 = Named(new QPushButton("&Cancel", this), "Button1", 0);
    Button2->setDefault(true);

    auto* dirs = new QGridLayout;
    dirs->addWidget(new QLabel("Vcl Dir", this), 0, 0);
    dirs->addWidget(VclDir, 0, 1);
    dirs->addWidget(BroVcl, 0, 2);
    dirs->addWidget(new QLabel("Rtl Dir", this), 1, 0);
    dirs->addWidget(RtlDir, 1, 1);
    dirs->addWidget(BroRtl, 1, 2);
    auto* checks = new QGridLayout;
    QCheckBox* boxes[] = {UseDelphi, EdFocus, UseViewer, EdSClick, Hints, HideSel, ExMru, StayOnTop};
    // Fills column by column, four boxes to a column: HideSel, at index 5, lands in row 1, column
    // 1. The bound 8 must follow the length of boxes.
    for (int i = 0; i < 8; ++i) checks->addWidget(boxes[i], i % 4, i / 4);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button1);
    auto* top = new QVBoxLayout(this);
    top->addLayout(dirs);
    top->addLayout(checks);
    top->addLayout(buttons);
    top->setSizeConstraint(QLayout::SetFixedSize);  // a fixed dialog

    // Accept and reject only end the dialog with a result. Neither calls StoreTo, so the edited
    // values stay in the controls until the caller asks for them.
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(BroVcl, &QToolButton::clicked, this, &TGrepDefaults::BroVclClick);
    ConnectGuarded(BroRtl, &QToolButton::clicked, this, &TGrepDefaults::BroRtlClick);
}

void TGrepDefaults::BroVclClick() { Browse(VclDir); }
void TGrepDefaults::BroRtlClick() { Browse(RtlDir); }

// Walks the settings table instead of naming each control, so a further bool or string setting
// needs only a table entry and a control with the matching name.
void TGrepDefaults::LoadFrom(const grep::TGrepSettings& s) {
    for (const grep::TGrepSettingField& field : grep::GrepSettingFields) {
        // An entry without a control is a setting this dialog doesn't show.
        if (!field.Control) continue;
        QWidget* w = findChild<QWidget*>(field.Control);
        // The type of the member pointer held in the entry picks the control: bool goes to a check
        // box, string to a line edit. Since m points at that member pointer, it is dereferenced
        // before being applied to s.
        if (auto* m = std::get_if<bool grep::TGrepSettings::*>(&field.Member)) {
            // The cast gives null both for a control that wasn't found and for one of another
            // class, so such an entry is skipped.
            if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(s.*(*m));
        } else if (auto* t = std::get_if<std::string grep::TGrepSettings::*>(&field.Member)) {
            if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(FileNameToQString(s.*(*t)));
        }
    }
}

// The mirror of LoadFrom. Settings without a matching control keep the value s already has, so s
// should come in holding the current settings.
void TGrepDefaults::StoreTo(grep::TGrepSettings& s) const {
    for (const grep::TGrepSettingField& field : grep::GrepSettingFields) {
        if (!field.Control) continue;
        const QWidget* w = findChild<const QWidget*>(field.Control);
        if (auto* m = std::get_if<bool grep::TGrepSettings::*>(&field.Member)) {
            if (auto* b = qobject_cast<const QCheckBox*>(w)) s.*(*m) = b->isChecked();
        } else if (auto* t = std::get_if<std::string grep::TGrepSettings::*>(&field.Member)) {
            if (auto* e = qobject_cast<const QLineEdit*>(w)) {
                std::string folder = QStringToFileName(e->text());
                // The empty test must come first, because back() on an empty string is undefined.
                // "/src/vcl" becomes "/src/vcl/", "/src/vcl/" stays as it is, and an empty edit
                // gives "/".
                if (folder.empty() || folder.back() != '/') folder += '/';
                s.*(*t) = folder;
            }
        }
    }
}

void TGrepDefaults::FormShow() {
    if (parentWidget()) setWindowIcon(parentWidget()->windowIcon());
}

// Takes the parent's icon at each show rather than at construction, so a later change of that icon
// is picked up.
void TGrepDefaults::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

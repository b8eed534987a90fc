// The defaults dialog's form; each box carries its help context.
#include "ExpMaDef.h"

#include "vcl/Help.h"

#include <QCheckBox>
#include <QPushButton>

// Builds a fixed-size dialog of four check boxes and two buttons at set coordinates; it neither
// reads nor stores the options, so the caller fills the boxes before running it and reads them
// back afterwards.
TExpertDefs::TExpertDefs(QWidget* Owner)
    : QDialog(Owner, Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint) {
    setObjectName("Defaults");
    InstallFormHelp(this);
    setWindowTitle("Defaults");
    setFixedSize(447, 112);
    // The object name and the help context are set per box, while width and height are the same
    // for all four.
    auto box = [&](const char* name, const char* text, int help, int left, int top) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        c->setObjectName(name);
        c->setProperty("helpContext", help);
        c->setGeometry(left, top, 200, 22);
        return c;
    };
    SaveOnExit = box("SaveOnExit", "Save defaults on Exit", 10120, 12, 12);
    ExpandOnLoad = box("ExpandOnLoad", "Expand Tree on Load", 10130, 12, 40);
    ToolBar = box("ToolBar", "ToolBar", 10170, 224, 12);
    Hints = box("Hints", "Display Tooltips", 10140, 224, 40);
    OkButton = new QPushButton("&Ok", this);
    OkButton->setObjectName("OkButton");
    OkButton->setGeometry(272, 76, 75, 25);
    OkButton->setDefault(true);
    CancelButton = new QPushButton("&Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(360, 76, 75, 25);
    // The buttons only set the dialog's result: a cancel leaves the caller's options as they were.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// The defaults dialog, built in code. Help contexts are kept on each control
// as the "helpContext" property.
#include "PromDefs.h"

#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/Help.h"
#include "vcl/FileDialogs.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the dialog's check boxes, project file row and buttons, then connects them. Values pass
// in and out through the public control pointers, since the class has no load or store method of
// its own. Ok and Cancel only end the dialog with a result, while the browse button changes
// nothing but the text of ProFile.
TPromDefa::TPromDefa(QWidget* Parent) : QDialog(Parent) {
    setObjectName("PromDefa");
    InstallFormHelp(this);
    setWindowTitle("Defaults");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint);
    CloseOnLoad = Named(new QCheckBox("Close Quillstone on Load project", this), "CloseOnLoad", 10110);
    SaveOnExit = Named(new QCheckBox("Save defaults on Exit", this), "SaveOnExit", 10120);
    ExpOnLoad = Named(new QCheckBox("Expand Tree on Load", this), "ExpOnLoad", 10130);
    Hints = Named(new QCheckBox("Display Tooltips", this), "Hints", 10140);
    ScrPos = Named(new QCheckBox("Save Screen Position", this), "ScrPos", 10150);
    OnTop = Named(new QCheckBox("Stay On Top", this), "OnTop", 10160);
    ToolBar = Named(new QCheckBox("ToolBar", this), "ToolBar", 10170);
    ProFile = Named(new QLineEdit(this), "ProFile", 10180);
    BroRtl = Named(new QToolButton(this), "BroRtl", 10190);
    BroRtl->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    Button3 = Named(new QPushButton("&Ok", this), "Button3", 0);
    Button2 = Named(new QPushButton("&Cancel", this), "Button2", 0);
    Button3->setDefault(true);

    auto* checks = new QGridLayout;
    QCheckBox* boxes[] = {CloseOnLoad, SaveOnExit, ExpOnLoad, Hints, ScrPos, OnTop, ToolBar};
    // Four boxes to a column, so the second column holds three: ToolBar, at index 6, lands in row
    // 2, column 1. The bound 7 must follow the length of boxes.
    for (int i = 0; i < 7; ++i) checks->addWidget(boxes[i], i % 4, i / 4);
    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel("Project File", this));
    // The stretch factor of 1 gives the edit all the spare width, while the label and the browse
    // button keep their own.
    file->addWidget(ProFile, 1);
    file->addWidget(BroRtl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button3);
    buttons->addWidget(Button2);
    auto* top = new QVBoxLayout(this);
    top->addLayout(checks);
    top->addLayout(file);
    top->addLayout(buttons);

    connect(Button3, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    ConnectGuarded(BroRtl, &QToolButton::clicked, this, &TPromDefa::Button1Click);
}

// Connected to BroRtl, despite the name. The dialog is offered the path now in the edit as its
// file name.
void TPromDefa::Button1Click() {
    TOpenDialogRequest r;
    r.Owner = this;
    r.Filter = "Project Files (*.OTL)|*.OTL";
    r.FileName = QStringToFileName(ProFile->text());
    std::string chosen;
    // The edit is written only when the dialog reports a choice; otherwise the text typed before
    // stays.
    if (OpenDialogExecute(r, chosen)) ProFile->setText(FileNameToQString(chosen));
}

// The details dialog, placed by hand: its unit list is laid out from the
// edits above it when it is shown.
#include "PromInfo.h"

#include "PromFile.h"
#include "Splasher.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {
constexpr const char* kDateFormat = "ddd dd mmm yyyy @ hh:nn";
constexpr const char* kFileMissing = "File Missing";

QLineEdit* Edit(QWidget* parent, const char* name, int x, int y, int w) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    e->setGeometry(x, y, w, 24);
    return e;
}

void Caption(QWidget* parent, const char* text, int x, int y) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y + 4, 70, 17);
}

std::string FileDate(const std::string& name) {
    TDateTime when = 0;
    return projects::FileLastWrite(name, when) ? FormatDateTime(kDateFormat, when) : std::string();
}
} // namespace

TDprInfo::TDprInfo(QWidget* Parent) : QDialog(Parent) {
    setObjectName("DprInfo");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(440, 372);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 424, 320);
    Caption(this, "Path", 16, 16);
    Path = Edit(this, "Path", 90, 16, 334);
    Caption(this, "Updated", 16, 44);
    DprLupDate = Edit(this, "DprLupDate", 90, 44, 334);
    FileType = new QLabel("Exe", this);
    FileType->setObjectName("FileType");
    FileType->setGeometry(16, 76, 70, 17);
    ExeName = Edit(this, "ExeName", 90, 72, 334);
    Caption(this, "Built", 16, 100);
    ExeLupDate = Edit(this, "ExeLupDate", 90, 100, 334);
    Caption(this, "Version", 16, 128);
    ExeVer = Edit(this, "ExeVer", 90, 128, 120);
    Caption(this, "Release", 218, 128);
    ExeRel = Edit(this, "ExeRel", 274, 128, 150);
    Caption(this, "Units", 16, 156);
    Units = new QTreeWidget(this);
    Units->setObjectName("Units");
    Units->setRootIsDecorated(false);
    Units->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Units->setHeaderLabels({"Unit", "File", "Class"});
    Units->setColumnWidth(0, 80);
    Units->setColumnWidth(1, 120);
    Units->setColumnWidth(2, 203);
    Ok = new QPushButton("&Ok", this);
    Ok->setObjectName("Ok");
    Ok->setGeometry(276, 338, 75, 25);
    Ok->setDefault(true);
    Cancel = new QPushButton("&Cancel", this);
    Cancel->setObjectName("Cancel");
    Cancel->setGeometry(357, 338, 75, 25);
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancel, &QPushButton::clicked, this, &QDialog::reject);
    FormShow();
}

void TDprInfo::Fill(const std::string& ProjectPath, const std::string& NodeText) {
    Path->setText(FileNameToQString(ProjectPath));
    std::string kind;
    if (projects::FileExists(ProjectPath)) {
        const projects::TDprDetails d = projects::ReadDprFile(ProjectPath);
        kind = d.Kind;
        for (const projects::TDprUnit& u : d.Units)
            new QTreeWidgetItem(Units, {AnsiToQString(u.Unit), AnsiToQString(u.File), AnsiToQString(u.Class)});
        DprLupDate->setText(AnsiToQString(FileDate(ProjectPath)));
    } else {
        DprLupDate->setText(kFileMissing);
    }
    if (kind.empty()) kind = "EXE";
    setWindowTitle(AnsiToQString("Project details for : " + NodeText));
    FileType->setText(QString::fromLatin1(kind.c_str()));
    const std::string target = projects::ChangeFileExt(ProjectPath, "." + kind);
    ExeName->setText(FileNameToQString(target));
    if (projects::FileExists(target)) {
        ExeLupDate->setText(AnsiToQString(FileDate(target)));
        std::string product, dated;
        TSplash::ReadVersionStrings(target, product, dated);
        ExeVer->setText(AnsiToQString(product.empty() ? "(None)" : product));
        ExeRel->setText(AnsiToQString(dated.empty() ? "(None)" : dated));
    } else {
        ExeLupDate->setText(kFileMissing);
    }
}

void TDprInfo::FormShow() {
    Units->setGeometry(Path->x(), 2 * ExeVer->y() - ExeLupDate->y(), Path->width(),
                       Bevel1->y() + Bevel1->height() - (2 * ExeVer->y() - ExeLupDate->y()) - 8);
}

void TDprInfo::showEvent(QShowEvent* e) {
    FormShow();
    QDialog::showEvent(e);
}

// The details dialog, placed by hand: its unit list is laid out from the
// edits above it when it is shown.
#include "PromInfo.h"

#include "PromFile.h"
#include "Splasher.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "vcl/Controls.h"

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>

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

// Takes the same y as the edit beside it. The 4 pixels centre a label 17 high against an edit 24
// high: for y 36 the edit spans 36 to 60 and the label 40 to 57.
void Caption(QWidget* parent, const char* text, int x, int y, int w = 70) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y + 4, w, 17);
}

// Gives an empty string when the file has no readable time, so the field is blank rather than
// showing a zero date.
std::string FileDate(const std::string& name) {
    TDateTime when = 0;
    return projects::FileLastWrite(name, when) ? FormatDateTime(kDateFormat, when) : std::string();
}
}  // namespace

TDprInfo::TDprInfo(QWidget* Parent) : QDialog(Parent) {
    setObjectName("DprInfo");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(440, 372);
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName("Bevel1");
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 424, 320);
    // The fields stand inside the bevel, in its coordinates.
    QWidget* b = Bevel1;
    Caption(b, "Path", 8, 8);
    Path = Edit(b, "Path", 82, 8, 334);
    Caption(b, "Updated", 8, 36);
    DprLupDate = Edit(b, "DprLupDate", 82, 36, 334);
    FileType = new QLabel("Exe", b);
    FileType->setObjectName("FileType");
    FileType->setGeometry(8, 68, 70, 17);
    ExeName = Edit(b, "ExeName", 82, 64, 334);
    Caption(b, "Built", 8, 92);
    ExeLupDate = Edit(b, "ExeLupDate", 82, 92, 334);
    Caption(b, "Version", 8, 120);
    ExeVer = Edit(b, "ExeVer", 82, 120, 110);
    Caption(b, "Release", 198, 120, 62);
    ExeRel = Edit(b, "ExeRel", 264, 120, 152);
    Caption(b, "Units", 8, 148);
    Units = new QTreeWidget(b);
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
    // Scaling must come before FormShow, which derives the unit list's place from the edits'
    // positions and would otherwise use the unscaled ones.
    ScaleFormToFont(this);
    FormShow();
}

// Call it once per dialog: rows are added to Units without clearing it. A project file that exists
// but cannot be opened, or is over the size cap, makes ReadDprFile throw out of here before the
// title and the target fields are set.
void TDprInfo::Fill(const std::string& ProjectPath, const std::string& NodeText) {
    Path->setText(FileNameToQString(ProjectPath));
    std::string kind;
    if (projects::FileExists(ProjectPath)) {
        const projects::TDprDetails d = projects::ReadDprFile(ProjectPath);
        kind = d.Kind;
        // Each item is created with Units as its parent, which both appends it as a row and hands
        // its ownership to the tree.
        for (const projects::TDprUnit& u : d.Units)
            new QTreeWidgetItem(Units, {AnsiToQString(u.Unit), AnsiToQString(u.File), AnsiToQString(u.Class)});
        DprLupDate->setText(AnsiToQString(FileDate(ProjectPath)));
    } else {
        DprLupDate->setText(kFileMissing);
    }
    // Kind is empty when the project file is missing or has no header line; the target is then
    // looked for as an EXE.
    if (kind.empty()) kind = "EXE";
    setWindowTitle(AnsiToQString("Project details for : " + NodeText));
    FileType->setText(QString::fromLatin1(kind.c_str()));
    // The built file is expected beside the source, with the kind as its extension: "/p/App.dpr"
    // of kind "DLL" gives "/p/App.DLL".
    const std::string target = projects::ChangeFileExt(ProjectPath, "." + kind);
    ExeName->setText(FileNameToQString(target));
    if (projects::FileExists(target)) {
        ExeLupDate->setText(AnsiToQString(FileDate(target)));
        std::string product, dated;
        TSplash::ReadVersionStrings(target, product, dated);
        // "(None)" marks a target that exists but yields no version text. For a missing target
        // both version fields are left untouched.
        ExeVer->setText(AnsiToQString(product.empty() ? "(None)" : product));
        ExeRel->setText(AnsiToQString(dated.empty() ? "(None)" : dated));
    } else {
        ExeLupDate->setText(kFileMissing);
    }
}

// Puts the list one row step below ExeVer, taking the step from ExeLupDate to ExeVer. Before
// scaling that is 2 * 120 - 92 = 148, level with the "Units" caption, and the height is 320 - 148
// - 8 = 164, which leaves a margin of 8 at the bottom of the bevel.
void TDprInfo::FormShow() {
    // Units and the edits are children of the bevel.
    Units->setGeometry(Path->x(), 2 * ExeVer->y() - ExeLupDate->y(), Path->width(),
                       Bevel1->height() - (2 * ExeVer->y() - ExeLupDate->y()) - 8);
    // The last column takes the room the first two leave (a scroll bar's
    // width kept free), so the list never scrolls sideways.
    const int room = Units->contentsRect().width() - Units->style()->pixelMetric(QStyle::PM_ScrollBarExtent) -
                     Units->columnWidth(0) - Units->columnWidth(1);
    // Room can be small or even negative once the other columns are wide, so the column never gets
    // narrower than its header title needs.
    Units->setColumnWidth(2, std::max(room, Units->header()->sectionSizeHint(2)));
}

// Lays the list out again from the edits' current geometry before the base class handles the
// event.
void TDprInfo::showEvent(QShowEvent* e) {
    FormShow();
    QDialog::showEvent(e);
}

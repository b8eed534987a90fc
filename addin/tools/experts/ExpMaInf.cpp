// The details dialog's form and its two handlers.
#include "ExpMaInf.h"

#include "ExpMaScr.h"
#include "rtl/Ansi.h"
#include "rtl/DateTime.h"
#include "rtl/SysUtils.h"
#include "vcl/Application.h"
#include "vcl/Controls.h"
#include "vcl/FileDialogs.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <ctime>
#include <sys/stat.h>

// Builds the details dialog at set coordinates and looks up the library file's date and size when
// it is shown. The caller sets Path and Comment before running it and reads them back if it is
// accepted; nothing is written to the store here. The browse button changes Path only when
// IsExpertDll accepts the chosen file.
TExpertInfo::TExpertInfo(QWidget* Owner) : QDialog(Owner) {
    setObjectName("ExpertInfo");
    setWindowTitle("ExpertInfo");
    setFixedSize(435, 203);
    auto* box = new QGroupBox(this);
    box->setGeometry(8, 4, 419, 150);
    auto label = [&](const char* text, int top) {
        auto* l = new QLabel(QString::fromLatin1(text), box);
        l->setGeometry(12, top, 60, 20);
        return l;
    };
    QLabel* pathLabel = label("&Path", 18);
    QLabel* commentLabel = label("Co&mment", 50);
    label("Dated", 84);
    label("Size", 116);
    Path = new QLineEdit(box);
    Path->setObjectName("Path");
    Path->setGeometry(80, 16, 300, 24);
    pathLabel->setBuddy(Path);
    GetPath = new QPushButton("...", box);
    GetPath->setObjectName("GetPath");
    GetPath->setGeometry(382, 16, 24, 24);
    Comment = new QLineEdit(box);
    Comment->setObjectName("Comment");
    Comment->setGeometry(80, 48, 326, 24);
    commentLabel->setBuddy(Comment);
    auto panel = [&](const char* name, int top) {
        auto* p = new QLabel(box);
        p->setObjectName(name);
        p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        p->setGeometry(80, top, 200, 22);
        return p;
    };
    Date = panel("Date", 82);
    Size = panel("Size", 114);
    OkButton = new QPushButton("&OK", this);
    OkButton->setObjectName("OkButton");
    OkButton->setGeometry(264, 164, 75, 25);
    CancelButton = new QPushButton("&Cancel", this);
    CancelButton->setObjectName("CancelButton");
    CancelButton->setGeometry(348, 164, 75, 25);
    CancelButton->setDefault(true);
    ScaleFormToFont(this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(GetPath, &QPushButton::clicked, this, [this] { Guarded([&] { GetPathClick(); }); });
}

void TExpertInfo::showEvent(QShowEvent* Event) {
    // The lookup waits for the show because the caller fills in Path after construction; the
    // constructor would find it empty.
    QDialog::showEvent(Event);
    Guarded([&] { FormShow(); });
}

void TExpertInfo::FormShow() {
    const std::string path = QStringToFileName(Path->text());
    struct stat st {};
    // An empty path, a missing file and a directory all end as "Unknown". The tests run left to
    // right, so st is read only after stat has filled it.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        Date->setText("Unknown");
        Size->setText("Unknown");
        return;
    }
    std::tm t{};
    const time_t mtime = st.st_mtime;
    localtime_r(&mtime, &t);
    // tm_year counts from 1900 and tm_mon from 0: March 2024 arrives as 124 and 2 and is encoded
    // as 2024 and 3. Seconds are capped at 59 because a tm can hold 60 for a leap second.
    const TDateTime dt = EncodeDate(static_cast<uint16_t>(t.tm_year + 1900), static_cast<uint16_t>(t.tm_mon + 1),
                                    static_cast<uint16_t>(t.tm_mday)) +
                         EncodeTime(static_cast<uint16_t>(t.tm_hour), static_cast<uint16_t>(t.tm_min),
                                    static_cast<uint16_t>(std::min(t.tm_sec, 59)), 0);
    Date->setText(AnsiToQString(DateTimeToStr(dt)));
    // The n format groups thousands and takes a floating-point value, hence the cast: 12345 shows
    // as "12,345 Bytes" where the separator is a comma.
    Size->setText(AnsiToQString(Format("%.0n Bytes", {static_cast<double>(st.st_size)})));
}

void TExpertInfo::GetPathClick() {
    TOpenDialogRequest r;
    r.Owner = this;
    r.DefaultExt = "DLL";
    r.Filter = "Delphi Experts (*.dll)|*.DLL;*.SO;*.SO.*";
    r.FileName = QStringToFileName(Path->text());
    std::string chosen;
    if (!OpenDialogExecute(r, chosen)) return;
    // IsExpertDll tells the user about a refused file itself, so Path just keeps its old text.
    if (IsExpertDll(chosen)) Path->setText(FileNameToQString(chosen));
}

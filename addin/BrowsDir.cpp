// The folder dialog over a file-system model that lists folders only.
#include "BrowsDir.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Lets the user pick a folder from a tree and hands the choice back as text. BrowseForDir sets the
// start folder before the dialog runs. From then on each change of the tree's current item goes
// through DlbChange into FChosen and the label, and Chosen is read once the dialog has closed. A
// runner, when one is set, takes the place of exec().
TBrowseDirRunner& Runner() {
    static TBrowseDirRunner runner;
    return runner;
}
} // namespace

void SetBrowseDirRunner(TBrowseDirRunner runner) { Runner() = std::move(runner); }

TBrowseDir::TBrowseDir(QWidget* parent) : QDialog(parent) {
    setObjectName("BrowseDir");
    setWindowTitle(" Select Folder");
    setFixedSize(416, 321); // a dialog border: not sizeable
    FDir = new QLabel(this);
    FDir->setObjectName("Dir");
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setRootPath("/");
    FDlb = new QTreeView(this);
    FDlb->setObjectName("Dlb");
    FDlb->setModel(FModel);
    // Column 0 holds the folder name; the size, type and date columns are hidden.
    for (int c = 1; c < FModel->columnCount(); ++c) FDlb->hideColumn(c);
    FDlb->setHeaderHidden(true);
    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("OkBtn");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("CancelBtn");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // This must follow setModel, which gives the view the selection model connected here.
    connect(FDlb->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { DlbChange(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FDir);
    layout->addWidget(FDlb, 1);
    layout->addLayout(buttons);
}

std::string TBrowseDir::CurrentFolder() const {
    QModelIndex i = FDlb->currentIndex();
    return i.isValid() ? QDir::cleanPath(FModel->filePath(i)).toStdString() : FChosen;
}

void TBrowseDir::SetStartFolder(const std::string& folder) {
    QString f = QString::fromStdString(folder);
    if (f.isEmpty() || !QDir(f).exists()) f = QDir::currentPath();
    f = QDir(f).absolutePath();
    QModelIndex i = FModel->index(f);
    // Set before the tree is touched: when the model has no valid index for the folder,
    // CurrentFolder falls back to this value.
    FChosen = QDir::cleanPath(f).toStdString();
    FDlb->setCurrentIndex(i);
    FDlb->scrollTo(i);
    // Called directly because currentChanged does not fire when the index stays the same.
    DlbChange();
}

void TBrowseDir::DlbChange() {
    FChosen = CurrentFolder();
    FDir->setText(QString::fromStdString(FChosen));
}

void TBrowseDir::FormShow() { FDir->setText(QString::fromStdString(CurrentFolder())); }

void TBrowseDir::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
}

void BrowseForDir(const std::string& startDir, std::string& dir) {
    dir = startDir;
    auto* dlg = new TBrowseDir(QApplication::activeWindow());
    dlg->SetStartFolder(dir);
    int result = Runner() ? Runner()(*dlg) : dlg->exec();
    if (result == QDialog::Accepted) {
        dir = dlg->Chosen();
        // "/home/a" becomes "/home/a/", while the root "/" stays as it is. After a cancel, dir
        // still holds startDir.
        if (dir.empty() || dir.back() != '/') dir += '/';
    }
    dlg->deleteLater();
}

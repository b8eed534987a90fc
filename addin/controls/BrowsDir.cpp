// The folder dialog over a file-system model that lists folders only.
#include "BrowsDir.h"

#include "rtl/Ansi.h"
#include "vcl/Application.h"

#include <QApplication>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// Shows a folder tree opened at a given folder and returns the one the user settles on.
// SetStartFolder records the start folder and selects it; after that, currentChanged feeds
// DlbChange, which keeps FChosen and the label in step with the tree. Because the model fills in
// rows later, a queued follower scrolls back to the start folder until eventFilter sees the user
// act. BrowseForDir ties these together and runs the dialog through the replaceable runner or
// exec().
TBrowseDirRunner& Runner() {
    static TBrowseDirRunner runner;
    return runner;
}
}  // namespace

void SetBrowseDirRunner(TBrowseDirRunner runner) { Runner() = std::move(runner); }

TBrowseDir::TBrowseDir(QWidget* parent) : QDialog(parent) {
    setObjectName("BrowseDir");
    setWindowTitle(" Select Folder");
    setFixedSize(416, 321);  // a dialog border: not sizeable
    FDir = new QLabel(this);
    FDir->setObjectName("Dir");
    FModel = new QFileSystemModel(this);
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    FModel->setRootPath("/");
    FDlb = new QTreeView(this);
    FDlb->setObjectName("Dlb");
    FDlb->setModel(FModel);
    // Just the name column stays visible; size, type and date are hidden.
    for (int c = 1; c < FModel->columnCount(); ++c) FDlb->hideColumn(c);
    FDlb->setHeaderHidden(true);
    auto* ok = new QPushButton("Ok", this);
    ok->setObjectName("OkBtn");
    ok->setDefault(true);
    auto* cancel = new QPushButton("&Cancel", this);
    cancel->setObjectName("CancelBtn");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The selection model belongs to the model set above, so this connection has to come after
    // setModel.
    ConnectGuarded(FDlb->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { DlbChange(); });
    // The model lists folders in the background, inserting and sorting rows
    // as they come, which moves the start folder out of view: the view
    // follows it until the user takes over.
    const auto follow = [this] {
        // The comparison with FStart also stops the scrolling once some other folder has become
        // current, even without user input.
        if (FFollowStart && QDir::cleanPath(FModel->filePath(FDlb->currentIndex())) == FStart)
            FDlb->scrollTo(FDlb->currentIndex(), QAbstractItemView::PositionAtCenter);
    };
    // Queued, so that the scroll runs after the signal has been delivered and the view has taken
    // in the new rows.
    ConnectGuarded(FModel, &QAbstractItemModel::rowsInserted, this, follow, Qt::QueuedConnection);
    ConnectGuarded(FModel, &QAbstractItemModel::layoutChanged, this, follow, Qt::QueuedConnection);
    // Clicks and wheel turns in the tree arrive at the viewport, keys at the tree itself and drags
    // of the bar at the scroll bar, so all three are watched.
    FDlb->viewport()->installEventFilter(this);
    FDlb->installEventFilter(this);
    FDlb->verticalScrollBar()->installEventFilter(this);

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
    // Without a current item the last chosen folder stands, which at first is the start folder.
    return i.isValid() ? QStringToFileName(QDir::cleanPath(FModel->filePath(i))) : FChosen;
}

void TBrowseDir::SetStartFolder(const std::string& folder) {
    QString f = FileNameToQString(folder);
    if (f.isEmpty() || !QDir(f).exists()) f = QDir::currentPath();
    // Cleaned in the same way as the model's paths in the follower, since the two are compared as
    // text.
    f = QDir::cleanPath(QDir(f).absolutePath());
    FStart = f;
    FFollowStart = true;
    // Set before the tree is touched: ShowStartFolder may find no index, and DlbChange then keeps
    // this value.
    FChosen = QStringToFileName(f);
    ShowStartFolder();
    DlbChange();
}

// The tree opens down to the start folder, which is selected and in view.
void TBrowseDir::ShowStartFolder() {
    const QModelIndex i = FModel->index(FStart);
    if (!i.isValid()) return;
    // Opens just the ancestors; the start folder itself is selected but stays collapsed.
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent()) FDlb->expand(p);
    FDlb->setCurrentIndex(i);
    FDlb->scrollTo(i, QAbstractItemView::PositionAtCenter);
}

void TBrowseDir::DlbChange() {
    FChosen = CurrentFolder();
    FDir->setText(FileNameToQString(FChosen));
}

void TBrowseDir::FormShow() { FDir->setText(FileNameToQString(CurrentFolder())); }

// Only watches: events go on to the base class, so clicks and keys still work the tree.
bool TBrowseDir::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::KeyPress:
        FFollowStart = false;  // the user moves the tree now
        break;
    default:
        break;
    }
    return QDialog::eventFilter(o, e);
}

void TBrowseDir::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
    // Rows laid out before the first show may not have been scrolled to.
    if (!FStart.isEmpty()) FDlb->scrollTo(FDlb->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void BrowseForDir(const std::string& startDir, std::string& dir) {
    // Assigned up front, so after a cancel the caller gets startDir back unchanged, without an
    // added delimiter.
    dir = startDir;
    auto* dlg = new TBrowseDir(QApplication::activeWindow());
    dlg->SetStartFolder(dir);
    int result = Runner() ? Runner()(*dlg) : dlg->exec();
    if (result == QDialog::Accepted) {
        dir = dlg->Chosen();
        // "/home/a" becomes "/home/a/", while "/" is not doubled.
        if (dir.empty() || dir.back() != '/') dir += '/';
    }
    dlg->deleteLater();
}

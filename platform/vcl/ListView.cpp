// TListView: one QStandardItemModel, two views over it.
#include "vcl/ListView.h"

#include "rtl/Ansi.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The item in column 0 carries what belongs to the whole row: its image index and the caller's
// pointer. The index is kept beside the finished icon because a change of style must look up the
// same picture in the other list.
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
}  // namespace

TListView::TListView(QWidget* parent) : QWidget(parent) {
    FModel = new QStandardItemModel(this);
    FStack = new QStackedWidget(this);
    FReport = new QTreeView(FStack);
    FReport->setRootIsDecorated(false);
    FReport->setUniformRowHeights(true);
    FReport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FReport->setSelectionMode(QAbstractItemView::SingleSelection);
    FReport->setSelectionBehavior(QAbstractItemView::SelectRows);
    FReport->setModel(FModel);
    FIcons = new QListView(FStack);
    FIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FIcons->setSelectionMode(QAbstractItemView::SingleSelection);
    FIcons->setModel(FModel);
    // With one selection model for both views, a change of style keeps the selected row, and the
    // methods below need to ask FReport alone. This must follow both setModel calls, since
    // setModel gives a view a new selection model.
    FIcons->setSelectionModel(FReport->selectionModel());
    FIcons->setResizeMode(QListView::Adjust);
    FStack->addWidget(FReport);
    FStack->addWidget(FIcons);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(FStack);
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(FReport), static_cast<QAbstractItemView*>(FIcons)}) {
        v->installEventFilter(this);
        connect(v, &QAbstractItemView::doubleClicked, this, [this] {
            if (OnDblClick) OnDblClick();
        });
    }
    setFocusProxy(FReport);
    // Last, because it uses the model, the stack and both views.
    SetViewStyle(vsReport);
}

// The focus goes to a view, this widget's proxy, so OnEnter is fired from the view's own FocusIn.
// The event is not consumed and still reaches the view.
bool TListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == FReport || watched == FIcons))
        if (OnEnter) OnEnter();
    return QWidget::eventFilter(watched, event);
}

QPixmap TListView::Image(int index, bool large) const {
    const auto& list = large ? FLarge : FSmall;
    if (index < 0 || size_t(index) >= list.size()) return {};
    return list[size_t(index)];
}

// Looks each row's icon up again from its stored index; a row without an index gets an empty icon.
// Only vsIcon takes the large pictures.
void TListView::ApplyImages() {
    const bool large = FStyle == vsIcon;
    for (int r = 0; r < FModel->rowCount(); ++r) {
        QStandardItem* it = FModel->item(r, 0);
        const QVariant idx = it->data(kImageRole);
        it->setData(idx.isValid() ? QIcon(Image(idx.toInt(), large)) : QIcon(), Qt::DecorationRole);
    }
}

void TListView::SetViewStyle(TViewStyle Style) {
    FStyle = Style;
    // Read before the switch and set again at the end, where SetFocused moves the current row
    // without touching the selection.
    const int focused = Focused();
    if (Style == vsReport) {
        FStack->setCurrentWidget(FReport);
        setFocusProxy(FReport);
    } else {
        FIcons->setViewMode(Style == vsIcon ? QListView::IconMode : QListView::ListMode);
        FIcons->setFlow(Style == vsList ? QListView::TopToBottom : QListView::LeftToRight);
        FIcons->setWrapping(true);
        FIcons->setIconSize(Style == vsIcon ? QSize(32, 32) : QSize(16, 16));
        // An invalid QSize turns the fixed grid off, so outside vsIcon the items are spaced by
        // their own sizes.
        FIcons->setGridSize(Style == vsIcon ? QSize(80, 64) : QSize());
        FStack->setCurrentWidget(FIcons);
        setFocusProxy(FIcons);
    }
    ApplyImages();
    if (focused >= 0) SetFocused(focused);
}

// Call it before AddRow, which copies the alignments from FColumns into the new items; rows
// already there keep theirs.
void TListView::SetColumns(const std::vector<TListColumn>& Columns) {
    FColumns = Columns;
    FModel->setColumnCount(int(Columns.size()));
    for (size_t i = 0; i < Columns.size(); ++i) {
        FModel->setHeaderData(int(i), Qt::Horizontal, AnsiToQString(Columns[i].Caption));
        FModel->setHeaderData(int(i), Qt::Horizontal, int(Columns[i].Alignment | Qt::AlignVCenter),
                              Qt::TextAlignmentRole);
        // Width 0 hides the column; a negative width shows it and leaves its present width alone.
        FReport->setColumnHidden(int(i), Columns[i].Width == 0);
        if (Columns[i].Width > 0) FReport->setColumnWidth(int(i), Columns[i].Width);
    }
}

// Removes the rows only; the model's own clear() would take the columns and their headers too.
void TListView::Clear() { FModel->removeRows(0, FModel->rowCount()); }

// SubItems[i] lands in column i + 1. With three columns set, the first two subitems take the
// alignment of columns 1 and 2, and a third is still added, with the default one. The model owns
// the items once the row is appended.
int TListView::AddRow(const std::string& Caption, const std::vector<std::string>& SubItems, int ImageIndex,
                      void* Data) {
    QList<QStandardItem*> row;
    auto* first = new QStandardItem(AnsiToQString(Caption));
    if (ImageIndex >= 0) {
        first->setData(ImageIndex, kImageRole);
        first->setData(QIcon(Image(ImageIndex, FStyle == vsIcon)), Qt::DecorationRole);
    }
    // The pointer is stored as a plain integer and handed back by Data; the list never frees what
    // it points to.
    first->setData(QVariant::fromValue(reinterpret_cast<quintptr>(Data)), kDataRole);
    row << first;
    for (size_t i = 0; i < SubItems.size(); ++i) {
        auto* it = new QStandardItem(AnsiToQString(SubItems[i]));
        if (i + 1 < FColumns.size()) it->setTextAlignment(FColumns[i + 1].Alignment | Qt::AlignVCenter);
        row << it;
    }
    if (!FColumns.empty()) first->setTextAlignment(FColumns[0].Alignment | Qt::AlignVCenter);
    FModel->appendRow(row);
    return FModel->rowCount() - 1;
}

int TListView::Count() const { return FModel->rowCount(); }

// Row must be from 0 to Count() - 1, as in ImageIndex and Data: the model has no item for other
// rows.
std::string TListView::Caption(int Row) const { return QStringToAnsi(FModel->item(Row, 0)->text()); }

// Cells that have no item are skipped, so a row added with fewer subitems than there are columns
// returns just those it was given.
std::vector<std::string> TListView::SubItems(int Row) const {
    std::vector<std::string> out;
    for (int c = 1; c < FModel->columnCount(); ++c)
        if (QStandardItem* it = FModel->item(Row, c)) out.push_back(QStringToAnsi(it->text()));
    return out;
}

int TListView::ImageIndex(int Row) const {
    const QVariant v = FModel->item(Row, 0)->data(kImageRole);
    return v.isValid() ? v.toInt() : -1;
}

void* TListView::Data(int Row) const {
    return reinterpret_cast<void*>(FModel->item(Row, 0)->data(kDataRole).value<quintptr>());
}

int TListView::Selected() const {
    const QModelIndexList rows = FReport->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// This can differ from Selected(): SetFocused moves the current row alone, and SetSelected with a
// row outside the list clears the selection but leaves the current row.
int TListView::Focused() const {
    const QModelIndex i = FReport->selectionModel()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TListView::SetSelected(int Row) {
    QItemSelectionModel* sm = FReport->selectionModel();
    if (Row < 0 || Row >= Count()) {
        sm->clearSelection();
        return;
    }
    // The Rows flag matters, because selectedRows() reports only rows selected in all their
    // columns.
    sm->setCurrentIndex(FModel->index(Row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::SetFocused(int Row) {
    if (Row >= 0 && Row < Count())
        FReport->selectionModel()->setCurrentIndex(FModel->index(Row, 0), QItemSelectionModel::NoUpdate);
}

QWidget* TListView::ActiveView() const { return FStack->currentWidget(); }

// Calls nest: painting stops at the first BeginUpdate and resumes at the EndUpdate that brings the
// count back to 0. A surplus EndUpdate does nothing.
void TListView::BeginUpdate() {
    if (FUpdates++ == 0) setUpdatesEnabled(false);
}

void TListView::EndUpdate() {
    if (FUpdates > 0 && --FUpdates == 0) setUpdatesEnabled(true);
}

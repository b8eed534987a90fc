// The resource editor window's side of the item editors: which command
// opens which editor, the list events that lead there, the row operations
// the editors call back, and the freeing of all editors. The openers,
// loaders and change bodies of each kind live at the end of that kind's
// editor source; this file holds only their dispatch, so adding a kind
// means adding its lines to HandOff and PmEditClick.
#include "ReseScrn.h"

#include "WindowEntry.h"
#include "vcl/Application.h"
#include "vcl/Placement.h"

#include <QEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

void SetRowNode(QTreeWidgetItem* Row, const void* Node) {
    Row->setData(0, Qt::UserRole, QVariant::fromValue(const_cast<void*>(Node)));
}

void* RowData(const QTreeWidgetItem* Row) { return Row ? Row->data(0, Qt::UserRole).value<void*>() : nullptr; }

QTreeWidgetItem* SelectedRow(const QTreeWidget* List) {
    const auto rows = List->selectedItems();
    return rows.isEmpty() ? nullptr : rows.front();
}

TResEditr::THandOff TResEditr::HandOff(int Page) {
    switch (Page) {
    case pgString:
        return {Sg, &FStringEditor, &TResEditr::OpenStringEditor, &TResEditr::SgChange};
    // Each kind's line names its opener and change body once they exist.
    case pgHistory:
        return {History, &FHistoryEditor, &TResEditr::OpenHistoryEditor, &TResEditr::HistoryChange};
    case pgPopUp:
        return {HelpPopUps, &FPopUpEditor, &TResEditr::OpenPopUpEditor, &TResEditr::HelpPopUpsChange};
    case pgRcData:
        return {RcDataList, &FRcDataEditor, &TResEditr::OpenRcDataEditor, &TResEditr::RcDataListChange};
    case pgMsg:
        return {MsgList, &FMsgEditor, &TResEditr::OpenMsgEditor, &TResEditr::MsgListChange};
    case pgBitmap:
        return {Bmps, &FBitmapEditor, &TResEditr::OpenBitmapEditor, &TResEditr::BmpsChange};
    case pgIcon:
        return {Icos, &FIconEditor, &TResEditr::OpenIconEditor, &TResEditr::IcosChange};
    case pgCursor:
        return {Curs, &FCursorEditor, &TResEditr::OpenCursorEditor, &TResEditr::CursChange};
    default:
        return {};
    }
}

TResEditr::THandOff TResEditr::HandOffOfList(QTreeWidget* List) {
    for (int page : {pgString, pgHistory, pgPopUp, pgRcData, pgMsg, pgBitmap, pgIcon, pgCursor}) {
        THandOff h = HandOff(page);
        if (h.List == List) return h;
    }
    return {};
}

namespace {

// The list views' mouse and key events, turned into the window's handlers.
// Each handler runs inside the window's guard, so no exception reaches Qt.
class TListEvents : public QObject {
  public:
    TListEvents(TResEditr* Window, QTreeWidget* List) : QObject(List), w(Window), l(List) {
        List->installEventFilter(this);
        List->viewport()->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        switch (Event->type()) {
        case QEvent::MouseButtonPress:
            if (Watched == l->viewport() && l != w->History) {
                const int y = int(static_cast<QMouseEvent*>(Event)->position().y());
                GuardHandler(w, [&] { w->SelectRowAtPoint(l, 2, y); });
            }
            break;
        case QEvent::MouseButtonDblClick:
            if (Watched == l->viewport()) {
                GuardHandler(w, [&] { w->ListDblClick(l); });
                return true;
            }
            break;
        case QEvent::KeyPress:
            if (Watched == l) {
                const int key = static_cast<QKeyEvent*>(Event)->key();
                if (key == Qt::Key_Insert || key == Qt::Key_Delete) {
                    GuardHandler(w, [&] { w->ListKeyDown(l, key); });
                    return true;
                }
            }
            break;
        default:
            break;
        }
        return false;
    }

  private:
    TResEditr* w;
    QTreeWidget* l;
};

}  // namespace

void TResEditr::ConnectHandOff() {
    for (QTreeWidget* l : {Sg, History, HelpPopUps, RcDataList, MsgList, Bmps, Icos, Curs}) {
        new TListEvents(this, l);
        connect(l, &QTreeWidget::itemSelectionChanged, this, [this, l] { GuardHandler(this, [&] { ListChange(l); }); });
    }
}

void TResEditr::FreeEditor(QPointer<QWidget>& Ref) {
    if (Ref) delete Ref.data();
    Ref = nullptr;
}

void TResEditr::FreeEditors() {
    for (QPointer<QWidget>* ref : {&FStringEditor, &FHistoryEditor, &FPopUpEditor, &FRcDataEditor, &FMsgEditor,
                                   &FBitmapEditor, &FCursorEditor, &FIconEditor})
        FreeEditor(*ref);
    FEditorOpen = false;
}

void TResEditr::InstallEditor(QPointer<QWidget>& Ref, QWidget* Editor) {
    Application().Own(Editor);
    Ref = Editor;
    // An editor whose form places itself (centred) keeps that place.
    // Its frame, not its inside, goes to (100, 100).
    if (!IsPlacedByRule(Editor)) PlaceWindow(Editor, [](const QSize&, const QRect&) { return QPoint(100, 100); });
    Editor->show();
    FEditorOpen = true;
}

void TResEditr::SpInsResClick() {
    if (Busy()) return;
    const THandOff h = HandOff(ResPages->currentIndex());
    if (h.Open) (this->*h.Open)();
}

void TResEditr::PmEditClick() {
    if (Busy() || FEditorOpen) return;
    QTreeWidgetItem* node = TreeView->currentItem();
    if (!node) return;
    int page = -1;
    switch (node->data(0, Qt::UserRole).toInt()) {
    case 1:
        page = pgCursor;
        break;
    case 2:
        page = pgBitmap;
        break;
    case 3:
        page = pgIcon;
        break;
    case 6:
        page = pgString;
        break;
    case 10:
        page = pgRcData;
        break;
    case 11:
        page = pgMsg;
        break;
    case 241:
        page = pgPopUp;
        break;
    // The History page has the menu too, so its editor opens from it.
    case 242:
        page = pgHistory;
        break;
    default:
        return;
    }
    const THandOff h = HandOff(page);
    if (h.Open) (this->*h.Open)();
}

void TResEditr::ListDblClick(QTreeWidget* List) {
    if (Busy()) return;
    EnsureSelection(List);
    const THandOff h = HandOffOfList(List);
    if (h.Open) (this->*h.Open)();
}

void TResEditr::ListKeyDown(QTreeWidget* List, int Key) {
    if (Busy() || (Key != Qt::Key_Insert && Key != Qt::Key_Delete)) return;
    // A closed editor is only hidden and still counts as held.
    const THandOff h = HandOffOfList(List);
    if (h.Open && h.Editor && !*h.Editor) (this->*h.Open)();
}

void TResEditr::ListChange(QTreeWidget* List) {
    if (FListUpdating) return;
    const THandOff h = HandOffOfList(List);
    if (h.Change) (this->*h.Change)();
}

void TResEditr::EnsureSelection(QTreeWidget* List) {
    if (List->topLevelItemCount() == 0 || SelectedRow(List)) return;
    if (QTreeWidgetItem* focused = List->currentItem()) focused->setSelected(true);
}

void TResEditr::SelectRowAtPoint(QTreeWidget* List, int X, int Y) {
    if (List->topLevelItemCount() == 0) return;
    if (QTreeWidgetItem* row = List->itemAt(X, Y)) List->setCurrentItem(row);
}

void TResEditr::StepListSelection(QTreeWidget* List, bool Up) {
    QTreeWidgetItem* row = SelectedRow(List);
    if (List->topLevelItemCount() == 0 || !row) return;
    const int index = List->indexOfTopLevelItem(row);
    StatusModified->setText(QString::number(index));
    const int next = Up ? index - 1 : index + 1;
    if (next < 0 || next >= List->topLevelItemCount()) return;
    QTreeWidgetItem* to = List->topLevelItem(next);
    List->setCurrentItem(to);
    StatusText->setText(QString::number(next));
    List->scrollToItem(to);
}

void TResEditr::FocusEditEnd(QLineEdit* Edit) {
    Edit->setFocus();
    Edit->deselect();
    Edit->setCursorPosition(int(Edit->text().size()));
}

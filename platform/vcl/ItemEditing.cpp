// Ending an open item editor, cutting a window's links from its controls,
// and the 1252 text validator.
#include "vcl/ItemEditing.h"

#include "rtl/Ansi.h"

#include <QAbstractItemDelegate>

namespace {

// The editor the view keeps for that item. The windows that call this keep
// no editor open for good and set no widget of their own on an item.
bool IsEditEditor(QAbstractItemView* View, const QModelIndex& At, QWidget* W) {
    return At.isValid() && W && View->indexWidget(At) == W;
}

// The editor open in View: it edits the current item (a change of the
// current item commits and closes it), else the row it stands over.
QWidget* OpenEditor(QAbstractItemView* View, QModelIndex& At) {
    At = View->currentIndex();
    if (QWidget* w = At.isValid() ? View->indexWidget(At) : nullptr) return w;
    for (QWidget* w : View->viewport()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        At = View->indexAt(w->geometry().center());
        if (IsEditEditor(View, At, w)) return w;
    }
    return nullptr;
}

}  // namespace

bool EndOpenEditor(QAbstractItemView* View, bool Commit) {
    if (!View) return false;
    QModelIndex at;
    QWidget* editor = OpenEditor(View, at);
    if (!editor) return false;
    QAbstractItemDelegate* delegate = View->itemDelegateForIndex(at);
    // The view's own slots: the delegate's signals reach them.
    if (Commit) emit delegate->commitData(editor);
    emit delegate->closeEditor(editor,
                               Commit ? QAbstractItemDelegate::NoHint : QAbstractItemDelegate::RevertModelCache);
    return true;
}

void DisconnectChildren(QObject* Window) {
    for (QObject* child : Window->findChildren<QObject*>()) QObject::disconnect(child, nullptr, Window, nullptr);
}

bool IsAnsiChar(QChar C) {
    const QString one(C);
    return AnsiToQString(QStringToAnsi(one)) == one;
}

bool TAnsiTextValidator::Refused(QChar C) const {
    if (FNoControls && (C.unicode() < 0x20 || C.unicode() == 0x7F)) return true;
    return !IsAnsiChar(C);
}

QValidator::State TAnsiTextValidator::validate(QString& Input, int& Pos) const {
    int before = 0;
    for (int i = 0; i < Pos && i < Input.size(); ++i)
        if (Refused(Input[i])) ++before;
    Input.removeIf([this](QChar c) { return Refused(c); });
    Pos -= before;
    return Acceptable;
}

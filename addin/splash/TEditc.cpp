// TZvEdit; see TEditc.h.
#include "TEditc.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

TZvEdit::TZvEdit(QWidget* parent) : QWidget(parent) { CreateEditor(); }

void TZvEdit::SetValidString(const QString& s) {
    if (FEditStyle == TEditStyle::edValidate) FValidString = s;
}

void TZvEdit::SetMultiLine(bool on) {
    if (on == FMultiLine) return;
    FMultiLine = on;
    if (on) AutoSize = false;
    CreateEditor();
}

void TZvEdit::CreateEditor() {
    // The text is read before the old editor goes, or a switch would lose it. On the first call,
    // from the constructor, both pointers are null, Text() is empty and the deletes do nothing.
    QString text = Text();
    delete FLine;
    delete FMemo;
    FLine = nullptr;
    FMemo = nullptr;
    QWidget* editor;
    if (FMultiLine) {
        // Multi-line: no automatic scrolling, Enter makes a new line.
        FMemo = new QPlainTextEdit(this);
        FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        FMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        FMemo->setPlainText(text);
        FMemo->setReadOnly(FReadOnly);
        editor = FMemo;
    } else {
        FLine = new QLineEdit(this);
        FLine->setText(text);
        FLine->setReadOnly(FReadOnly);
        editor = FLine;
    }
    editor->setFocusPolicy(focusPolicy());
    // Focus given to the TZvEdit goes on to the inner editor, and each new editor needs this set
    // again.
    setFocusProxy(editor);
    editor->installEventFilter(this);
    editor->setGeometry(rect());
    // A child made while its parent is already visible stays hidden until shown.
    editor->show();
}

QWidget* TZvEdit::Editor() const {
    if (FLine) return FLine;
    return FMemo;
}

QString TZvEdit::Text() const {
    if (FLine) return FLine->text();
    if (FMemo) return FMemo->toPlainText();
    return {};
}

void TZvEdit::SetText(const QString& t) {
    // Text set here skips Accepts, which eventFilter applies to key presses only.
    if (FLine) {
        FLine->setText(t);
        FLine->setCursorPosition(0);  // shown from its start, as an edit given a text is
    }
    if (FMemo) FMemo->setPlainText(t);
}

void TZvEdit::SetReadOnly(bool on) {
    FReadOnly = on;
    if (FLine) FLine->setReadOnly(on);
    if (FMemo) FMemo->setReadOnly(on);
}

void TZvEdit::resizeEvent(QResizeEvent*) {
    if (QWidget* e = Editor()) e->setGeometry(rect());
}

bool TZvEdit::Accepts(QChar c) const {
    // Control characters and the space pass in every style, so Backspace (8) and Enter (13) still
    // work in a digits-only field.
    if (c.unicode() <= 32) return true;
    switch (FEditStyle) {
    case TEditStyle::edText:
        return true;
    case TEditStyle::edWord:
        return QStringLiteral("0123456789").contains(c);
    case TEditStyle::edInteger:
        return QStringLiteral("-+0123456789").contains(c);
    case TEditStyle::edFloat:
        return QStringLiteral(".-+0123456789").contains(c);
    case TEditStyle::edValidate:
        return FValidString.isEmpty() || FValidString.contains(c);
    }
    return true;
}

bool TZvEdit::eventFilter(QObject* o, QEvent* e) {
    if (o != Editor() || e->type() != QEvent::KeyPress) return QWidget::eventFilter(o, e);
    auto* k = static_cast<QKeyEvent*>(e);
    // A set target takes Enter away from the editor even when it is not a button; once the target
    // is destroyed the QPointer is null and the editor gets Enter again.
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && SendEnterTo) {
        if (auto* b = qobject_cast<QAbstractButton*>(SendEnterTo.data())) b->click();
        return true;
    }
    const QString t = k->text();
    // Arrow and function keys carry no text and go to the editor unfiltered.
    if (t.isEmpty()) return false;
    // One refused character drops the whole key press.
    for (QChar c : t)
        if (!Accepts(c)) return true;
    return false;
}

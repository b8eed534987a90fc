// The log editor over QPlainTextEdit. Appending never goes through the
// user's cursor: a separate cursor writes at the end, so a log line lands
// there whatever the user was doing in the pane.
#include "vcl/LogEditor.h"

#include "rtl/Ansi.h"
#include "rtl/AtomicFile.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace vcl {

TCommandController::TCommandController() {
    auto& d = FTables["Default"];
    d[int(Qt::ControlModifier) | int(Qt::Key_Home)] = TEditorCommand::Top;
    d[int(Qt::ControlModifier) | int(Qt::Key_End)] = TEditorCommand::Bottom;
    d[Qt::Key_Home] = TEditorCommand::LineStart;
    d[Qt::Key_End] = TEditorCommand::LineEnd;
    d[Qt::Key_Insert] = TEditorCommand::ToggleInsert;
}

std::map<int, TEditorCommand>& TCommandController::Table(const std::string& Name) { return FTables[Name]; }

bool TCommandController::Lookup(const std::string& Name, int Key, TEditorCommand& Command) const {
    const auto t = FTables.find(Name);
    if (t == FTables.end()) return false;
    const auto c = t->second.find(Key);
    if (c == t->second.end()) return false;
    Command = c->second;
    return true;
}

TLogEditor::TLogEditor(QWidget* Parent) : QPlainTextEdit(Parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!FAppending) FFollowEnd = false;
        if (OnCaretMove) OnCaretMove();
    });
    // A scroll bar that appears (the first line wider than the pane) takes
    // height after the new line was brought into view: a view that follows
    // the end keeps following it. The user's own scrolling ends that.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int Max) {
        if (FFollowEnd) verticalScrollBar()->setValue(Max);
    });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this] { FFollowEnd = false; });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (OnCaretMove) OnCaretMove();
    });
}

void TLogEditor::Clear() { clear(); }

void TLogEditor::AppendLine(const std::string& Text) {
    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    if (!document()->isEmpty()) c.insertBlock();
    c.insertText(AnsiToQString(Text));
    // The new line comes into view, but the view keeps its place across: a
    // log is read from the start of its lines (the time stamps), and one
    // long line must not carry every other line out of sight.
    const int across = horizontalScrollBar()->value();
    FAppending = true;
    setTextCursor(c);
    FAppending = false;
    FFollowEnd = true;
    horizontalScrollBar()->setValue(across);
}

void TLogEditor::GoToEnd() {
    QTextCursor c = textCursor();
    c.movePosition(QTextCursor::End);
    setTextCursor(c);
}

bool TLogEditor::Search(const std::string& Text, int Options) {
    QTextDocument::FindFlags flags;
    if (Options & soBackward) flags |= QTextDocument::FindBackward;
    if (Options & soMatchCase) flags |= QTextDocument::FindCaseSensitively;
    if (Options & soWholeWord) flags |= QTextDocument::FindWholeWords;
    return find(AnsiToQString(Text), flags);
}

int TLogEditor::LineCount() const { return document()->isEmpty() ? 0 : document()->blockCount(); }

int TLogEditor::CaretColumn() const { return textCursor().positionInBlock() + 1; }
int TLogEditor::CaretRow() const { return textCursor().blockNumber() + 1; }

std::vector<std::string> TLogEditor::Lines() const {
    std::vector<std::string> out;
    if (document()->isEmpty()) return out;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next()) out.push_back(QStringToAnsi(b.text()));
    return out;
}

void TLogEditor::SaveToFile(const std::string& Path) const {
    const std::vector<std::string> lines = Lines();
    AtomicWriteFile(Path, [&](TStream& s) {
        for (const std::string& l : lines) {
            if (!l.empty()) s.WriteBuffer(l.data(), static_cast<int64_t>(l.size()));
            s.WriteBuffer("\r\n", 2);
        }
    });
}

void TLogEditor::SetController(const TCommandController* Controller, const std::string& TableName) {
    FController = Controller;
    FTable = TableName;
}

void TLogEditor::RunCommand(TEditorCommand Command) {
    QTextCursor c = textCursor();
    switch (Command) {
    case TEditorCommand::Top:
        c.movePosition(QTextCursor::Start);
        break;
    case TEditorCommand::Bottom:
        c.movePosition(QTextCursor::End);
        break;
    case TEditorCommand::LineStart:
        c.movePosition(QTextCursor::StartOfBlock);
        break;
    case TEditorCommand::LineEnd:
        c.movePosition(QTextCursor::EndOfBlock);
        break;
    case TEditorCommand::ToggleInsert:
        setOverwriteMode(!overwriteMode());
        return;
    }
    setTextCursor(c);
}

void TLogEditor::keyPressEvent(QKeyEvent* Event) {
    TEditorCommand cmd;
    const int key = Event->key() | (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)).toInt();
    if (FController && FController->Lookup(FTable, key, cmd)) {
        RunCommand(cmd);
        Event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(Event);
}

}  // namespace vcl

// The log editor: a plain-text editor pane that a program appends lines to
// and the user may also type into, with the few operations a log needs
// (clear, append a line at the end, go to the end, search from the caret,
// count lines, save) and a command controller whose named key tables map
// keys to editor commands. Texts cross it as code page 1252 strings.
#pragma once

#include <QPlainTextEdit>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vcl {

class TLogEditor;

// Editor commands a key can be bound to.
enum class TEditorCommand { Top, Bottom, LineStart, LineEnd, ToggleInsert };

// Maps keys to commands through named tables; an editor uses one table.
class TCommandController {
  public:
    TCommandController();
    // The table of that name, made empty when new. "Default" holds the
    // usual bindings from the start.
    std::map<int, TEditorCommand>& Table(const std::string& Name);
    // The command Key (a Qt key combined with its modifiers) has in the
    // table, if any.
    bool Lookup(const std::string& Name, int Key, TEditorCommand& Command) const;

  private:
    std::map<std::string, std::map<int, TEditorCommand>> FTables;
};

class TLogEditor : public QPlainTextEdit {
  public:
    explicit TLogEditor(QWidget* Parent = nullptr);

    enum : int { soBackward = 1, soMatchCase = 2, soWholeWord = 4 };

    void Clear();
    // Moves to the end and adds Text as the last line (the first line when
    // the log is empty), wherever the caret was.
    void AppendLine(const std::string& Text);
    void GoToEnd();
    // Searches from the caret and selects the match; false when none.
    bool Search(const std::string& Text, int Options);
    int LineCount() const;
    // 1-based caret column and row.
    int CaretColumn() const;
    int CaretRow() const;
    // The lines, each in code page 1252.
    std::vector<std::string> Lines() const;
    // Writes the lines, ended by CR LF, replacing Path only once all are
    // written (temporary file in its folder, then rename).
    void SaveToFile(const std::string& Path) const;

    // Blank space kept right of the text, in pixels.
    void SetRightMargin(int Pixels) { setViewportMargins(0, 0, Pixels, 0); }

    void SetController(const TCommandController* Controller, const std::string& TableName);
    void RunCommand(TEditorCommand Command);

    // Called whenever the caret moves or the text changes.
    std::function<void()> OnCaretMove;

  protected:
    void keyPressEvent(QKeyEvent* Event) override;

  private:
    const TCommandController* FController = nullptr;
    std::string FTable;
    bool FAppending = false;
    bool FFollowEnd = false;
};

}  // namespace vcl

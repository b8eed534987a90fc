// A read-only viewer for a file of any size, as text or as hex rows. It
// never holds the file: a sparse index of line starts (one entry per 64
// lines) is built once on open, and the rows on screen are read on demand.
// Text rows break at LF (a CR before it is dropped, a lone CR stays text);
// hex rows are the 75-character rows offset, 16 hex pairs, 16 characters.
// Columns are character positions in the shown row (tabs widened to 8).
#pragma once

#include <QAbstractScrollArea>
#include <QFont>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vcl {

class TFileViewer : public QAbstractScrollArea {
  public:
    // Search options, as bits.
    enum : int { soBackward = 2, soMatchCase = 4, soWholeWord = 64 };

    explicit TFileViewer(QWidget* parent = nullptr);
    ~TFileViewer() override;

    void SetFileName(const std::string& name) { FFileName = name; }
    const std::string& FileName() const { return FFileName; }
    void SetHexMode(bool hex);
    bool HexMode() const { return FHexMode; }

    // Opens and indexes the file; throws std::runtime_error "Cannot open file
    // %s" when it cannot be read or is not a regular file (a folder, a FIFO,
    // a device). Opening an open viewer reopens it.
    void Open();
    void Close();
    bool IsOpen() const;

    int64_t LineCount() const { return FLineCount; }
    int64_t FileSize() const { return FFileSize; }
    // The shown text of a row (8-bit, as in the file), empty outside. A row
    // longer than the viewer shows at once is cut, and a mark says so; it
    // shows from its start, or from where ShowRowFrom put it.
    std::string Line(int64_t row) const;
    // Whether the shown text of a row leaves out bytes before or after it.
    bool RowCutBefore(int64_t row) const;
    bool RowCutAfter(int64_t row) const;
    // A row's bytes as the file holds them (no tab widened, no CR at its
    // end), at most `limit` of them.
    std::string RowBytes(int64_t row, int64_t limit) const;
    // Shows a cut row from a little before its byte `at` on (0: from its
    // start); every other row shows from its start again.
    void ShowRowFrom(int64_t row, int64_t at);
    // The column in the shown text of the row's byte `at`, or -1 when that
    // byte is not shown.
    int ColumnOfByte(int64_t row, int64_t at) const;

    int64_t CaretRow() const { return FCaretRow; }
    int CaretCol() const { return FCaretCol; }
    // Selects from (row, startCol) to (row2, endCol); the caret goes to the end.
    void SetSelection(int64_t row, int startCol, int64_t row2, int endCol);
    bool HasSelection() const;
    std::string SelectedText() const;
    void GotoLine(int64_t row);
    void ScrollCaretIntoView();
    // Looks for text from the caret on (or before the selection when going
    // backward); selects and shows the first match. A text row is searched
    // whole, as the file holds it: a match past the cut of a long row shows
    // the row from a little before it.
    bool Search(const std::string& text, int options);
    void CopyToClipboard();

    void SetFixedFont(const QFont& font);
    QFont FixedFont() const { return font(); }

    // The caret moved: 0-based line and the column on screen.
    std::function<void(int64_t line, int col)> OnShowStatus;

  protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

  private:
    struct Source;
    int64_t LineStart(int64_t row) const;
    // The bytes [from, to) of the file a row shows, its end (LF, or a CR
    // before it) left out; `end` is the row's own end.
    void ShownSpan(int64_t row, int64_t& from, int64_t& to, int64_t& end) const;
    // The offset in a text row of the byte at a column of its shown text.
    int64_t ByteOfColumn(int64_t row, int col) const;
    bool SearchHexRows(const std::string& text, int options);
    // Selects a match of `length` bytes at the row's byte `at`, shown.
    void ShowFound(int64_t row, int64_t at, int64_t length);
    void BuildIndex();
    void MoveCaret(int64_t row, int col, bool extend);
    void UpdateScrollBars();
    int VisibleRows() const;
    bool PointToPos(const QPoint& p, int64_t& row, int& col) const;

    std::string FFileName;
    bool FHexMode = false;
    std::unique_ptr<Source> FSource;
    std::vector<int64_t> FCheckpoints;
    int64_t FLineCount = 0;
    int64_t FFileSize = 0;
    int64_t FCaretRow = 0, FAnchorRow = 0;
    int FCaretCol = 0, FAnchorCol = 0;
    int FWidestRow = 80;
    bool FScrollPending = false;
    mutable int64_t FMemoRow = -1, FMemoStart = 0;
    int64_t FFromRow = -1, FFromByte = 0;  // the cut row shown from further on
};

// The 75-character hex row of up to 16 bytes at file offset `offset`.
std::string HexRow(const unsigned char* bytes, int count, int64_t offset);

}  // namespace vcl

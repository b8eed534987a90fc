// The file viewer. Reads use pread on a read-only descriptor through a
// single 64 KiB block cache; the index keeps every 64th line start, so a
// row is found by reading forward from its checkpoint. A shown text row is
// cut at 32 KiB so that a file without line breaks stays viewable; a mark
// at the cut says so, and a cut row can be shown from further on, so that
// what lies past the cut (a hit) is shown and selected too.
#include "vcl/FileViewer.h"

#include "rtl/Ansi.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

namespace {
// Finding a row takes at most 63 line steps from its checkpoint, and 6400 lines need only 100
// entries. LineStart and BuildIndex must use the same value.
constexpr int kStride = 64;        // lines per index entry
constexpr int64_t kBlock = 65536;  // cache block
// Counted in file bytes, before tabs are widened, so the shown text of a row can be longer than
// this.
constexpr int64_t kMaxRowBytes = 32768;
constexpr int64_t kRowContext = 256;  // bytes shown before the place a cut row is shown from
constexpr int kTabWidth = 8;

// Decides word edges for whole-word searches, byte by byte. From 0xC0 on, code page 1252 holds the
// accented letters; the few signs among them count as letters too.
bool IsWordByte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c >= 0xC0;
}

// Folds only a to z. Accented letters are left alone, so they match only in the same case even
// when a search ignores case.
unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

// A row as the screen shows it, one cell per character. A row that is valid
// UTF-8 (what Linux files hold) shows its characters; any other row shows
// one 1252 character per byte. Columns stay byte positions in the row, as
// the caret, the selection and a search count them; cells are where they
// are drawn. A wide character (Chinese, Japanese, Korean) takes two cells,
// the second holding nothing. Past the row's end, columns and cells go on
// one for one.
bool IsWide(char32_t u) {
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF && u != 0x303F) ||
           (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x1F300 && u <= 0x1F64F) ||
           (u >= 0x1F900 && u <= 0x1F9FF) || (u >= 0x20000 && u <= 0x3FFFD);
}

// CellByte and CellChar are either both empty or equally long. For "a", U+4E2D, "b" (5 bytes)
// CellByte is {0, 1, 1, 4} and CellChar is {0, 1, -1, 2}: four cells, of which the wide character
// has two.
struct TShownRow {
    QString Text;
    std::vector<int> CellByte;  // UTF-8 rows: each cell's first byte; empty: a cell per byte
    std::vector<int> CellChar;  // UTF-8 rows: each cell's first unit in Text; -1: a wide one's second cell
    int Bytes = 0;

    explicit TShownRow(const std::string& line) : Bytes(static_cast<int>(line.size())) {
        // Pure ASCII needs no tables, since byte, character and cell are then the same number;
        // this spares the common row two vectors.
        const bool plain = std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; });
        if (plain || !IsUtf8(line)) {
            Text = AnsiToQString(line);
            return;
        }
        Text = QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size()));
        for (int b = 0, u = 0; b < Bytes; ++b) {
            const unsigned char c = static_cast<unsigned char>(line[static_cast<size_t>(b)]);
            // Bytes of the form 10xxxxxx continue the character before them and get no cell of
            // their own.
            if ((c & 0xC0) == 0x80) continue;
            CellByte.push_back(b);
            CellChar.push_back(u);
            // A lead byte from 0xF0 on starts a four-byte character, which QString holds as a
            // surrogate pair; the two units are joined to get the code point that IsWide tests.
            const char32_t code = c >= 0xF0 ? QChar::surrogateToUcs4(Text[u], Text[u + 1]) : Text[u].unicode();
            if (IsWide(code)) {
                CellByte.push_back(b);
                CellChar.push_back(-1);
            }
            u += c >= 0xF0 ? 2 : 1;  // a character past U+FFFF takes two units
        }
    }
    int Cells() const { return CellByte.empty() ? Bytes : static_cast<int>(CellByte.size()); }
    // The cell of a column: the cells that start before it.
    int Cell(int col) const {
        if (CellByte.empty()) return col;
        // Keeps the distance past the end: with 5 bytes in 4 cells, column 7 is cell 6. Col undoes
        // this the same way.
        if (col >= Bytes) return Cells() + (col - Bytes);
        // With CellByte {0, 1, 1, 4}, column 1 gives cell 1 and column 4 gives cell 3. A column
        // inside a character, such as 2, gives the cell of the next character.
        return static_cast<int>(std::lower_bound(CellByte.begin(), CellByte.end(), col) - CellByte.begin());
    }
    // Both cells of a wide character give the same byte. In a row without tables the cell comes
    // back as it is, even when negative, so a caller stepping left must hold it at 0 itself.
    int Col(int cell) const {
        if (CellByte.empty()) return cell;
        if (cell >= Cells()) return Bytes + (cell - Cells());
        return CellByte[static_cast<size_t>(std::max(0, cell))];
    }
    // The character drawn from a cell on, and the cells it takes (0: none).
    QString CellText(int cell, int& width) const {
        // The cell must be below Cells(). A width of 0 marks the second half of a wide character,
        // which was drawn with its first half.
        width = 1;
        if (CellByte.empty()) return QString(Text[cell]);
        const size_t c = static_cast<size_t>(cell);
        if (CellChar[c] < 0) return width = 0, QString();
        size_t next = c + 1;
        if (next < CellChar.size() && CellChar[next] < 0) width = 2, ++next;
        // The text runs up to the first unit of the next character, so a surrogate pair is never
        // split. For the wide character at cell 1 of the row above, next is 3, end is 2 and one
        // unit is returned.
        const int end = next < CellChar.size() ? CellChar[next] : static_cast<int>(Text.size());
        return Text.mid(CellChar[c], end - CellChar[c]);
    }
};
}  // namespace

// Columns 0 to 7 hold the offset, each byte k its two digits from 10 + 3k, and 59 + k its
// character. Byte 0x41 at k = 2 puts "41" in columns 16 and 17 and "A" in 61. A short last row
// keeps its blanks, so every row has 75 columns.
std::string HexRow(const unsigned char* bytes, int count, int64_t offset) {
    static const char digits[] = "0123456789ABCDEF";
    std::string row(75, ' ');
    // Eight digits show the low 32 bits only: the row at 0x100000010 is labelled 00000010.
    uint32_t shown = static_cast<uint32_t>(offset);
    for (int i = 7; i >= 0; --i, shown >>= 4) row[i] = digits[shown & 15];
    for (int k = 0; k < count && k < 16; ++k) {
        unsigned char b = bytes[k];
        row[10 + 3 * k] = digits[b >> 4];
        row[11 + 3 * k] = digits[b & 15];
        row[59 + k] = (b < 32 || b > 127) ? '.' : static_cast<char>(b);
    }
    return row;
}

// Owns the descriptor and closes it. The size is the one taken at opening, so data appended later
// is not shown. Const reads still change the cached block, so a pointer into it holds only until
// At loads another.
struct TFileViewer::Source {
    int fd = -1;
    int64_t size = 0;
    mutable int64_t blockStart = -1;
    mutable std::vector<unsigned char> block;

    ~Source() {
        if (fd >= 0) ::close(fd);
    }
    // The byte at pos through the cache, or -1 past the end.
    int At(int64_t pos) const {
        if (pos < 0 || pos >= size) return -1;
        if (blockStart < 0 || pos < blockStart || pos >= blockStart + static_cast<int64_t>(block.size())) {
            // Blocks start at multiples of kBlock: position 70000 loads the block at 65536.
            // Reading a little backwards or forwards then mostly stays in the same block.
            blockStart = pos - pos % kBlock;
            block.resize(static_cast<size_t>(std::min(kBlock, size - blockStart)));
            int64_t done = 0;
            while (done < static_cast<int64_t>(block.size())) {
                ssize_t n = ::pread(fd, block.data() + done, block.size() - done, blockStart + done);
                if (n < 0 && errno == EINTR) continue;
                // End of file or a read error: what was read so far is kept and the rest counts as
                // past the end.
                if (n <= 0) break;
                done += n;
            }
            block.resize(static_cast<size_t>(done));  // the file shrank: what is there
            if (pos >= blockStart + done) return -1;
        }
        return block[static_cast<size_t>(pos - blockStart)];
    }
    // Position of the next LF at or after pos, or size.
    int64_t NextLf(int64_t pos) const {
        while (pos < size) {
            // The call is made for its side effect, loading the block that holds pos, which memchr
            // then scans in one go. If the file has shrunk there is nothing to load, and size ends
            // the caller's walk.
            if (At(pos) < 0) return size;
            const unsigned char* base = block.data() + (pos - blockStart);
            int64_t avail = blockStart + static_cast<int64_t>(block.size()) - pos;
            const void* lf = std::memchr(base, '\n', static_cast<size_t>(avail));
            if (lf) return pos + (static_cast<const unsigned char*>(lf) - base);
            // No line feed in the rest of this block: go on at the first byte of the next one.
            pos += avail;
        }
        return size;
    }
};

TFileViewer::TFileViewer(QWidget* parent) : QAbstractScrollArea(parent) {
    QFont f("Courier New");
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    setFont(f);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    // The scroll bars are the only record of the view's position. paintEvent reads it from them,
    // so a change needs just a repaint.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, viewport(), [this] { viewport()->update(); });
}

TFileViewer::~TFileViewer() = default;

// A row means 16 bytes in one mode and a line in the other, so an open file is opened again, which
// puts the caret back at the start. Asking for the current mode keeps the place.
void TFileViewer::SetHexMode(bool hex) {
    if (hex == FHexMode) return;
    FHexMode = hex;
    if (IsOpen()) Open();
}

bool TFileViewer::IsOpen() const { return FSource != nullptr; }

void TFileViewer::Open() {
    // Closing first means that an open that fails leaves an empty viewer, not the earlier file
    // under a new name.
    Close();
    auto src = std::make_unique<Source>();
    // The file may have become a FIFO or a device since it was searched: the
    // open does not wait, and only a regular file is read, as the search's
    // own reader does.
    do src->fd = ::open(FFileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (src->fd < 0 && errno == EINTR);
    struct stat st {};
    if (src->fd < 0 || ::fstat(src->fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw std::runtime_error("Cannot open file " + FFileName);
    src->size = st.st_size;
    // Handed over only after the checks; on the throw above, src still owns the descriptor and
    // closes it. The order from here on matters: BuildIndex reads the source and the size, and
    // MoveCaret and the scroll bars need the line count.
    FSource = std::move(src);
    FFileSize = FSource->size;
    BuildIndex();
    // A hex row is always 75 wide. For text, 80 is a starting guess that MoveCaret and paintEvent
    // raise when they meet something wider.
    FWidestRow = FHexMode ? 75 : 80;
    MoveCaret(0, 0, false);
    UpdateScrollBars();
    viewport()->update();
}

void TFileViewer::Close() {
    FSource.reset();
    // Everything that names a row is reset with the source, since a row number or a checkpoint
    // means nothing in the next file.
    FFromRow = -1;
    FFromByte = 0;
    FCheckpoints.clear();
    FLineCount = FFileSize = 0;
    FCaretRow = FAnchorRow = 0;
    FCaretCol = FAnchorCol = 0;
    FMemoRow = -1;
    UpdateScrollBars();
    viewport()->update();
}

void TFileViewer::BuildIndex() {
    FCheckpoints.clear();
    FMemoRow = -1;
    if (FHexMode) {
        // Rounds up, so 33 bytes make 3 rows. No checkpoints are needed, as LineStart multiplies.
        FLineCount = (FFileSize + 15) / 16;
        return;
    }
    int64_t lines = 0, pos = 0;
    // Reads the whole file once. NextLf gives the size when no line feed is left, so the loop ends
    // at size + 1. "a\nb" has 2 rows, and "a\n" has 1: a final line feed opens no empty row.
    while (pos < FFileSize) {
        if (lines % kStride == 0) FCheckpoints.push_back(pos);
        ++lines;
        pos = FSource->NextLf(pos) + 1;
    }
    FLineCount = lines;
}

// In text mode the row must lie from 0 to FLineCount - 1, or the checkpoint looked up does not
// exist; callers test this first.
int64_t TFileViewer::LineStart(int64_t row) const {
    if (FHexMode) return row * 16;
    int64_t base = row / kStride * kStride;
    int64_t start = FCheckpoints[static_cast<size_t>(row / kStride)];
    // The last row found serves as a nearer start when it lies between the checkpoint and the row.
    // Going from row 129 to 130 takes one step instead of two from 128, and painting downwards
    // costs one step per row.
    if (FMemoRow >= base && FMemoRow <= row) base = FMemoRow, start = FMemoStart;
    for (; base < row; ++base) start = FSource->NextLf(start) + 1;
    FMemoRow = row;
    FMemoStart = start;
    return start;
}

// For text rows only. Gives the bytes shown, from up to to, and the end of the row's content. A
// row of 100000 bytes at position 0, shown from byte 40000, gives 40000, 72768 and 100000; to
// below end means that the row goes on.
void TFileViewer::ShownSpan(int64_t row, int64_t& from, int64_t& to, int64_t& end) const {
    const int64_t start = LineStart(row);
    end = FSource->NextLf(start);
    // The CR is dropped only when a line feed follows. One that is the file's last byte stays part
    // of the row.
    if (end > start && end < FFileSize && FSource->At(end - 1) == '\r') --end;
    from = start + (row == FFromRow ? std::min(FFromByte, end - start) : 0);
    to = std::min(end, from + kMaxRowBytes);
}

bool TFileViewer::RowCutBefore(int64_t row) const {
    return FSource && !FHexMode && row == FFromRow && row < FLineCount && FFromByte > 0;
}

bool TFileViewer::RowCutAfter(int64_t row) const {
    if (!FSource || FHexMode || row < 0 || row >= FLineCount) return false;
    int64_t from, to, end;
    ShownSpan(row, from, to, end);
    return to < end;
}

// The row's own bytes from its true start, with tabs kept and without regard to ShowRowFrom or the
// shown-length cut; only limit bounds them.
std::string TFileViewer::RowBytes(int64_t row, int64_t limit) const {
    if (!FSource || FHexMode || row < 0 || row >= FLineCount) return {};
    const int64_t start = LineStart(row);
    int64_t end = FSource->NextLf(start);
    if (end > start && end < FFileSize && FSource->At(end - 1) == '\r') --end;
    std::string out;
    for (int64_t p = start; p < end && p - start < limit; ++p) {
        const int b = FSource->At(p);
        if (b < 0) break;
        out += static_cast<char>(b);
    }
    return out;
}

void TFileViewer::ShowRowFrom(int64_t row, int64_t at) {
    // Cleared before measuring, so that ShownSpan below judges the row from its true start and not
    // from an earlier shift. It also means that at most one row is shifted at a time.
    FFromRow = -1;
    FFromByte = 0;
    if (!FSource || FHexMode || row < 0 || row >= FLineCount || at <= 0) return viewport()->update();
    int64_t start, to, end;
    ShownSpan(row, start, to, end);
    if (to == end) return viewport()->update();  // not cut: shown whole
    // A little of what comes before, from the start of a character.
    int64_t skip = std::max<int64_t>(0, std::min(at, end - start) - kRowContext);
    while (skip > 0 && (FSource->At(start + skip) & 0xC0) == 0x80) --skip;
    FFromRow = row;
    // For a place at byte 50000 the row starts at 50000 - 256 = 49744, or up to a few bytes
    // earlier when that falls inside a UTF-8 character.
    FFromByte = skip;
    viewport()->update();
}

// Here at counts from the row's true start, while the result is a column of what Line returns. In
// "a", tab, "b" byte 2 is column 8. The place just after the last shown byte is allowed, so that
// the end of a match can be converted; -1 means not shown.
int TFileViewer::ColumnOfByte(int64_t row, int64_t at) const {
    if (!FSource || row < 0 || row >= FLineCount || at < 0) return -1;
    if (FHexMode) return -1;
    int64_t from, to, end;
    ShownSpan(row, from, to, end);
    const int64_t target = LineStart(row) + at;
    if (target < from || target > to) return -1;
    int col = 0;
    for (int64_t p = from; p < target; ++p) col = FSource->At(p) == '\t' ? (col / kTabWidth + 1) * kTabWidth : col + 1;
    return col;
}

std::string TFileViewer::Line(int64_t row) const {
    if (!FSource || row < 0 || row >= FLineCount) return {};
    int64_t start = LineStart(row);
    if (FHexMode) {
        unsigned char bytes[16];
        int n = 0;
        for (; n < 16; ++n) {
            int b = FSource->At(start + n);
            if (b < 0) break;
            bytes[n] = static_cast<unsigned char>(b);
        }
        return HexRow(bytes, n, start);
    }
    int64_t from, end, rowEnd;
    ShownSpan(row, from, end, rowEnd);
    std::string out;
    for (int64_t p = from; p < end; ++p) {
        int b = FSource->At(p);
        if (b < 0) break;
        if (b == '\t') {
            // At least one blank, then up to the next multiple of 8. ColumnOfByte and ByteOfColumn
            // compute the same steps by formula, so the three must change together.
            do out += ' ';
            while (out.size() % kTabWidth != 0);
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

void TFileViewer::SetSelection(int64_t row, int startCol, int64_t row2, int endCol) {
    // The first move sets both ends, the second takes only the caret along. The caret thus rests
    // at the end given last, and Shift with a key extends from there.
    MoveCaret(row, startCol, false);
    MoveCaret(row2, endCol, true);
    ScrollCaretIntoView();
}

bool TFileViewer::HasSelection() const { return FAnchorRow != FCaretRow || FAnchorCol != FCaretCol; }

// Takes the text from Line, so tabs arrive as blanks, a cut row gives only its shown part, and hex
// rows are copied as displayed.
std::string TFileViewer::SelectedText() const {
    if (!HasSelection()) return {};
    int64_t r1 = FAnchorRow, r2 = FCaretRow;
    int c1 = FAnchorCol, c2 = FCaretCol;
    // The anchor may lie after the caret when the user selected backwards, so the ends are put in
    // file order first.
    if (r1 > r2 || (r1 == r2 && c1 > c2)) std::swap(r1, r2), std::swap(c1, c2);
    std::string out;
    for (int64_t r = r1; r <= r2; ++r) {
        std::string line = Line(r);
        size_t from = r == r1 ? std::min<size_t>(c1, line.size()) : 0;
        size_t to = r == r2 ? std::min<size_t>(c2, line.size()) : line.size();
        out += line.substr(from, to > from ? to - from : 0);
        if (r != r2) out += "\r\n";
        // Tested after a row has been added, so the copy can pass 16 MiB by that one row.
        if (out.size() > 16 * 1024 * 1024) break;  // the clipboard gets a bounded copy
    }
    return out;
}

void TFileViewer::GotoLine(int64_t row) {
    MoveCaret(row, 0, false);
    ScrollCaretIntoView();
}

void TFileViewer::ScrollCaretIntoView() {
    // Hidden, the viewer has no rows to show yet: scroll once it is shown.
    if (!isVisible()) {
        FScrollPending = true;
        return;
    }
    FScrollPending = false;
    int rows = std::max(1, VisibleRows());
    auto* v = verticalScrollBar();
    // A caret row already in view causes no jump. Otherwise it lands in the middle: row 500 with
    // 40 visible rows sets the bar to 480.
    if (FCaretRow < v->value() || FCaretRow >= v->value() + rows)
        v->setValue(static_cast<int>(std::max<int64_t>(0, FCaretRow - rows / 2)));
    auto* h = horizontalScrollBar();
    int cw = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
    int cols = std::max(1, viewport()->width() / cw);
    const TShownRow shown(Line(FCaretRow));
    const int caret = shown.Cell(FCaretCol);
    int lo = shown.Cell(std::min(FCaretCol, FAnchorRow == FCaretRow ? FAnchorCol : FCaretCol));
    // The caret's side comes first and the left end of the selection second, so the left end wins
    // when both do not fit. With 80 columns, a caret at 120 scrolls to 41; a selection starting at
    // 30 then moves that back to 30.
    if (caret >= h->value() + cols) h->setValue(caret - cols + 1);
    if (lo < h->value()) h->setValue(lo);
}

// The way back from ColumnOfByte, giving a byte counted from the row's true start. A column inside
// a tab's blanks gives the byte after the tab: in "a", tab, "b" column 5 gives 2. A column past
// the shown text gives the end of the shown part.
int64_t TFileViewer::ByteOfColumn(int64_t row, int col) const {
    int64_t from, to, end;
    ShownSpan(row, from, to, end);
    int c = 0;
    int64_t p = from;
    for (; p < to && c < col; ++p) c = FSource->At(p) == '\t' ? (c / kTabWidth + 1) * kTabWidth : c + 1;
    return p - LineStart(row);
}

bool TFileViewer::Search(const std::string& text, int options) {
    if (!FSource || text.empty() || FLineCount == 0) return false;
    if (FHexMode) return SearchHexRows(text, options);
    const bool backward = options & soBackward, matchCase = options & soMatchCase, whole = options & soWholeWord;
    // The needle is folded once and each file byte as it is compared, so both sides go through the
    // same rule.
    auto fold = [matchCase](int c) { return matchCase ? c : static_cast<int>(Upper(static_cast<unsigned char>(c))); };
    std::string needle = text;
    for (char& c : needle) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    const int64_t n = static_cast<int64_t>(needle.size());
    // Rows are read through the block cache, never whole: a row may be as
    // long as the file.
    auto matchAt = [&](int64_t rowStart, int64_t rowEnd, int64_t p) {
        // A match must end within its row, so text that spans a line break is not found.
        if (p + n > rowEnd) return false;
        for (int64_t i = 0; i < n; ++i) {
            const int b = FSource->At(p + i);  // -1: the file shrank
            if (b < 0 || fold(b) != static_cast<unsigned char>(needle[static_cast<size_t>(i)])) return false;
        }
        // Only the neighbours inside the row are tested; the row's start and end count as word
        // edges.
        if (whole) {
            if (p > rowStart && IsWordByte(static_cast<unsigned char>(FSource->At(p - 1)))) return false;
            if (p + n < rowEnd && IsWordByte(static_cast<unsigned char>(FSource->At(p + n)))) return false;
        }
        return true;
    };
    auto rowEnd = [&](int64_t start) {
        int64_t end = FSource->NextLf(start);
        if (end > start && end < FFileSize && FSource->At(end - 1) == '\r') --end;
        return end;
    };
    int64_t r1 = FAnchorRow, r2 = FCaretRow;
    int c1 = FAnchorCol, c2 = FCaretCol;
    if (r1 > r2 || (r1 == r2 && c1 > c2)) std::swap(r1, r2), std::swap(c1, c2);
    if (!backward) {
        // From just after the selection's start, so that Find Next moves on.
        int64_t from = HasSelection() ? ByteOfColumn(r1, c1) + 1 : ByteOfColumn(r1, c2);
        // Only the first row starts part way in; later ones are searched from their first byte.
        // There is no wrap: at the last row the search gives up and leaves the selection alone.
        for (int64_t row = r1; row < FLineCount; ++row, from = 0) {
            const int64_t start = LineStart(row), end = rowEnd(start);
            for (int64_t p = start + from; p + n <= end; ++p)
                if (matchAt(start, end, p)) return ShowFound(row, p - start, n), true;
        }
    } else {
        int64_t before = ByteOfColumn(r1, c1);  // a match must start before this byte
        for (int64_t row = r1; row >= 0; --row, before = -1) {
            const int64_t start = LineStart(row), end = rowEnd(start);
            // In the first row a match must start before the selection: with before = 10 the scan
            // begins at byte 9 at the latest, and with 0 the row is skipped. Earlier rows have -1
            // and begin at the last place where the needle still fits.
            int64_t p = before < 0 ? end - n : std::min(start + before - 1, end - n);
            for (; p >= start; --p)
                if (matchAt(start, end, p)) return ShowFound(row, p - start, n), true;
        }
    }
    return false;
}

void TFileViewer::ShowFound(int64_t row, int64_t at, int64_t length) {
    int64_t from, to, end;
    ShownSpan(row, from, to, end);
    const int64_t start = LineStart(row);
    // Not shown as the row stands: from its start when the match lies before
    // the cut, else from a little before the match.
    if (start + at < from || start + at + length > to) ShowRowFrom(row, at + length <= kMaxRowBytes ? 0 : at);
    // Computed after any shift by ShowRowFrom, as columns count from the first byte shown. A match
    // at byte 50000 in a row shown from 49744 lands in column 256 if no tab comes before it.
    const int col = std::max(0, ColumnOfByte(row, at));
    int endCol = ColumnOfByte(row, at + length);
    if (endCol < 0) endCol = static_cast<int>(Line(row).size());  // longer than a shown row
    SetSelection(row, col, row, std::max(col, endCol));
}

// Hex rows are searched as they are shown.
bool TFileViewer::SearchHexRows(const std::string& text, int options) {
    const bool backward = options & soBackward, matchCase = options & soMatchCase, whole = options & soWholeWord;
    std::string needle = text;
    if (!matchCase)
        for (char& c : needle) c = static_cast<char>(Upper(static_cast<unsigned char>(c)));
    auto matchAt = [&](const std::string& line, size_t at) {
        // A match cannot run into the next row: bytes that continue there are not found as one
        // piece.
        if (at + needle.size() > line.size()) return false;
        for (size_t i = 0; i < needle.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(line[at + i]);
            if ((matchCase ? c : Upper(c)) != static_cast<unsigned char>(needle[i])) return false;
        }
        if (whole) {
            if (at > 0 && IsWordByte(static_cast<unsigned char>(line[at - 1]))) return false;
            size_t end = at + needle.size();
            if (end < line.size() && IsWordByte(static_cast<unsigned char>(line[end]))) return false;
        }
        return true;
    };
    int64_t r1 = FAnchorRow, r2 = FCaretRow;
    int c1 = FAnchorCol, c2 = FCaretCol;
    if (r1 > r2 || (r1 == r2 && c1 > c2)) std::swap(r1, r2), std::swap(c1, c2);
    if (!backward) {
        // From just after the selection's start, so that Find Next moves on.
        int64_t row = r1;
        // Without a selection a match right at the caret counts; with one the search starts a
        // column later, so overlapping matches are still found.
        size_t from = HasSelection() ? static_cast<size_t>(c1) + 1 : static_cast<size_t>(c2);
        for (; row < FLineCount; ++row, from = 0) {
            std::string line = Line(row);
            for (size_t at = from; at + needle.size() <= line.size(); ++at)
                if (matchAt(line, at)) {
                    SetSelection(row, static_cast<int>(at), row, static_cast<int>(at + needle.size()));
                    return true;
                }
        }
    } else {
        int64_t row = r1;
        int64_t before = c1;  // a match must start before this column
        for (; row >= 0; --row, before = -1) {
            std::string line = Line(row);
            int64_t at = before < 0 ? static_cast<int64_t>(line.size()) : before - 1;
            // Begins at the last character at most. When before is 0 this gives -1 and the loop
            // goes straight to the row above. Places too near the end are turned down by matchAt.
            for (at = std::min<int64_t>(at, static_cast<int64_t>(line.size()) - 1); at >= 0; --at)
                if (matchAt(line, static_cast<size_t>(at))) {
                    SetSelection(row, static_cast<int>(at), row, static_cast<int>(at + needle.size()));
                    return true;
                }
        }
    }
    return false;
}

void TFileViewer::CopyToClipboard() {
    // With nothing selected the clipboard keeps what it had.
    if (HasSelection()) QApplication::clipboard()->setText(FileTextToQString(SelectedText()));
}

void TFileViewer::SetFixedFont(const QFont& f) {
    setFont(f);
    // Both ranges are counted in rows and character cells, so a new font size changes them even
    // though the file is the same.
    UpdateScrollBars();
    viewport()->update();
}

int TFileViewer::VisibleRows() const {
    int lh = std::max(1, fontMetrics().height());
    // Whole rows only: 610 pixels at 20 a row give 30. paintEvent adds one for the row that is
    // partly visible.
    return viewport()->height() / lh;
}

void TFileViewer::UpdateScrollBars() {
    int rows = VisibleRows();
    int64_t maxRow = std::max<int64_t>(0, FLineCount - rows);
    // A scroll bar holds an int, hence the cap. With 1000 lines and 30 visible rows the last
    // position is 970, which puts the final line at the bottom.
    verticalScrollBar()->setRange(0, static_cast<int>(std::min<int64_t>(maxRow, INT32_MAX)));
    verticalScrollBar()->setPageStep(std::max(1, rows));
    int cw = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
    int cols = viewport()->width() / cw;
    // The extra cell leaves room for the caret after the widest row: 80 wide in 50 columns gives a
    // range up to 31.
    horizontalScrollBar()->setRange(0, std::max(0, FWidestRow - cols + 1));
    horizontalScrollBar()->setPageStep(std::max(1, cols));
}

// Callers may pass a row out of range, as the paging keys do, because it is clamped here. The
// column is not held to the row's length, so the caret can stand past the end of a line.
void TFileViewer::MoveCaret(int64_t row, int col, bool extend) {
    if (FLineCount == 0) row = 0;
    row = std::clamp<int64_t>(row, 0, std::max<int64_t>(0, FLineCount - 1));
    // The bound is 32768 * 8 = 262144, the width of a longest shown row made up of tabs alone.
    col = std::clamp(col, 0, static_cast<int>(kMaxRowBytes * kTabWidth));
    bool moved = row != FCaretRow || col != FCaretCol;
    FCaretRow = row;
    FCaretCol = col;
    if (!extend) FAnchorRow = row, FAnchorCol = col;
    // The range has to grow before ScrollCaretIntoView runs, since a scroll bar cuts any value to
    // its range.
    if (col > FWidestRow) {
        FWidestRow = col;
        UpdateScrollBars();
    }
    viewport()->update();
    // The column the user sees: in a UTF-8 row, characters rather than bytes.
    if (OnShowStatus && (moved || !extend))
        OnShowStatus(FCaretRow, FHexMode ? FCaretCol : TShownRow(Line(FCaretRow)).Cell(FCaretCol));
}

bool TFileViewer::PointToPos(const QPoint& p, int64_t& row, int& col) const {
    int lh = std::max(1, fontMetrics().height());
    int cw = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('M')));
    row = verticalScrollBar()->value() + std::max(0, p.y()) / lh;
    // Half a cell is added so that a click goes to the nearer edge: with cells of 10 pixels, x =
    // 14 gives cell 1 and x = 16 gives cell 2.
    const int cell = horizontalScrollBar()->value() + (std::max(0, p.x()) + cw / 2) / cw;
    col = FHexMode || row >= FLineCount ? cell : TShownRow(Line(row)).Col(cell);
    // False only when there are no rows. A point below the last line still gives true with a row
    // past the end, which MoveCaret brings back.
    return FLineCount > 0;
}

void TFileViewer::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().base());
    if (!FSource) return;
    painter.setFont(font());
    const QFontMetrics fm(font());
    int lh = std::max(1, fm.height()), cw = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
    int64_t top = verticalScrollBar()->value();
    int left = horizontalScrollBar()->value();
    int64_t r1 = FAnchorRow, r2 = FCaretRow;
    int c1 = FAnchorCol, c2 = FCaretCol;
    if (r1 > r2 || (r1 == r2 && c1 > c2)) std::swap(r1, r2), std::swap(c1, c2);
    int rows = viewport()->height() / lh + 1;
    int widest = FWidestRow;
    for (int i = 0; i < rows && top + i < FLineCount; ++i) {
        int64_t row = top + i;
        const TShownRow shown(Line(row));
        const int cells = shown.Cells();
        widest = std::max(widest, cells);
        int y = i * lh;
        if (HasSelection() && row >= r1 && row <= r2) {
            int from = shown.Cell(row == r1 ? c1 : 0);
            // A selection that goes on to the next row is drawn one cell past the text, so the
            // selected line break shows, even on an empty row.
            int to = row == r2 ? shown.Cell(c2) : cells + 1;
            QRect sel((from - left) * cw, y, (to - from) * cw, lh);
            painter.fillRect(sel, palette().highlight());
        }
        for (int c = left; c < cells; ++c) {
            // The selection is tested in byte columns, as it is stored, while drawing goes by
            // cells. Both cells of a wide character share a column and so are always selected
            // together.
            const int col = shown.Col(c);
            bool selected =
                HasSelection() && row >= r1 && row <= r2 && (row != r1 || col >= c1) && (row != r2 || col < c2);
            painter.setPen(selected ? palette().highlightedText().color() : palette().text().color());
            int width = 1;
            QString ch = shown.CellText(c, width);
            // Control characters have no glyph of their own to draw; a middle dot keeps their cell
            // visible.
            if (ch.size() == 1 && ch[0].unicode() < 32) ch = QString(QChar(0xB7));
            if (width > 0)
                painter.drawText(QRect((c - left) * cw, y, width * cw, lh), Qt::AlignLeft | Qt::AlignVCenter, ch);
            if ((c - left) * cw > viewport()->width()) break;
        }
        // A cut row is marked: a bar at its left edge when it shows from
        // further on, a mark after its last character when it goes on.
        if (RowCutBefore(row) && left == 0) painter.fillRect(QRect(0, y, 3, lh), palette().link());
        if (RowCutAfter(row)) {
            const QRect mark((cells - left) * cw, y, 2 * cw, lh);
            painter.fillRect(mark, palette().link());
            painter.setPen(palette().base().color());
            painter.drawText(mark, Qt::AlignCenter, QString(QChar(0xBB)));
            widest = std::max(widest, cells + 2);
        }
        if (row == FCaretRow && hasFocus())
            painter.fillRect(QRect((shown.Cell(FCaretCol) - left) * cw, y, 2, lh), palette().text());
    }
    // Only painted rows are measured, so the horizontal range grows as the user scrolls to wider
    // ones. It starts from FWidestRow and so never shrinks while painting.
    if (widest != FWidestRow) {
        FWidestRow = widest;
        UpdateScrollBars();
    }
}

void TFileViewer::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
    // Carries out a scroll that was asked for while the viewer was hidden; showEvent does the
    // same, and whichever succeeds first clears the flag.
    if (FScrollPending) ScrollCaretIntoView();
}

void TFileViewer::showEvent(QShowEvent* e) {
    QAbstractScrollArea::showEvent(e);
    UpdateScrollBars();
    if (FScrollPending) ScrollCaretIntoView();
}

void TFileViewer::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy)) {
        CopyToClipboard();
        return;
    }
    bool extend = e->modifiers() & Qt::ShiftModifier;
    int rows = std::max(1, VisibleRows());
    int64_t row = FCaretRow;
    int col = FCaretCol;
    switch (e->key()) {
    case Qt::Key_Up:
        --row;
        break;
    case Qt::Key_Down:
        ++row;
        break;
    case Qt::Key_Left: {
        // A whole character at a time.
        const TShownRow shown(Line(row));
        // One cell back from the character after a wide one is its second half, whose column is
        // the character's first byte. With CellByte {0, 1, 1, 4} the caret goes from column 4
        // straight to 1.
        col = std::max(0, shown.Col(shown.Cell(col) - 1));
        break;
    }
    case Qt::Key_Right: {
        const TShownRow shown(Line(row));
        // The column must really grow, or the caret would stick on a wide character: from column 1
        // in the same row, cell 2 still gives 1, so cell 3 is taken and the caret goes to 4.
        int cell = shown.Cell(col) + 1;
        while (shown.Col(cell) <= col) ++cell;  // past a wide character's second cell
        col = shown.Col(cell);
        break;
    }
    case Qt::Key_PageUp:
        row -= rows;
        break;
    case Qt::Key_PageDown:
        row += rows;
        break;
    case Qt::Key_Home:
        if (e->modifiers() & Qt::ControlModifier) row = 0;
        col = 0;
        break;
    case Qt::Key_End:
        if (e->modifiers() & Qt::ControlModifier) row = FLineCount - 1;
        // The row is clamped because an empty file makes it -1 here; Line then returns an empty
        // text and the column is 0.
        col = static_cast<int>(Line(std::clamp<int64_t>(row, 0, std::max<int64_t>(0, FLineCount - 1))).size());
        break;
    default:
        // Other keys go to the base class and return early, so they neither move the caret nor
        // drop the selection.
        QAbstractScrollArea::keyPressEvent(e);
        return;
    }
    MoveCaret(row, col, extend);
    ScrollCaretIntoView();
}

void TFileViewer::mousePressEvent(QMouseEvent* e) {
    int64_t row;
    int col;
    if (e->button() == Qt::LeftButton && PointToPos(e->position().toPoint(), row, col))
        MoveCaret(row, col, e->modifiers() & Qt::ShiftModifier);
}

void TFileViewer::mouseMoveEvent(QMouseEvent* e) {
    int64_t row;
    int col;
    // Tests buttons(), the buttons held down, because a move event has no button of its own. The
    // anchor stays where the press put it, and dragging below the last visible row scrolls on.
    if ((e->buttons() & Qt::LeftButton) && PointToPos(e->position().toPoint(), row, col)) {
        MoveCaret(row, col, true);
        ScrollCaretIntoView();
    }
}

}  // namespace vcl

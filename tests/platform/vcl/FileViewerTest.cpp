// The file viewer: line breaks and the sparse index, hex rows, selection and
// copy, search in both directions with its options, and the caret event.
#include "vcl/FileViewer.h"
#include "vcl/FindDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vcl::TFileViewer;

namespace {
std::string WorkFile(const std::string& name, const std::string& bytes) {
    const char* dir = std::getenv("QV_TEST_WORK_DIR");
    fs::path p = fs::path(dir ? dir : fs::temp_directory_path().string()) / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p.string();
}
}  // namespace

TEST(FileViewer, TextRowsBreakAtLfOnly) {
    TFileViewer v;
    v.SetFileName(WorkFile("breaks.txt", "one\r\ntwo\rstill two\nthree\n\n\tfour"));
    v.Open();
    EXPECT_EQ(v.LineCount(), 5);
    EXPECT_EQ(v.FileSize(), 31);
    EXPECT_EQ(v.Line(0), "one");
    EXPECT_EQ(v.Line(1), "two\rstill two");
    EXPECT_EQ(v.Line(2), "three");
    EXPECT_EQ(v.Line(3), "");
    EXPECT_EQ(v.Line(4), "        four");
    EXPECT_EQ(v.Line(5), "");

    // Many rows: every row read through its index entry, in any order.
    std::string big;
    for (int i = 0; i < 1000; ++i) big += "row " + std::to_string(i) + (i % 3 ? "\n" : "\r\n");
    v.SetFileName(WorkFile("rows.txt", big));
    v.Open();
    ASSERT_EQ(v.LineCount(), 1000);
    for (int64_t r : {999, 0, 64, 63, 65, 500, 128, 127, 998}) EXPECT_EQ(v.Line(r), "row " + std::to_string(r));

    v.SetFileName(WorkFile("empty.txt", ""));
    v.Open();
    EXPECT_EQ(v.LineCount(), 0);
    EXPECT_EQ(v.Line(0), "");
}

TEST(FileViewer, HexRows) {
    std::string data;
    for (int i = 0; i < 37; ++i) data += static_cast<char>('A' + i % 26);
    TFileViewer v;
    v.SetHexMode(true);
    v.SetFileName(WorkFile("hex.bin", data));
    v.Open();
    EXPECT_EQ(v.LineCount(), 3);
    EXPECT_EQ(v.Line(1), "00000010  51 52 53 54 55 56 57 58 59 5A 41 42 43 44 45 46  QRSTUVWXYZABCDEF");
    EXPECT_EQ(v.Line(2).size(), 75u);
    EXPECT_EQ(v.Line(2).substr(0, 18), "00000020  47 48 49");
    EXPECT_EQ(v.Line(2).substr(59), "GHIJK" + std::string(11, ' '));
    // Switching mode reindexes the open file.
    v.SetHexMode(false);
    EXPECT_EQ(v.LineCount(), 1);
}

TEST(FileViewer, SelectionCopyAndGotoLine) {
    TFileViewer v;
    std::vector<std::pair<int64_t, int>> moves;
    v.OnShowStatus = [&](int64_t line, int col) { moves.emplace_back(line, col); };
    v.SetFileName(WorkFile("sel.txt", "alpha beta\ngamma delta\n"));
    v.Open();
    v.SetSelection(1, 6, 1, 11);
    EXPECT_EQ(v.SelectedText(), "delta");
    EXPECT_EQ(v.CaretRow(), 1);
    EXPECT_EQ(v.CaretCol(), 11);
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.back(), (std::pair<int64_t, int>(1, 11)));
    v.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), "delta");
    v.SetSelection(0, 6, 1, 5);
    EXPECT_EQ(v.SelectedText(), "beta\r\ngamma");
    v.GotoLine(0);
    EXPECT_FALSE(v.HasSelection());
    EXPECT_EQ(moves.back(), (std::pair<int64_t, int>(0, 0)));
}

// A UTF-8 row shows one cell per character (two for a wide one) while
// columns stay bytes: the caret steps over whole characters, a click on a
// cell puts it before that cell's character, and copy gives the text.
TEST(FileViewer, Utf8RowsStepAndClickByCharacter) {
    TFileViewer v;
    v.resize(400, 120);
    v.SetFileName(WorkFile("utf8.txt", "\xe4\xb8\xadx caf\xc3\xa9!\ncaf\xe9 1252\n"));
    v.Open();
    v.show();
    auto key = [&](int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(&v, &e);
        return v.CaretCol();
    };
    // Bytes: 中 0-2, x 3, blank 4, c a f 5-7, é 8-9, ! 10.
    std::vector<int> right, left;
    for (int i = 0; i < 8; ++i) right.push_back(key(Qt::Key_Right));
    EXPECT_EQ(right, (std::vector<int>{3, 4, 5, 6, 7, 8, 10, 11}));
    for (int i = 0; i < 8; ++i) left.push_back(key(Qt::Key_Left));
    EXPECT_EQ(left, (std::vector<int>{10, 8, 7, 6, 5, 4, 3, 0}));
    // Cells: 中 0-1, x 2, blank 3, c 4 ... é 7, ! 8; a 1252 row has a cell per byte.
    const int cw = QFontMetrics(v.FixedFont()).horizontalAdvance(QLatin1Char('M'));
    const int lh = QFontMetrics(v.FixedFont()).height();
    auto click = [&](int row, int cell) {
        const QPoint at(cell * cw + 1, row * lh + lh / 2);
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(at), v.viewport()->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(v.viewport(), &e);
        return v.CaretCol();
    };
    const struct {
        int row, cell, col;
    } clicks[] = {{0, 0, 0}, {0, 2, 3}, {0, 7, 8}, {0, 8, 10}, {0, 12, 14}, {1, 3, 3}, {1, 4, 4}};
    for (const auto& c : clicks) EXPECT_EQ(click(c.row, c.cell), c.col) << c.row << " " << c.cell;
    // The status names the column on screen.
    int shownCol = -1;
    v.OnShowStatus = [&](int64_t, int col) { shownCol = col; };
    v.SetSelection(0, 5, 0, 10);
    EXPECT_EQ(v.CaretCol(), 10);
    EXPECT_EQ(shownCol, 8);
    v.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("caf\xc3\xa9"));
    v.SetSelection(1, 0, 1, 4);
    v.CopyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromUtf8("caf\xc3\xa9"));
}

TEST(FileViewer, SearchOptions) {
    TFileViewer v;
    v.SetFileName(WorkFile("find.txt", "Token tokens\nxx TOKEN token\nlast token\n"));
    v.Open();
    struct Step {
        int options;
        bool found;
        int64_t row;
        int col;
    } steps[] = {
        {0, true, 0, 0},                         // "Token" at start, any case
        {0, true, 0, 6},                         // "tokens" next
        {TFileViewer::soWholeWord, true, 1, 3},  // skips "tokens"
        {TFileViewer::soMatchCase, true, 1, 9},  // skips "TOKEN"
        {TFileViewer::soMatchCase | TFileViewer::soBackward, true, 0, 6},
        {TFileViewer::soBackward, true, 0, 0},
        {TFileViewer::soBackward, false, 0, 0},  // nothing before the first
    };
    for (const auto& s : steps) {
        EXPECT_EQ(v.Search("token", s.options), s.found) << s.options;
        if (s.found) {
            EXPECT_EQ(v.CaretRow(), s.row);
            EXPECT_EQ(v.CaretCol() - 5, s.col);
            EXPECT_EQ(v.SelectedText().size(), 5u);
        }
    }
    EXPECT_FALSE(v.Search("absent", 0));
    EXPECT_FALSE(v.Search("", 0));
}

TEST(FileViewer, MissingFileAndPainting) {
    TFileViewer v;
    v.SetFileName("/nonexistent/x.txt");
    EXPECT_THROW(v.Open(), std::runtime_error);
    EXPECT_FALSE(v.IsOpen());

    v.resize(300, 120);
    v.SetFileName(WorkFile("paint.txt", "painted\n"));
    v.Open();
    v.SetSelection(0, 0, 0, 7);
    QImage img = v.grab().toImage();
    // The selected word is drawn in the highlight colour.
    const QColor hl = v.palette().highlight().color();
    bool sawHighlight = false;
    for (int x = 0; x < 60 && !sawHighlight; ++x)
        for (int y = 0; y < 15; ++y)
            if (img.pixelColor(x + 2, y + 2) == hl) sawHighlight = true;
    EXPECT_TRUE(sawHighlight);
}

// What may stand where a searched file was: each is refused at once with
// the reader's message, never waited on. Opened in a child under an alarm,
// so that an open that waits fails instead of blocking.
TEST(FileViewer, OpensOnlyRegularFiles) {
    const fs::path dir = fs::path(WorkFile("regular.txt", "text\n")).parent_path() / "special";
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const bool device = ::mknod((dir / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    std::vector<fs::path> refused = {dir / "fifo", dir / "folder"};
    if (device) refused.push_back(dir / "null");
    for (const fs::path& p : refused) {
        TFileViewer v;
        v.SetFileName(p.string());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(5);
            try {
                v.Open();
            } catch (const std::runtime_error& e) {
                ::_exit(e.what() == "Cannot open file " + p.string() && !v.IsOpen() ? 0 : 2);
            }
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << p << (WIFSIGNALED(status) ? ": the open waited" : "");
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << p;
    }
    if (!device) GTEST_SKIP() << "cannot make a device node here; the FIFO and the folder were checked";
}

// Find looks at the whole of a long row, past its cut, and shows a match
// there from a little before it, as a search hit is shown; Find Next and
// backward Find move on from it.
TEST(FileViewer, FindPastTheCutOfALongRow) {
    TFileViewer v;
    v.SetFileName(WorkFile("findlong.txt", "first\n" + std::string(99994, 'x') + "NEEDLE\t" + std::string(60000, 'y') +
                                               "needle\r\nlast NEEDLE\n"));
    v.Open();
    ASSERT_EQ(v.LineCount(), 3);
    ASSERT_TRUE(v.RowCutAfter(1));
    struct Step {
        const char* find;
        int options;
        int64_t row;  // -1: not found
        const char* text;
    } steps[] = {
        {"needle", 0, 1, "NEEDLE"},
        {"needle", 0, 1, "needle"},
        {"needle", 0, 2, "NEEDLE"},
        {"needle", 0, -1, ""},
        {"needle", TFileViewer::soBackward, 1, "needle"},
        {"NEEDLE", TFileViewer::soBackward | TFileViewer::soMatchCase, 1, "NEEDLE"},
        {"needle", TFileViewer::soBackward, -1, ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.find) + " " + std::to_string(s.options));
        const bool found = v.Search(s.find, s.options);
        EXPECT_EQ(found, s.row >= 0);
        if (!found) continue;
        EXPECT_EQ(v.CaretRow(), s.row);
        EXPECT_EQ(v.SelectedText(), s.text);
        if (s.row == 1) {
            EXPECT_TRUE(v.RowCutBefore(1));
        }
    }
    // Neither match in the long row stands alone as a word.
    v.GotoLine(0);
    EXPECT_TRUE(v.Search("needle", TFileViewer::soWholeWord));
    EXPECT_EQ(v.CaretRow(), 2);
}

TEST(FindDialog, OptionsAndFind) {
    vcl::TFindDialog d;
    int fired = 0;
    d.OnFind = [&] { ++fired; };
    d.SetFindText("needle");
    d.SetOptions(vcl::TFindDialog::frMatchCase);
    EXPECT_EQ(d.Options(), vcl::TFindDialog::frMatchCase);
    d.SetOptions(vcl::TFindDialog::frDown | vcl::TFindDialog::frWholeWord);
    EXPECT_EQ(d.Options(), vcl::TFindDialog::frDown | vcl::TFindDialog::frWholeWord);
    d.Execute(QPoint(150, 150));
    EXPECT_TRUE(d.isVisible());
    d.findChild<QWidget*>("FindButton")->metaObject();
    QMetaObject::invokeMethod(d.findChild<QObject*>("FindButton"), "click");
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(d.FindText(), "needle");
}

// A row longer than the viewer shows at once is cut and marked; shown from
// a byte past the cut, it shows that byte (a little before it too) and the
// columns of its bytes follow the shown text, tabs widened.
TEST(FileViewer, LongRowsAreMarkedAndShownFromPastTheCut) {
    const std::string tail = "\tab\xc3\xa9z";  // a tab, then a two-byte character
    const std::string longRow = std::string(50000, 'x') + tail;
    TFileViewer v;
    v.SetFileName(WorkFile("long.txt", "short\r\n" + longRow + "\r\nlast"));
    v.Open();
    ASSERT_EQ(v.LineCount(), 3);
    EXPECT_EQ(v.Line(1), std::string(32768, 'x'));
    EXPECT_FALSE(v.RowCutBefore(1));
    EXPECT_TRUE(v.RowCutAfter(1));
    EXPECT_FALSE(v.RowCutAfter(0));
    EXPECT_EQ(v.RowBytes(1, 1 << 20), longRow);  // whole, its CR left out
    EXPECT_EQ(v.RowBytes(1, 10), std::string(10, 'x'));
    EXPECT_EQ(v.ColumnOfByte(1, 100), 100);
    EXPECT_EQ(v.ColumnOfByte(1, 50000), -1);  // not shown yet

    v.ShowRowFrom(1, 50000);
    const std::string shown = v.Line(1);
    EXPECT_TRUE(v.RowCutBefore(1));
    EXPECT_FALSE(v.RowCutAfter(1));
    const int tab = v.ColumnOfByte(1, 50000);
    ASSERT_GE(tab, 0);
    EXPECT_EQ(shown.substr(static_cast<size_t>(tab)), "        ab\xc3\xa9z");
    EXPECT_EQ(v.ColumnOfByte(1, 50001), tab + 8);
    EXPECT_EQ(v.ColumnOfByte(1, 50005), tab + 12);
    EXPECT_EQ(v.ColumnOfByte(1, 10), -1);  // cut off before
    // Other rows, and the row once shown from its start, are as before.
    EXPECT_EQ(v.Line(0), "short");
    v.ShowRowFrom(1, 0);
    EXPECT_FALSE(v.RowCutBefore(1));
    EXPECT_EQ(v.Line(1), std::string(32768, 'x'));
    // A row that is not cut is never shown from further on.
    v.ShowRowFrom(0, 3);
    EXPECT_FALSE(v.RowCutBefore(0));
    EXPECT_EQ(v.Line(0), "short");

    // The cut never starts inside a character.
    v.SetFileName(WorkFile(
        "long8.txt", std::string(1, 'a') + [] {
            std::string s;
            for (int i = 0; i < 20000; ++i) s += "\xc3\xa9";
            return s;
        }()));
    v.Open();
    v.ShowRowFrom(0, 30002);
    EXPECT_TRUE(v.RowCutBefore(0));
    EXPECT_EQ(static_cast<unsigned char>(v.Line(0)[0]), 0xC3);
}

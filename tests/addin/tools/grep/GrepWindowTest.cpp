// The grep window end to end, offscreen, with the in-process fake host and
// a private store: searches checked against GNU grep, binary mode against a
// naive search, errors, Stop, Close and quit during a run, the viewer and
// the host's editor after a hit is selected, settings, and a screenshot.
#include "FakeHost.h"
#include "GnuGrepOracle.h"
#include "Grep.h"
#include "GrepRun.h"
#include "Grepdefs.h"
#include "ToolEntries.h"
#include "registry/Registry.h"
#include "support/GuiTestHelpers.h"
#include "support/LayoutWalker.h"
#include "BorSplit.h"
#include "rtl/Ansi.h"
#include "vcl/Application.h"
#include "vcl/Dialogs.h"
#include "vcl/FileViewer.h"
#include "vcl/FindDialog.h"
#include "vcl/InputQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QtTest/QTest>
#include <QFontDialog>
#include <QFontInfo>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <random>
#include <set>

#include <QElapsedTimer>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using qvtest::RecordingBoxes;

// Editor objects of the fake host: each counts its releases and the view
// records the positions it is given.
struct EditLedger {
    int Module = 0, Editor = 0, View = 0;
    std::vector<std::pair<int, IdeEditPos>> Positions;
    int Fetched = 0;
};

class FakeView : public IdeEditView {
  public:
    explicit FakeView(EditLedger* l) : L(l) {}
    int32_t Release() override { return ++L->View, 0; }
    IdeEditPos GetPos(int32_t) override { return {}; }
    void SetPos(int32_t index, IdeEditPos pos) override { L->Positions.emplace_back(index, pos); }
    EditLedger* L;
};

class FakeEditor : public IdeEditor {
  public:
    explicit FakeEditor(EditLedger* l) : L(l), V(l) {}
    int32_t Release() override { return ++L->Editor, 0; }
    IdeEditReader* CreateReader() override { return nullptr; }
    IdeEditWriter* CreateWriter() override { return nullptr; }
    IdeEditView* GetView(int32_t) override { return &V; }
    EditLedger* L;
    FakeView V;
};

class FakeModule : public IdeModule {
  public:
    explicit FakeModule(EditLedger* l) : L(l), E(l) {}
    int32_t Release() override { return ++L->Module, 0; }
    IdeEditor* GetEditor() override { return &E; }
    bool ShowSource() override { return true; }
    EditLedger* L;
    FakeEditor E;
};

class GrepHost : public fake::Host {
  public:
    EditLedger Edit;
    std::string Project;
    std::vector<std::unique_ptr<FakeModule>> Modules;
    bool IsFileOpen(const std::string& f) override { return Call("IsFileOpen " + f), false; }
    bool OpenFile(const std::string& f) override { return Call("OpenFile " + f), true; }
    std::string GetProjectName() override { return Call("GetProjectName"), Project; }
    IdeModule* GetModule(const std::string& f) override {
        Call("GetModule " + f);
        ++Edit.Fetched;
        Modules.push_back(std::make_unique<FakeModule>(&Edit));
        return Modules.back().get();
    }
};

fs::path WorkDir() { return fs::path(std::getenv("QV_TEST_WORK_DIR")); }

void Write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// The fixture tree: CR LF and LF files, an upper-case name, a dot-folder, a
// link back to the top (a loop), sub-folders and a file with more than
// 65,535 hits.
fs::path MakeTree() {
    fs::path t = WorkDir() / "tree";
    if (fs::exists(t)) return t;
    Write(t / "a.pas", Crlf("unit a;\ninterface\nprocedure Token;\n\tprocedure  tokenize;\nend.\n"));
    Write(t / "B.PAS", "program b;\nvar token: integer;\nbegin end.\n");
    Write(t / "c.txt", "no hit here\nprocedure x;\n  token   \nlast token line without end");
    Write(t / "d.inc", "procedure ignored;\n");
    Write(t / "sub" / "e.pas", "line one\nprocedure sub;\n");
    Write(t / "sub" / "deeper" / "f.txt", Crlf("\r\n\r\ntoken at line 3\n"));
    Write(t / ".hidden" / "g.pas", "procedure hidden;\n");
    std::string big;
    for (int i = 0; i < 70000; ++i) big += "token " + std::to_string(i) + "\n";
    Write(t / "sub" / "big.pas", big);
    fs::create_directory_symlink(t, t / "sub" / "loop");
    return t;
}

using GrepLine = grep_oracle::Row;
using grep_oracle::GnuGrep;

struct GrepWindowTest : ::testing::Test {
    GrepHost host;
    RecordingBoxes boxes;
    TMessageService* oldBoxes = nullptr;
    TDelphiGrepWin* w = nullptr;

    // Clicks Stop as soon as the running search has its first hit.
    void StopAtFirstHit(QTimer& stopper, bool& stopped) {
        stopper.setInterval(0);
        QObject::connect(&stopper, &QTimer::timeout, [this, &stopped] {
            if (!w->Searching() || w->HitList().empty() || stopped) return;
            w->StopGrep->click();
            stopped = true;
        });
        stopper.start();
    }

    void SetUp() override {
        oldBoxes = SetMessageService(&boxes);
        ShowGrepWindow(&host);
        w = GrepWindow();
        ASSERT_NE(w, nullptr);
    }
    void TearDown() override {
        if (GrepWindow()) {
            GrepWindow()->ClearGrepClick();
            GrepWindow()->hide();
        }
        SetMessageService(oldBoxes);
    }
    void Search(const fs::path& folder, const std::string& token, const std::string& spec, bool subs,
                bool caseSens = false, bool binary = false) {
        w->lPathname->setEditText(FileNameToQString(folder.string()));
        w->EToken->setEditText(AnsiToQString(token));
        w->EFileSpec->setEditText(QString::fromStdString(spec));
        w->SubDirs->setChecked(subs);
        w->CaseSens->setChecked(caseSens);
        w->BinScan->setChecked(binary);
        w->BinScanClick();
        w->SearchButtonClick();
    }
    // A hit node: its file node is opened, which builds them.
    QTreeWidgetItem* Hit(int file, int hit) {
        QTreeWidgetItem* node = w->Tv->topLevelItem(file);
        w->Tv->expandItem(node);
        return node->child(hit);
    }
    // The hit list's rows, as it shows them.
    int ListRows() const { return w->Lv->model()->rowCount(); }
    QString ListText(int row, int column) const { return w->Lv->model()->index(row, column).data().toString(); }
};

}  // namespace

// A search through the window shows what the search run records: a node
// per file with hits, sorted by name and standing for that file's hits, the
// list rows of the hits, the run's totals in the status bar.
TEST_F(GrepWindowTest, SearchShowsTheRunsHits) {
    const fs::path tree = MakeTree();
    const std::string pattern = "proc[a-z]*|[Tt]oken", spec = "*.pas; *.txt";
    Search(tree, pattern, spec, false);
    EXPECT_FALSE(w->Searching());

    struct Quiet : grep::TSearchSink {
        bool Poll() override { return true; }
        bool FileDone(int64_t) override { return true; }
    } sink;
    auto results = std::make_shared<grep::TGrepResults>();
    ASSERT_EQ(grep::TSearchRun::Prepare(pattern, true, false), "");
    results->Start(false);
    grep::TSearchRun run(results, sink, {tree.string() + "/", [spec] { return spec; }, false, false, true, pattern});
    run.Collect();
    run.Scan();

    ASSERT_EQ(w->FileNames().size(), 3u);
    ASSERT_EQ(w->FileNames().size(), results->Files().size());
    for (size_t i = 0; i < results->Files().size(); ++i) {
        const grep::TGrepFile &shown = w->FileNames()[i], &found = results->Files()[i];
        EXPECT_EQ(std::tie(shown.Path, shown.FirstHit, shown.HitCount, shown.LineCount),
                  std::tie(found.Path, found.FirstHit, found.HitCount, found.LineCount));
    }
    ASSERT_EQ(w->HitList().size(), results->Hits().size());
    for (size_t i = 0; i < results->Hits().size(); ++i)
        EXPECT_EQ(std::tie(w->HitList()[i].LineNumber, w->HitList()[i].Offset),
                  std::tie(results->Hits()[i].LineNumber, results->Hits()[i].Offset));

    std::vector<std::string> nodes;
    for (int i = 0; i < w->Tv->topLevelItemCount(); ++i) nodes.push_back(w->Tv->topLevelItem(i)->text(0).toStdString());
    EXPECT_EQ(nodes, (std::vector<std::string>{"A.PAS", "B.PAS", "C.TXT"}));
    for (int i = 0; i < w->Tv->topLevelItemCount(); ++i) {
        QTreeWidgetItem* node = w->Tv->topLevelItem(i);
        const grep::TGrepFile& file = w->FileNames()[node->data(0, Qt::UserRole).toLongLong()];
        SCOPED_TRACE(file.Path);
        EXPECT_EQ(node->data(0, Qt::UserRole + 1).toLongLong(), file.HitCount);
        // The list needs no hit nodes: they are made when the node is opened.
        EXPECT_EQ(node->childCount(), 1);
        w->Tv->setCurrentItem(node);
        w->TvClick();
        ASSERT_EQ(ListRows(), file.HitCount);
        const TGrepHit& first = results->Hits()[file.FirstHit];
        EXPECT_EQ(ListText(0, 0).toInt(), first.LineNumber);
        EXPECT_EQ(ListText(0, 1).toLongLong(), first.Offset);
        w->Tv->expandItem(node);
        ASSERT_EQ(node->childCount(), file.HitCount);
        EXPECT_EQ(node->child(0)->text(0).toStdString(), "Line " + std::to_string(first.LineNumber));
    }
    EXPECT_EQ(w->StatusText(0), "Lines");
    EXPECT_EQ(w->StatusText(3), std::to_string(results->HitCount()));
    // The recent lists took the path (with its delimiter) and the expression.
    EXPECT_EQ(w->lPathname->itemText(0).toStdString(), tree.string() + "/");
    EXPECT_EQ(w->EToken->itemText(0).toStdString(), pattern);
}

TEST_F(GrepWindowTest, MasksTwiceScanTwiceAndNoHitsSaySo) {
    const fs::path tree = MakeTree();
    Search(tree, "program", "*.pas;*.PAS", false);
    ASSERT_EQ(w->Tv->topLevelItemCount(), 2);
    EXPECT_EQ(w->Tv->topLevelItem(0)->text(0), "B.PAS");
    EXPECT_EQ(w->Tv->topLevelItem(1)->text(0), "B.PAS");
    // The later-found node comes first.
    EXPECT_EQ(w->Tv->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);

    boxes.Shown.clear();
    Search(tree, "nothing-like-this", "*.*", false);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "No matches found  ( Case ? )");
    Search(tree / "missing", "x", "*.*", false);
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[1].Text, "No files found");
}

// File nodes join the tree in batches between pumps; wherever the batches
// fall, and whether or not the user has the tree open meanwhile, each node
// stands before the first root whose text is not less than its own, so a
// later-found node comes before an earlier one of the same text.
TEST_F(GrepWindowTest, FileNodesKeepTheirPlaceWhateverThePumpDoes) {
    const fs::path dir = WorkDir() / "names";
    // Also texts about 16 bytes long, where the comparison of a text's first
    // bytes hands over to the rest: equal up to there, ending there, or not.
    const char* names[] = {"a.pas",
                           "A.PAS",
                           "ab.pas",
                           "b.pas",
                           "B.pas",
                           "_x.pas",
                           "Z.pas",
                           "\xe9.pas",
                           "abcdefghijkl.pas",
                           "abcdefghijkl.pasx.pas",
                           "ABCDEFGHIJKL.PAS.pas",
                           "abcdefghijk.pas",
                           "abcdefghijklmnopq.pas",
                           "abcdefghijklmnopR.pas",
                           "abcdefghijklmnop\xe9.pas",
                           "abcdefghijklmnop.pas"};
    std::mt19937 rng(5);
    for (int f = 0; f < 40; ++f)
        for (const char* n : names)
            if (rng() % 3) Write(dir / ("f" + std::to_string(100 + f)) / n, "hit\n");
    struct Run {
        int interval;
        bool touch;
    } runs[] = {{0, false}, {0, true}, {1000, false}, {30, false}};
    for (const Run& run : runs) {
        const int old = SetGrepPumpInterval(run.interval);
        QTimer toucher;
        toucher.setInterval(0);
        QObject::connect(&toucher, &QTimer::timeout, [&] {
            if (w->Tv->topLevelItemCount() < 3) return;
            w->Tv->setCurrentItem(w->Tv->topLevelItem(2));
            w->Tv->topLevelItem(1)->setExpanded(true);
            toucher.stop();
        });
        if (run.touch) toucher.start();
        Search(dir, "hit", "*.pas", true);
        SetGrepPumpInterval(old);
        EXPECT_FALSE(toucher.isActive());

        std::vector<std::pair<std::string, int>> expected;  // text, file index
        for (size_t i = 0; i < w->FileNames().size(); ++i) {
            std::string name = fs::path(w->FileNames()[i].Path).filename().string();
            for (char& c : name)
                if (c >= 'a' && c <= 'z') c -= 32;
            auto at = std::find_if(expected.begin(), expected.end(),
                                   [&](const auto& e) { return std::strcmp(e.first.c_str(), name.c_str()) >= 0; });
            expected.insert(at, {name, static_cast<int>(i)});
        }
        for (auto& e : expected) e.first = QStringToFileName(FileNameToQString(e.first));  // as shown
        std::vector<std::pair<std::string, int>> shown;
        for (int i = 0; i < w->Tv->topLevelItemCount(); ++i) {
            QTreeWidgetItem* node = w->Tv->topLevelItem(i);
            shown.emplace_back(QStringToFileName(node->text(0)), node->data(0, Qt::UserRole).toInt());
        }
        ASSERT_GT(expected.size(), 150u);
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i)
            ASSERT_EQ(shown[i], expected[i])
                << "root " << i << ", interval " << run.interval << ", touched " << run.touch;
    }
}

TEST_F(GrepWindowTest, BinaryModeFindsEveryOccurrence) {
    std::mt19937 rng(11);
    std::string data(3 * 32768 + 100, 0);
    for (char& c : data) c = "aAbB\x01\xff"[rng() % 6];
    for (int64_t edge : {32768, 65536, 98304}) data.replace(static_cast<size_t>(edge - 2), 4, "AbAb");
    const fs::path dir = WorkDir() / "bin";
    Write(dir / "r.bin", data);
    for (bool caseSens : {true, false}) {
        const std::string token = "aBa";
        Search(dir, token, "*.bin", false, caseSens, true);
        std::vector<int32_t> found;
        for (const TGrepHit& h : w->HitList()) {
            found.push_back(h.Offset);
            EXPECT_EQ(h.TokenLength, 3);
            EXPECT_EQ(h.LineNumber, 0);
        }
        std::vector<int32_t> naive;
        auto up = [&](char c) { return !caseSens && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
        for (size_t s = 0; s + 3 <= data.size(); ++s) {
            bool ok = true;
            for (size_t k = 0; k < 3 && ok; ++k) ok = up(data[s + k]) == up(token[k]);
            if (ok) naive.push_back(static_cast<int32_t>(s + 1));
        }
        EXPECT_EQ(found, naive) << "case " << caseSens;
        EXPECT_EQ(w->HitText(0).rfind("Offset ", 0), 0u);
    }
    // Results keep the mode of their search: switching the button later
    // changes nothing in how they show.
    w->BinScan->setChecked(false);
    w->BinScanClick();
    QTreeWidgetItem* node = w->Tv->topLevelItem(0);
    w->Tv->setCurrentItem(node);
    w->TvClick();
    EXPECT_EQ(ListText(0, 0), "");
    EXPECT_EQ(Hit(0, 0)->data(0, Qt::UserRole + 3).toInt(), 3);
    // An empty token in binary mode scans and finds nothing.
    boxes.Shown.clear();
    Search(dir, "", "*.bin", false, false, true);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "No matches found  ( Case ? )");
}

// A file that goes away between collection and its binary scan ends the run
// with the file error; the nodes found before it stay, and the next run
// starts clean (nothing of the ended run's file list is touched again).
TEST_F(GrepWindowTest, BinaryFileGoneMidRunEndsItWithTheOpenError) {
    const fs::path dir = WorkDir() / "gone";
    Write(dir / "a.bin", "xx NEEDLE xx");
    Write(dir / "b.bin", "NEEDLE");
    Write(dir / "c.bin", "no");
    const int old = SetGrepPumpInterval(0);
    // The first hit (in a.bin) comes after every file was collected: b.bin
    // goes then, before its scan.
    Search(dir, "NEEDLE", "*.bin", false, true, true);
    ASSERT_EQ(w->Tv->topLevelItemCount(), 2);
    QTimer remover;
    remover.setInterval(0);
    QObject::connect(&remover, &QTimer::timeout, [&] {
        if (!w->Searching() || w->HitList().empty()) return;
        fs::remove(dir / "b.bin");
        remover.stop();
    });
    remover.start();
    // Through the button: its handler shows what escapes the search.
    w->GrepIt->click();
    ASSERT_FALSE(fs::exists(dir / "b.bin"));
    EXPECT_FALSE(w->Searching());
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Cannot open file " + (dir / "b.bin").string());
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    EXPECT_EQ(w->Tv->topLevelItem(0)->text(0), "A.BIN");
    // The failed run still ends as any other: caption, panels and page.
    EXPECT_EQ(QStringToAnsi(w->windowTitle()), (dir / "a.bin").string());  // the shown node's file
    EXPECT_EQ(w->StatusText(0), "Lines");
    EXPECT_EQ(w->StatusText(4).rfind("Scanned 1 Files in ", 0), 0u) << w->StatusText(4);  // not the last run's 2
    EXPECT_NE(w->Nb->currentIndex(), 2);
    EXPECT_EQ(ListRows(), 1);

    // The next run's first pumps come while it collects: its caption says so.
    std::vector<std::string> captions;
    QTimer watcher;
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (w->Searching()) captions.push_back(QStringToAnsi(w->windowTitle()));
    });
    watcher.start();
    Write(dir / "b.bin", "NEEDLE");
    Search(dir, "NEEDLE", "*.bin", false, true, true);
    SetGrepPumpInterval(old);
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.front(), " Wait - Scanning for Files...");
    for (const std::string& c : captions)
        EXPECT_TRUE(c == " Wait - Scanning for Files..." || c.rfind("Scanning : ", 0) == 0) << c;
    EXPECT_EQ(w->Tv->topLevelItemCount(), 2);
    EXPECT_EQ(boxes.Shown.size(), 1u);
}

// A FIFO, a socket or a link to an endless device put in place of a file
// after the list was made: no scan waits on it or reads it, so each run
// ends (a binary scan reports the file it cannot open, as for a lost file).
TEST_F(GrepWindowTest, SpecialFilesSwappedInAfterCollectionDoNotHangTheRun) {
    const fs::path dir = WorkDir() / "swapped";
    const int old = SetGrepPumpInterval(0);
    for (const char* kind : {"fifo", "zero", "urandom"}) {
        for (bool binary : {false, true}) {
            Write(dir / "a.bin", "xx NEEDLE xx");
            Write(dir / "b.bin", "NEEDLE");
            boxes.Shown.clear();
            QTimer swapper;
            swapper.setInterval(0);
            QObject::connect(&swapper, &QTimer::timeout, [&] {
                if (!w->Searching() || w->HitList().empty()) return;
                fs::remove(dir / "b.bin");
                if (std::string(kind) == "fifo")
                    ::mkfifo((dir / "b.bin").c_str(), 0600);
                else
                    fs::create_symlink(std::string("/dev/") + kind, dir / "b.bin");
                swapper.stop();
            });
            swapper.start();
            w->lPathname->setEditText(FileNameToQString(dir.string()));
            w->EToken->setEditText("NEEDLE");
            w->EFileSpec->setEditText("*.bin");
            w->SubDirs->setChecked(false);
            w->BinScan->setChecked(binary);
            w->BinScanClick();
            w->GrepIt->click();
            EXPECT_FALSE(w->Searching()) << kind;
            ASSERT_EQ(w->Tv->topLevelItemCount(), 1) << kind << binary;
            EXPECT_EQ(w->Tv->topLevelItem(0)->text(0), "A.BIN");
            if (binary) {
                ASSERT_EQ(boxes.Shown.size(), 1u) << kind;
                EXPECT_EQ(boxes.Shown[0].Text, "Cannot open file " + (dir / "b.bin").string());
            } else {
                EXPECT_TRUE(boxes.Shown.empty()) << kind;
            }
            fs::remove(dir / "b.bin");
        }
    }
    SetGrepPumpInterval(old);
}

// Stop during a binary scan of one large file ends the scan inside it.
TEST_F(GrepWindowTest, StopWorksInsideALargeBinaryFile) {
    const fs::path dir = WorkDir() / "large";
    Write(dir / "big.bin", "NEEDLE");
    fs::resize_file(dir / "big.bin", int64_t(3) << 30);  // sparse
    const int old = SetGrepPumpInterval(0);
    bool stopped = false;
    QTimer stopper;
    StopAtFirstHit(stopper, stopped);
    QElapsedTimer t;
    t.start();
    Search(dir, "NEEDLE", "*.bin", false, true, true);
    SetGrepPumpInterval(old);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(w->Searching());
    // Reading the whole file takes seconds; a stop that works ends far sooner.
    EXPECT_LT(t.elapsed(), 2000);
    ASSERT_EQ(w->HitList().size(), 1u);
    EXPECT_EQ(w->HitList()[0].Offset, 1);
    fs::remove(dir / "big.bin");
}

// Stop during a text search ends the file's scan even while the engine
// confirms a line that would take it many seconds; without the stop the
// file would end as not searched, too costly.
TEST_F(GrepWindowTest, StopWorksInsideACostlyTextLine) {
    const fs::path dir = WorkDir() / "costly";
    Write(dir / "nul.txt", "aa\n" + std::string(20 * 1024, '\0') + "\n");
    const int old = SetGrepPumpInterval(0);
    bool stopped = false;
    QTimer stopper;
    StopAtFirstHit(stopper, stopped);
    boxes.Shown.clear();
    Search(dir, "(.*)\\1", "*.txt", false, true);
    SetGrepPumpInterval(old);
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(w->Searching());
    EXPECT_TRUE(boxes.Shown.empty()) << boxes.Shown[0].Text;
    ASSERT_EQ(w->HitList().size(), 1u);
    EXPECT_EQ(w->HitList()[0].LineNumber, 1);
    fs::remove_all(dir);
}

// A file whose path is longer than the system's limit, and a search folder
// whose name is not valid UTF-8: both are searched like any other.
TEST_F(GrepWindowTest, LongPathsAndNonUtf8FoldersAreSearched) {
    const fs::path top = WorkDir() / "long";
    fs::remove_all(top);
    fs::create_directories(top);
    int dir = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    std::string deep = top.string();
    const std::string name(200, 'd');
    while (deep.size() < 4200) {
        ASSERT_EQ(::mkdirat(dir, name.c_str(), 0700), 0);
        const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = sub;
        ASSERT_GE(dir, 0);
        deep += "/" + name;
    }
    const int f = ::openat(dir, "deep.pas", O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(f, 0);
    ASSERT_EQ(::write(f, "x\nneedle\n", 9), 9);
    ::close(f);
    ::close(dir);
    for (bool binary : {false, true}) {
        Search(top, "needle", "*.pas", true, false, binary);
        ASSERT_EQ(w->Tv->topLevelItemCount(), 1) << binary;
        EXPECT_EQ(w->Tv->topLevelItem(0)->text(0), "DEEP.PAS");
        EXPECT_EQ(w->FileNames()[0].Path, deep + "/deep.pas");
        ASSERT_EQ(w->HitList().size(), 1u);
        EXPECT_EQ(binary ? w->HitList()[0].Offset : w->HitList()[0].LineNumber, binary ? 3 : 2);
    }
    fs::remove_all(top);  // works by descriptors too

    const std::string odd = (WorkDir() / "caf\xE9").string() + "/";
    Write(fs::path(odd) / "x.pas", "needle\n");
    w->FProjectFolder = odd;
    w->DprClick();  // sets the path as bytes, as the folder browser does
    w->EToken->setEditText("needle");
    w->EFileSpec->setEditText("*.pas");
    w->SubDirs->setChecked(false);
    w->BinScan->setChecked(false);
    w->BinScanClick();
    w->SearchButtonClick();
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    EXPECT_EQ(w->FileNames()[0].Path, odd + "x.pas");
    EXPECT_TRUE(boxes.Shown.empty());
}

TEST_F(GrepWindowTest, BadExpressionKeepsOldResults) {
    const fs::path tree = MakeTree();
    Search(tree, "program", "*.pas", false);
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    boxes.Shown.clear();
    Search(tree, "(unbalanced", "*.pas", false);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text.rfind("Expression Error : ", 0), 0u);
    EXPECT_GT(boxes.Shown[0].Text.size(), std::string("Expression Error : ").size());
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    EXPECT_EQ(w->Tv->topLevelItemCount(), 1);
    EXPECT_EQ(w->HitList().size(), 1u);
}

// Runs an action once, at the moment a run sets the window's caption to its
// collecting text: a state of the window itself, whatever the machine's
// speed, rather than a timer that may fire before or after.
struct AtRunStart : QObject {
    QWidget* window;
    std::function<void()> action;
    int runs = 0;
    AtRunStart(QWidget* w, std::function<void()> a) : window(w), action(std::move(a)) { w->installEventFilter(this); }
    ~AtRunStart() override { window->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window && e->type() == QEvent::WindowTitleChange &&
            window->windowTitle() == " Wait - Scanning for Files..." && runs++ == 0)
            action();
        return false;
    }
};

TEST_F(GrepWindowTest, StopCloseClearAndQuitDuringARun) {
    const fs::path tree = MakeTree();
    // Stop while collecting: the scan ends before its first file.
    {
        bool searching = false;
        AtRunStart at(w, [&] {
            searching = w->Searching();
            w->SearchButtonClick();  // refused while one runs
            w->ClearGrepClick();     // refused too: the records belong to the run
            w->StopGrepClick();
        });
        Search(tree, "token", "*.*", true);
        EXPECT_EQ(at.runs, 1);
        EXPECT_TRUE(searching);
    }
    EXPECT_FALSE(w->Searching());
    EXPECT_TRUE(w->FileNames().empty());
    EXPECT_EQ(w->Tv->topLevelItemCount(), 0);
    EXPECT_EQ(w->GrepIt->isEnabled(), true);
    EXPECT_EQ(w->StopGrep->isEnabled(), false);

    // Close: the window hides and the run stops; the window itself stays.
    {
        AtRunStart at(w, [this] { w->close(); });
        Search(tree, "token", "*.*", true);
        EXPECT_EQ(at.runs, 1);
    }
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->Searching());
    EXPECT_NE(GrepWindow(), nullptr);
    ShowGrepWindow(&host);

    // A quit request stops the run and is asked again afterwards.
    int quits = 0;
    struct QuitCounter : QObject {
        int* n;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (o != qApp || e->type() != QEvent::Quit) return false;
            ++*n;
            return true;  // no loop runs here to quit
        }
    } counter;
    counter.n = &quits;
    qApp->installEventFilter(&counter);
    {
        AtRunStart at(w, [] {
            // What QCoreApplication::quit() does on the main thread.
            QEvent quit(QEvent::Quit);
            QCoreApplication::sendEvent(qApp, &quit);
        });
        Search(tree, "token", "*.*", true);
        EXPECT_EQ(at.runs, 1);
    }
    EXPECT_EQ(quits, 0);  // held back while the run ended
    EXPECT_TRUE(w->FileNames().empty());
    QCoreApplication::sendPostedEvents(qApp, QEvent::Quit);
    EXPECT_EQ(quits, 1);
    qApp->removeEventFilter(&counter);
}

// At its design size every text of the window is whole and nothing
// overlaps; tool buttons show glyphs and keep their hints.
TEST_F(GrepWindowTest, DesignSizeShowsEveryTextWhole) {
    w->resize(567, 429);
    QApplication::processEvents();
    EXPECT_TRUE(qvtest::LayoutFits(w));
    for (QToolButton* b : {w->GrepIt, w->PPv, w->Prn, w->SpeedButton2}) {
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
        EXPECT_FALSE(b->property("hint").toString().isEmpty()) << b->objectName().toStdString();
    }
    EXPECT_EQ(w->PPv->toolTip(), "Print pre-view current search results");
}

// A drag of the splitter: once the layout has given the hit list its new
// width, the Text column fills it exactly, with no horizontal scroll bar.
TEST_F(GrepWindowTest, SplitterDragRefitsTheTextColumn) {
    w->resize(800, 429);  // room for both drags beside the viewer's status panels
    Search(MakeTree(), "procedure", "a.pas", false);
    QApplication::processEvents();
    const auto fits = [&] {
        return w->Lv->columnWidth(0) + w->Lv->columnWidth(1) + w->Lv->columnWidth(2) == w->Lv->viewport()->width();
    };
    ASSERT_TRUE(fits());
    for (const int dx : {-60, 90}) {
        const int before = w->Lv->width();
        const QPoint at(1, w->Splitter1->height() / 2);
        auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
            QMouseEvent e(type, QPointF(p), w->Splitter1->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons,
                          Qt::NoModifier);
            QApplication::sendEvent(w->Splitter1, &e);
        };
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        mouse(QEvent::MouseMove, at + QPoint(dx, 0), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at + QPoint(dx, 0), Qt::NoButton);
        // The layout applies the new widths when its request is handled.
        QElapsedTimer clock;
        clock.start();
        while (w->Lv->width() == before && clock.elapsed() < 20000) QApplication::processEvents();
        ASSERT_EQ(w->Lv->width(), before - dx) << dx;
        EXPECT_TRUE(fits()) << dx;
        EXPECT_FALSE(w->Lv->horizontalScrollBar()->isVisible()) << dx;
    }
}

TEST_F(GrepWindowTest, HitOpensViewerAndEditor) {
    const fs::path tree = MakeTree();
    w->FDelphiEditor = true;
    w->FSload = true;
    w->FInternalView = true;
    Search(tree, "TOKEN", "a.pas;c.txt", false);
    // a.pas: line 3 "procedure Token;" and line 4 with a tab.
    QTreeWidgetItem* a = w->Tv->topLevelItem(0);
    ASSERT_EQ(a->text(0), "A.PAS");
    w->Tv->setCurrentItem(Hit(0, 0));  // a selection change shows the hit
    vcl::TFileViewer* v = w->Viewer();
    EXPECT_TRUE(v->IsOpen());
    EXPECT_EQ(w->Nb->currentIndex(), 1);
    EXPECT_EQ(v->CaretRow(), 2);
    EXPECT_EQ(v->SelectedText(), "Token");
    EXPECT_EQ(w->ViewerStatusText(5), "6");  // the engine's line count
    // The editor: top line 3 (hit on lines 1 to 5), cursor at line 3, column 1.
    ASSERT_EQ(host.Edit.Positions.size(), 2u);
    EXPECT_EQ(host.Edit.Positions[0].first, 1);
    EXPECT_EQ(host.Edit.Positions[0].second.Line, 3);
    EXPECT_EQ(host.Edit.Positions[1].first, 0);
    EXPECT_EQ(host.Edit.Positions[1].second.Line, 3);
    EXPECT_EQ(host.Edit.Positions[1].second.Col, 1);
    // c.txt has LF line ends only; its hit on line 4 is selected there.
    QTreeWidgetItem* c = w->Tv->topLevelItem(1);
    w->Tv->expandItem(c);  // builds its hit nodes and selects it
    EXPECT_EQ(w->Tv->currentItem(), c);
    EXPECT_EQ(w->Nb->currentIndex(), 0);
    w->Tv->setCurrentItem(c->child(1));
    EXPECT_EQ(v->CaretRow(), 3);
    EXPECT_EQ(v->SelectedText(), "token");
    // Every host object fetched was released exactly once.
    EXPECT_EQ(host.Edit.Fetched, 2);
    EXPECT_EQ(host.Edit.Module, 2);
    EXPECT_EQ(host.Edit.Editor, 2);
    EXPECT_EQ(host.Edit.View, 2);

    // A hit below line 5 puts the top line five lines higher.
    std::string lines;
    for (int i = 1; i <= 9; ++i) lines += i == 8 ? "needle\n" : "hay\n";
    Write(WorkDir() / "deep" / "n.pas", lines);
    host.Edit.Positions.clear();
    Search(WorkDir() / "deep", "needle", "*.pas", false);
    w->Tv->setCurrentItem(Hit(0, 0));
    ASSERT_EQ(host.Edit.Positions.size(), 2u);
    EXPECT_EQ(host.Edit.Positions[0].second.Line, 3);
    EXPECT_EQ(host.Edit.Positions[1].second.Line, 8);
    // A file node double-clicked opens its file at the top, at the path the
    // caption shows; without the editor option nothing goes to the host.
    host.Edit.Positions.clear();
    w->Tv->setCurrentItem(w->Tv->topLevelItem(0));
    w->TvClick();
    w->TvDblClick();
    ASSERT_EQ(host.Edit.Positions.size(), 2u);
    EXPECT_EQ(host.Edit.Positions[0].second.Line, 1);
    EXPECT_EQ(host.Edit.Positions[1].second.Line, 1);
    EXPECT_TRUE(host.Calls.back().rfind("GetModule " + (WorkDir() / "deep" / "n.pas").string(), 0) == 0);
    w->FDelphiEditor = false;
    w->TvDblClick();
    EXPECT_EQ(host.Edit.Positions.size(), 2u);
    w->FDelphiEditor = true;

    // Binary hits select the byte's characters in the hex row and never go
    // to the editor.
    std::string bytes(40, '.');
    bytes.replace(19, 4, "WXYZ");
    bytes.replace(13, 6, "QRSTUV");
    Write(WorkDir() / "hex" / "h.bin", bytes);
    host.Edit.Positions.clear();
    Search(WorkDir() / "hex", "WXYZ", "*.bin", false, true, true);
    w->Tv->setCurrentItem(Hit(0, 0));
    w->TvClick();
    EXPECT_TRUE(v->HexMode());
    EXPECT_EQ(v->CaretRow(), 1);
    EXPECT_EQ(v->SelectedText(), "WXYZ");  // columns 62 to 66 of row 1
    EXPECT_TRUE(host.Edit.Positions.empty());
    Search(WorkDir() / "hex", "QRSTUV", "*.bin", false, true, true);
    w->Tv->setCurrentItem(Hit(0, 0));
    w->TvClick();
    EXPECT_EQ(v->CaretRow(), 0);
    EXPECT_EQ(v->SelectedText(), "QRS");  // columns 72 to 75, capped
}

// The application quitting closes the window as well, but only a user's
// close writes the settings: what another instance saved meanwhile stays.
// A quit that another window refuses leaves the application running, and
// the user's next close writes again.
TEST_F(GrepWindowTest, OnlyTheUsersCloseWritesTheSettings) {
    TRegIniFile* ini = SharedRegIni();
    ASSERT_NE(ini, nullptr);
    ASSERT_TRUE(w->isVisible());
    w->CaseSens->setChecked(true);
    ini->WriteString("GrepDefs", "CaseSens", "0");  // another instance, meanwhile
    ini->WriteString("GrepDefs", "Left", "7");
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ini->ReadString("GrepDefs", "CaseSens", ""), "0");
    EXPECT_EQ(ini->ReadString("GrepDefs", "Left", ""), "7");
    EXPECT_FALSE(Application().Quitting());

    struct Refuser : QWidget {
        void closeEvent(QCloseEvent* e) override { e->ignore(); }
    } refuser;
    refuser.show();
    ShowGrepWindow(&host);
    ASSERT_TRUE(w->isVisible());
    bool quitRefused = false;
    std::string afterQuit, afterClose;
    QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
    QTimer::singleShot(200, qApp, [&] {
        // Qt stops closing at the refusing window, which may come before or after this one.
        quitRefused = refuser.isVisible() && !Application().Quitting();
        afterQuit = ini->ReadString("GrepDefs", "CaseSens", "");
        ShowGrepWindow(&host);
        w->close();
        afterClose = ini->ReadString("GrepDefs", "CaseSens", "");
        refuser.hide();
        QCoreApplication::exit(0);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(quitRefused);
    EXPECT_EQ(afterQuit, "0");
    EXPECT_EQ(afterClose, "1");
}

TEST_F(GrepWindowTest, SettingsDefaultsRecentListsAndFit) {
    TRegIniFile* ini = SharedRegIni();
    ASSERT_NE(ini, nullptr);
    // Fresh store (this test's own): the defaults.
    ini->EraseSection("GrepDefs");
    ini->EraseSection("GrepPaths");
    delete w;
    ShowGrepWindow(&host);
    w = GrepWindow();
    EXPECT_EQ(w->EFileSpec->currentText(), "*.*");
    EXPECT_EQ(w->EToken->currentText(), "");
    EXPECT_FALSE(w->CaseSens->isChecked());
    EXPECT_FALSE(w->SubDirs->isChecked());
    EXPECT_TRUE(w->FInternalView);
    EXPECT_FALSE(w->FDelphiEditor);
    EXPECT_EQ(w->pos(), QPoint(100, 50));
    EXPECT_EQ(w->Viewer()->FixedFont().family(), "Courier New");
    EXPECT_EQ(w->Viewer()->FixedFont().pixelSize(), 14);
    EXPECT_EQ(w->FRtlDir, "C:\\Program Files\\Borland\\Delphi 2.0\\Source\\Rtl\\");

    // The folder list grew to 5 entries, then shrank to 2.
    for (int i = 0; i < 5; ++i) w->lPathname->addItem(QString("/p%1/").arg(i));
    w->close();
    EXPECT_EQ(ini->ReadInteger("GrepDefs", "GrepPathCount", 0), 5);
    EXPECT_EQ(ini->ReadString("GrepPaths", "04", ""), "/p4/");
    // Names ignore case; a Left beyond the screen goes to the left edge.
    ini->WriteString("GrepDefs", "casesens", "1");
    ini->WriteInteger("GrepDefs", "Left", 100000);
    delete w;
    ShowGrepWindow(&host);
    w = GrepWindow();
    EXPECT_TRUE(w->CaseSens->isChecked());
    EXPECT_EQ(w->x(), 0);
    EXPECT_EQ(w->lPathname->count(), 5);
    while (w->lPathname->count() > 2) w->lPathname->removeItem(2);
    w->close();
    EXPECT_EQ(ini->ReadInteger("GrepDefs", "GrepPathCount", 0), 2);
    EXPECT_EQ(ini->ReadString("GrepPaths", "04", ""), "/p4/");  // left in place
    delete w;
    ShowGrepWindow(&host);
    w = GrepWindow();
    EXPECT_EQ(w->lPathname->count(), 2);

    // The defaults dialog: Cancel changes nothing, OK takes the boxes; in
    // the IDE its editor boxes are enabled.
    SetGrepDefaultsRunner([](TGrepDefaults& d) {
        EXPECT_TRUE(d.UseDelphi->isEnabled());
        d.HideSel->setChecked(true);
        d.RtlDir->setText("/usr/src/rtl");
        return int(QDialog::Rejected);
    });
    w->ODfesClick();
    EXPECT_FALSE(w->FHideSel);
    SetGrepDefaultsRunner([](TGrepDefaults& d) {
        d.HideSel->setChecked(true);
        d.RtlDir->setText("/usr/src/rtl");
        return int(QDialog::Accepted);
    });
    w->ODfesClick();
    EXPECT_TRUE(w->FHideSel);
    EXPECT_EQ(w->FRtlDir, "/usr/src/rtl/");
    SetGrepDefaultsRunner(nullptr);
}

// The keyboard: the window opens on the expression, the speed buttons take
// no focus, Tab goes through the fields in reading order, and the viewer's
// Find dialog goes with the window.
TEST_F(GrepWindowTest, KeyboardFocusAndTheFindDialog) {
    QApplication::setActiveWindow(w);
    auto focused = [&] {
        QWidget* f = QApplication::focusWidget();
        return f && f->focusProxy() ? f->focusProxy() : f;
    };
    EXPECT_EQ(focused(), w->EToken);
    for (QToolButton* b : w->Tb->findChildren<QToolButton*>())
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus) << b->objectName().toStdString();
    w->lPathname->setFocus();
    const std::vector<QWidget*> order{w->Bro95, w->EToken, w->EFileSpec};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focused(), next) << next->objectName().toStdString();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(focused(), w->EToken);

    w->emFindClick();
    ASSERT_TRUE(w->ViewerFd && w->ViewerFd->isVisible());
    w->close();
    EXPECT_FALSE(w->ViewerFd->isVisible());
}

// The viewer's font dialog, OK'd without a change, leaves the viewer and its
// stored style as they were, though the stored face is missing here.
TEST_F(GrepWindowTest, FontDialogStartsFromTheFontShown) {
    const QFontInfo before(w->Viewer()->FixedFont());
    ASSERT_FALSE(before.italic());
    QString started;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QFontDialog*>(QApplication::activeModalWidget())) {
            started = d->currentFont().styleName();
            d->accept();
        }
    });
    w->Font1Click();
    const QFontInfo after(w->Viewer()->FixedFont());
    EXPECT_EQ(started, before.styleName());
    EXPECT_EQ(after.family(), before.family());
    EXPECT_EQ(after.styleName(), before.styleName());
    EXPECT_FALSE(after.italic());
    EXPECT_EQ(after.pointSize(), before.pointSize());
    w->close();
    EXPECT_EQ(SharedRegIni()->ReadInteger("GrepDefs", "FontStyle", -1), 0);
}

TEST_F(GrepWindowTest, RunExportDisablesEditorBoxes) {
    bool checked = false;
    SetGrepDefaultsRunner([&](TGrepDefaults& d) {
        EXPECT_FALSE(d.UseDelphi->isEnabled());
        EXPECT_FALSE(d.EdFocus->isEnabled());
        EXPECT_FALSE(d.EdSClick->isEnabled());
        // A fixed dialog: shown, it cannot be resized.
        d.show();
        EXPECT_EQ(d.minimumSize(), d.maximumSize());
        EXPECT_EQ(d.windowTitle(), "Grep Defaults");
        d.hide();
        checked = true;
        return int(QDialog::Rejected);
    });
    QTimer::singleShot(0, [] {
        TDelphiGrepWin* modal = GrepWindow();
        ASSERT_NE(modal, nullptr);
        EXPECT_FALSE(modal->Dpr->isEnabled());
        modal->ODfesClick();
        modal->close();
    });
    EXPECT_TRUE(RunGrepModal());
    EXPECT_TRUE(checked);
    EXPECT_EQ(GrepWindow(), nullptr);
    SetGrepDefaultsRunner(nullptr);
}

// Stay on Top changes the live window: re-created, it would be hidden,
// which ended the modal run at once and lost the settings of the close.
// The help button and Help Topics open the grep topic, and so does F1
// anywhere in the window; the defaults dialog's help mode and F1 give each
// control's own. With no help file set, a box says so.
TEST_F(GrepWindowTest, Help) {
    {
        qvtest::RecordingHelp help;
        w->SpeedButton2->click();
        w->mmHelpTop->trigger();
        EXPECT_EQ(help.Take(), (std::vector<int>{20012, 20012}));
        EXPECT_EQ(help.F1(w->Tv), std::vector<int>{20012});
        EXPECT_EQ(help.F1(w->EToken), std::vector<int>{20012});
        TGrepDefaults defaults(w);
        defaults.show();
        EXPECT_EQ(help.HelpMode(defaults.StayOnTop), std::vector<int>{20188});
        EXPECT_EQ(help.F1(defaults.VclDir), std::vector<int>{20160});
    }
    EXPECT_TRUE(boxes.Shown.empty());
    w->mmHelpTop->trigger();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "No help file is set, so there is no help to show.");
}

TEST_F(GrepWindowTest, StayOnTopKeepsAModalRunOpen) {
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        TDelphiGrepWin* modal = GrepWindow();
        ASSERT_NE(modal, nullptr);
        modal->SpOnTop->click();
        QTimer::singleShot(0, [&] {
            TDelphiGrepWin* m = GrepWindow();
            stillOpen = m && m->isVisible();
            if (!m) return;
            EXPECT_TRUE(m->windowFlags() & Qt::WindowStaysOnTopHint);
            m->close();
        });
    });
    EXPECT_TRUE(RunGrepModal());
    EXPECT_TRUE(stillOpen);
    TRegIniFile* ini = SharedRegIni();
    ASSERT_NE(ini, nullptr);
    EXPECT_TRUE(ini->ReadBool("GrepDefs", "StayOnTop", false));
    ini->WriteBool("GrepDefs", "StayOnTop", false);
}

TEST_F(GrepWindowTest, Screenshot) {
    const fs::path tree = MakeTree();
    w->resize(760, 520);
    Search(tree, "procedure", "a.pas", false);
    w->Tv->expandAll();
    w->Tv->setCurrentItem(Hit(0, 0));
    w->TvClick();
    QApplication::processEvents();
    QImage shot = w->grab().toImage();
    shot.save(QString::fromStdString((WorkDir() / "grep-window.png").string()));
    EXPECT_EQ(w->Tv->topLevelItem(0)->text(0), "A.PAS");
    EXPECT_EQ(w->Tv->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(w->Tv->topLevelItem(0)->child(0)->text(0), "Line 3");
    // The viewer's hit row carries the highlight, and only that row.
    vcl::TFileViewer* v = w->Viewer();
    const QImage view = v->viewport()->grab().toImage();
    const QColor hl = v->palette().highlight().color();
    const int lh = QFontMetrics(v->FixedFont()).height();
    auto rowHasHighlight = [&](int row) {
        row -= v->verticalScrollBar()->value();
        for (int y = row * lh + 1; y < (row + 1) * lh - 1; ++y)
            for (int x = 0; x < view.width(); ++x)
                if (view.pixelColor(x, y) == hl) return true;
        return false;
    };
    EXPECT_TRUE(rowHasHighlight(2));
    EXPECT_FALSE(rowHasHighlight(0));
    EXPECT_FALSE(rowHasHighlight(4));
    // The hit list page shows the file's two hits once the file node is chosen.
    w->Tv->setCurrentItem(w->Tv->topLevelItem(0));
    w->TvClick();
    EXPECT_EQ(w->Nb->currentIndex(), 0);
    EXPECT_EQ(ListRows(), 2);
    EXPECT_EQ(ListText(0, 2), "procedure Token;");
}

TEST_F(GrepWindowTest, ViewerCommandsAndListReuse) {
    const fs::path dir = WorkDir() / "cmds";
    std::string text;
    for (int i = 1; i <= 30; ++i) text += (i == 12 ? "alpha Beta gamma\n" : "filler line\n");
    Write(dir / "v.pas", text);
    Search(dir, "beta", "*.pas", false);
    QTreeWidgetItem* node = w->Tv->topLevelItem(0);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(ListRows(), 1);
    // The list is not read again for the same file: it survives the file's loss.
    fs::rename(dir / "v.pas", dir / "v.keep");
    boxes.Shown.clear();
    w->Tv->setCurrentItem(node);
    w->TvClick();
    EXPECT_TRUE(boxes.Shown.empty());
    EXPECT_EQ(ListRows(), 1);
    fs::rename(dir / "v.keep", dir / "v.pas");

    w->Tv->setCurrentItem(Hit(0, 0));
    vcl::TFileViewer* v = w->Viewer();
    ASSERT_TRUE(v->IsOpen());
    EXPECT_TRUE(w->emFind->isVisible());
    // Find: an empty text does nothing; a missing one says so; a found one
    // is selected.
    w->emFindClick();
    ASSERT_NE(w->ViewerFd, nullptr);
    EXPECT_EQ(w->ViewerFd->pos(), QPoint(150, 150));
    w->ViewerFd->SetFindText("");
    w->ViewerFdFind();
    EXPECT_TRUE(boxes.Shown.empty());
    w->ViewerFd->SetFindText("delta");
    w->ViewerFdFind();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Search string 'delta' not found");
    EXPECT_EQ(boxes.Shown[0].Kind, mtInformation);
    w->ViewerFd->SetFindText("filler");
    w->ViewerFd->SetOptions(vcl::TFindDialog::frDown);
    w->ViewerFdFind();
    EXPECT_EQ(v->CaretRow(), 12);
    EXPECT_EQ(v->SelectedText(), "filler");
    // Go to line: the prompt names the line count; text that is no number is ignored.
    std::string prompt;
    SetInputQueryService([&](const std::string& caption, const std::string& p, std::string& value) {
        EXPECT_EQ(caption, "Go to Line Number");
        EXPECT_EQ(value, "1");
        prompt = p;
        value = "25";
        return true;
    });
    w->emGotoLineClick();
    EXPECT_EQ(prompt, "Enter Line Number (1 to 31 )");
    EXPECT_EQ(v->CaretRow(), 24);
    EXPECT_EQ(w->ViewerStatusText(3), "25");
    SetInputQueryService([](const std::string&, const std::string&, std::string& value) {
        value = "x";
        return true;
    });
    w->emGotoLineClick();
    EXPECT_EQ(v->CaretRow(), 24);
    SetInputQueryService(nullptr);
    // Clear empties everything and the viewer commands go.
    w->ClearGrepClick();
    EXPECT_EQ(w->Tv->topLevelItemCount(), 0);
    EXPECT_EQ(ListRows(), 0);
    EXPECT_TRUE(w->HitList().empty());
    EXPECT_FALSE(v->IsOpen());
    EXPECT_FALSE(w->emFind->isVisible());
    EXPECT_EQ(w->StatusText(4), " Ready");
}

TEST_F(GrepWindowTest, OpensOnAFileFolderOrTheProjectFolder) {
    w->hide();
    ShowGrepWindowOnFile(&host, "/some/dir/Proj.dpr");
    EXPECT_EQ(w->lPathname->currentText(), "/some/dir/");
    EXPECT_EQ(w->FProjectFolder, "/some/dir/");
    EXPECT_TRUE(w->Dpr->isEnabled());
    w->hide();
    host.Project = "/other/place/p.dpr";
    ShowGrepWindow(&host);
    EXPECT_EQ(w->lPathname->currentText(), "/other/place/");
    w->lPathname->setEditText("/elsewhere/");
    w->DprClick();
    EXPECT_EQ(w->lPathname->currentText(), "/other/place/");
    w->hide();
    host.Project.clear();
    ShowGrepWindow(&host);
    EXPECT_EQ(w->lPathname->currentText(), QDir::currentPath() + "/");
}

// What the user types is searched as UTF-8, the files' text, and agrees
// with GNU grep on the same bytes; a line shows as UTF-8 when it is valid
// UTF-8 and as 1252 otherwise, in the list and in the viewer.
TEST_F(GrepWindowTest, TypedTextIsFoundAsUtf8AndShownAsTheFileHoldsIt) {
    const fs::path dir = WorkDir() / "utf8";
    Write(dir / "u.txt", "caf\xc3\xa9 au lait\n\xe4\xb8\xad\xe6\x96\x87 \xe9\xa1\x8c\nplain text\n\xce\xa9x marks\n");
    Write(dir / "w.txt", "caf\xe9 in 1252\n");
    auto search = [&](const char* utf8, bool binary = false) {
        w->lPathname->setEditText(FileNameToQString(dir.string()));
        w->EToken->setEditText(QString::fromUtf8(utf8));
        w->EFileSpec->setEditText("*.txt");
        w->SubDirs->setChecked(false);
        w->CaseSens->setChecked(true);
        w->BinScan->setChecked(binary);
        w->BinScanClick();
        w->SearchButtonClick();
    };
    // Each line as GNU grep finds it, shown the way the file holds it.
    auto expected = [&](const char* pattern) {
        std::vector<GrepLine> lines = GnuGrep(dir, pattern, false);
        for (GrepLine& l : lines) l.text = QStringToFileText(FileTextToQString(l.text));
        return lines;
    };
    const struct {
        const char* pattern;
        size_t hits;
    } cases[] = {{"caf\xc3\xa9", 1},   // not the 1252 file's bytes
                 {"\xc3\xa9", 1},      // not the 0xE9 inside the Chinese line
                 {"\xe4\xb8\xad", 1},  // not every line
                 {"\xce\xa9x", 1},     // not "plain text"
                 {"caf.", 2}};         // the 1252 byte, through a byte's operator
    for (const auto& c : cases) {
        boxes.Shown.clear();
        search(c.pattern);
        EXPECT_TRUE(boxes.Shown.empty()) << c.pattern;
        EXPECT_EQ(w->HitList().size(), c.hits) << c.pattern;
        // Every hit as the window lists it, each file node selected in turn;
        // rows kept as text, not read back through 1252.
        std::vector<GrepLine> rows;
        for (int i = 0; i < w->Tv->topLevelItemCount(); ++i) {
            w->Tv->setCurrentItem(w->Tv->topLevelItem(i));
            w->TvClick();
            const std::string path = w->FileNames()[w->Tv->topLevelItem(i)->data(0, Qt::UserRole).toLongLong()].Path;
            for (int j = 0; j < ListRows(); ++j)
                rows.push_back(
                    {path, ListText(j, 0).toInt(), ListText(j, 1).toLongLong(), QStringToFileText(ListText(j, 2))});
        }
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, expected(c.pattern)) << c.pattern;
    }
    // Both files' lines read "café" on screen.
    search("caf");
    ASSERT_EQ(w->Tv->topLevelItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        w->Tv->setCurrentItem(w->Tv->topLevelItem(i));
        w->TvClick();
        ASSERT_EQ(ListRows(), 1);
        EXPECT_TRUE(ListText(0, 2).startsWith(QString::fromUtf8("caf\xc3\xa9 "))) << ListText(0, 2).toStdString();
    }
    // The viewer selects the typed character's bytes on the hit line.
    search("\xce\xa9x");
    w->Tv->setCurrentItem(w->Tv->topLevelItem(0));
    w->TvClick();
    w->Tv->setCurrentItem(Hit(0, 0));
    vcl::TFileViewer* v = w->Viewer();
    ASSERT_TRUE(v->IsOpen());
    EXPECT_EQ(v->CaretRow(), 3);
    EXPECT_EQ(v->SelectedText(), "\xce\xa9x");
    // A binary search looks for the same bytes.
    search("\xc3\xa9", true);
    ASSERT_EQ(w->HitList().size(), 1u);
    EXPECT_EQ(w->HitList()[0].Offset, 4);
}

// Where bytes would not mean the typed character, the expression is refused
// with the reason and the last results stay.
TEST_F(GrepWindowTest, NonAsciiInBracketsOrBeforeARepeatIsRefused) {
    const fs::path dir = WorkDir() / "utf8refused";
    Write(dir / "u.txt", "caf\xc3\xa9\n\xc3\xa9\xc3\xa9\n");
    const struct {
        const char* pattern;
        const char* box;  // "" when the search runs
    } cases[] = {
        {"(\xc3\xa9)+", ""},
        {"caf[\xc3\xa9\x65]", "Expression Error : A bracket expression holds a character outside ASCII"},
        {"x[^\xe4\xb8\xad]", "Expression Error : A bracket expression holds a character outside ASCII"},
        {"\xc3\xa9+", "Expression Error : A repeat follows a character outside ASCII"},
    };
    for (const auto& c : cases) {
        boxes.Shown.clear();
        w->lPathname->setEditText(FileNameToQString(dir.string()));
        w->EToken->setEditText(QString::fromUtf8(c.pattern));
        w->EFileSpec->setEditText("*.txt");
        w->BinScan->setChecked(false);  // a binary search takes the text as it is
        w->BinScanClick();
        w->SearchButtonClick();
        if (*c.box == 0) {
            EXPECT_TRUE(boxes.Shown.empty()) << c.pattern;
            EXPECT_EQ(w->HitList().size(), 2u) << c.pattern;
            continue;
        }
        ASSERT_EQ(boxes.Shown.size(), 1u) << c.pattern;
        EXPECT_EQ(boxes.Shown[0].Kind, mtError);
        EXPECT_EQ(boxes.Shown[0].Text.rfind(c.box, 0), 0u) << boxes.Shown[0].Text;
        EXPECT_EQ(w->HitList().size(), 2u) << c.pattern;  // the first case's results
    }
}

// An expression with characters 1252 lacks is kept whole in the store, and
// one that 1252 holds is kept as 1252, as it always was.
TEST_F(GrepWindowTest, StoredExpressionsKeepEveryCharacter) {
    TRegIniFile* ini = SharedRegIni();
    ASSERT_NE(ini, nullptr);
    w->lPathname->clear();  // the next process's window starts with no path of these tests
    w->EToken->clear();
    w->EToken->addItem(QString::fromUtf8("caf\xc3\xa9"));
    w->EToken->addItem(QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"));
    w->EToken->setEditText(QString::fromUtf8("\xce\xa9x"));
    w->SaveGrepSettings();
    EXPECT_EQ(ini->ReadString("GrepTokens", "00", ""), "caf\xe9");
    EXPECT_EQ(ini->ReadString("GrepTokens", "01", ""), "\xe4\xb8\xad\xe6\x96\x87");
    delete w;
    ShowGrepWindow(&host);
    w = GrepWindow();
    EXPECT_EQ(w->EToken->currentText(), QString::fromUtf8("\xce\xa9x"));
    ASSERT_GE(w->EToken->count(), 2);
    EXPECT_EQ(w->EToken->itemText(0), QString::fromUtf8("caf\xc3\xa9"));
    EXPECT_EQ(w->EToken->itemText(1), QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"));
    // Two expressions 1252 cannot hold are not one entry of the recent list.
    w->EToken->clear();
    w->FExMru = true;
    const fs::path dir = WorkDir() / "mru";
    Write(dir / "m.txt", "\xe4\xb8\xad\n");
    for (const char* t : {"\xe4\xb8\xad", "\xe4\xb8\x81"}) {
        w->lPathname->setEditText(FileNameToQString(dir.string()));
        w->EToken->setEditText(QString::fromUtf8(t));
        w->SearchButtonClick();
    }
    EXPECT_EQ(w->EToken->count(), 2);
}

// A file the engine cannot search (2 GiB or more in text mode) is named at
// the run's end with the engine's reason, after the run's own message.
TEST_F(GrepWindowTest, FilesTheEngineCannotSearchAreNamed) {
    const fs::path dir = WorkDir() / "huge";
    fs::create_directories(dir);
    const fs::path huge = dir / "huge.txt";
    {
        const int fd = ::open(huge.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, int64_t{2} << 30), 0);  // sparse: nothing written
        ::close(fd);
    }
    Write(dir / "small.txt", "a needle\n");
    const std::string named = "1 file was not searched:\nFile too large for 32-bit offsets (" + huge.string() + ")";
    const struct {
        const char* spec;
        std::vector<std::string> boxes;
    } cases[] = {{"*.txt", {named}}, {"huge.txt", {"No matches found ", named}}};
    for (const auto& c : cases) {
        boxes.Shown.clear();
        Search(dir, "needle", c.spec, false, true);
        std::vector<std::string> shown;
        for (const auto& b : boxes.Shown) shown.push_back(b.Text);
        EXPECT_EQ(shown, c.boxes) << c.spec;
        EXPECT_EQ(boxes.Shown.back().Kind, mtError);
    }
    Search(dir, "needle", "*.txt", false, true);
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    EXPECT_EQ(w->Tv->topLevelItem(0)->text(0), "SMALL.TXT");
}

// A handler that serves events goes no further once they freed its window.
TEST_F(GrepWindowTest, WindowFreedInsideAHandlersPumpIsNotTouched) {
    const fs::path tree = MakeTree();
    const int old = SetGrepPumpInterval(0);
    const struct {
        const char* name;
        std::function<void()> handler;
    } handlers[] = {{"TvChange", [this] { w->TvChange(); }}, {"TvClick", [this] { w->TvClick(); }}};
    for (const auto& h : handlers) {
        Search(tree, "program", "*.pas;*.txt", false);
        ASSERT_GE(w->Tv->topLevelItemCount(), 1) << h.name;
        w->Tv->setCurrentItem(Hit(0, 0));
        QPointer<TDelphiGrepWin> alive(w);
        QMetaObject::invokeMethod(
            qApp, [&] { delete alive.data(); }, Qt::QueuedConnection);
        h.handler();
        EXPECT_TRUE(alive.isNull()) << h.name;
        EXPECT_EQ(GrepWindow(), nullptr) << h.name;
        ShowGrepWindow(&host);
        w = GrepWindow();
    }
    SetGrepPumpInterval(old);
}

// Opening a file node selects it, and the selection serves events: a Clear
// or a search waiting there frees every node, the opened one with them, and
// nothing may touch it afterwards (the sanitizer build sees any such write).
TEST_F(GrepWindowTest, NodesFreedInsideTheExpandHandlersPumpAreNotTouched) {
    const fs::path dir = WorkDir() / "expand";
    Write(dir / "a.txt", "needle\n");
    std::string many;
    for (int i = 0; i < 500; ++i) many += "needle " + std::to_string(i) + "\n";
    Write(dir / "b.txt", many);
    const int old = SetGrepPumpInterval(0);
    const struct {
        const char* name;
        std::function<void()> waiting;
        int rootsAfter;
    } cases[] = {{"Clear", [this] { w->ClearGrep->click(); }, 0}, {"Search", [this] { w->GrepIt->click(); }, 2}};
    for (const auto& c : cases) {
        Search(dir, "needle", "*.txt", false);
        ASSERT_EQ(w->Tv->topLevelItemCount(), 2) << c.name;
        ASSERT_EQ(w->Tv->currentItem(), w->Tv->topLevelItem(0)) << c.name;
        QTreeWidgetItem* b = w->Tv->topLevelItem(1);
        QMetaObject::invokeMethod(qApp, c.waiting, Qt::QueuedConnection);
        w->Tv->expandItem(b);
        EXPECT_EQ(w->Tv->topLevelItemCount(), c.rootsAfter) << c.name;
        // The new nodes are as a search leaves them: closed, with image 0.
        for (int i = 0; i < w->Tv->topLevelItemCount(); ++i) {
            QTreeWidgetItem* n = w->Tv->topLevelItem(i);
            EXPECT_FALSE(n->isExpanded()) << c.name << i;
            EXPECT_EQ(n->data(0, Qt::UserRole + 3).toInt(), 0) << c.name << i;
            EXPECT_EQ(n->childCount(), 1) << c.name << i;
        }
        EXPECT_FALSE(w->Searching()) << c.name;
    }
    SetGrepPumpInterval(old);
}

namespace {
// Typed as the user types: into the focused box (a completion acts only
// there).
void TypeInto(QWidget* target, const QString& text) {
    target->window()->show();
    QApplication::setActiveWindow(target->window());
    target->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(target->hasFocus());
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}
void PressKey(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}
}  // namespace

// What is typed is what is searched: a longer recent entry that begins with
// the typed text is not taken in its place, by Enter or by Tab.
TEST_F(GrepWindowTest, TypedTextIsSearchedNotALongerRecentEntry) {
    const fs::path dir = WorkDir() / "typed";
    Write(dir / "t.txt", "the cat\nthe dog\ntheme\n");
    const std::string folder = dir.string() + "/";
    const struct {
        QComboBox* box;
        QString recent, typed;
    } cases[] = {{w->EToken, "theme", "the"},
                 {w->EFileSpec, "*.txt.bak", "*.txt"},
                 {w->lPathname, FileNameToQString(folder + "sub/"), FileNameToQString(folder)}};
    for (const auto& c : cases)
        for (int key : {Qt::Key_Tab, Qt::Key_Return}) {
            c.box->clear();
            c.box->addItem(c.recent);
            c.box->setEditText("");
            TypeInto(c.box->lineEdit(), c.typed);
            EXPECT_EQ(c.box->currentText(), c.typed) << c.typed.toStdString();
            PressKey(c.box->lineEdit(), key);
            EXPECT_EQ(c.box->currentText(), c.typed) << c.typed.toStdString() << " " << key;
        }
    // Enter in the expression box searches the typed text: three lines.
    w->lPathname->setEditText(FileNameToQString(folder));
    w->EFileSpec->setEditText("*.txt");
    w->EToken->clear();
    w->EToken->addItem("theme");
    w->EToken->setEditText("");
    TypeInto(w->EToken->lineEdit(), "the");
    PressKey(w->EToken->lineEdit(), Qt::Key_Return);
    QApplication::processEvents();  // the search runs once the key is handled
    EXPECT_EQ(w->HitList().size(), 3u);
}

// Events served during a search, and during its end steps, may free the
// window or clear its results: a search started by Enter leaves the
// expression box alone once the window is gone (the sanitizer build sees
// any touch), and a Clear in the end steps still leaves the label "Lines".
TEST_F(GrepWindowTest, EventsServedByASearchMayFreeOrClearTheWindow) {
    const fs::path tree = MakeTree();
    const int old = SetGrepPumpInterval(0);
    bool cleared = false;
    QTimer clearer;
    clearer.setInterval(0);
    QObject::connect(&clearer, &QTimer::timeout, [&] {
        // The run is over, its nodes are there: the end steps are serving events.
        if (w->Searching() || w->Tv->topLevelItemCount() == 0 || cleared) return;
        w->ClearGrep->click();
        cleared = true;
    });
    clearer.start();
    Search(tree, "program", "*.pas", false);
    clearer.stop();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(w->Tv->topLevelItemCount(), 0);
    EXPECT_EQ(w->StatusText(0), "Lines");
    EXPECT_EQ(w->StatusText(4), " Ready");

    w->lPathname->setEditText(FileNameToQString(tree.string()));
    w->EFileSpec->setEditText("*.pas");
    w->SubDirs->setChecked(true);
    w->EToken->setEditText("");
    QPointer<TDelphiGrepWin> alive(w);
    bool freed = false;
    QTimer freer;
    freer.setInterval(0);
    QObject::connect(&freer, &QTimer::timeout, [&] {
        if (!alive || !alive->Searching() || alive->HitList().empty()) return;
        delete alive.data();
        freed = true;
    });
    freer.start();
    TypeInto(w->EToken->lineEdit(), "token");
    PressKey(w->EToken->lineEdit(), Qt::Key_Return);
    for (int i = 0; i < 100 && alive; ++i) QApplication::processEvents();
    freer.stop();
    EXPECT_TRUE(freed);
    EXPECT_EQ(GrepWindow(), nullptr);
    SetGrepPumpInterval(old);
    ShowGrepWindow(&host);
    w = GrepWindow();
}

// A folder whose name is not valid UTF-8 keeps its bytes in the recent list,
// in the store and back: picked from the list after a restart, it is the
// folder searched.
TEST_F(GrepWindowTest, RecentFoldersAreKeptByteForByte) {
    TRegIniFile* ini = SharedRegIni();
    ASSERT_NE(ini, nullptr);
    const std::string odd = (WorkDir() / "na\xff\xfeme").string() + "/";
    const std::string other = (WorkDir() / "na\xfe\xffme").string() + "/";  // shows the same text
    Write(fs::path(odd) / "x.pas", "needle\n");
    Write(fs::path(other) / "y.pas", "needle\n");
    w->lPathname->clear();
    w->EToken->setEditText("needle");
    w->EFileSpec->setEditText("*.pas");
    w->SubDirs->setChecked(false);
    for (const std::string& folder : {odd, other}) {
        w->FProjectFolder = folder;
        w->DprClick();
        w->SearchButtonClick();
        ASSERT_EQ(w->FileNames().size(), 1u);
    }
    ASSERT_EQ(w->lPathname->count(), 2);  // not one entry: their bytes differ
    w->SaveGrepSettings();
    EXPECT_EQ(ini->ReadString("GrepPaths", "00", ""), other);
    EXPECT_EQ(ini->ReadString("GrepPaths", "01", ""), odd);
    delete w;
    ShowGrepWindow(&host);
    w = GrepWindow();
    ASSERT_EQ(w->lPathname->count(), 2);
    for (const auto& [index, file] : {std::pair{1, odd + "x.pas"}, std::pair{0, other + "y.pas"}}) {
        w->lPathname->setCurrentIndex(index);
        w->SearchButtonClick();
        ASSERT_EQ(w->FileNames().size(), 1u) << index;
        EXPECT_EQ(w->FileNames()[0].Path, file);
    }
    w->SaveGrepSettings();
    EXPECT_EQ(ini->ReadString("GrepPaths", "00", ""), other);
    EXPECT_EQ(ini->ReadString("GrepPaths", "01", ""), odd);
    w->lPathname->clear();  // the next window of these tests starts without them
    w->SaveGrepSettings();
}

// The store deleted while the window is open: closing makes it again, with
// the window's settings in it.
TEST_F(GrepWindowTest, StoreDeletedWhileOpenIsMadeAgainOnClose) {
    const std::string file = TRegistryStore::DefaultPath();
    ASSERT_TRUE(fs::exists(file));
    fs::remove(file);
    w->EToken->setEditText("after the delete");
    w->SubDirs->setChecked(true);
    w->close();
    ASSERT_TRUE(fs::exists(file));
    TRegIniFile fresh("\\Software\\Zorv\\Quorvane");
    EXPECT_EQ(fresh.ReadString("GrepDefs", "LastToken", ""), "after the delete");
    EXPECT_TRUE(fresh.ReadBool("GrepDefs", "Recurse", false));
    EXPECT_TRUE(boxes.Shown.empty());
}

// A hit past the place where the viewer cuts a long row: the row is shown
// from there, marked as cut before, and the match selected; a hit before
// the cut shows the row from its start, marked as going on.
TEST_F(GrepWindowTest, HitsInLongRowsAreShownAndSelected) {
    const fs::path dir = WorkDir() / "longrow";
    Write(dir / "a.txt", std::string(40000, '.') + "Needle" + std::string(40000, '.') + "\nNEEDLE short\n" + "Needle" +
                             std::string(50000, '.') + "\n");
    const struct {
        bool caseSens;
        int hits;
    } runs[] = {{false, 3}, {true, 2}};
    for (const auto& r : runs) {
        Search(dir, "Needle", "*.txt", false, r.caseSens);
        ASSERT_EQ(w->HitList().size(), static_cast<size_t>(r.hits)) << r.caseSens;
        const struct {
            int hit;
            bool cutBefore, cutAfter;
        } hits[] = {{0, true, true}, {r.hits - 1, false, true}};
        for (const auto& h : hits) {
            w->Tv->setCurrentItem(Hit(0, h.hit));
            w->TvClick();
            vcl::TFileViewer* v = w->Viewer();
            const int64_t row = v->CaretRow();
            EXPECT_EQ(v->SelectedText(), "Needle") << r.caseSens << h.hit;
            EXPECT_EQ(v->RowCutBefore(row), h.cutBefore) << r.caseSens << h.hit;
            EXPECT_EQ(v->RowCutAfter(row), h.cutAfter) << r.caseSens << h.hit;
        }
    }
}

// At any font, the window opens as wide as its status panels need, and a
// number longer than its panel widens it: every panel shows its text whole
// inside the window, and the viewer's byte count reads as it is.
TEST_F(GrepWindowTest, StatusPanelsShowTheirTextsWholeAtAnyFont) {
    delete w;
    ShowGrepWindow(&host);
    w = GrepWindow();
    const fs::path dir = WorkDir() / "panels";
    Write(dir / "big.txt", "needle\n" + std::string(12345678, 'z'));
    Search(dir, "needle", "big.txt", false);
    w->Tv->setCurrentItem(Hit(0, 0));
    w->TvClick();
    QApplication::processEvents();
    EXPECT_EQ(w->ViewerStatusText(7), "12345685");
    for (const char* name : {"Sb", "Tsb"}) {
        auto* bar = w->findChild<QFrame*>(name);
        ASSERT_NE(bar, nullptr);
        for (QLabel* panel : bar->findChildren<QLabel*>()) {
            SCOPED_TRACE(std::string(name) + " " + panel->text().toStdString());
            if (!panel->text().isEmpty()) {
                EXPECT_GE(panel->width(), panel->sizeHint().width());
            }
            EXPECT_LE(panel->mapTo(w, QPoint(panel->width(), 0)).x(), w->width());
        }
    }
}

// A hit whose file is a file no more (here a device node, or a folder where
// nodes cannot be made) is not read: the box tells the viewer's open error.
TEST_F(GrepWindowTest, AHitWhoseFileIsNoLongerAFileShowsTheOpenError) {
    const fs::path dir = WorkDir() / "swapped", file = dir / "a.txt";
    fs::remove_all(dir);
    Write(file, "needle\n");
    Search(dir, "needle", "a.txt", false);
    ASSERT_EQ(w->Tv->topLevelItemCount(), 1);
    fs::remove(file);
    if (::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) fs::create_directory(file);
    boxes.Shown.clear();
    w->Tv->setCurrentItem(Hit(0, 0));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Cannot open file " + file.string());
    EXPECT_EQ(boxes.Shown[0].Kind, mtError);
    EXPECT_FALSE(w->Viewer()->IsOpen());
}

// The viewer's status panels stand side by side whatever the divider does:
// dragged far to the right it stops where every panel still shows whole.
TEST_F(GrepWindowTest, StatusPanelsNeverOverlapAndTheDividerStopsForThem) {
    w->resize(700, 429);
    Search(MakeTree(), "procedure", "a.pas", false);
    w->Tv->setCurrentItem(Hit(0, 0));
    w->TvClick();
    ASSERT_EQ(w->Nb->currentIndex(), 1);
    QApplication::processEvents();
    auto* bar = w->findChild<QFrame*>("Tsb");
    ASSERT_NE(bar, nullptr);
    const auto panelsApart = [&](bool allInside) {
        const QList<QLabel*> panels = bar->findChildren<QLabel*>();
        for (int i = 0; i < panels.size(); ++i) {
            const QRect r = panels[i]->geometry();
            if (allInside && r.right() >= bar->width()) return false;
            if (panels[i]->width() < panels[i]->minimumSizeHint().width()) return false;
            for (int j = i + 1; j < panels.size(); ++j)
                if (r.intersects(panels[j]->geometry())) return false;
        }
        return true;
    };
    EXPECT_TRUE(panelsApart(true));
    const QPoint at(1, w->Splitter1->height() / 2);
    auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), w->Splitter1->mapToGlobal(QPointF(p)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w->Splitter1, &e);
    };
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    mouse(QEvent::MouseMove, at + QPoint(600, 0), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, at + QPoint(600, 0), Qt::NoButton);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300) QApplication::processEvents();
    EXPECT_GT(w->TvPanel->width(), 180);  // it moved, and stopped
    EXPECT_GE(w->NbPanel->width(), bar->minimumSizeHint().width());
    EXPECT_TRUE(panelsApart(true));
    // A window too narrow for them all cuts the last panels at its edge.
    w->resize(320, 429);
    clock.restart();
    while (clock.elapsed() < 300) QApplication::processEvents();
    EXPECT_TRUE(panelsApart(false));
}

// Enter in the expression box starts one search and nothing else: the
// viewer's Find dialog, open over the window, keeps its default button to
// itself, with a file in the viewer and after Clear with none.
TEST_F(GrepWindowTest, EnterInTheExpressionSearchesOnlyWithTheFindDialogOpen) {
    const fs::path dir = WorkDir() / "enter";
    Write(dir / "e.txt", "alpha\nbeta\n");
    Search(dir, "beta", "e.txt", false);
    w->Tv->setCurrentItem(Hit(0, 0));
    ASSERT_TRUE(w->Viewer()->IsOpen());
    w->emFindClick();
    ASSERT_TRUE(w->ViewerFd && w->ViewerFd->isVisible());
    w->ViewerFd->SetFindText("absent");
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "after Clear" : "with a file in the viewer");
        if (cleared) w->ClearGrepClick();
        ASSERT_TRUE(w->ViewerFd->isVisible());
        boxes.Shown.clear();
        w->EToken->setEditText("nowhere");
        PressKey(w->EToken->lineEdit(), Qt::Key_Return);
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        std::vector<std::string> texts;
        for (const TMessageRequest& r : boxes.Shown) texts.push_back(r.Text);
        EXPECT_EQ(texts, std::vector<std::string>{"No matches found  ( Case ? )"});
        EXPECT_FALSE(w->Searching());
    }
}

// The hits panel tells this search's total: a search that finds no file
// after one with hits, and a search after Clear while it gathers its files,
// never show an earlier total.
TEST_F(GrepWindowTest, TheHitTotalStartsWithEachSearch) {
    const fs::path dir = WorkDir() / "totals";
    Write(dir / "n.pas", "needle1\nneedle2\nneedle3\n");
    // Enough entries that gathering the files handles events on the way.
    for (int i = 0; i < 20; ++i) Write(dir / ("f" + std::to_string(i) + ".txt"), "x\n");
    const int old = SetGrepPumpInterval(0);
    std::set<std::string> seen;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (w->Searching()) seen.insert(w->StatusText(3));
    });
    watch.start();
    const struct {
        const char* what;
        bool clear;
        const char *token, *spec, *box;
        std::set<std::string> shown;  // what the panel may show on the way
        std::string total;
    } runs[] = {
        {"no file found", false, "needle", "*.none", "No files found", {"", "0"}, "0"},
        {"after Clear", true, "needle1", "*.pas", nullptr, {"", "0", "1"}, "1"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        Search(dir, "needle", "*.pas", true);
        ASSERT_EQ(w->StatusText(3), "3");
        if (r.clear) w->ClearGrepClick();
        seen.clear();
        boxes.Shown.clear();
        Search(dir, r.token, r.spec, true);
        EXPECT_FALSE(seen.empty());
        for (const std::string& s : seen) EXPECT_TRUE(r.shown.count(s)) << s;
        EXPECT_EQ(w->StatusText(3), r.total);
        ASSERT_EQ(boxes.Shown.size(), r.box ? 1u : 0u);
        if (r.box) {
            EXPECT_EQ(boxes.Shown[0].Text, r.box);
        }
    }
    SetGrepPumpInterval(old);
}

// A status panel that widens for its text widens the window only inside the
// screen's work area: flush against its right edge the window moves left,
// and one as wide as the area grows no wider.
TEST_F(GrepWindowTest, TheWindowGrowsOnlyInsideTheWorkArea) {
    const fs::path dir = WorkDir() / "edge";
    // Eight-digit line and byte counts, wider than their panels.
    Write(dir / "big.txt", "needle\n" + std::string(12345678, '\n'));
    const QRect area = w->screen()->availableGeometry();
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "as wide as the area" : "flush right");
        // A new window: its panels have not widened yet.
        delete w;
        ShowGrepWindow(&host);
        w = GrepWindow();
        ASSERT_NE(w, nullptr);
        auto* bar = w->findChild<QFrame*>("Tsb");
        ASSERT_NE(bar, nullptr);
        w->resize(w->minimumSizeHint().width(), 429);
        QApplication::processEvents();
        const int extra = w->frameGeometry().width() - w->width();
        if (full) {
            // The tree takes what the viewer's panels leave: they end at the
            // window's edge.
            w->move(area.x(), area.y());
            w->resize(area.width() - extra, 429);
            w->Nb->setCurrentIndex(1);
            QApplication::processEvents();
            const auto panelsEnd = [&] { return bar->mapTo(w, QPoint(bar->minimumSizeHint().width(), 0)).x(); };
            w->TvPanel->setFixedWidth(w->TvPanel->width() + w->width() - panelsEnd());
            QApplication::processEvents();
            ASSERT_EQ(panelsEnd(), w->width());
        } else {
            w->move(area.x() + area.width() - w->frameGeometry().width(), area.y());
        }
        QApplication::processEvents();
        const QRect before = w->frameGeometry();
        ASSERT_TRUE(area.contains(before));
        Search(dir, "needle", "big.txt", false);
        w->Tv->setCurrentItem(Hit(0, 0));
        w->TvClick();
        QApplication::processEvents();
        ASSERT_EQ(w->ViewerStatusText(7), "12345685");
        const QRect after = w->frameGeometry();
        EXPECT_TRUE(area.contains(after)) << after.x() << "," << after.width() << " in " << area.width();
        if (full) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_GT(after.width(), before.width());
            EXPECT_EQ(after.right(), before.right());
        }
    }
}

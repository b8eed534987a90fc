// The grep search run without a window: text searches checked against GNU
// grep over a tree with CR LF files, a dot-folder, a link loop and a file of
// 70,000 hits; more than 65,535 files with hits; the sink's answers ending a
// run inside a costly line and inside a binary file; and the expressions the
// run refuses.
#include "GrepHits.h"
#include "GrepRun.h"
#include "GrepStrm.h"

#include "GnuGrepOracle.h"
#include "support/SpawnToFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace grep;
namespace fs = std::filesystem;
using qvtest::Write;

namespace {

constexpr int kBigHits = 70000;  // a count past 16 bits

std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Lies under a dot-folder of its own, which the search and the oracle must
// still enter, while the dot-folder inside it stays out.
fs::path MakeTree() {
    const fs::path t = qvtest::WorkFolder() / ".scratch" / "tree";
    if (fs::exists(t)) return t;
    Write(t / "a.pas", Crlf("unit a;\ninterface\nprocedure Token;\n\tprocedure  tokenize;\nend.\n"));
    Write(t / "B.PAS", "program b;\nvar token: integer;\nbegin end.\n");
    Write(t / "c.txt", "no hit here\nprocedure x;\n  token   \nlast token line without end");
    Write(t / "d.inc", "procedure ignored;\n");
    Write(t / ".e.pas", "procedure hidden file;\n");
    Write(t / "sub" / "e.pas", "line one\nprocedure sub;\n");
    Write(t / "sub" / "deeper" / "f.txt", Crlf("\r\n\r\ntoken at line 3\n"));
    Write(t / ".hidden" / "g.pas", "procedure hidden;\n");
    Write(t / "sub" / ".hid" / "h.pas", "procedure hidden too;\n");
    std::string big;
    for (int i = 0; i < kBigHits; ++i) big += "token " + std::to_string(i) + "\n";
    Write(t / "sub" / "big.pas", big);
    fs::create_directory_symlink(t, t / "sub" / "loop");
    return t;
}

using grep_oracle::GnuGrep;
using grep_oracle::Row;

// Notes what the run reports; its answers come from the test.
struct Sink : TSearchSink {
    std::vector<int64_t> Done;
    int64_t Hits = 0, Polls = 0;
    std::function<bool()> OnHit, OnPoll;
    bool Poll() override {
        ++Polls;
        return OnPoll ? OnPoll() : true;
    }
    bool Hit() override {
        ++Hits;
        return OnHit ? OnHit() : Poll();
    }
    bool FileDone(int64_t file) override {
        Done.push_back(file);
        return true;
    }
};

struct Search {
    std::shared_ptr<TGrepResults> Results = std::make_shared<TGrepResults>();
    Sink Heard;
    std::unique_ptr<TSearchRun> Run;
    int Count = 0;

    Search(const fs::path& folder, const std::string& token, const std::string& spec, bool subs, bool ignoreCase,
           bool binary = false) {
        EXPECT_EQ(TSearchRun::Prepare(token, ignoreCase, binary), "");
        Results->Start(binary);
        Run = std::make_unique<TSearchRun>(
            Results, Heard,
            TSearchOptions{folder.string() + "/", [spec] { return spec; }, subs, binary, ignoreCase, token});
    }
    void Go() {
        Count = Run->Collect();
        Run->Scan();
    }
    // Every hit of every file record, as the hit list shows it.
    std::vector<Row> Listed() const {
        std::vector<Row> rows;
        for (const TGrepFile& f : Results->Files()) {
            TFileLines lines(f.Path);
            for (int64_t i = f.FirstHit; i < f.FirstHit + f.HitCount; ++i) {
                const THitRow r = HitRow(Results->Hits()[static_cast<size_t>(i)], false, lines);
                rows.push_back({f.Path, std::stoi(r.Line), std::stoll(r.Offset), r.Text});
            }
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};

}  // namespace

TEST(SearchRun, TextSearchAgreesWithGnuGrep) {
    const fs::path tree = MakeTree();
    const std::string pattern = "proc[a-z]*|[Tt]oken";
    for (bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase ? "ignoring case" : "case sensitive");
        Search s(tree, pattern, "*.pas; *.txt", true, ignoreCase);
        s.Go();
        const auto expected = GnuGrep(tree, pattern, ignoreCase);
        ASSERT_GT(expected.size(), static_cast<size_t>(kBigHits));
        EXPECT_EQ(s.Listed(), expected);
        // Every hit was reported and belongs to exactly one file, in order.
        EXPECT_EQ(s.Heard.Hits, s.Results->HitCount());
        int64_t next = 0;
        for (const TGrepFile& f : s.Results->Files()) {
            EXPECT_EQ(f.FirstHit, next) << f.Path;
            next += f.HitCount;
        }
        EXPECT_EQ(next, s.Results->HitCount());
        EXPECT_FALSE(s.Run->Stopped());
        EXPECT_TRUE(s.Run->NotSearched().empty());

        // Files before sub-folders, depth first; dot-entries and the link
        // loop are left out; masks match without regard to case.
        std::vector<std::string> collected;
        for (const std::string& f : s.Run->Files()) collected.push_back(fs::relative(f, tree).string());
        EXPECT_EQ(collected, (std::vector<std::string>{"B.PAS", "a.pas", "c.txt", "sub/big.pas", "sub/e.pas",
                                                       "sub/deeper/f.txt"}));
        EXPECT_EQ(s.Count, 6);
        // Each file was told once, with its record when it had hits; all six
        // have some.
        EXPECT_EQ(s.Heard.Done, (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
        const TGrepFile& big = s.Results->Files()[3];
        EXPECT_EQ(fs::relative(big.Path, tree), "sub/big.pas");
        EXPECT_EQ(big.HitCount, kBigHits);  // past 16 bits
        EXPECT_EQ(s.Run->FilesDone(), 6);
        EXPECT_EQ(s.Run->Scanning(), nullptr);
    }
}

TEST(SearchRun, MoreThan65535FilesWithHitsKeepTheirRecords) {
    const fs::path dir = qvtest::WorkFolder() / "many";
    const int files = 65540;
    if (!fs::exists(dir / "f65539.txt")) {
        fs::create_directories(dir);
        for (int i = 0; i < files; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "f%05d.txt", i);
            Write(dir / name, "x" + std::to_string(i) + "\n");
        }
    }
    Search s(dir, "x", "*.txt", false, true);
    s.Go();
    ASSERT_EQ(s.Count, files);
    ASSERT_EQ(s.Results->Files().size(), static_cast<size_t>(files));
    ASSERT_EQ(s.Heard.Done.size(), static_cast<size_t>(files));
    EXPECT_EQ(s.Heard.Done.back(), files - 1);
    // The last file, whose index does not fit 16 bits, keeps its own hit.
    const TGrepFile& last = s.Results->Files().back();
    EXPECT_EQ(last.Path, (dir / "f65539.txt").string());
    EXPECT_EQ(last.FirstHit, files - 1);
    ASSERT_EQ(last.HitCount, 1);
    TFileLines lines(last.Path);
    EXPECT_EQ(HitRow(s.Results->Hits()[files - 1], false, lines).Text, "x65539");
}

// The sink's "no" during a hit ends the file's scan at the engine's next
// poll, even inside a line whose check would take it many seconds (without
// the stop the file would end as not searched, too costly), and no later
// file is scanned. The hit found before stays with its file.
TEST(SearchRun, SinksNoEndsTheRunInsideACostlyTextLine) {
    const fs::path dir = qvtest::WorkFolder() / "costly";
    Write(dir / "a.txt", "aa\n" + std::string(20 * 1024, '\0') + "\n");
    Write(dir / "b.txt", "bb\n");
    Search s(dir, "(.*)\\1", "*.txt", false, false);
    s.Heard.OnHit = [] { return false; };
    s.Go();
    EXPECT_TRUE(s.Run->Stopped());
    EXPECT_TRUE(s.Run->NotSearched().empty());
    ASSERT_EQ(s.Results->HitCount(), 1);
    EXPECT_EQ(s.Results->Hits()[0].LineNumber, 1);
    EXPECT_EQ(s.Heard.Done, (std::vector<int64_t>{0}));
    ASSERT_EQ(s.Results->Files().size(), 1u);
    EXPECT_EQ(s.Results->Files()[0].HitCount, 1);
}

// A stop reaches the engine inside one costly file, through the stop poll
// it registers: a pattern as long as the limit allows, on long lines that
// all match, ends soon after the sink's first "no", with the hits found so
// far, and no later file is scanned.
TEST(SearchRun, AStopReachesTheEngineInsideACostlyFile) {
    const fs::path dir = qvtest::WorkFolder() / "wide";
    const int lines = 800;
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string line(5000, ' ');
        for (size_t j = 0; j < line.size(); ++j) line[j] = "taoin shrdlu"[(j * 7 + static_cast<size_t>(i)) % 12];
        line[100] = line[100 + 4095] = 'e';
        text += line + "\n";
    }
    Write(dir / "a.txt", text);
    Write(dir / "b.txt", "e" + std::string(4094, 'x') + "e\n");
    const std::string pattern = "e" + std::string(4094, '.') + "e";
    Search s(dir, pattern, "*.txt", false, false);
    std::chrono::steady_clock::time_point stopped;
    s.Heard.OnHit = [] { return true; };
    s.Heard.OnPoll = [&] {
        if (s.Heard.Hits == 0) return true;
        if (stopped == std::chrono::steady_clock::time_point{}) stopped = std::chrono::steady_clock::now();
        return false;
    };
    s.Go();
    const auto late = std::chrono::steady_clock::now() - stopped;
    EXPECT_TRUE(s.Run->Stopped());
    EXPECT_EQ(s.Heard.Done, (std::vector<int64_t>{0}));
    ASSERT_EQ(s.Results->Files().size(), 1u);
    EXPECT_GE(s.Results->HitCount(), 1);
    EXPECT_LT(s.Results->HitCount(), lines / 2);
    EXPECT_LT(late, std::chrono::seconds(10));  // generous: a poll comes about every 50 ms
}

// A binary search records 1-based offsets with the token's length, finds
// matches across the scanner's chunks, folds case when asked, and a "no"
// from the sink between chunks ends it there.
TEST(SearchRun, BinarySearchRecordsOffsetsAndStopsBetweenChunks) {
    const fs::path dir = qvtest::WorkFolder() / "bin";
    std::string data(4 * TBinScan::kChunkSize, 'z');
    for (int64_t edge : {TBinScan::kChunkSize, 2 * TBinScan::kChunkSize})
        data.replace(static_cast<size_t>(edge - 2), 4, "AbAb");
    data.replace(10, 4, "abab");
    Write(dir / "d.bin", data);
    struct Case {
        bool ignoreCase;
        std::vector<int64_t> offsets;
    };
    const int64_t c1 = TBinScan::kChunkSize - 1, c2 = 2 * TBinScan::kChunkSize - 1;
    for (const Case& c : {Case{false, {c1, c2}}, Case{true, {11, c1, c2}}}) {
        Search s(dir, "AbAb", "*.bin", false, c.ignoreCase, true);
        s.Go();
        std::vector<int64_t> offsets;
        for (const TGrepHit& h : s.Results->Hits()) {
            offsets.push_back(h.Offset);
            EXPECT_EQ(h.TokenLength, 4);
        }
        EXPECT_EQ(offsets, c.offsets) << c.ignoreCase;
        ASSERT_EQ(s.Results->Files().size(), 1u);
        EXPECT_EQ(s.Results->Files()[0].HitCount, static_cast<int32_t>(c.offsets.size()));
        EXPECT_EQ(s.Results->Files()[0].LineCount, 0);
    }
    // No after the first chunk: its hit stays, the later ones are not looked for.
    Search s(dir, "AbAb", "*.bin", false, true, true);
    s.Heard.OnPoll = [] { return false; };
    s.Heard.OnHit = [] { return true; };
    s.Go();
    EXPECT_TRUE(s.Run->Stopped());
    ASSERT_EQ(s.Results->Files().size(), 1u);
    ASSERT_GE(s.Results->HitCount(), 1);
    EXPECT_LT(s.Results->HitCount(), 3);
    EXPECT_EQ(s.Results->Hits()[0].Offset, 11);
}

TEST(SearchRun, ExpressionsTheEngineOrTheBytesCannotTakeAreRefused) {
    struct Case {
        std::string token;
        bool binary;
        bool refused;
    };
    for (const Case& c : {Case{"proc(", false, true}, Case{"[é]", false, true}, Case{"é+", false, true},
                          Case{"proc(", true, false}, Case{"é", false, false}, Case{"a|b", false, false}})
        EXPECT_EQ(TSearchRun::Prepare(c.token, true, c.binary).empty(), !c.refused) << c.token << " " << c.binary;
}

// The grep window's file readers: the binary scanner against a naive search
// across chunk edges, the hex row layout and the text line rules; its file
// list: the masks and the walk's order, hidden names, links and stops.
#include "GrepFiles.h"
#include "GrepStrm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <vector>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace grep;
namespace fs = std::filesystem;

namespace {

fs::path WorkFile(const std::string& name, const std::string& bytes) {
    const char* dir = std::getenv("QV_TEST_WORK_DIR");
    fs::path p = fs::path(dir ? dir : fs::temp_directory_path().string()) / name;
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::vector<int64_t> gFound;
void Collect(int64_t offset) { gFound.push_back(offset); }

std::vector<int64_t> Scan(const fs::path& p, const std::string& token, bool fold) {
    gFound.clear();
    TBinScan scan(p.string());
    scan.SetOnFound(Collect);
    scan.SetToken(token);
    scan.FFoldCase = fold;
    int64_t hits = scan.ScanForToken();
    EXPECT_EQ(hits, static_cast<int64_t>(gFound.size()));
    return gFound;
}

std::vector<int64_t> Naive(std::string data, std::string token, bool fold) {
    auto up = [](std::string& s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c -= 32;
    };
    if (fold) up(data), up(token);
    std::vector<int64_t> out;
    if (token.empty()) return out;
    for (size_t s = 0; s + token.size() <= data.size(); ++s)
        if (data.compare(s, token.size(), token) == 0) out.push_back(static_cast<int64_t>(s + 1));
    return out;
}

}  // namespace

TEST(BinScan, MatchesNaiveSearchAcrossChunkEdges) {
    std::mt19937 rng(7);
    const int chunk = TBinScan::kChunkSize;
    // Small alphabet so that random text and overlaps hit often; tokens are
    // planted on and around every chunk edge.
    for (int64_t size : {int64_t(10), int64_t(chunk - 1), int64_t(chunk), int64_t(chunk + 1), int64_t(3 * chunk),
                         int64_t(3 * chunk + 77)}) {
        std::string data(static_cast<size_t>(size), 0);
        for (char& c : data) c = "aAbB\xe1\xc1"[rng() % 6];
        for (std::string token : {"a", "ab", "aBa", "aa", "\xe1\xc1", "bAbAb"}) {
            std::string planted = data;
            for (int64_t edge = chunk; edge <= size + 1; edge += chunk)
                for (int64_t d = -static_cast<int64_t>(token.size()); d <= 0; ++d) {
                    int64_t s = edge + d;
                    if (s >= 0 && s + static_cast<int64_t>(token.size()) <= size && (rng() & 1))
                        planted.replace(static_cast<size_t>(s), token.size(), token);
                }
            if (size >= static_cast<int64_t>(token.size()))
                planted.replace(planted.size() - token.size(), token.size(), token);  // ends at the last byte
            fs::path p = WorkFile("scan.bin", planted);
            for (bool fold : {false, true}) {
                std::string t = token;
                if (fold)
                    for (char& c : t)
                        if (c >= 'a' && c <= 'z') c -= 32;
                EXPECT_EQ(Scan(p, t, fold), Naive(planted, t, fold))
                    << "size " << size << " token " << token << " fold " << fold;
            }
        }
    }
}

TEST(BinScan, OverlapsFoldingAndDegenerateTokens) {
    fs::path p = WorkFile("run.bin", "xxqqqxx");
    EXPECT_EQ(Scan(p, "qq", false), (std::vector<int64_t>{3, 4}));

    p = WorkFile("case.bin", "Grep gREP grep \xe9t\xc9T");
    EXPECT_EQ(Scan(p, "gREP", false), (std::vector<int64_t>{6}));
    EXPECT_EQ(Scan(p, "GREP", true), (std::vector<int64_t>{1, 6, 11}));
    EXPECT_EQ(Scan(p, "\xc9T", true), (std::vector<int64_t>{18}));  // only ASCII letters fold

    EXPECT_TRUE(Scan(p, "", false).empty());
    std::string big(static_cast<size_t>(TBinScan::kChunkSize * 2), 'z');
    p = WorkFile("big.bin", big);
    EXPECT_TRUE(Scan(p, std::string(TBinScan::kChunkSize, 'z'), false).empty());
    EXPECT_EQ(Scan(p, std::string(TBinScan::kChunkSize - 1, 'z'), false).size(), 32770u);
}

TEST(FileLines, HexRows) {
    std::string data;
    for (int i = 0; i < 21; ++i) data += static_cast<char>(i == 3 ? 127 : i == 4 ? 'A' : i == 5 ? '\xff' : i);
    fs::path p = WorkFile("hex.bin", data);
    TFileLines lines(p.string());
    lines.SetPosition(0);
    std::string row = lines.ReadHexLine();
    ASSERT_EQ(row.size(), 75u);
    EXPECT_EQ(row.substr(0, 10), "00000000  ");
    EXPECT_EQ(row.substr(10, 18), "00 01 02 7F 41 FF ");
    EXPECT_EQ(row.substr(58, 17), " ...\x7f"
                                  "A...........");
    lines.SetPosition(16);
    row = lines.ReadHexLine();
    EXPECT_EQ(row, "00000000  10 11 12 13 14" + std::string(35, ' ') + "....." + std::string(11, ' '));

    const unsigned char bytes[20] = {'a'};
    const unsigned char* cursor = bytes;
    int64_t counter = 0x1230;
    row = FormatHexLine(cursor, counter, 0x1230 + 20);
    EXPECT_EQ(row.substr(0, 8), "00001230");
    EXPECT_EQ(counter, 0x1240);
    EXPECT_EQ(cursor, bytes + 16);
}

TEST(FileLines, TextLines) {
    std::string longLine(2000, 'x');
    std::string data = std::string("ab\r\ncd\nef") + '\0' + "gh\na\tb\n\tc\n" + longLine + "\nlast";
    fs::path p = WorkFile("text.txt", data);
    TFileLines lines(p.string());
    struct Case {
        int64_t offset;
        std::string line;
    } cases[] = {
        {0, "ab"},      {4, "cd"},  {7, "ef"}, {13, "a b"}, {17, "  c"}, {20, std::string(1023, 'x')},
        {2021, "last"}, {2025, ""},
    };
    for (const auto& c : cases) {
        lines.SetPosition(c.offset);
        EXPECT_EQ(lines.ReadTextLine(), c.line) << "offset " << c.offset;
    }
    EXPECT_EQ(ExpandTabs("\t", 2), "  ");
    EXPECT_EQ(ExpandTabs("abc\td", 2), "abc d");
}

TEST(FileLines, MissingFileRaises) {
    try {
        TFileLines lines("/nonexistent/file.pas");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_STREQ(e.what(), "Cannot open file /nonexistent/file.pas");
    }
    EXPECT_THROW(TBinScan scan(fs::temp_directory_path().string()), EFOpenError);
}

namespace {
bool gStopAfterHit = false;
std::vector<int64_t> gBigFound;
void CollectBig(int64_t offset) { gBigFound.push_back(offset); }
bool ChunkDone() { return !(gStopAfterHit && !gBigFound.empty()); }
}  // namespace

// What may stand where a file was when the scan comes: each is refused at
// once as a file that cannot be opened, never read or waited on.
TEST(GrepStream, OnlyRegularFilesOpenAndNothingBlocks) {
    const fs::path dir = WorkFile("plain.bin", "abc").parent_path();
    const fs::path fifo = dir / "swap.fifo", sock = dir / "swap.sock", zero = dir / "swap.zero",
                   urandom = dir / "swap.urandom";
    for (const fs::path& p : {fifo, sock, zero, urandom}) fs::remove(p);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink("/dev/zero", zero);
    fs::create_symlink("/dev/urandom", urandom);
    for (const fs::path& p : {fifo, sock, zero, urandom, dir}) {
        EXPECT_THROW(TBinScan scan(p.string()), EFOpenError) << p;
        EXPECT_THROW(TFileLines lines(p.string()), EFOpenError) << p;
    }
    ::close(s);
    EXPECT_NO_THROW(TBinScan scan((dir / "plain.bin").string()));
}

// A sparse file of 3 GiB: a hit past 2 GiB keeps its 64-bit offset, and the
// scan stops between chunks when asked, without reading the rest.
TEST(BinScan, OffsetsPast2GiBAndStopBetweenChunks) {
    const fs::path p = WorkFile("sparse3g.bin", "");
    const int64_t at = (int64_t(1) << 31) + 12345;
    {
        std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(at);
        f.write("NEEDLE", 6);
    }
    fs::resize_file(p, int64_t(3) << 30);
    gBigFound.clear();
    gStopAfterHit = true;
    TBinScan scan(p.string());
    scan.SetOnFound(CollectBig);
    scan.SetOnChunk(ChunkDone);
    scan.SetToken("NEEDLE");
    EXPECT_EQ(scan.ScanForToken(), 1);
    ASSERT_EQ(gBigFound.size(), 1u);
    EXPECT_EQ(gBigFound[0], at + 1);
    EXPECT_LT(scan.Position(), at + 2 * TBinScan::kChunkSize);  // stopped, not read to the end
    fs::remove(p);
}

// A file that grows while it is scanned ends where it ended at the open.
TEST(BinScan, EndsAtTheSizeWhenOpened) {
    const fs::path p = WorkFile("grows.bin", std::string(100, 'x') + "ab");
    TBinScan scan(p.string());
    std::ofstream(p, std::ios::binary | std::ios::app) << std::string(3 * TBinScan::kChunkSize, 'a') + "ab";
    gBigFound.clear();
    gStopAfterHit = false;
    scan.SetOnFound(CollectBig);
    scan.SetToken("ab");
    EXPECT_EQ(scan.ScanForToken(), 1);
    EXPECT_EQ(gBigFound, std::vector<int64_t>{101});
}

TEST(GrepFiles, MaskCases) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"Makefile", "*.*", true},  // "*.*" takes names without a dot too
        {"Makefile", "*", true},
        {"unit.PAS", "*.pas", true},
        {"unit.pas", "*.PAS", true},
        {"unit.pa", "*.pas", false},
        {"unit.pass", "*.pas", false},
        {"a.b.c", "*.c", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"aXbXb", "*b*b", true},
        {"aXbXc", "*b*b", false},
        {"abc", "", false},
        {"", "*", true},
        {"", "?", false},
        {"x", "x**", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskMatches(c.name, c.mask), c.match) << c.name << " / " << c.mask;
}

TEST(GrepFiles, WalkOrderHiddenNamesLinksAndStops) {
    const char* dir = std::getenv("QV_TEST_WORK_DIR");
    const fs::path root = fs::path(dir ? dir : fs::temp_directory_path().string()) / "grepfiles";
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    fs::create_directories(root / ".hsub");
    for (const char* f : {"b.txt", "A.TXT", ".hid.txt", "c.pas", "sub/x.txt", ".hsub/y.txt"})
        std::ofstream(root / f) << "x";
    fs::create_symlink("b.txt", root / "link.txt");
    fs::create_symlink("sub", root / "lnkdir.txt");
    const std::string top = root.string() + "/";

    std::vector<std::string> files;
    int pumps = 0;
    bool stop = false, alive = true;
    TFileCollector walk(files, {[] { return std::string("*.txt; *.pas"); }, [&] { return stop; },
                                [&] {
                                    ++pumps;
                                    return alive;
                                }});
    int n = walk.CollectFiles(top);
    n += walk.CollectSubFolders(top);
    // Mask by mask, names in byte order; a link to a file counts, a link to a
    // folder is neither listed nor followed.
    const std::vector<std::string> want = {top + "A.TXT", top + "b.txt", top + "link.txt", top + "c.pas",
                                           top + "sub/x.txt"};
    EXPECT_EQ(files, want);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(pumps, 5);
    EXPECT_FALSE(walk.Gone());

    files.clear();
    stop = true;
    TFileCollector stopped(files, {[] { return std::string("*.*"); }, [&] { return stop; }, [] { return true; }});
    EXPECT_EQ(stopped.CollectFiles(top) + stopped.CollectSubFolders(top), 0);
    EXPECT_TRUE(files.empty());

    // Once the window is gone the walk ends at once.
    stop = false;
    alive = false;
    TFileCollector gone(files, {[] { return std::string("*.*"); }, [&] { return stop; }, [&] { return alive; }});
    EXPECT_EQ(gone.CollectFiles(top), 1);
    EXPECT_TRUE(gone.Gone());
    EXPECT_EQ(files.size(), 1u);
    fs::remove_all(root);
}

// Every depth of the walk keeps listing buffers of its own, reused from
// folder to folder: a large folder of long names, walked down before its
// siblings, must leave their listing whole, and a small folder listed after
// it must show none of its names. An independent walk is the oracle.
TEST(GrepFiles, LongNamesLargeFoldersAndTheFoldersAfterThem) {
    const char* dir = std::getenv("QV_TEST_WORK_DIR");
    const fs::path root = fs::path(dir ? dir : fs::temp_directory_path().string()) / "grepwalk";
    fs::remove_all(root);
    for (const char* d : {"a/deep", "b", "c/d", "e"}) fs::create_directories(root / d);
    for (int i = 0; i < 600; ++i) {
        // Lengths up to the system's 255 bytes per name, in no order.
        const std::string stem(1 + (i * 37) % 240, static_cast<char>('a' + i % 26));
        std::ofstream(root / "a" / (stem + std::to_string(i) + (i % 5 ? ".txt" : ".dat"))) << "x";
    }
    for (const char* f : {"r.txt", "a/deep/z.txt", "b/b1.txt", "c/c.txt", "c/d/e.txt", "e/f.dat"})
        std::ofstream(root / f) << "x";

    std::function<void(const fs::path&, std::vector<std::string>&)> oracle = [&](const fs::path& folder,
                                                                                 std::vector<std::string>& out) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const std::string& n : names)
            if (n[0] != '.' && fs::is_regular_file(folder / n) && n.size() > 4 && n.substr(n.size() - 4) == ".txt")
                out.push_back(folder.string() + "/" + n);
        for (const std::string& n : names)
            if (n[0] != '.' && fs::is_directory(folder / n)) oracle(folder / n, out);
    };
    std::vector<std::string> want;
    oracle(root, want);
    ASSERT_EQ(want.size(), 480u + 5u);

    std::vector<std::string> files;
    TFileCollector walk(files, {[] { return std::string("*.TXT"); }, [] { return false; }, [] { return true; }});
    const std::string top = root.string() + "/";
    const int n = walk.CollectFiles(top) + walk.CollectSubFolders(top);
    // The oracle's paths join with "/" too, so they compare as they are.
    EXPECT_EQ(files, want);
    EXPECT_EQ(n, static_cast<int>(want.size()));

    // A second walk with the same collector lists every folder afresh.
    files.clear();
    std::ofstream(root / "b" / "b0.txt") << "x";
    EXPECT_EQ(walk.CollectFiles(top) + walk.CollectSubFolders(top), static_cast<int>(want.size()) + 1);
    EXPECT_EQ(files.size(), want.size() + 1);
    EXPECT_EQ(std::count(files.begin(), files.end(), top + "b/b0.txt"), 1);
    fs::remove_all(root);
}

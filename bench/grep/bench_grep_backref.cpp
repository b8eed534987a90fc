// Back-reference patterns on logs of 200-byte lines: FileGrep through the
// library's exports against LC_ALL=C GNU grep (-E -n -b, output to a file)
// on the same generated text, the case where every line is a candidate that
// GNU regex must decide. Prints the median times, the ratio ours / grep, and
// whether both reported the same lines; exits 1 when they differ.
//
//   bench_grep_backref [megabytes=32] [runs=5]
#include "Sievex.h"
#include "support/SpawnToFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint64_t gCount = 0, gHash = 0;
int countLine(int offset, int line, const char*) {
    if (line == 0) return 0;  // a long scan asking whether to go on
    ++gCount;
    gHash = gHash * 1000003u + static_cast<uint64_t>(line) * 31u + static_cast<uint64_t>(offset);
    return 0;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Log lines of 200 bytes: a time, a level, a component and words; now and
// then a doubled word, and the names of the folded pattern in every case.
void generate(const std::string& path, size_t bytes) {
    static const char* words[] = {"request", "served", "from",  "cache",  "miss",   "user",    "session",
                                  "opened",  "closed", "query", "took",   "ms",     "rows",    "the",
                                  "of",      "and",    "to",    "in",     "alice",  "Alice",   "ALICE",
                                  "bob",     "Bob",    "BOB",   "carol",  "worker", "timeout", "retry",
                                  "backend", "status", "ok",    "failed", "update", "insert",  "select"};
    static const char* levels[] = {"INFO", "DEBUG", "WARN", "ERROR"};
    const size_t nw = sizeof words / sizeof words[0];
    std::mt19937_64 rng(38);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::string out, line;
    size_t written = 0;
    for (uint64_t n = 0; written + out.size() < bytes; ++n) {
        line = "2026-12-18T05:" + std::to_string(10 + n / 60 % 50) + ":" + std::to_string(10 + n % 50) + "." +
               std::to_string(100 + n % 900) + " " + levels[rng() % 4] + " [svc-" + std::to_string(rng() % 16) + "]";
        while (line.size() < 190) {
            const char* w = words[rng() % nw];
            line += ' ';
            line += w;
            if (rng() % 200 == 0) {
                line += ' ';
                line += w;
            }
        }
        line.resize(199, '.');
        out += line;
        out += '\n';
        if (out.size() >= (1 << 20)) {
            f.write(out.data(), static_cast<std::streamsize>(out.size()));
            written += out.size();
            out.clear();
        }
    }
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// Count and hash of the "N:O:" prefixes of grep -n -b output.
void parseGrepOutput(const std::string& path, uint64_t& count, uint64_t& hash) {
    count = hash = 0;
    std::ifstream in(path, std::ios::binary);
    for (std::string l; std::getline(in, l);) {
        const uint64_t line = std::strtoull(l.c_str(), nullptr, 10);
        const uint64_t off = std::strtoull(l.c_str() + l.find(':') + 1, nullptr, 10);
        ++count;
        hash = hash * 1000003u + line * 31u + off;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const size_t mb = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 32;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mb == 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_grep_backref [megabytes=32] [runs=5]\n");
        return 2;
    }
    const std::string dir = std::filesystem::temp_directory_path().string();
    const std::string file = dir + "/bench_grep_backref_" + std::to_string(getpid()) + ".log";
    const std::string out = dir + "/bench_grep_backref_" + std::to_string(getpid()) + ".out";
    generate(file, mb << 20);
    std::printf("log of 200-byte lines: %zu MB, %d runs each, median seconds\n", mb, runs);
    struct Pattern {
        const char* name;
        const char* pattern;
        bool fold;
    } patterns[] = {
        {"doubled word", "\\<([a-z]+) \\1\\>", false},
        {"name again, folded", "(ALICE|bob) .*\\1", true},
    };
    SetBoyerMoore(&countLine);
    FileIsUnix(1);                                              // LF text: offsets equal grep's
    qvtest::SpawnToFile({"grep", "-c", "zzzzqqq", file}, out);  // warms the page cache
    std::printf("%-20s %10s %10s %8s %9s\n", "pattern", "sievex", "grep -nb", "ratio", "lines");
    bool allSame = true;
    for (const Pattern& p : patterns) {
        SetCase(p.fold ? 1 : 0);
        std::vector<double> ours, theirs;
        uint64_t count = 0, hash = 0;
        bool failed = false;
        for (int r = 0; r < runs && !failed; ++r) {
            gCount = gHash = 0;
            const double t0 = now();
            failed = FileGrep(p.pattern, file.c_str()) < 0;
            ours.push_back(now() - t0);
            count = gCount;
            hash = gHash;
        }
        if (failed) {
            std::printf("%-20s failed: %s\n", p.name, GetLastGrepError());
            allSame = false;
            continue;
        }
        std::vector<std::string> args = {"grep", "-E", "-a", "-n", "-b"};
        if (p.fold) args.push_back("-i");
        args.insert(args.end(), {"-e", p.pattern, file});
        for (int r = 0; r < runs; ++r) {
            const double t0 = now();
            qvtest::SpawnToFile(args, out);
            theirs.push_back(now() - t0);
        }
        uint64_t grepCount = 0, grepHash = 0;
        parseGrepOutput(out, grepCount, grepHash);
        const bool same = grepCount == count && grepHash == hash;
        allSame &= same;
        const double mo = median(ours), mg = median(theirs);
        std::printf("%-20s %10.4f %10.4f %8.2f %9llu%s (target <= 2.00)\n", p.name, mo, mg, mo / mg,
                    static_cast<unsigned long long>(count), same ? "" : "  RESULTS DIFFER");
        std::fflush(stdout);
    }
    std::remove(file.c_str());
    std::remove(out.c_str());
    return allSame ? 0 : 1;
}

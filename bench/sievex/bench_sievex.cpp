// Benchmark of the file grep. Generates a text file from a fixed-seed
// generator (C-like source and prose; 16 MB by default, the size in MB as
// the first argument, e.g. 200), then for each pattern times FileGrep
// through the exports with a callback that only counts, and
// `LC_ALL=C grep -E -c` and `grep -E -n -b` on the same file. Prints the
// median of several runs and the ratio ours / grep, and checks that both
// report the same lines. Where ripgrep is installed, `rg -n -b` on the same
// file is a second peer for the patterns its syntax can say.
// BENCH_SIEVEX_ONLY (names separated by semicolons) limits the run to those
// patterns.
// Then the cases that once cost the square of the text or more, each on
// its own generated text: a wide gap before "$" on lines of a, b and c
// (300 KB and 3 MB), and a pattern as long as the limit allows (1 MB of the
// text above, and 1 MB of long lines). Besides the ratio to grep -n -b, it
// prints the longest time between two stop polls of the engine (or the
// scan's start or end), and how long a scan took to end after its stop
// poll answered "stop" halfway through.
// Last, the compile of patterns as long as the limit allows, on a file of
// two short lines, against `grep -E -c` with the same pattern on the same
// file: besides the ratio, when the first stop poll came after the call,
// and how long the call took to end after its poll first answered "stop",
// which it does from 10 ms on.
#include "Sievex.h"
#include "support/SpawnToFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

uint64_t gCount = 0, gHash = 0;
int countLine(int offset, int line, const char*) {
    ++gCount;
    gHash = gHash * 1000003u + static_cast<uint64_t>(line) * 31u + static_cast<uint64_t>(offset);
    return 0;
}

double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The stop poll of the costly cases: notes the longest gap between polls,
// and answers "stop" from stopAt seconds on.
struct PollWatch {
    double start = 0, last = 0, longest = 0, stopAt = -1, stopped = 0;
};
PollWatch gWatch;
int watchPoll() {
    const double t = now();
    gWatch.longest = std::max(gWatch.longest, t - gWatch.last);
    gWatch.last = t;
    if (gWatch.stopAt < 0 || t - gWatch.start < gWatch.stopAt) return 0;
    if (gWatch.stopped == 0) gWatch.stopped = t;
    return 1;
}

// When the first stop poll of a call came (-1: none yet).
double gFirstPoll = -1;
int firstPoll() {
    if (gFirstPoll < 0) gFirstPoll = now();
    return 0;
}

bool wanted(const char* name) {
    const char* only = std::getenv("BENCH_SIEVEX_ONLY");
    if (!only || !*only) return true;
    for (const char* q = only; *q;) {
        const char* e = std::strchr(q, ';');
        const size_t n = e ? static_cast<size_t>(e - q) : std::strlen(q);
        if (std::strlen(name) == n && std::strncmp(name, q, n) == 0) return true;
        q += n + (e ? 1 : 0);
    }
    return false;
}

// Runs grep with stdout to outPath; returns seconds, or -1 on failure.
double runGrep(const std::vector<std::string>& args, const std::string& outPath) {
    double t0 = now();
    int rc = qvtest::SpawnToFile(args, outPath);
    double t = now() - t0;
    if (rc < 0 || rc > 1) return -1;
    return t;
}

void generate(const std::string& path, size_t bytes) {
    static const char* words[] = {
        "the",     "of",      "and",     "to",     "in",     "is",     "that",     "for",    "it",     "as",
        "with",    "was",     "on",      "be",     "by",     "this",   "are",      "from",   "or",     "an",
        "which",   "not",     "have",    "but",    "all",    "can",    "file",     "line",   "buffer", "state",
        "table",   "search",  "pattern", "match",  "result", "value",  "count",    "offset", "error",  "Error",
        "ERROR",   "return",  "static",  "const",  "while",  "struct", "unsigned", "size_t", "length", "pointer",
        "reading", "writing", "running", "string", "number", "window", "engine",   "gamma",  "delta",  "alpha",
        "beta",    "Index",   "Parser",  "Reader", "Table2", "Node17", "x",        "y",      "i",      "then",
        "than",    "these",   "other",   "into",   "more",   "some",   "time",     "only",   "new",    "also"};
    const size_t nw = sizeof words / sizeof words[0];
    std::mt19937_64 rng(20261217);
    // A skewed choice: earlier words are more common.
    auto word = [&]() -> const char* {
        uint64_t r = rng();
        size_t a = static_cast<size_t>(r % nw), b = static_cast<size_t>((r >> 20) % nw);
        return words[std::min(a, b)];
    };
    std::string out;
    out.reserve(1 << 20);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    size_t written = 0;
    uint64_t lineNo = 0;
    while (written < bytes) {
        ++lineNo;
        uint64_t kind = rng() % 100;
        if (kind < 3) {
            out += "#include \"";
            out += word();
            out += ".h\"\n";
        } else if (kind < 25) {
            out += "    ";
            out += (rng() % 3 == 0) ? "int " : (rng() % 2 ? "char *" : "void ");
            out += word();
            out += " = ";
            out += word();
            out += "(";
            out += std::to_string(rng() % 1000);
            out += ", ";
            out += word();
            out += ");\n";
        } else if (kind < 30) {
            out += "\n";
        } else {
            int n = 4 + static_cast<int>(rng() % 12);
            for (int i = 0; i < n; ++i) {
                if (i) out += ' ';
                out += word();
            }
            if (lineNo % 99991 == 7) out += " Sievex";
            out += ".\n";
        }
        if (out.size() >= (1 << 20)) {
            f.write(out.data(), static_cast<std::streamsize>(out.size()));
            written += out.size();
            out.clear();
        }
    }
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
}

// Count and hash of "N:O:" records in grep -n -b output.
void parseGrepOutput(const std::string& path, uint64_t& count, uint64_t& hash) {
    count = hash = 0;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return;
    static char buf[1 << 16];
    bool atStart = true;
    int field = 0;
    uint64_t line = 0, off = 0;
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            char c = buf[i];
            if (atStart) {
                if (c == ':') {
                    if (++field == 2) {
                        atStart = false;
                        ++count;
                        hash = hash * 1000003u + line * 31u + off;
                    }
                } else if (field == 0) {
                    line = line * 10 + static_cast<uint64_t>(c - '0');
                } else {
                    off = off * 10 + static_cast<uint64_t>(c - '0');
                }
            } else if (c == '\n') {
                atStart = true;
                field = 0;
                line = off = 0;
            }
        }
    }
    std::fclose(f);
}

void abcLines(const std::string& path, size_t bytes) {
    std::mt19937_64 rng(38);
    std::string out;
    while (out.size() < bytes) {
        const size_t n = 20 + rng() % 81;
        for (size_t i = 0; i < n; ++i) out += "abc"[rng() % 3];
        out += '\n';
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(out.data(), static_cast<std::streamsize>(out.size()));
}

void longLines(const std::string& path, size_t bytes) {
    std::mt19937_64 rng(4096);
    std::string out;
    while (out.size() < bytes) {
        const size_t n = 2000 + rng() % 10001;
        for (size_t i = 0; i < n; ++i) out += "etaoin shrdlu"[rng() % 13];
        out += '\n';
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(out.data(), static_cast<std::streamsize>(out.size()));
}

bool costlyCases(const std::string& dir, const std::string& out, int runs) {
    const std::string gap = "a" + std::string(29, '.') + "$";
    const std::string longest = "e" + std::string(4094, '.') + "e";
    struct Case {
        const char* name;
        const std::string& pattern;
        void (*make)(const std::string&, size_t);
        size_t bytes;
        bool oursOnly;  // too slow for grep; to see a stop land mid-scan
    } cases[] = {
        {"gap $, 300 KB", gap, abcLines, 300 << 10, false},
        {"gap $, 3 MB", gap, abcLines, 3 << 20, false},
        {"4,096 B, 1 MB", longest, generate, 1 << 20, false},
        {"4,096 B, long lines", longest, longLines, 1 << 20, false},
        {"gap $, 100 MB", gap, abcLines, 100 << 20, true},
        {"4,096 B, 16 MB long", longest, longLines, 16 << 20, true},
    };
    runs = std::min(runs, 3);  // grep takes seconds on some
    std::printf("\n%-20s %10s %10s %8s %9s %10s %10s\n", "costly case", "sievex", "grep -nb", "ratio", "lines",
                "poll gap", "stop took");
    bool allSame = true;
    SetCase(0);
    for (const Case& c : cases) {
        if (!wanted(c.name)) continue;
        const std::string file = dir + "/bench_sievex_costly_" + std::to_string(getpid()) + ".txt";
        c.make(file, c.bytes);
        std::vector<double> ours, gnb;
        double longestGap = 0;
        uint64_t count = 0, hash = 0;
        SetStopPoll(&watchPoll);
        for (int r = 0; r < runs; ++r) {
            gCount = gHash = 0;
            CompileRegEx("");  // each run compiles and builds anew
            gWatch = PollWatch{};
            gWatch.start = gWatch.last = now();
            const int n = FileGrep(c.pattern.c_str(), file.c_str());
            const double end = now();
            if (n < 0) {
                std::printf("%-20s refused: %s\n", c.name, GetLastGrepError());
                break;
            }
            ours.push_back(end - gWatch.start);
            longestGap = std::max({longestGap, gWatch.longest, end - gWatch.last});
            count = gCount;
            hash = gHash;
        }
        if (ours.size() < static_cast<size_t>(runs)) continue;
        // A stop halfway through: how long the scan takes to end after it.
        CompileRegEx("");
        gWatch = PollWatch{};
        gWatch.start = gWatch.last = now();
        gWatch.stopAt = median(ours) / 2;
        FileGrep(c.pattern.c_str(), file.c_str());
        const double stopTook = gWatch.stopped > 0 ? now() - gWatch.stopped : -1;
        SetStopPoll(nullptr);
        if (c.oursOnly) {
            std::printf("%-20s %10.4f %10s %8s %9llu %7.1f ms %10s\n", c.name, median(ours), "-", "-",
                        static_cast<unsigned long long>(count), longestGap * 1000,
                        stopTook >= 0 ? (std::to_string(stopTook * 1000).substr(0, 5) + " ms").c_str() : "-");
            std::remove(file.c_str());
            continue;
        }
        for (int r = 0; r < runs; ++r)
            gnb.push_back(runGrep({"grep", "-E", "-a", "-n", "-b", "-e", c.pattern, file}, out));
        uint64_t nbCount = 0, nbHash = 0;
        parseGrepOutput(out, nbCount, nbHash);
        const bool same = nbCount == count && nbHash == hash;
        allSame &= same;
        const double mo = median(ours), mnb = median(gnb);
        char took[32] = "-";
        if (stopTook >= 0) std::snprintf(took, sizeof took, "%.1f ms", stopTook * 1000);
        std::printf("%-20s %10.4f %10.4f %8.2f %9llu %7.1f ms %10s%s\n", c.name, mo, mnb, mo / mnb,
                    static_cast<unsigned long long>(count), longestGap * 1000, took, same ? "" : "  RESULTS DIFFER");
        std::fflush(stdout);
        std::remove(file.c_str());
    }
    return allSame;
}

bool compileCases(const std::string& dir, const std::string& out, int runs) {
    auto times = [](const std::string& unit, size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i) s += unit;
        return s;
    };
    const struct Case {
        const char* name;
        std::string pattern;
        bool fold;
    } cases[] = {
        {"a? x 2048", times("a?", 2048), false},
        {"a? x 2048 folded", times("a?", 2048), true},
        {".* x 2048", times(".*", 2048), false},
        {".* x 2048 folded", times(".*", 2048), true},
        {"(a|b)* x 682", times("(a|b)*", 682) + "abcd", false},
        {"e.{4094}e", "e" + std::string(4094, '.') + "e", false},
    };
    const std::string file = dir + "/bench_sievex_tiny_" + std::to_string(getpid()) + ".txt";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "alpha beta\nBETA gamma\n";
    std::printf("\n%-20s %10s %10s %8s %6s %11s %10s\n", "compile case", "sievex", "grep -c", "ratio", "lines",
                "first poll", "stop took");
    bool allSame = true;
    for (const Case& c : cases) {
        if (!wanted(c.name)) continue;
        SetCase(c.fold ? 1 : 0);
        std::vector<double> ours, gc, firstPolls;
        uint64_t count = 0;
        for (int r = 0; r < runs; ++r) {
            gCount = gHash = 0;
            CompileRegEx("");  // so that FileGrep compiles anew
            gWatch = PollWatch{};
            gWatch.start = gWatch.last = now();
            gFirstPoll = -1;
            SetStopPoll(&firstPoll);
            const int n = FileGrep(c.pattern.c_str(), file.c_str());
            const double t = now() - gWatch.start;
            const double first = gFirstPoll >= 0 ? gFirstPoll - gWatch.start : -1;
            if (n < 0) {
                std::printf("%-20s refused: %s\n", c.name, GetLastGrepError());
                break;
            }
            ours.push_back(t);
            firstPolls.push_back(first);
            count = gCount;
        }
        if (ours.size() < static_cast<size_t>(runs)) continue;
        // Stop asked from 10 ms on: how long after that the call ends.
        CompileRegEx("");
        gWatch = PollWatch{};
        gWatch.start = gWatch.last = now();
        gWatch.stopAt = 0.010;
        SetStopPoll(&watchPoll);
        FileGrep(c.pattern.c_str(), file.c_str());
        const double stopTook = gWatch.stopped > 0 ? now() - gWatch.stopped : -1;
        SetStopPoll(nullptr);
        std::vector<std::string> a = {"grep", "-E", "-a"};
        if (c.fold) a.push_back("-i");
        a.insert(a.end(), {"-c", "-e", c.pattern, file});
        for (int r = 0; r < runs; ++r) gc.push_back(runGrep(a, out));
        uint64_t grepCount = 0;
        {
            std::ifstream in(out);
            in >> grepCount;
        }
        const bool same = grepCount == count;
        allSame &= same;
        const double mo = median(ours), mc = median(gc), mf = median(firstPolls);
        // "-": no poll came (the call ended first), or no stop was asked.
        char first[32] = "-", took[32] = "-";
        if (mf >= 0) std::snprintf(first, sizeof first, "%.1f ms", mf * 1000);
        if (stopTook >= 0) std::snprintf(took, sizeof took, "%.1f ms", stopTook * 1000);
        std::printf("%-20s %10.4f %10.4f %8.2f %6llu %11s %10s%s\n", c.name, mo, mc, mo / mc,
                    static_cast<unsigned long long>(count), first, took, same ? "" : "  RESULTS DIFFER");
        std::fflush(stdout);
    }
    SetCase(0);
    std::remove(file.c_str());
    return allSame;
}

}  // namespace

int main(int argc, char** argv) {
    size_t mb = argc > 1 ? static_cast<size_t>(std::atol(argv[1])) : 16;
    int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    if (mb == 0 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_sievex [megabytes=16] [runs=5] [keep-text-file]\n");
        return 2;
    }
    const std::string dir = std::filesystem::temp_directory_path().string();
    // A third argument names the text file to write and keep (for profiling).
    const bool keep = argc > 3;
    const std::string file = keep ? std::string(argv[3]) : dir + "/bench_sievex_" + std::to_string(getpid()) + ".txt";
    const std::string out = dir + "/bench_sievex_" + std::to_string(getpid()) + ".out";
    generate(file, mb << 20);
    std::printf("file: %zu MB, %d runs each, median seconds\n", mb, runs);

    // rg: the same pattern in ripgrep's syntax, or null where it has none
    // (word starts and ends; back-references need its PCRE2 mode).
    struct Pattern {
        const char *name, *pattern;
        bool fold;
        const char* rg;
        bool pcre;
    } patterns[] = {
        {"rare literal", "Sievex", false, "Sievex", false},
        {"frequent literal", "the", false, "the", false},
        {"three words", "gamma|delta|buffer", false, "gamma|delta|buffer", false},
        {"class repeat", "[A-Z][a-z]+[0-9]+", false, "[A-Z][a-z]+[0-9]+", false},
        {"class, no literal", "[0-9][0-9]x", false, "[0-9][0-9]x", false},
        {"four digits", "[0-9][0-9][0-9][0-9]", false, "[0-9][0-9][0-9][0-9]", false},
        {"anchored", "^#include", false, "^#include", false},
        {"word alternation", "\\<(int|char|void)\\>", false, nullptr, false},
        {"ignore case", "error", true, "error", false},
        {"back-reference", "(the|and) \\1", false, "(the|and) \\1", true},
        {"doubled byte", "(.)\\1", false, "(.)\\1", true},
        {"doubled word char", "(\\w)\\1", false, nullptr, false},
        {"fixed-group runs", "(e)\\1*.*\\1+.*\\1+", false, "(e)\\1*.*\\1+.*\\1+", true},
        {"spaced repeats", "( )\\1*=\\1* \\1*", false, "( )\\1*=\\1* \\1*", true},
        {"repeated word", "\\b(\\w+)\\b(.*\\b\\1\\b)+", false, nullptr, false},
        {"ten words", "alpha|beta|gamma|delta|window|engine|reading|writing|running|number", false,
         "alpha|beta|gamma|delta|window|engine|reading|writing|running|number", false},
        {"ten rare words", "Sievex|Quorvane|Lanterix|Zyxwv|Qwfpgj|Jxkcd|Vbnmq|Plokij|Uhbgy|Kmjnhb", false,
         "Sievex|Quorvane|Lanterix|Zyxwv|Qwfpgj|Jxkcd|Vbnmq|Plokij|Uhbgy|Kmjnhb", false},
        {"ten words folded", "alpha|beta|gamma|delta|window|engine|reading|writing|running|number", true,
         "alpha|beta|gamma|delta|window|engine|reading|writing|running|number", false},
        {"wide gap", "e....................e", false, "e....................e", false},
    };
    const bool haveRg = qvtest::SpawnToFile({"rg", "--version"}, out) == 0;
    SetBoyerMoore(&countLine);
    FileIsUnix(1);  // LF text: offsets equal grep's either way
    std::printf("%-18s %10s %10s %10s %10s %8s %8s %8s %9s\n", "pattern", "sievex", "grep -c", "grep -nb", "rg -nb",
                "ratio-c", "ratio-nb", "ratio-rg", "lines");
    bool allSame = true;
    // Warm the page cache once.
    runGrep({"grep", "-c", "zzzzqqq", file}, out);
    // BENCH_SIEVEX_ONLY='name;name' runs only the patterns so named.
    for (const Pattern& p : patterns) {
        if (!wanted(p.name)) continue;
        SetCase(p.fold ? 1 : 0);
        std::vector<double> ours, gc, gnb;
        uint64_t count = 0, hash = 0;
        for (int r = 0; r < runs; ++r) {
            gCount = gHash = 0;
            double t0 = now();
            int n = FileGrep(p.pattern, file.c_str());
            const double t = now() - t0;
            if (n < 0) break;
            ours.push_back(t);
            count = gCount;
            hash = gHash;
        }
        if (ours.size() < static_cast<size_t>(runs)) {
            // a library that refuses the pattern: nothing to time
            std::printf("%-18s refused: %s\n", p.name, GetLastGrepError());
            continue;
        }
        std::vector<std::string> base = {"grep", "-E"};
        if (p.fold) base.push_back("-i");
        for (int r = 0; r < runs; ++r) {
            std::vector<std::string> a = base;
            a.insert(a.end(), {"-c", "-e", p.pattern, file});
            gc.push_back(runGrep(a, out));
        }
        uint64_t grepCount = 0;
        {
            std::ifstream in(out);
            in >> grepCount;
        }
        for (int r = 0; r < runs; ++r) {
            std::vector<std::string> a = base;
            a.insert(a.end(), {"-a", "-n", "-b", "-e", p.pattern, file});
            gnb.push_back(runGrep(a, out));
        }
        uint64_t nbCount = 0, nbHash = 0;
        parseGrepOutput(out, nbCount, nbHash);
        bool same = grepCount == count && nbCount == count && nbHash == hash;
        double mrg = -1;
        if (haveRg && p.rg) {
            std::vector<double> rg;
            std::vector<std::string> a = {"rg", "--no-config", "-a", "-n", "-b", "--color", "never", "--no-heading"};
            if (p.fold) a.push_back("-i");
            if (p.pcre) a.push_back("-P");
            a.insert(a.end(), {"-e", p.rg, file});
            for (int r = 0; r < runs; ++r) rg.push_back(runGrep(a, out));
            uint64_t rgCount = 0, rgHash = 0;
            parseGrepOutput(out, rgCount, rgHash);
            if (*std::min_element(rg.begin(), rg.end()) >= 0) {
                mrg = median(rg);
                same &= rgCount == count && rgHash == hash;
            }
        }
        allSame &= same;
        double mo = median(ours), mc = median(gc), mnb = median(gnb);
        char rgTime[32] = "-", rgRatio[32] = "-";
        if (mrg > 0) {
            std::snprintf(rgTime, sizeof rgTime, "%.4f", mrg);
            std::snprintf(rgRatio, sizeof rgRatio, "%.2f", mo / mrg);
        }
        std::printf("%-18s %10.4f %10.4f %10.4f %10s %8.2f %8.2f %8s %9llu%s\n", p.name, mo, mc, mnb, rgTime, mo / mc,
                    mo / mnb, rgRatio, static_cast<unsigned long long>(count), same ? "" : "  RESULTS DIFFER");
        std::fflush(stdout);
    }
    if (!keep) std::remove(file.c_str());
    allSame &= costlyCases(dir, out, runs);
    allSame &= compileCases(dir, out, std::min(runs, 3));
    std::remove(out.c_str());
    return allSame ? 0 : 1;
}

// The file grep's compile and scan. A compile builds fresh objects and
// swaps them in only when both compilers accept the pattern, so a failed
// compile leaves the last good pattern in force. A scan owns its file and
// buffer and releases both on every path; fatal errors are GrepError
// exceptions caught at the edge of each operation.
#include "GrepEngine.h"

#include "RegexShape.h"
#include "TextFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <time.h>
#include <utility>
#include <vector>

namespace sievex {

namespace {

// The block of the last scan, kept for the next: a search of many small
// files would otherwise allocate and free one for each, which in a heap
// full of small blocks costs more than the file's scan.
struct SpareBlock {
    unsigned char* data = nullptr;
    size_t alloc = 0;
    ~SpareBlock() { std::free(data); }
};
thread_local SpareBlock tSpare;

// The scan buffer: a malloc'd block so that growing keeps its content.
struct ScanBuffer {
    unsigned char* data = nullptr;
    size_t alloc = 0, readSize = 0, valid = 0;
    int64_t dropped = 0;
    bool eof = false;
    // Takes the spare block when it is the size asked for.
    void allocate(size_t size) {
        if (tSpare.data && tSpare.alloc == size) {
            data = std::exchange(tSpare.data, nullptr);
        } else {
            std::free(std::exchange(tSpare.data, nullptr));
            data = static_cast<unsigned char*>(std::malloc(size));
        }
        alloc = data ? size : 0;
    }
    ~ScanBuffer() {
        // A block grown for long lines is not kept.
        if (!tSpare.data && data && alloc <= kKeptBlock) {
            tSpare.data = data;
            tSpare.alloc = alloc;
        } else {
            std::free(data);
        }
    }
    static constexpr size_t kKeptBlock = size_t(1) << 20;
};

std::string withName(const char* format, const char* name, const std::string& err) {
    // format holds two %s: the file name, then the error text
    std::string out;
    const char* p = format;
    int arg = 0;
    while (*p) {
        if (p[0] == '%' && p[1] == 's') {
            out += arg++ == 0 ? std::string(name) : err;
            p += 2;
        } else {
            out += *p++;
        }
    }
    return out;
}

const int kMaxOffset = INT_MAX;

int64_t coarseMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

GrepEngine::GrepEngine() = default;
GrepEngine::~GrepEngine() = default;

void GrepEngine::setConfirmBudget(const LineConfirmer::Budget& b) {
    budget_ = b;
    if (compiled_) compiled_->confirmer.setBudget(b);
}

bool GrepEngine::stopAsked() {
    if (stopSaid_) return true;
    if (!stopPoll_) return false;
    const int64_t now = coarseMs();
    if (now < nextPoll_) return false;
    nextPoll_ = now + pollMs_;
    stopSaid_ = stopPoll_() != 0;
    return stopSaid_;
}

void GrepEngine::setError(const std::string& text) {
    size_t n = std::min(text.size(), sizeof lastError_ - 1);
    // File names are UTF-8: never cut inside a character's bytes.
    if (n < text.size()) {
        size_t back = n;
        while (back > 0 && n - back < 3 && (static_cast<unsigned char>(text[back]) & 0xC0) == 0x80) --back;
        if ((static_cast<unsigned char>(text[back]) & 0xC0) == 0xC0) n = back;
    }
    std::memcpy(lastError_, text.data(), n);
    lastError_[n] = '\0';
}

void GrepEngine::compilePattern(const char* pattern, bool polled) {
    const bool fold = ignoreCase_;
    const size_t length = std::strlen(pattern);
    if (compiled_ && compiled_->fold == fold && compiled_->pattern.size() == length &&
        std::memcmp(compiled_->pattern.data(), pattern, length) == 0)
        return;  // same pattern, same case: keep the automaton and its built states
    auto c = std::make_unique<Compiled>();
    c->pattern.assign(pattern, length);
    c->fold = fold;
    // With case ignored both compilers work on a lower-cased copy, letters
    // after a backslash included.
    std::string bytes = c->pattern;
    if (fold)
        for (char& ch : bytes)
            if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
    if (polled) c->dfa.setStopPoll([this] { return stopAsked(); });
    c->dfa.setLimits(limits_);
    c->dfa.syntax(fold);
    c->dfa.backRefsAsGroups(true);
    c->dfa.compile(bytes.data(), bytes.size());
    // GNU regex judges the syntax first, on a form it compiles cheaply, so
    // that its errors come before any refusal for cost. Without
    // back-references that compile is all it is needed for.
    const std::string syntax = syntaxForm(bytes);
    if (const char* err = c->regex.compile(syntax.data(), syntax.size(), fold)) throw GrepError(err);
    c->hasBackRef = c->dfa.hadBackRef();
    if (c->hasBackRef) {
        const std::string shaped = shapeForGnuRegex(bytes);
        if (const char* err = c->regex.compile(shaped.data(), shaped.size(), fold)) throw GrepError(err);
    }
    if (polled && stopAsked()) throw ScanStopped{};
    c->prefilter.build(c->dfa, fold);
    c->confirmer.setBudget(budget_);
    compiled_ = std::move(c);
}

int GrepEngine::compileRegEx(const char* pattern) {
    try {
        if (!pattern) throw GrepError("Invalid argument");
        compilePattern(pattern, false);
        return 0;
    } catch (const GrepError& e) {
        setError(e.what());
    } catch (const std::bad_alloc&) {
        setError("Memory exhausted");
    }
    return 1;
}

int GrepEngine::fileGrep(const char* pattern, const char* fileName) {
    // The first poll comes 50 ms after the call, the compile included.
    nextPoll_ = coarseMs() + pollMs_;
    stopSaid_ = false;
    try {
        if (!pattern) throw GrepError("Invalid argument");
        compilePattern(pattern, true);
    } catch (const ScanStopped&) {
        return 0;  // as a scan stopped before its first line; the last pattern stays
    } catch (const GrepError& e) {
        setError(e.what());
        return -1;
    } catch (const std::bad_alloc&) {
        setError("Memory exhausted");
        return -1;
    }
    return grepNamedFile(fileName);
}

int GrepEngine::quickGrep(const char* fileName) {
    nextPoll_ = coarseMs() + pollMs_;
    stopSaid_ = false;
    if (!compiled_) {
        setError("No pattern compiled");
        return -1;
    }
    return grepNamedFile(fileName);
}

int GrepEngine::grepNamedFile(const char* fileName) {
    if (!fileName) return -EINVAL;
    TextFile file;
    if (int err = file.open(fileName)) return -err;
    try {
        if (file.size() >= kMaxOffset)
            throw GrepError(withName("File too large for 32-bit offsets (%s)", fileName, ""));
        int64_t n = scanFile(file, fileName);
        return static_cast<int>(n);
    } catch (const GrepError& e) {
        setError(e.what());
    } catch (const std::bad_alloc&) {
        setError("Memory exhausted (" + errorText(ENOMEM) + ")");
    }
    return -1;
}

bool GrepEngine::reportLine(TextFile& file, const unsigned char* start, const unsigned char* lf, int64_t textPos,
                            int64_t lineNumber, const char* fileName) {
    // Once the caller has asked to stop, it hears of no further line, not
    // even of one decided before it asked.
    if (stopSaid_) return false;
    int64_t offset = unix_ ? textPos : file.fileOffset(textPos);
    if (offset > kMaxOffset || lineNumber > kMaxOffset)
        throw GrepError(withName("File too large for 32-bit offsets (%s)", fileName, ""));
    const char* text = nullptr;
    if (wantLine_) {
        size_t n = std::min<size_t>(static_cast<size_t>(lf - start), sizeof lineText_ - 1);
        std::memcpy(lineText_, start, n);
        lineText_[n] = '\0';
        text = lineText_;
    }
    if (callback_) callback_(static_cast<int>(offset), static_cast<int>(lineNumber), text);
    return true;
}

int64_t GrepEngine::scanFile(TextFile& file, const char* fileName) {
    Compiled& c = *compiled_;
    ScanBuffer b;
    const size_t size = std::max<size_t>(sizes_.allocSize, 16);
    b.readSize = std::min(std::max<size_t>(sizes_.readSize, 8), size / 2);
    b.allocate(size);
    if (!b.data) throw GrepError("Memory exhausted (" + errorText(ENOMEM) + ")\n");

    auto fill = [&](size_t keep) -> long {
        if (b.readSize >= b.alloc - keep) {
            size_t alloc = b.alloc, readSize = b.readSize;
            while (alloc - keep <= readSize) {
                alloc *= 2;
                readSize *= 2;
            }
            void* grown = alloc <= sizes_.maxAlloc ? std::realloc(b.data, alloc) : nullptr;
            if (!grown) throw GrepError("Memory exhausted (" + errorText(ENOMEM) + ")");
            b.data = static_cast<unsigned char*>(grown);
            b.alloc = alloc;
            b.readSize = readSize;
        }
        b.dropped += static_cast<int64_t>(b.valid - keep);
        std::memmove(b.data, b.data + (b.valid - keep), keep);
        b.valid = keep;
        file.forget(b.dropped);
        if (b.eof) return 0;
        long r = file.read(b.data + keep, b.readSize);
        if (r < 0) throw GrepError(withName("Read on %s failed (%s)\n", fileName, errorText(errno)));
        if (r == 0 && b.valid > 0 && b.data[b.valid - 1] != '\n') {
            b.data[b.valid] = '\n';
            b.eof = true;
            r = 1;
        }
        b.valid += static_cast<size_t>(r);
        if (b.dropped + static_cast<int64_t>(b.valid) >= kMaxOffset)
            throw GrepError(withName("File too large for 32-bit offsets (%s)", fileName, ""));
        return r;
    };

    Dfa& dfa = c.dfa;
    const bool pre = usePrefilter_ && c.prefilter.active();
    // Where the literals pick the lines, the CR of a CR LF is taken off only
    // the lines they pick, not off every line read. A pattern holding a CR
    // could match the one taken off, so it reads text as the text mode does;
    // so do offsets counted without the CRs.
    const bool crAtHits = pre && !unix_ && c.pattern.find('\r') == std::string::npos;
    file.keepCr(crAtHits);
    // Where a picked line's text ends: at its CR LF's CR, unless that LF is
    // the one added at the end of the text.
    auto textEnd = [&](unsigned char* ls, unsigned char* le) {
        unsigned char* lf = le - 1;
        if (crAtHits && lf > ls && lf[-1] == '\r' && !(b.eof && le == b.data + b.valid)) return lf - 1;
        return lf;
    };
    int64_t counter = 1, matches = 0;
    size_t keep = 0;
    bool stopped = false;
    const std::function<bool()> stop = [this] { return stopAsked(); };
    // The lines GNU regex decides wait for the end of their region and go
    // to the confirmer together; a line after one of them waits with it, so
    // lines are reported in order.
    struct Pending {
        unsigned char *start, *stop, *end;  // stop: the end of its text; end: after the LF
        int64_t line;
        bool confirm;
    };
    std::vector<Pending> pending;
    std::vector<LineConfirmer::Line> batch;
    // Decides and reports pending[from, to); false once the scan is to stop.
    auto decide = [&](size_t from, size_t to) {
        batch.clear();
        for (size_t i = from; i < to; ++i)
            if (pending[i].confirm)
                batch.push_back({reinterpret_cast<const char*>(pending[i].start),
                                 static_cast<size_t>(pending[i].stop - pending[i].start)});
        const LineConfirmer::Outcome o = batch.empty() ? LineConfirmer::Outcome{0, LineConfirmer::Result::Match}
                                                       : c.confirmer.confirm(batch.data(), batch.size(), stop);
        size_t k = 0;
        for (size_t i = from; i < to; ++i) {
            const Pending& p = pending[i];
            if (p.confirm) {
                if (k == o.decided) {
                    const size_t length = batch[k].length;
                    switch (o.why) {
                    case LineConfirmer::Result::Stopped:
                        stopped = true;
                        return false;
                    case LineConfirmer::Result::TooCostly:
                        throw GrepError("Pattern too costly for a line of " + std::to_string(length) + " bytes (line " +
                                        std::to_string(p.line) + " of " + fileName + ")");
                    default:
                        throw GrepError(
                            withName("Regex search failed on %s (%s)", fileName, errorText(c.confirmer.error())));
                    }
                }
                if (!batch[k++].matched) continue;
            }
            if (reportLine(file, p.start, p.stop, b.dropped + (p.start - b.data), p.line, fileName)) ++matches;
        }
        return true;
    };
    // The lines before the first one for the worker are decided in place
    // and reported before the worker is waited for, so that a stop asked at
    // one of them reaches the wait.
    auto forWorker = [&](const Pending& p) {
        return p.confirm && !c.confirmer.inPlace(static_cast<size_t>(p.stop - p.start));
    };
    auto decidePending = [&] {
        size_t split = 0;
        while (split < pending.size() && !forWorker(pending[split])) ++split;
        const size_t n = pending.size();
        if (decide(0, split)) decide(split, n);
        pending.clear();
    };
    dfa.setStopPoll(stop);
    // The automaton polls too; a stop there ends its search with nothing.
    auto execute = [&](unsigned char* from, unsigned char* to, bool* backRef) -> unsigned char* {
        try {
            return dfa.execute(from, to, &counter, backRef);
        } catch (const ScanStopped&) {
            stopped = true;
            return nullptr;
        }
    };
    while (!stopped) {
        if (stopAsked()) {
            stopped = true;
            break;
        }
        if (fill(keep) <= 0) break;
        auto* lastLf = static_cast<unsigned char*>(memrchr(b.data, '\n', b.valid));
        if (!lastLf) {
            keep = b.valid;
            continue;
        }
        unsigned char* const limit = lastLf + 1;
        const unsigned char saved = *limit;
        unsigned char* pos = b.data;
        while (pos < limit) {
            unsigned char *lineStart, *lineEnd, *lineStop, *m;
            bool backRef = false;
            if (pre) {
                const unsigned char* hit = c.prefilter.find(pos, limit);
                if (hit == limit) {
                    counter += static_cast<int64_t>(countLf(pos, limit));
                    break;
                }
                auto* ls = static_cast<unsigned char*>(memrchr(pos, '\n', static_cast<size_t>(hit - pos)));
                ls = ls ? ls + 1 : pos;
                counter += static_cast<int64_t>(countLf(pos, ls));
                auto* le = static_cast<unsigned char*>(
                               std::memchr(b.data + (hit - b.data), '\n', static_cast<size_t>(limit - hit))) +
                           1;
                lineStop = textEnd(ls, le);
                if (c.prefilter.exactOnly()) {
                    m = le;
                } else {
                    // The automaton sees the line without its CR: an LF in
                    // its place, and its sentinel after that.
                    unsigned char* const to = lineStop + 1;
                    const unsigned char keepStop = *lineStop, keepByte = *to;
                    *lineStop = '\n';
                    m = execute(ls, to, &backRef);
                    *to = keepByte;
                    *lineStop = keepStop;
                    if (!m) {
                        if (stopped) break;
                        pos = le;
                        continue;
                    }
                }
                lineStart = ls;
                lineEnd = le;
            } else {
                m = execute(pos, limit, &backRef);
                if (!m) break;
                auto* ls = static_cast<unsigned char*>(memrchr(pos, '\n', static_cast<size_t>(m - pos)));
                lineStart = ls ? ls + 1 : pos;
                auto* le = static_cast<unsigned char*>(std::memchr(m, '\n', static_cast<size_t>(limit - m)));
                lineEnd = le ? le + 1 : limit;
                lineStop = lineEnd - 1;
            }
            *limit = saved;
            // The automaton's copies and per-byte forms of back-references
            // only choose candidate lines; GNU regex decides each of them.
            const bool confirm = backRef || c.hasBackRef;
            if (confirm || !pending.empty()) {
                pending.push_back({lineStart, lineStop, lineEnd, counter, confirm});
            } else {
                if (reportLine(file, lineStart, lineStop, b.dropped + (lineStart - b.data), counter, fileName))
                    ++matches;
            }
            ++counter;
            pos = lineEnd;
            if (stopAsked()) {
                stopped = true;
                break;
            }
        }
        *limit = saved;
        if (!pending.empty()) decidePending();
        keep = b.valid - static_cast<size_t>(limit - b.data);
    }
    // A stopped scan reports what it found; the line count stays as it was.
    if (!stopped) lineCount_ = static_cast<int>(counter);
    return matches;
}

}  // namespace sievex

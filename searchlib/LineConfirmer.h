// Confirmation of candidate lines by GNU regex under a budget of time and
// memory. Its search of a back-reference cannot be interrupted and may take
// minutes and gigabytes, on a long line or, for a pattern with nested loops
// or several back-references, on a line of sixty bytes; so a line is
// searched in place only where an estimate of the search's work for the
// pattern keeps it small, and the rest in a worker process that holds a copy
// of the compiled pattern: the worker runs under a memory limit, and a line
// that runs out of time, or a stop asked for meanwhile, ends it with SIGKILL.
//
// The lines of one buffer go to the worker together, in one round trip, and
// the ones searched in place are decided meanwhile. Where no process may be
// started (a process limit, a sandbox), a larger estimate is allowed in
// place, and the first line past it is refused as too costly.
#pragma once

#include "GnuRegex.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <sys/types.h>
#include <time.h>
#include <vector>

namespace sievex {

class LineConfirmer {
  public:
    struct Budget {
        size_t inPlaceLength = 128;  // no longer line is searched in place
        // Processor time per line in the worker: unlike time passed, it
        // does not shrink when the machine is busy.
        int milliseconds = 1000;
        // Time passed per line, for a worker that waits instead of working.
        int wallMilliseconds = 10000;
        size_t memory = size_t(512) << 20;
        // The estimated work (see quickLineLength) of a line searched in
        // place: where a worker runs, and where none can.
        double inPlaceWork = 1e6;
        double aloneWork = 5e7;
    };
    enum class Result { Match, NoMatch, TooCostly, Stopped, Failed };

    struct Line {
        const char* text;
        size_t length;         // without its line end
        bool matched = false;  // the answer, for each line decided
    };
    struct Outcome {
        size_t decided;  // lines [0, decided) have their answer
        // When decided is short of the count: what ended the batch at line
        // `decided` (TooCostly, Stopped or Failed).
        Result why;
    };

    explicit LineConfirmer(GnuRegex& regex) : regex_(regex) {}
    ~LineConfirmer() { endWorker(); }
    LineConfirmer(const LineConfirmer&) = delete;
    LineConfirmer& operator=(const LineConfirmer&) = delete;

    void setBudget(const Budget& b) {
        budget_ = b;
        judged_ = 0;
    }
    // Whether GNU regex matches somewhere in each line, in order. The
    // stop predicate, when given, is called between lines searched in place
    // and at least every 10 ms while the worker searches; true ends the
    // batch with Stopped (and the worker with it).
    Outcome confirm(Line* lines, size_t count, const std::function<bool()>& stopRequested = {});
    // One line: Match, NoMatch or what ended it.
    Result confirm(const char* line, size_t length, const std::function<bool()>& stopRequested = {});
    // Whether a line of this length is searched in place while a worker
    // may run.
    bool inPlace(size_t length);
    // Ends the worker, if one runs.
    void endWorker();
    // The error number behind the last Failed.
    int error() const { return error_; }

  private:
    // Shared with the worker: how many lines it has begun in its life, so
    // that the time of each line is known while a batch runs.
    struct Progress {
        uint32_t started;
    };

    // The in-place lengths for the pattern compiled last.
    void judge();
    bool startWorker();
    bool sendBatch(const Line* lines);
    [[noreturn]] void serve(int fd);

    GnuRegex& regex_;
    Budget budget_;
    pid_t pid_ = -1;
    int fd_ = -1;
    clockid_t clock_{};
    bool haveClock_ = false;
    Progress* progress_ = nullptr;
    int error_ = 0;
    unsigned judged_ = 0;  // the regex's compile that the lengths are for
    size_t nearLength_ = 0, aloneLength_ = 0;
    std::vector<size_t> remote_;     // the batch's lines that the worker decides
    std::vector<uint64_t> lengths_;  // their lengths, as sent
    std::vector<int32_t> answers_;   // the worker's answers to them
};

}  // namespace sievex

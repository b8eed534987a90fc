// Confirmation of candidate lines by GNU regex under a budget of time and
// memory. Its search of a back-reference cannot be interrupted and may take
// minutes and gigabytes on one long line, so lines past a short length are
// searched in a worker process that holds a copy of the compiled pattern:
// the worker runs under a memory limit, and a line that runs out of time,
// or a stop asked for meanwhile, ends it with SIGKILL. Short lines, which
// GNU regex decides within milliseconds whatever the pattern, are searched
// in place.
#pragma once

#include "GnuRegex.h"

#include <cstddef>
#include <functional>
#include <sys/types.h>

namespace sievex {

class LineConfirmer {
  public:
    struct Budget {
        size_t inPlaceLength = 128;  // lines up to this many bytes are searched in place
        // Processor time per line in the worker: unlike time passed, it
        // does not shrink when the machine is busy.
        int milliseconds = 1000;
        // Time passed per line, for a worker that waits instead of working.
        int wallMilliseconds = 10000;
        size_t memory = size_t(512) << 20;
    };
    enum class Result { Match, NoMatch, TooCostly, Stopped, Failed };

    explicit LineConfirmer(GnuRegex& regex) : regex_(regex) {}
    ~LineConfirmer() { endWorker(); }
    LineConfirmer(const LineConfirmer&) = delete;
    LineConfirmer& operator=(const LineConfirmer&) = delete;

    void setBudget(const Budget& b) { budget_ = b; }
    // Whether GNU regex matches somewhere in [line, line + length). While
    // waiting for the worker it calls stop() every few milliseconds; true
    // ends the search with Stopped.
    Result confirm(const char* line, size_t length, const std::function<bool()>& stop);
    // Ends the worker, if one runs.
    void endWorker();
    // The error number behind the last Failed.
    int error() const { return error_; }

  private:
    bool startWorker();
    [[noreturn]] void serve(int fd);

    GnuRegex& regex_;
    Budget budget_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace sievex

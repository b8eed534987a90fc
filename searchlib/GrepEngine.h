// The file grep: compiles a pattern into the automaton and a GNU regex
// buffer, scans a file in growing buffers of whole lines, confirms
// back-reference candidates with GNU regex and reports each matching line.
#pragma once

#include "Dfa.h"
#include "GnuRegex.h"
#include "LineConfirmer.h"
#include "Prefilter.h"
#include "Sievex.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sievex {

class TextFile;

class GrepEngine {
  public:
    GrepEngine();
    ~GrepEngine();
    GrepEngine(const GrepEngine&) = delete;
    GrepEngine& operator=(const GrepEngine&) = delete;

    void setCase(int flag) { ignoreCase_ = flag != 0; }
    void setCallback(GrepLineCallback cb) { callback_ = cb; }
    void setStopPoll(GrepStopPoll poll) { stopPoll_ = poll; }
    void setUnix(int flag) { unix_ = flag != 0; }
    void setWantLine(int flag) { wantLine_ = flag != 0; }

    int compileRegEx(const char* pattern);
    int fileGrep(const char* pattern, const char* fileName);
    int quickGrep(const char* fileName);
    int lineCount() const { return lineCount_; }
    const char* lastError() const { return lastError_; }

    // Tuning and test hooks.
    struct Sizes {
        size_t readSize = 128 * 1024;
        size_t allocSize = 192 * 1024;
        size_t maxAlloc = size_t(256) << 20;  // past this a scan ends "Memory exhausted"
    };
    void setSizes(const Sizes& s) { sizes_ = s; }
    void setPrefilter(bool on) { usePrefilter_ = on; }
    void setDfaLimits(const DfaLimits& l) { limits_ = l; }
    void setConfirmBudget(const LineConfirmer::Budget& b);
    // How often a scan asks the stop poll whether to go on (see Sievex.h).
    void setPollInterval(int milliseconds) { pollMs_ = milliseconds; }
    const Dfa* dfa() const { return compiled_ ? &compiled_->dfa : nullptr; }

  private:
    struct Compiled {
        Dfa dfa;
        GnuRegex regex;
        LineConfirmer confirmer{regex};  // ends its worker before regex goes
        Prefilter prefilter;
        std::string pattern;
        bool fold = false;
        bool hasBackRef = false;  // GNU regex confirms every line the automaton finds
    };

    // polled: the stop poll is asked during the compile (FileGrep's).
    void compilePattern(const char* pattern, bool polled);
    int grepNamedFile(const char* fileName);
    int64_t scanFile(TextFile& file, const char* fileName);
    bool stopAsked();
    void setError(const std::string& text);
    bool reportLine(TextFile& file, const unsigned char* start, const unsigned char* lf, int64_t textPos,
                    int64_t lineNumber, const char* fileName);

    bool ignoreCase_ = false;
    bool unix_ = false;
    bool wantLine_ = false;
    bool usePrefilter_ = true;
    GrepLineCallback callback_ = nullptr;
    GrepStopPoll stopPoll_ = nullptr;
    std::unique_ptr<Compiled> compiled_;
    char lastError_[1024] = {};
    int lineCount_ = 0;
    char lineText_[1024] = {};
    Sizes sizes_;
    DfaLimits limits_;
    LineConfirmer::Budget budget_;
    int pollMs_ = 40;  // with the clock's few milliseconds, under 50
    int64_t nextPoll_ = 0;
    bool stopSaid_ = false;  // the poll has answered stop in this scan
};

}  // namespace sievex

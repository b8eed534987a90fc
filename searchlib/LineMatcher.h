// The single-line matcher: a pattern compiled into a small byte program
// (at most 1024 bytes) and run on one NUL-terminated line by a backtracking
// interpreter, for highlighting a hit. Independent of the file grep.
#pragma once

#include "Sievex.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sievex {

class LineMatcher {
  public:
    enum Op : unsigned char {
        OpEnd = 0,
        OpLineStart = 1,
        OpLineEnd = 2,
        OpAny = 3,
        OpAnyOf = 4,
        OpAnyBut = 5,
        OpBranch = 6,
        OpBack = 7,
        OpLiteral = 8,
        OpNothing = 9,
        OpStar = 10,
        OpPlus = 11,
        OpOpen = 20,
        OpClose = 30,
    };
    static constexpr unsigned char Marker = 0x9C;
    static constexpr size_t ProgramSize = 1024;

    int initGrep(const char* pattern);
    int grepLine(const char* line, GrepMatch* match);
    int getError(char* buffer) const;

    const char* errorText() const { return errorText_; }
    int errorCount() const { return errorCount_; }
    const unsigned char* program() const { return program_; }
    int programSize() const { return programSize_; }
    unsigned char startByte() const { return startByte_; }
    bool anchored() const { return anchored_; }
    int mustLength() const { return mustLength_; }
    // Steps one GrepLine may take, beyond which the line counts as not
    // matching: a fixed part plus a part per byte of the line.
    void setStepBudget(uint64_t fixed, uint64_t perByte) {
        budgetFixed_ = fixed;
        budgetPerByte_ = perByte;
    }

  private:
    struct Choice {
        bool star;
        int node;  // alternative branch node, or the repetition node
        const unsigned char* input;
        long count;  // repetition: largest count still to try
    };

    void setError(const char* text);
    bool tryAt(const unsigned char* s);
    long repeat(int node, const unsigned char* p) const;
    int next(int node) const;

    int errorCount_ = 0;
    char errorText_[255] = {};
    unsigned char startByte_ = 0;
    bool anchored_ = false;
    int must_ = -1;  // offset of the must-string's bytes in the program
    int mustLength_ = 0;
    unsigned char program_[ProgramSize] = {};
    int programSize_ = 0;

    const unsigned char* lineStart_ = nullptr;
    const unsigned char* input_ = nullptr;
    uint64_t steps_ = 0, budget_ = 0;
    uint64_t budgetFixed_ = uint64_t(1) << 24, budgetPerByte_ = 64;
    std::vector<Choice> stack_;
};

}  // namespace sievex

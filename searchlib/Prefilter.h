// Literals (or else a set of bytes) of which every match of a pattern
// contains at least one, found
// from the automaton's tokens, and a fast search for them. The scan uses it
// to skip lines that cannot match while still counting their line ends.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sievex {

class Dfa;

class Prefilter {
  public:
    // With fold, letters of the literals match either case.
    void build(const Dfa& dfa, bool fold);
    bool active() const { return !lits_.empty() || !ranges_.empty() || !pairFirst_.empty(); }
    // Every occurrence of a literal is a match of the pattern.
    bool exactOnly() const { return exactOnly_; }
    std::vector<std::string> literals() const;
    // Start of the first occurrence of any literal in [p, end), or end.
    const unsigned char* find(const unsigned char* p, const unsigned char* end) const;

    static constexpr size_t MaxLiterals = 16;

  private:
    struct Literal {
        std::string text;     // letters lower-cased when folding
        size_t i = 0, j = 0;  // the two bytes tested first
    };
    bool verify(const Literal& l, const unsigned char* at) const;
    const unsigned char* findAvx2(const unsigned char* p, const unsigned char* end, size_t maxLen) const;
    const unsigned char* findByte(const unsigned char* p, const unsigned char* end) const;
    const unsigned char* findByteAvx2(const unsigned char* p, const unsigned char* end) const;
    void buildByteSet(const Dfa& dfa);
    bool buildPair(const Dfa& dfa, double rivalFrequency);
    const unsigned char* findPair(const unsigned char* p, const unsigned char* end) const;
    const unsigned char* findPairAvx2(const unsigned char* p, const unsigned char* end) const;

    std::vector<Literal> lits_;
    // Without literals: byte ranges of which every match holds one byte.
    std::vector<std::pair<unsigned char, unsigned char>> ranges_;
    // Or: two adjacent bytes every match holds, the first in one set of
    // ranges and the second in the other.
    std::vector<std::pair<unsigned char, unsigned char>> pairFirst_, pairSecond_;
    bool fold_ = false;
    bool exactOnly_ = false;
};

}  // namespace sievex

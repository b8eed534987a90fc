// A literal that every match of a pattern contains, found from the
// automaton's tokens, and a fast search for it. The scan uses it to skip
// lines that cannot match while still counting their line ends.
#pragma once

#include <cstddef>
#include <string>

namespace sievex {

class Dfa;

class Prefilter {
public:
    // With fold, letters of the literal match either case.
    void build(const Dfa &dfa, bool fold);
    bool active() const { return !must_.empty(); }
    const std::string &literal() const { return must_; }
    // Start of the first occurrence in [p, end), or end.
    const unsigned char *find(const unsigned char *p, const unsigned char *end) const;

private:
    std::string must_; // letters lower-cased when fold_
    bool fold_ = false;
    size_t rare_ = 0; // index of the byte searched for first
};

} // namespace sievex

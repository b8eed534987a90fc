// The pattern parser of the automaton: egrep syntax (bare parentheses and
// bar, newline as alternation, operators and anchors valid anywhere) turned
// into postfix tokens and a table of character sets.
#include "Dfa.h"

#include <algorithm>
#include <cstring>

namespace sievex {

namespace {

CharSet wordSet() {
    CharSet s;
    for (unsigned b = 0; b < 256; ++b)
        if (isWordByte(static_cast<unsigned char>(b))) s.set(b);
    return s;
}

CharSet complement(const CharSet& s) {
    CharSet r;
    for (int i = 0; i < 8; ++i) r.w[i] = ~s.w[i];
    return r;
}

bool isAsciiLetter(unsigned c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

int Dfa::addSet(const CharSet& s) {
    // The earliest equal set is reused; sets are unique in the table, so
    // the first equal one is the only one.
    for (size_t i = 0; i < sets_.size(); ++i)
        if (sets_[i] == s) return TokSet + static_cast<int>(i);
    if (sets_.size() >= limits_.maxSets) throw GrepError("Memory exhausted");
    sets_.push_back(s);
    return TokSet + static_cast<int>(sets_.size() - 1);
}

int Dfa::lex() {
    if (lexLeft_ == 0) return TokEnd;
    unsigned c = *lexPtr_++;
    --lexLeft_;
    bool quoted = false;
    switch (c) {
    case '\n':
    case '|':
        return TokOr;
    case '^':
        return TokLineStart;
    case '$':
        return TokLineEnd;
    case '*':
        return TokStar;
    case '+':
        return TokPlus;
    case '?':
        return TokOptional;
    case '(':
        return TokOpen;
    case ')':
        return TokClose;
    case '.': {
        CharSet s = complement(CharSet{});
        s.w['\n' >> 5] &= ~(1u << ('\n' & 31));
        return addSet(s);
    }
    case '[': {
        CharSet s;
        bool invert = false;
        auto next = [&]() -> unsigned {
            if (lexLeft_ == 0) throw GrepError("Unbalanced [");
            --lexLeft_;
            return *lexPtr_++;
        };
        unsigned cur = next();
        if (cur == '^') {
            invert = true;
            cur = next();
        }
        // The first member is taken as it is, even "]" or "-".
        for (;;) {
            unsigned n = next();
            // GNU regex opens a collating element at "[." and "[=", and
            // ends the expression at "-]".
            if (cur == '[' && (n == '.' || n == '=')) gnuDiffers_ = true;
            if (n == '-') {
                unsigned e = next();
                if (e == ']') gnuDiffers_ = true;
                for (unsigned b = cur; b <= e; ++b) s.set(b);
                cur = next();
            } else {
                s.set(cur);
                cur = n;
            }
            if (cur == ']') break;
        }
        return addSet(invert ? complement(s) : s);
    }
    case '\\': {
        if (lexLeft_ == 0) throw GrepError("Unfinished \\ quote");
        c = *lexPtr_++;
        --lexLeft_;
        if (c >= '1' && c <= '9') {
            backRefNumber_ = static_cast<int>(c - '0');
            return TokBackRef;
        }
        // GNU regex counts the underscore as a word byte, and reads \s, \S,
        // \` and \' as classes and anchors.
        if (c != 0 && std::strchr("<>bBwsS`'", static_cast<int>(c))) gnuDiffers_ = true;
        switch (c) {
        case '<':
            return TokWordStart;
        case '>':
            return TokWordEnd;
        case 'b':
            return TokWordEdge;
        case 'B':
            return TokNotWordEdge;
        case 'w':
            return addSet(wordSet());
        case 'W':
            return addSet(complement(wordSet()));
        default:
            quoted = true;
            break;
        }
        break;
    }
    default:
        break;
    }
    (void)quoted;
    if (fold_ && isAsciiLetter(c)) {
        CharSet s;
        s.set(c | 0x20);
        s.set(c & ~0x20u);
        return addSet(s);
    }
    return static_cast<int>(c);
}

void Dfa::addToken(int tok) {
    if (tokens_.size() >= limits_.maxTokens) throw GrepError("Memory exhausted");
    if (tokens_.size() == tokens_.capacity()) tokens_.reserve(tokens_.empty() ? 1 : tokens_.size() * 2);
    tokens_.push_back(tok);
    if (tok == TokEmpty) {
        ++runDepth_;
    } else if (tok == TokOptional || tok == TokStar || tok == TokPlus) {
        // no change
    } else if (tok == TokConcat || tok == TokOr) {
        --runDepth_;
    } else {
        ++runDepth_;
        ++leaves_;
    }
    if (runDepth_ > depth_) depth_ = runDepth_;
}

static bool isAtomToken(int t) {
    return (t >= 0 && t < 256) || t >= TokSet || t == TokBackRef || t == TokLineStart || t == TokLineEnd ||
           (t >= TokWordStart && t <= TokNotWordEdge);
}

bool Dfa::copyGroup(int number) {
    constexpr size_t kMaxCopied = 1024;  // keeps the automaton's growth small
    if (!copying_ || fold_ || number < 1 || static_cast<size_t>(number) > groups_.size()) return false;
    const auto [from, to] = groups_[static_cast<size_t>(number - 1)];
    if (to == std::string::npos || to - from > kMaxCopied - copiedTokens_) return false;
    for (size_t i = from; i < to; ++i) {
        const int t = tokens_[i];
        if (t == TokBackRef || t == TokLineStart || t == TokLineEnd || (t >= TokWordStart && t <= TokNotWordEdge))
            return false;
    }
    copiedTokens_ += to - from;
    copiedAt_.push_back(tokens_.size());
    const std::vector<int> copy(tokens_.begin() + static_cast<std::ptrdiff_t>(from),
                                tokens_.begin() + static_cast<std::ptrdiff_t>(to));
    for (int t : copy) addToken(t);
    return true;
}

void Dfa::parseAtom() {
    if (lookahead_ == TokBackRef) {
        hadBackRef_ = true;
        if (!copyGroup(backRefNumber_)) addToken(TokBackRef);
        lookahead_ = lex();
    } else if (isAtomToken(lookahead_)) {
        addToken(lookahead_);
        lookahead_ = lex();
    } else if (lookahead_ == TokOpen) {
        if (++nesting_ > limits_.maxDepth) throw GrepError("Memory exhausted");
        const size_t group = groups_.size();
        groups_.emplace_back(tokens_.size(), std::string::npos);
        lookahead_ = lex();
        parseAlternation();
        if (lookahead_ != TokClose) throw GrepError("Unbalanced (");
        groups_[group].second = tokens_.size();
        --nesting_;
        lookahead_ = lex();
    } else {
        addToken(TokEmpty);
    }
}

void Dfa::parseRepetition() {
    parseAtom();
    while (lookahead_ == TokOptional || lookahead_ == TokStar || lookahead_ == TokPlus) {
        addToken(lookahead_);
        lookahead_ = lex();
    }
}

void Dfa::parseSequence() {
    parseRepetition();
    while (lookahead_ != TokClose && lookahead_ != TokOr && lookahead_ != TokEnd) {
        parseRepetition();
        addToken(TokConcat);
    }
}

void Dfa::parseAlternation() {
    parseSequence();
    while (lookahead_ == TokOr) {
        lookahead_ = lex();
        parseSequence();
        addToken(TokOr);
    }
}

void Dfa::parse(const char* pattern, size_t length) {
    bool copies = backRefsAsGroups_;
    for (;;) {
        lexPtr_ = reinterpret_cast<const unsigned char*>(pattern);
        lexLeft_ = length;
        nesting_ = 0;
        hadBackRef_ = false;
        exactBackRefs_ = false;
        gnuDiffers_ = false;
        copying_ = copies;
        copiedTokens_ = 0;
        copiedAt_.clear();
        groups_.clear();
        tokens_.clear();
        sets_.clear();
        depth_ = runDepth_ = leaves_ = 0;
        lookahead_ = lex();
        parseAlternation();
        if (lookahead_ != TokEnd) throw GrepError("Unbalanced )");
        // A copy stands for what GNU regex can capture only where both read
        // the pattern alike; otherwise the references stay tokens.
        if (copiedAt_.empty() || !gnuDiffers_) break;
        copies = false;
    }
    expandSingleByteGroup();
    addToken(TokEnd);
    addToken(TokConcat);
}

void Dfa::expandSingleByteGroup() {
    // One group of one byte class, matched exactly once in every match (no
    // alternation, no repetition of it), every reference copied: then the
    // references equal the group's byte, and the pattern is the alternation
    // of its forms for each byte, which the automaton decides alone.
    if (copiedAt_.empty() || groups_.size() != 1 || groups_[0].second != groups_[0].first + 1) return;
    const size_t at = groups_[0].first;
    const int tok = tokens_[at];
    if (!(tok >= 0 && tok < 256) && tok < TokSet) return;
    if (at + 1 < tokens_.size() &&
        (tokens_[at + 1] == TokStar || tokens_[at + 1] == TokPlus || tokens_[at + 1] == TokOptional))
        return;
    for (int t : tokens_)
        if (t == TokOr || t == TokBackRef) return;
    std::vector<int> bytes;
    for (unsigned b = 0; b < 256; ++b)
        if (b != '\n' && (tok < 256 ? static_cast<int>(b) == tok : sets_[static_cast<size_t>(tok - TokSet)].has(b)))
            bytes.push_back(static_cast<int>(b));
    if (bytes.empty() || bytes.size() * tokens_.size() > 4096) return;
    const std::vector<int> form = tokens_;
    tokens_.clear();
    depth_ = runDepth_ = leaves_ = 0;
    for (size_t k = 0; k < bytes.size(); ++k) {
        for (size_t i = 0; i < form.size(); ++i) {
            const bool byteHere = i == at || std::find(copiedAt_.begin(), copiedAt_.end(), i) != copiedAt_.end();
            addToken(byteHere ? bytes[k] : form[i]);
        }
        if (k > 0) addToken(TokOr);
    }
    exactBackRefs_ = true;
}

}  // namespace sievex

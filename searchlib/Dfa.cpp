// Construction and execution of the searching automaton: positions and
// follow sets from the postfix tokens, states and their transition tables
// built lazily while the text is searched, and the two-step inner loop.
#include "Dfa.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace sievex {

namespace {

bool isZeroWidth(int tok) {
    return tok == TokEmpty || tok == TokLineStart || tok == TokLineEnd ||
           (tok >= TokWordStart && tok <= TokNotWordEdge);
}

unsigned tokenConstraint(int tok) {
    switch (tok) {
    case TokLineStart:
        return LineStartConstraint;
    case TokLineEnd:
        return LineEndConstraint;
    case TokWordStart:
        return WordStartConstraint;
    case TokWordEnd:
        return WordEndConstraint;
    case TokWordEdge:
        return WordEdgeConstraint;
    case TokNotWordEdge:
        return NotWordEdgeConstraint;
    default:
        return NoConstraint;
    }
}

inline bool matchesLine(unsigned c, bool prev, bool cur) { return (c >> ((prev ? 2 : 0) + (cur ? 1 : 0) + 4)) & 1u; }
inline bool matchesWord(unsigned c, bool prev, bool cur) { return (c >> ((prev ? 2 : 0) + (cur ? 1 : 0))) & 1u; }
inline bool succeeds(unsigned c, bool pl, bool cl, bool pw, bool cw) {
    return matchesLine(c, pl, cl) && matchesWord(c, pw, cw);
}
inline bool prevLineDependent(unsigned c) { return ((c & 0xC0) >> 2) != (c & 0x30); }
inline bool prevWordDependent(unsigned c) { return ((c & 0x0C) >> 2) != (c & 0x03); }

struct ByteClasses {
    CharSet word, lf;
    unsigned char sbit[256];
    ByteClasses() {
        for (unsigned b = 0; b < 256; ++b) {
            if (isWordByte(static_cast<unsigned char>(b))) word.set(b);
            sbit[b] = isWordByte(static_cast<unsigned char>(b)) ? 2 : 1;
        }
        lf.set('\n');
        sbit[static_cast<unsigned char>('\n')] = 4;
    }
};
const ByteClasses kClasses;

// Whether ORing two constraints keeps their meaning: a constraint allows
// the line contexts of its high half combined with the word contexts of its
// low half, and the union of two such products is again one only when one
// contains the other or they share a half.
bool lossless(unsigned a, unsigned b) {
    const unsigned la = a >> 4, wa = a & 15, lb = b >> 4, wb = b & 15;
    return la == lb || wa == wb || ((la & ~lb) == 0 && (wa & ~wb) == 0) || ((lb & ~la) == 0 && (wb & ~wa) == 0);
}

// Whether constraint a allows every context that b allows.
bool covers(unsigned a, unsigned b) {
    const unsigned la = a >> 4, wa = a & 15, lb = b >> 4, wb = b & 15;
    return (lb == 0 || wb == 0) || ((lb & ~la) == 0 && (wb & ~wa) == 0);
}

// The simulation's tables grow with the square of the positions.
constexpr size_t kMaxSimulatedPositions = 1024;
// A cache generation serving fewer bytes than this per table built costs
// more in building than a simulation of the same bytes would.
constexpr int64_t kThinBytesPerTable = 2048;

struct AnalyzeEntry {
    bool nullable;
    PositionSet first, last;
};

}  // namespace

// Positions as bits: for each byte the positions that may match it, and
// for each group of eight positions and each subset of the group, the union
// of their follow sets, so that a step costs a few look-ups per word.
struct Dfa::Simulation {
    size_t words = 0;
    std::vector<uint64_t> start, accept;
    std::vector<uint64_t> byByte;  // [byte][word]
    std::vector<uint64_t> follow;  // [group][subset][word]
};

Dfa::Dfa() = default;
Dfa::~Dfa() { releaseTables(); }

void Dfa::countPositions(size_t n) {
    positionsUsed_ += n;
    if (positionsUsed_ > limits_.maxPositions) throw GrepError("Memory exhausted");
}

void Dfa::insert(PositionSet& s, Position p) {
    // Descending index order; binary search for the run of this index.
    auto it = std::lower_bound(s.begin(), s.end(), p.index, [](const Position& a, int idx) { return a.index > idx; });
    // ORing two constraints is exact only when it loses nothing (see
    // lossless); otherwise the position is kept twice, once per constraint,
    // so that no context is allowed that neither path allows.
    for (;;) {
        auto run = it;
        bool merged = false;
        for (; run != s.end() && run->index == p.index; ++run) {
            if (lossless(run->constraint, p.constraint)) {
                p.constraint |= run->constraint;
                s.erase(run);
                merged = true;
                break;
            }
        }
        if (!merged) break;
    }
    auto at = it;
    while (at != s.end() && at->index == p.index && at->constraint > p.constraint) ++at;
    s.insert(at, p);
}

void Dfa::compile(const char* pattern, size_t length) {
    if (length > MaxPatternLength)
        throw GrepError("Pattern too long (" + std::to_string(length) + " bytes; at most " +
                        std::to_string(MaxPatternLength) + ")");
    parse(pattern, length);
    analyze();
}

void Dfa::closure(PositionSet& s) {
    // expanded[i]: the constraints a zero-width position was expanded with
    // in this closure. An arrival whose constraint none of them covers is
    // expanded again, so that no path through the position is lost.
    std::vector<Position> expanded;  // (index, constraint) pairs, few in practice
    size_t i = 0;
    while (i < s.size()) {
        Position p = s[i];
        int tok = tokens_[p.index];
        if (!isZeroWidth(tok)) {
            ++i;
            continue;
        }
        s.erase(s.begin() + static_cast<std::ptrdiff_t>(i));
        bool covered = false;
        for (const Position& e : expanded) covered |= e.index == p.index && covers(e.constraint, p.constraint);
        if (covered) continue;
        expanded.push_back(p);
        unsigned c = p.constraint & tokenConstraint(tok);
        for (const Position& q : follows_[p.index]) insert(s, Position{q.index, c});
        i = 0;
    }
}

void Dfa::analyze() {
    const size_t n = tokens_.size();
    follows_.assign(n, PositionSet{});
    std::vector<AnalyzeEntry> stack;
    stack.reserve(static_cast<size_t>(depth_) + 1);
    auto addFollows = [&](const PositionSet& from, const PositionSet& to) {
        for (const Position& p : from) {
            countPositions(to.size());
            for (const Position& q : to) insert(follows_[p.index], q);
        }
    };
    for (size_t i = 0; i < n; ++i) {
        int tok = tokens_[i];
        switch (tok) {
        case TokEmpty:
            stack.push_back(AnalyzeEntry{true, {}, {}});
            break;
        case TokStar:
        case TokPlus: {
            AnalyzeEntry& e = stack.back();
            addFollows(e.last, e.first);
            if (tok == TokStar) e.nullable = true;
            break;
        }
        case TokOptional:
            stack.back().nullable = true;
            break;
        case TokConcat: {
            AnalyzeEntry r = std::move(stack.back());
            stack.pop_back();
            AnalyzeEntry& l = stack.back();
            addFollows(l.last, r.first);
            PositionSet first = l.first;
            if (l.nullable)
                for (const Position& p : r.first) insert(first, p);
            PositionSet last = r.last;
            if (r.nullable)
                for (const Position& p : l.last) insert(last, p);
            l.nullable = l.nullable && r.nullable;
            l.first = std::move(first);
            l.last = std::move(last);
            break;
        }
        case TokOr: {
            AnalyzeEntry r = std::move(stack.back());
            stack.pop_back();
            AnalyzeEntry& l = stack.back();
            l.nullable = l.nullable || r.nullable;
            for (const Position& p : r.first) insert(l.first, p);
            for (const Position& p : r.last) insert(l.last, p);
            break;
        }
        default: {
            // a leaf: literal, set, end marker, back-reference, line or word token
            Position p{static_cast<int>(i), NoConstraint};
            stack.push_back(AnalyzeEntry{tok == TokBackRef, {p}, {p}});
            break;
        }
        }
    }
    nullable_ = stack.back().nullable;
    for (size_t i = 0; i < n; ++i) {
        int tok = tokens_[i];
        if ((tok >= 0 && tok < 256) || tok >= TokSet || tok == TokEnd || tok == TokBackRef) {
            closure(follows_[i]);
            countPositions(follows_[i].size());
        }
    }
    size_t leafCount = 0;
    simulable_ = true;
    for (int tok : tokens_) {
        if (tok == TokBackRef || tok == TokLineStart || tok == TokLineEnd ||
            (tok >= TokWordStart && tok <= TokNotWordEdge))
            simulable_ = false;
        if ((tok >= 0 && tok < 256) || tok >= TokSet || tok == TokEnd) ++leafCount;
    }
    simulable_ = simulable_ && leafCount <= kMaxSimulatedPositions;
    PositionSet start;
    for (const Position& p : stack.back().first) insert(start, p);
    closure(start);
    bool wantsLine = false;
    for (const Position& p : start)
        if (prevLineDependent(p.constraint)) wantsLine = true;
    stateIndex(start, wantsLine, false);
}

int Dfa::stateIndex(const PositionSet& s, bool line, bool word) {
    uint32_t hash = 0;
    for (const Position& p : s) hash ^= static_cast<uint32_t>(p.index) + p.constraint;
    auto range = stateHash_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        const DfaState& st = states_[static_cast<size_t>(it->second)];
        if (st.line == line && st.word == word && st.elems == s) return it->second;
    }
    if (states_.size() >= limits_.maxStates) throw GrepError("Memory exhausted");
    countPositions(s.size());
    if (states_.size() == states_.capacity()) states_.reserve(states_.empty() ? 1 : states_.size() * 2);
    DfaState st;
    st.hash = hash;
    st.elems = s;
    st.line = line;
    st.word = word;
    for (const Position& p : s) {
        int tok = tokens_[p.index];
        if (tok == TokEnd) {
            unsigned c = p.constraint;
            if (succeeds(c, line, false, word, false) || succeeds(c, line, true, word, false) ||
                succeeds(c, line, false, word, true) || succeeds(c, line, true, word, true))
                st.accepting |= c;
            // success bits per end entry, so that two kept apart stay exact
            if (succeeds(c, line, true, word, false)) st.success |= 4;
            if (succeeds(c, line, false, word, true)) st.success |= 2;
            if (succeeds(c, line, false, word, false)) st.success |= 1;
        } else if (tok == TokBackRef) {
            st.accepting = NoConstraint;
            st.backRef = true;
            st.success = 7;
        }
    }
    int index = static_cast<int>(states_.size());
    states_.push_back(std::move(st));
    stateHash_.emplace(hash, index);
    return index;
}

void Dfa::transitions(int s, int* trans) {
    const DfaState& st = states_[static_cast<size_t>(s)];
    const bool pl = st.line, pw = st.word;
    std::vector<CharSet> labels;
    std::vector<PositionSet> groups;
    for (const Position& pos : st.elems) {
        int tok = tokens_[pos.index];
        CharSet matches;
        if (tok >= 0 && tok < 256)
            matches.set(static_cast<unsigned>(tok));
        else if (tok >= TokSet)
            matches = sets_[static_cast<size_t>(tok - TokSet)];
        else
            continue;
        if (pos.constraint != NoConstraint) {
            if (!matchesLine(pos.constraint, pl, true)) matches.w['\n' >> 5] &= ~(1u << ('\n' & 31));
            if (!matchesLine(pos.constraint, pl, false))
                for (int j = 0; j < 8; ++j) matches.w[j] &= kClasses.lf.w[j];
            if (!matchesWord(pos.constraint, pw, true))
                for (int j = 0; j < 8; ++j) matches.w[j] &= ~kClasses.word.w[j];
            if (!matchesWord(pos.constraint, pw, false))
                for (int j = 0; j < 8; ++j) matches.w[j] &= kClasses.word.w[j];
            if (matches == CharSet{}) continue;
        }
        size_t j = 0;
        const size_t ngroups = labels.size();
        for (; j < ngroups; ++j) {
            CharSet inter, left, rest;
            bool interf = false, leftf = false, restf = false;
            for (int k = 0; k < 8; ++k) {
                inter.w[k] = matches.w[k] & labels[j].w[k];
                left.w[k] = labels[j].w[k] & ~matches.w[k];
                rest.w[k] = matches.w[k] & ~labels[j].w[k];
                interf |= inter.w[k] != 0;
                leftf |= left.w[k] != 0;
                restf |= rest.w[k] != 0;
            }
            if (!interf) continue;
            if (leftf) {
                labels.push_back(left);
                groups.push_back(groups[j]);
                labels[j] = inter;
            }
            groups[j].push_back(pos);
            matches = rest;
            if (!restf) break;
        }
        if (j == ngroups && matches != CharSet{}) {
            labels.push_back(matches);
            groups.push_back(PositionSet{pos});
        }
    }

    // A copy: creating states below may move the state table.
    const PositionSet zero = states_[0].elems;
    // Bytes outside every group go to a state holding the positions of state 0.
    {
        bool wantsLine = false, wantsWord = false;
        for (const Position& p : zero) {
            wantsLine |= prevLineDependent(p.constraint);
            wantsWord |= prevWordDependent(p.constraint);
        }
        PositionSet f = zero;
        int plain = stateIndex(f, false, false);
        int onLine = wantsLine ? stateIndex(f, true, false) : plain;
        int onWord = wantsWord ? stateIndex(f, false, true) : plain;
        for (unsigned b = 0; b < 256; ++b) trans[b] = isWordByte(static_cast<unsigned char>(b)) ? onWord : plain;
        trans[static_cast<unsigned char>('\n')] = onLine;
    }
    PositionSet follows;
    for (size_t g = 0; g < labels.size(); ++g) {
        follows.clear();
        for (const Position& p : groups[g])
            for (const Position& q : follows_[p.index]) insert(follows, q);
        for (const Position& q : zero) insert(follows, q);
        bool wantsLine = false, wantsWord = false;
        if (labels[g].has('\n'))
            for (const Position& p : follows) wantsLine |= prevLineDependent(p.constraint);
        bool hasWord = false;
        for (int k = 0; k < 8; ++k) hasWord |= (labels[g].w[k] & kClasses.word.w[k]) != 0;
        if (hasWord)
            for (const Position& p : follows) wantsWord |= prevWordDependent(p.constraint);
        int plain = stateIndex(follows, false, false);
        int onLine = wantsLine ? stateIndex(follows, true, false) : plain;
        int onWord = wantsWord ? stateIndex(follows, false, true) : plain;
        for (unsigned b = 0; b < 256; ++b) {
            if (!labels[g].has(b)) continue;
            if (b == '\n')
                trans[b] = onLine;
            else if (isWordByte(static_cast<unsigned char>(b)))
                trans[b] = onWord;
            else
                trans[b] = plain;
        }
    }
}

void Dfa::releaseTables() {
    for (int* t : realTrans_) delete[] t;
    for (int* t : fails_) delete[] t;
    realTrans_.clear();
    fails_.clear();
    trans_ = nullptr;
}

void Dfa::growTables(int upTo) {
    if (upTo < tableCap_) return;
    int cap = tableCap_ ? tableCap_ : 1;
    while (upTo >= cap) cap *= 2;
    realTrans_.resize(static_cast<size_t>(cap) + 1, nullptr);
    fails_.resize(static_cast<size_t>(cap), nullptr);
    success_.resize(static_cast<size_t>(cap), 0);
    newlines_.resize(static_cast<size_t>(cap), 0);
    trans_ = realTrans_.data() + 1;
    tableCap_ = cap;
}

void Dfa::buildState(int s) {
    if (tablesBuilt_ >= discardLimit_) {
        for (int i = 0; i < tableCap_; ++i) {
            delete[] trans_[i];
            trans_[i] = nullptr;
            delete[] fails_[static_cast<size_t>(i)];
            fails_[static_cast<size_t>(i)] = nullptr;
        }
        tablesBuilt_ = 0;
    }
    ++tablesBuilt_;
    ++tablesBuiltTotal_;
    const int bits = states_[static_cast<size_t>(s)].success;
    std::unique_ptr<int[]> table(new int[256]);
    transitions(s, table.get());
    int maxState = 0;
    for (int b = 0; b < 256; ++b) maxState = std::max(maxState, table[b]);
    growTables(std::max(maxState, s));
    success_[static_cast<size_t>(s)] = bits;
    newlines_[static_cast<size_t>(s)] = table[static_cast<unsigned char>('\n')];
    table[static_cast<unsigned char>('\n')] = -1;
    if (states_[static_cast<size_t>(s)].accepting != 0)
        fails_[static_cast<size_t>(s)] = table.release();
    else
        trans_[s] = table.release();
}

void Dfa::buildStateZero() {
    tableCap_ = 0;
    growTables(0);
    tablesBuilt_ = 0;
    buildState(0);
}

const int* Dfa::plainTableOfStateZero() {
    if (!trans_) buildStateZero();
    if (!trans_[0] && !fails_[0]) buildState(0);
    return trans_[0];
}

bool Dfa::thrashing(int64_t scanned) {
    // Called with the cache full. Two generations in a row that each served
    // few bytes per table mean that the text keeps reaching new states.
    const bool thin = scanned - scannedAtDiscard_ < kThinBytesPerTable * tablesBuilt_;
    scannedAtDiscard_ = scanned;
    thinGenerations_ = thin ? thinGenerations_ + 1 : 0;
    if (!simulable_ || thinGenerations_ < 2) return false;

    std::vector<int> bit(tokens_.size(), -1);
    size_t n = 0;
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const int tok = tokens_[i];
        if ((tok >= 0 && tok < 256) || tok >= TokSet || tok == TokEnd) bit[i] = static_cast<int>(n++);
    }
    auto sim = std::make_unique<Simulation>();
    const size_t w = (n + 63) / 64, groups = (n + 7) / 8;
    sim->words = w;
    sim->start.assign(w, 0);
    sim->accept.assign(w, 0);
    sim->byByte.assign(256 * w, 0);
    sim->follow.assign(groups * 256 * w, 0);
    std::vector<uint64_t> follows(n * w, 0);
    auto setBit = [](uint64_t* v, int b) { v[b >> 6] |= uint64_t(1) << (b & 63); };
    for (size_t i = 0; i < tokens_.size(); ++i) {
        const int b = bit[i], tok = tokens_[i];
        if (b < 0) continue;
        if (tok == TokEnd)
            setBit(sim->accept.data(), b);
        else
            for (unsigned c = 0; c < 256; ++c)
                if (c != '\n' &&
                    (tok < 256 ? static_cast<int>(c) == tok : sets_[static_cast<size_t>(tok - TokSet)].has(c)))
                    setBit(&sim->byByte[c * w], b);
        for (const Position& q : follows_[i])
            if (bit[static_cast<size_t>(q.index)] >= 0)
                setBit(&follows[static_cast<size_t>(b) * w], bit[static_cast<size_t>(q.index)]);
    }
    for (const Position& p : states_[0].elems)
        if (bit[static_cast<size_t>(p.index)] >= 0) setBit(sim->start.data(), bit[static_cast<size_t>(p.index)]);
    for (size_t g = 0; g < groups; ++g)
        for (unsigned v = 1; v < 256; ++v) {
            const size_t pos = g * 8 + static_cast<size_t>(__builtin_ctz(v));
            uint64_t* out = &sim->follow[(g * 256 + v) * w];
            const uint64_t* rest = &sim->follow[(g * 256 + (v & (v - 1))) * w];
            for (size_t k = 0; k < w; ++k) out[k] = rest[k] | (pos < n ? follows[pos * w + k] : 0);
        }
    sim_ = std::move(sim);
    simulating_ = true;
    return true;
}

unsigned char* Dfa::simulate(unsigned char* p, unsigned char* end, int64_t* lineCounter) const {
    const Simulation& sim = *sim_;
    const size_t w = sim.words;
    const uint64_t* byByte = sim.byByte.data();
    const uint64_t* follow = sim.follow.data();
    if (p >= end) return nullptr;
    bool accepts = false;
    for (size_t k = 0; k < w; ++k) accepts |= (sim.start[k] & sim.accept[k]) != 0;
    if (accepts) return p;  // the empty match at the line start
    if (w == 1) {
        const uint64_t start = sim.start[0], accept = sim.accept[0];
        uint64_t d = start;
        for (;;) {
            const unsigned char c = *p++;
            if (c == '\n') {
                if (p > end) return nullptr;  // the sentinel
                if (lineCounter) ++*lineCounter;
                if (p == end) return nullptr;
                d = start;
                continue;
            }
            uint64_t x = d & byByte[c];
            d = start;
            while (x) {
                const unsigned g = static_cast<unsigned>(__builtin_ctzll(x)) >> 3;
                d |= follow[g * 256 + ((x >> (g * 8)) & 0xFF)];
                x &= ~(uint64_t(0xFF) << (g * 8));
            }
            if (d & accept) return p;
        }
    }
    std::vector<uint64_t> d(sim.start), x(w);
    for (;;) {
        const unsigned char c = *p++;
        if (c == '\n') {
            if (p > end) return nullptr;
            if (lineCounter) ++*lineCounter;
            if (p == end) return nullptr;
            d = sim.start;
            continue;
        }
        for (size_t k = 0; k < w; ++k) {
            x[k] = d[k] & byByte[c * w + k];
            d[k] = sim.start[k];
        }
        for (size_t k = 0; k < w; ++k)
            for (uint64_t bits = x[k]; bits;) {
                const unsigned g = static_cast<unsigned>(__builtin_ctzll(bits)) >> 3;
                const uint64_t* f = &follow[((k * 8 + g) * 256 + ((bits >> (g * 8)) & 0xFF)) * w];
                for (size_t j = 0; j < w; ++j) d[j] |= f[j];
                bits &= ~(uint64_t(0xFF) << (g * 8));
            }
        bool hit = false;
        for (size_t k = 0; k < w; ++k) hit |= (d[k] & sim.accept[k]) != 0;
        if (hit) return p;
    }
}

unsigned char* Dfa::execute(unsigned char* begin, unsigned char* end, int64_t* lineCounter, bool* backRef) {
    *end = '\n';
    unsigned char* m =
        simulating_ ? simulate(begin, end, lineCounter) : executeTables(begin, end, lineCounter, backRef);
    scanned_ += (m ? m : end) - begin;
    return m;
}

unsigned char* Dfa::executeTables(unsigned char* begin, unsigned char* end, int64_t* lineCounter, bool* backRef) {
    if (!trans_) buildStateZero();
    const unsigned char* sbit = kClasses.sbit;
    int s = 0, s1 = 0;
    unsigned char* p = begin;
    const unsigned char* counted = nullptr;  // the last LF counted
    *end = '\n';
    for (;;) {
        int** trans = trans_;
        const int* t = trans[s];
        if (t) {
            do {
                // Bytes on which the state loops to itself are skipped
                // without the state-to-table dependency of the steps below.
                // State 0 also restarts itself after a LF, so it skips
                // whole lines, counting their LFs (never the sentinel).
                if (s == 0) {
                    for (;;) {
                        while (t[*p] == 0) ++p;
                        if (*p != '\n' || p >= end) break;
                        counted = p++;
                        if (lineCounter) ++*lineCounter;
                    }
                } else {
                    while (t[*p] == s) ++p;
                }
                s1 = t[*p++];
                t = trans[s1];
                if (!t) {
                    std::swap(s, s1);
                    goto lastWasS1;
                }
                s = t[*p++];
            } while ((t = trans[s]) != nullptr);
        }
    lastWasS1:
        if (s >= 0 && p <= end && fails_[static_cast<size_t>(s)]) {
            if (success_[static_cast<size_t>(s)] & sbit[*p]) {
                if (backRef) *backRef = states_[static_cast<size_t>(s)].backRef;
                return p;
            }
            s1 = s;
            s = fails_[static_cast<size_t>(s)][*p++];
            continue;
        }
        if (p > end) return nullptr;
        if (p > begin && p[-1] == '\n' && counted != p - 1) {
            counted = p - 1;
            if (lineCounter) ++*lineCounter;
        }
        if (p == end) return nullptr;
        if (s >= 0) {
            if (tablesBuilt_ >= discardLimit_ && thrashing(scanned_ + (p - begin))) {
                // Every LF before p is counted: the simulation takes the
                // line up again from its start.
                unsigned char* lineStart = p;
                while (lineStart > begin && lineStart[-1] != '\n') --lineStart;
                return simulate(lineStart, end, lineCounter);
            }
            buildState(s);
            continue;
        }
        s = 0;
    }
}

}  // namespace sievex

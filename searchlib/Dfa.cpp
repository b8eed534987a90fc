// Construction and execution of the searching automaton: positions and
// follow sets from the postfix tokens, states and their transition tables
// built lazily while the text is searched, the two-step inner loop, and the
// bit-parallel simulation the search goes on by when the tables cost too
// much.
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

// The search goes on by the simulation once building tables has cost
// about twice what simulating every byte searched so far would have, plus
// a fixed allowance of some milliseconds: the automaton then never costs
// more than a constant times the simulation, which is linear in the text.
// A unit of table work (an element touched) costs about as much as
// simulating seven words of entries.
constexpr int64_t kSimulatedWordsPerWork = 4;
constexpr int64_t kWorkAllowance = int64_t(1) << 20;

// A mixing hash of a position set and the state's flags: states of a wide
// gap differ in which of many positions they hold, which an XOR of the
// positions folds into a few dozen values.
uint64_t hashOf(const PositionSet& s, bool line, bool word) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (line ? 1u : 0u) ^ (word ? 2u : 0u);
    for (const Position& p : s) {
        h ^= (static_cast<uint64_t>(static_cast<uint32_t>(p.index)) << 8) | p.constraint;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

// Byte classes of the simulation: other byte, word byte, LF.
enum : unsigned { OtherClass = 0, WordClass = 1, LineClass = 2 };
unsigned classOf(unsigned char c) { return c == '\n' ? LineClass : isWordByte(c) ? WordClass : OtherClass; }

struct AnalyzeEntry {
    bool nullable;
    PositionSet first, last;
};

}  // namespace

// The simulation of the positions as bits. An entry is a position with one
// of its constraints; entries are numbered in pattern order, so that most
// follow the entry before them and a step is a shift of the active bits,
// with the other follows (loops, ends of alternatives) ORed in from short
// lists. A state of the automaton is the set of active entries plus the
// class of the byte before them, which the simulation keeps as it goes.
struct Dfa::Simulation {
    size_t words = 0;
    std::vector<uint64_t> start;      // entries active at every byte
    std::vector<uint64_t> allow;      // [previous class][byte][word]: entries that may take the byte
    std::vector<uint64_t> accept;     // [previous class][next class][word]: end entries that succeed
    std::vector<uint64_t> backRefs;   // back-reference entries: a candidate at once
    std::vector<uint64_t> chain;      // entries followed by the next entry
    std::vector<uint64_t> irregular;  // entries with other follows
    std::vector<uint32_t> extraAt;    // per entry: its other follows, as (word, bits) pairs
    std::vector<std::pair<uint32_t, uint64_t>> extras;
    size_t startHi = 0, acceptLo = 0, acceptHi = 0;
    int64_t pollEvery = 4096;                   // bytes between stop polls
    std::vector<uint64_t> active, next, taken;  // a search's vectors, kept for the next
};

Dfa::Dfa() = default;
Dfa::~Dfa() { releaseTables(); }

void Dfa::pollAfter(size_t work) {
    // The work between two polls: elements of sets touched, a few
    // nanoseconds each, so that polls come well within a millisecond while
    // costing nothing next to the work.
    constexpr size_t kWorkPerPoll = size_t(1) << 16;
    pollWork_ += work;
    if (pollWork_ < kWorkPerPoll) return;
    pollWork_ = 0;
    if (stopPoll_ && stopPoll_()) throw ScanStopped{};
}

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
    work_ += (s.end() - at) + 1;
    s.insert(at, p);
}

void Dfa::nextMark() {
    if (seen_.size() < tokens_.size()) seen_.assign(tokens_.size(), 0);
    if (++seenMark_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        seenMark_ = 1;
    }
}

void Dfa::gather(std::vector<Position>& adds, const PositionSet& from) {
    // Unions of follow sets repeat positions a lot, and one that arrives
    // again without a constraint changes nothing: it is dropped here, so
    // that a union of thousands of sets of thousands is not copied first.
    for (const Position& q : from) {
        if (q.constraint == NoConstraint) {
            uint32_t& mark = seen_[static_cast<size_t>(q.index)];
            if (mark == seenMark_) continue;
            mark = seenMark_;
        }
        adds.push_back(q);
    }
    pollAfter(from.size());
}

void Dfa::insertAll(PositionSet& s, std::vector<Position>& adds) {
    // As insert for each of adds in turn, but in one pass: the positions
    // of one index meet only each other, so each run of an index is
    // settled apart, in the order its positions arrived. adds hold no
    // unconstrained position twice (see gather).
    std::stable_sort(adds.begin(), adds.end(), [](const Position& a, const Position& b) { return a.index > b.index; });
    work_ += static_cast<int64_t>(s.size() + 2 * adds.size());
    PositionSet out, run;
    out.reserve(s.size() + adds.size());
    size_t i = 0, j = 0;
    while (i < s.size() || j < adds.size()) {
        const int index = i == s.size()      ? adds[j].index
                          : j == adds.size() ? s[i].index
                                             : std::max(s[i].index, adds[j].index);
        run.clear();
        while (i < s.size() && s[i].index == index) run.push_back(s[i++]);
        for (; j < adds.size() && adds[j].index == index; ++j) {
            Position p = adds[j];
            for (bool merged = true; merged;) {
                merged = false;
                for (auto k = run.begin(); k != run.end(); ++k)
                    if (lossless(k->constraint, p.constraint)) {
                        p.constraint |= k->constraint;
                        run.erase(k);
                        merged = true;
                        break;
                    }
            }
            auto at = run.begin();
            while (at != run.end() && at->constraint > p.constraint) ++at;
            run.insert(at, p);
        }
        out.insert(out.end(), run.begin(), run.end());
    }
    s.swap(out);
}

void Dfa::compile(const char* pattern, size_t length) {
    if (length > MaxPatternLength)
        throw GrepError("Pattern too long (" + std::to_string(length) + " bytes; at most " +
                        std::to_string(MaxPatternLength) + ")");
    releaseTables();
    states_.clear();
    stateHash_.clear();
    stateElements_ = 0;
    positionsUsed_ = 0;
    tableCap_ = tablesBuilt_ = 0;
    sim_.reset();
    simulating_ = false;
    scanned_ = 0;
    parse(pattern, length);
    analyze();
    work_ = 0;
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
        pollAfter(s.size() + expanded.size());
        bool covered = false;
        for (const Position& e : expanded) covered |= e.index == p.index && covers(e.constraint, p.constraint);
        if (covered) continue;
        expanded.push_back(p);
        unsigned c = p.constraint & tokenConstraint(tok);
        for (const Position& q : follows_[p.index]) insert(s, Position{q.index, c});
        pollAfter(s.size() * (follows_[p.index].size() + 1));
        i = 0;
    }
}

void Dfa::analyze() {
    const size_t n = tokens_.size();
    follows_.assign(n, PositionSet{});
    std::vector<AnalyzeEntry> stack;
    stack.reserve(static_cast<size_t>(depth_) + 1);
    // Every position here is still without a constraint, and the operands
    // of an operator hold disjoint positions, the right one's all after the
    // left one's. So first and last sets are kept in ascending order, where
    // a union is an append. Follow sets are ascending too: an addition of
    // later positions, the usual one, is an append that keeps a set in
    // order without repeats; after any other the set is sorted now and then
    // and at the end. Inserting in order, or sorting every set as it grows,
    // costs a pattern like a?a?a?... many times the size of its follow sets.
    std::vector<size_t> orderedSize(n, 0);  // a set of this size is in order
    auto order = [&](size_t i) {
        PositionSet& f = follows_[i];
        if (orderedSize[i] != f.size()) {
            std::sort(f.begin(), f.end(), [](const Position& a, const Position& b) { return a.index < b.index; });
            f.erase(std::unique(f.begin(), f.end(),
                                [](const Position& a, const Position& b) { return a.index == b.index; }),
                    f.end());
        }
        orderedSize[i] = f.size();
    };
    auto unite = [](PositionSet& a, const PositionSet& b) {
        const size_t mid = a.size();
        a.insert(a.end(), b.begin(), b.end());
        if (mid == 0 || b.empty() || a[mid - 1].index < b.front().index) return;
        // not after each other after all: merge
        auto before = [](const Position& x, const Position& y) { return x.index < y.index; };
        std::inplace_merge(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(mid), a.end(), before);
        a.erase(std::unique(a.begin(), a.end()), a.end());
    };
    auto addFollows = [&](const PositionSet& from, const PositionSet& to) {
        if (to.empty()) return;
        countPositions(from.size() * to.size());
        for (const Position& p : from) {
            const size_t i = static_cast<size_t>(p.index);
            PositionSet& f = follows_[i];
            const bool after = orderedSize[i] == f.size() && (f.empty() || f.back().index < to.front().index);
            if (to.size() == 1)
                f.push_back(to[0]);  // the usual addition, as in a?a?a?..., at a fraction of a range's cost
            else
                f.insert(f.end(), to.begin(), to.end());
            if (after)
                orderedSize[i] = f.size();
            else if (f.size() > 2 * orderedSize[i] + 64)
                order(i);
        }
        pollAfter(from.size() * to.size());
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
            if (l.nullable) unite(l.first, r.first);
            if (r.nullable)
                unite(l.last, r.last);
            else
                l.last = std::move(r.last);
            l.nullable = l.nullable && r.nullable;
            break;
        }
        case TokOr: {
            AnalyzeEntry r = std::move(stack.back());
            stack.pop_back();
            AnalyzeEntry& l = stack.back();
            l.nullable = l.nullable || r.nullable;
            unite(l.first, r.first);
            unite(l.last, r.last);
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
        order(i);
        std::reverse(follows_[i].begin(), follows_[i].end());
        pollAfter(follows_[i].size());
    }
    for (size_t i = 0; i < n; ++i) {
        int tok = tokens_[i];
        if ((tok >= 0 && tok < 256) || tok >= TokSet || tok == TokEnd || tok == TokBackRef) {
            closure(follows_[i]);
            countPositions(follows_[i].size());
            pollAfter(follows_[i].size());
        }
    }
    // Simulating a byte costs a step over each word of entries, and the
    // follows of the active entries that are not the next: a share of all.
    const size_t words = (static_cast<size_t>(leaves_) + 63) / 64;
    size_t follows = 0;
    for (const PositionSet& f : follows_) follows += std::min(f.size(), words);
    simulatedWords_ = static_cast<int64_t>(words + 4 + follows / 16);
    PositionSet start(stack.back().first.rbegin(), stack.back().first.rend());
    closure(start);
    bool wantsLine = false;
    for (const Position& p : start)
        if (prevLineDependent(p.constraint)) wantsLine = true;
    stateIndex(start, wantsLine, false);
}

int Dfa::stateIndex(const PositionSet& s, bool line, bool word) {
    const uint64_t hash = hashOf(s, line, word);
    work_ += static_cast<int64_t>(s.size());
    auto range = stateHash_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
        const DfaState& st = states_[static_cast<size_t>(it->second)];
        work_ += static_cast<int64_t>(s.size());
        if (st.line == line && st.word == word && st.elems == s) return it->second;
    }
    // Past the caps the search goes on by the simulation (state 0 is made
    // whatever they say).
    if (!states_.empty() &&
        (states_.size() >= limits_.maxStates || stateElements_ + s.size() > limits_.maxStateElements))
        throw StatesFull{};
    stateElements_ += s.size();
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
        pollAfter(labels.size() + 1);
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
    std::vector<Position> adds;
    for (size_t g = 0; g < labels.size(); ++g) {
        follows.clear();
        adds.clear();
        nextMark();
        size_t offered = zero.size();
        for (const Position& p : groups[g]) {
            gather(adds, follows_[p.index]);
            offered += follows_[p.index].size();
        }
        gather(adds, zero);
        work_ += static_cast<int64_t>(offered / 4);
        insertAll(follows, adds);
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
    work_ += 256;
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

bool Dfa::tablesCostTooMuch(int64_t scanned) const {
    return work_ > simulatedWords_ * scanned / kSimulatedWordsPerWork + kWorkAllowance;
}

void Dfa::startSimulation() {
    // The entries: every position with a constraint it is reached with,
    // from the start set and the follow sets, in pattern order.
    std::vector<Position> entries;
    auto isEntry = [&](int tok) {
        return (tok >= 0 && tok < 256) || tok >= TokSet || tok == TokEnd || tok == TokBackRef;
    };
    for (const Position& p : states_[0].elems) entries.push_back(p);
    for (size_t i = 0; i < tokens_.size(); ++i)
        if (isEntry(tokens_[i]))
            for (const Position& q : follows_[i]) entries.push_back(q);
    std::sort(entries.begin(), entries.end(), [](const Position& x, const Position& y) {
        return x.index != y.index ? x.index < y.index : x.constraint > y.constraint;
    });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    auto entryOf = [&](const Position& p) {
        auto it = std::lower_bound(entries.begin(), entries.end(), p, [](const Position& x, const Position& y) {
            return x.index != y.index ? x.index < y.index : x.constraint > y.constraint;
        });
        return static_cast<size_t>(it - entries.begin());
    };

    const size_t n = entries.size(), w = (n + 63) / 64;
    auto sim = std::make_unique<Simulation>();
    sim->words = w;
    sim->start.assign(w, 0);
    sim->allow.assign(3 * 256 * w, 0);
    sim->accept.assign(3 * 3 * w, 0);
    sim->backRefs.assign(w, 0);
    sim->chain.assign(w, 0);
    sim->irregular.assign(w, 0);
    sim->extraAt.assign(n + 1, 0);
    auto setBit = [](uint64_t* v, size_t b) { v[b >> 6] |= uint64_t(1) << (b & 63); };
    for (const Position& p : states_[0].elems) setBit(sim->start.data(), entryOf(p));

    std::vector<size_t> follow;
    for (size_t e = 0; e < n; ++e) {
        if ((e & 255) == 255 && stopPoll_ && stopPoll_()) throw ScanStopped{};
        const Position& p = entries[e];
        const int tok = tokens_[static_cast<size_t>(p.index)];
        const unsigned c = p.constraint;
        for (unsigned prev = 0; prev < 3; ++prev) {
            const bool pl = prev == LineClass, pw = prev == WordClass;
            if (tok == TokEnd) {
                for (unsigned next = 0; next < 3; ++next)
                    if (succeeds(c, pl, next == LineClass, pw, next == WordClass))
                        setBit(&sim->accept[(prev * 3 + next) * w], e);
            } else if (tok != TokBackRef) {
                // A LF ends the line before any entry may take it.
                for (unsigned b = 0; b < 256; ++b) {
                    if (b == '\n') continue;
                    const bool has =
                        tok < 256 ? static_cast<int>(b) == tok : sets_[static_cast<size_t>(tok - TokSet)].has(b);
                    if (has && succeeds(c, pl, false, pw, isWordByte(static_cast<unsigned char>(b))))
                        setBit(&sim->allow[(prev * 256 + b) * w], e);
                }
            }
        }
        if (tok == TokBackRef) setBit(sim->backRefs.data(), e);
        // Its follows, the next entry apart when it is one of them.
        follow.clear();
        if (tok != TokEnd && tok != TokBackRef)
            for (const Position& q : follows_[static_cast<size_t>(p.index)]) follow.push_back(entryOf(q));
        std::sort(follow.begin(), follow.end());
        sim->extraAt[e] = static_cast<uint32_t>(sim->extras.size());
        bool chained = false;
        for (size_t f : follow) {
            if (f == e + 1) {
                chained = true;
                continue;
            }
            const uint32_t word = static_cast<uint32_t>(f >> 6);
            const uint64_t bit = uint64_t(1) << (f & 63);
            if (sim->extras.size() > sim->extraAt[e] && sim->extras.back().first == word)
                sim->extras.back().second |= bit;
            else
                sim->extras.emplace_back(word, bit);
        }
        if (chained) setBit(sim->chain.data(), e);
        if (sim->extras.size() > sim->extraAt[e]) setBit(sim->irregular.data(), e);
    }
    sim->extraAt[n] = static_cast<uint32_t>(sim->extras.size());
    for (size_t k = 0; k < w; ++k)
        if (sim->start[k]) sim->startHi = k + 1;
    sim->acceptLo = w;
    for (size_t k = 0; k < w; ++k) {
        uint64_t any = sim->backRefs[k];
        for (size_t i = 0; i < 9; ++i) any |= sim->accept[i * w + k];
        if (any) {
            sim->acceptLo = std::min(sim->acceptLo, k);
            sim->acceptHi = k + 1;
        }
    }
    // Polls come about every million units of work: a step costs a few
    // units a word, and each active entry's other follows a unit a word.
    const int64_t perByte = static_cast<int64_t>(4 * w + sim->extras.size());
    sim->pollEvery = std::clamp<int64_t>((int64_t(1) << 20) / perByte, 1, 4096);
    sim_ = std::move(sim);
    simulating_ = true;
    releaseTables();
}

unsigned char* Dfa::simulate(unsigned char* p, unsigned char* end, int64_t* lineCounter, bool* backRef) {
    const Simulation& sim = *sim_;
    const size_t w = sim.words;
    const uint64_t* allow = sim.allow.data();
    const uint64_t* accept = sim.accept.data();
    const auto* extras = sim.extras.data();
    const uint32_t* extraAt = sim.extraAt.data();
    unsigned char* pollAt = p + sim.pollEvery;
    auto poll = [&] {
        pollAt = p + sim.pollEvery;
        if (stopPoll_ && stopPoll_()) throw ScanStopped{};
    };
    if (p >= end) return nullptr;
    if (w == 1) {
        const uint64_t start = sim.start[0], chain = sim.chain[0], irregular = sim.irregular[0],
                       backRefs = sim.backRefs[0];
        uint64_t d = start;
        unsigned prev = LineClass;
        for (;;) {
            const unsigned char c = *p;
            const unsigned cls = classOf(c);
            if (d & (backRefs | accept[prev * 3 + cls])) {
                if (backRef) *backRef = (d & backRefs) != 0;
                return p;
            }
            ++p;
            if (cls == LineClass) {
                if (p > end) return nullptr;  // the sentinel
                if (lineCounter) ++*lineCounter;
                if (p == end) return nullptr;
                d = start;
                prev = LineClass;
                if (p >= pollAt) poll();
                continue;
            }
            const uint64_t x = d & allow[prev * 256 + c];
            d = ((x & chain) << 1) | start;
            for (uint64_t bits = x & irregular; bits; bits &= bits - 1) {
                const size_t e = static_cast<size_t>(__builtin_ctzll(bits));
                for (uint32_t i = extraAt[e]; i < extraAt[e + 1]; ++i) d |= extras[i].second;
            }
            prev = cls;
            if (p >= pollAt) poll();
        }
    }
    // Several words: both vectors are zero from their hi word on, and a
    // step touches only the words below it, so short lines stay cheap.
    Simulation& vectors = *sim_;
    vectors.active = sim.start;
    vectors.next.assign(w, 0);
    vectors.taken.resize(w + 1);
    uint64_t *d = vectors.active.data(), *nx = vectors.next.data(), *x = vectors.taken.data();
    size_t hi = sim.startHi, nhi = 0;
    unsigned prev = LineClass;
    const uint64_t* chain = sim.chain.data();
    const uint64_t* irregular = sim.irregular.data();
    const uint64_t* start = sim.start.data();
    const uint64_t* backRefs = sim.backRefs.data();
    for (;;) {
        const unsigned char c = *p;
        const unsigned cls = classOf(c);
        {
            const uint64_t* acc = accept + (prev * 3 + cls) * w;
            const size_t top = std::min(hi, sim.acceptHi);
            bool hit = false, viaBackRef = false;
            for (size_t k = sim.acceptLo; k < top; ++k) {
                viaBackRef |= (d[k] & backRefs[k]) != 0;
                hit |= (d[k] & (acc[k] | backRefs[k])) != 0;
            }
            if (hit) {
                if (backRef) *backRef = viaBackRef;
                return p;
            }
        }
        ++p;
        if (cls == LineClass) {
            if (p > end) return nullptr;
            if (lineCounter) ++*lineCounter;
            if (p == end) return nullptr;
            std::fill(d, d + hi, 0);
            std::copy(start, start + sim.startHi, d);
            hi = sim.startHi;
            prev = LineClass;
            if (p >= pollAt) poll();
            continue;
        }
        const uint64_t* row = allow + (prev * 256 + c) * w;
        // Loops without a carried dependency, which the compiler can widen.
        uint64_t others = 0;
        for (size_t k = 0; k < hi; ++k) {
            x[k] = d[k] & row[k];
            others |= x[k] & irregular[k];
        }
        x[hi] = 0;  // x has a spare word
        const size_t top = std::max(sim.startHi, std::min(hi + 1, w));
        nx[0] = start[0] | ((x[0] & chain[0]) << 1);
        for (size_t k = 1; k < top; ++k)
            nx[k] = start[k] | ((x[k] & chain[k]) << 1) | ((x[k - 1] & chain[k - 1]) >> 63);
        std::fill(nx + top, nx + std::max(top, nhi), 0);
        nhi = top;
        if (others)
            for (size_t k = 0; k < hi; ++k)
                for (uint64_t bits = x[k] & irregular[k]; bits; bits &= bits - 1) {
                    const size_t e = k * 64 + static_cast<size_t>(__builtin_ctzll(bits));
                    for (uint32_t i = extraAt[e]; i < extraAt[e + 1]; ++i) {
                        nx[extras[i].first] |= extras[i].second;
                        nhi = std::max<size_t>(nhi, extras[i].first + 1);
                    }
                }
        while (nhi > 0 && nx[nhi - 1] == 0) --nhi;
        std::swap(d, nx);
        std::swap(hi, nhi);
        prev = cls;
        if (p >= pollAt) poll();
    }
}

unsigned char* Dfa::execute(unsigned char* begin, unsigned char* end, int64_t* lineCounter, bool* backRef) {
    *end = '\n';
    unsigned char* m =
        simulating_ ? simulate(begin, end, lineCounter, backRef) : executeTables(begin, end, lineCounter, backRef);
    scanned_ += (m ? m : end) - begin;
    return m;
}

unsigned char* Dfa::executeTables(unsigned char* begin, unsigned char* end, int64_t* lineCounter, bool* backRef) {
    if (!trans_) {
        try {
            if (states_.size() >= limits_.maxStates) throw StatesFull{};
            buildStateZero();
        } catch (const StatesFull&) {
            startSimulation();
            return simulate(begin, end, lineCounter, backRef);
        }
    }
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
            if (stopPoll_ && stopPoll_()) throw ScanStopped{};
            bool simulate = tablesCostTooMuch(scanned_ + (p - begin));
            if (!simulate) {
                try {
                    buildState(s);
                } catch (const StatesFull&) {
                    simulate = true;
                }
            }
            if (simulate) {
                startSimulation();
                // Every LF before p is counted: the simulation takes the
                // line up again from its start.
                unsigned char* lineStart = p;
                while (lineStart > begin && lineStart[-1] != '\n') --lineStart;
                return this->simulate(lineStart, end, lineCounter, backRef);
            }
            continue;
        }
        s = 0;
    }
}

}  // namespace sievex

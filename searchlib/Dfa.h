// The automaton of the file grep: the pattern parser's tokens and character
// sets, and the lazily built searching DFA that finds candidate lines.
//
// Invariants, stated once:
//  - A position set is sorted by descending token index. Inserting an index
//    already present ORs the two constraints when that loses nothing;
//    otherwise the index is kept once per constraint, so a set never allows
//    a context that none of the paths into it allows.
//  - A state is identified by its position set, its line flag and its word
//    flag; states are only ever appended, so a state number stays valid until
//    the next compile.
//  - trans[s] (plain table) and fails[s] (accept-test table) are never both
//    present; trans[-1] exists as a slot and is always null, so a LF, which
//    leads to state -1, always leaves the fast loop.
//  - Every LF the search passes is counted exactly once.
//  - The table cache is bounded, and so are the states. Once building
//    tables has cost more than a bit-parallel simulation of the positions
//    would have for the text searched so far, or the states reach their
//    caps, the search goes on by the simulation, whose cost is linear in the
//    text and which gives the same match ends and back-reference flags, for
//    every pattern the parser accepts.
//  - A search asks its stop poll now and then, whatever it is doing; a true
//    answer ends it with ScanStopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace sievex {

// A fatal error of a compile or a scan; its text is the engine's error text.
class GrepError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A search ended because its stop poll asked for it.
struct ScanStopped {};

// Token values of the parser.
enum : int {
    TokEnd = -1,
    TokEmpty = 256,
    TokBackRef = 257,
    TokLineStart = 258,
    TokLineEnd = 260,
    TokWordStart = 262,
    TokWordEnd = 263,
    TokWordEdge = 264,
    TokNotWordEdge = 265,
    TokOptional = 266,
    TokStar = 267,
    TokPlus = 268,
    TokConcat = 269,
    TokOr = 270,
    TokOpen = 271,
    TokClose = 272,
    TokSet = 273,
};

// Constraint values: bit (2P + C) word context, bit (4 + 2P + C) line context.
enum : unsigned {
    NoConstraint = 0xFF,
    LineStartConstraint = 0xCF,
    LineEndConstraint = 0xAF,
    WordStartConstraint = 0xF2,
    WordEndConstraint = 0xF4,
    WordEdgeConstraint = 0xF6,
    NotWordEdgeConstraint = 0xF9,
};

struct CharSet {
    uint32_t w[8] = {};
    bool has(unsigned b) const { return (w[b >> 5] >> (b & 31)) & 1u; }
    void set(unsigned b) { w[b >> 5] |= 1u << (b & 31); }
    bool operator==(const CharSet& o) const = default;
};

struct Position {
    int index;
    unsigned constraint;
    bool operator==(const Position& o) const = default;
};
using PositionSet = std::vector<Position>;

struct DfaState {
    uint64_t hash = 0;
    PositionSet elems;
    bool line = false;
    bool word = false;
    bool backRef = false;
    unsigned accepting = 0;
    int success = 0;  // 4: accepts before a LF, 2: before a word byte, 1: before another byte
};

// Word bytes: ASCII letters and digits only.
inline bool isWordByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Caps that turn runaway growth of a compile into "Memory exhausted", and
// those past which a search goes on by the simulation.
struct DfaLimits {
    size_t maxTokens = 1u << 22;
    size_t maxSets = 1u << 20;
    size_t maxDepth = 512;           // nesting of parentheses
    size_t maxPositions = 1u << 25;  // follow-set elements
    size_t maxStates = 1u << 17;
    size_t maxStateElements = 1u << 22;
};

class Dfa {
  public:
    Dfa();
    Dfa(const Dfa&) = delete;
    Dfa& operator=(const Dfa&) = delete;

    void syntax(bool fold) { fold_ = fold; }
    // Read a back-reference as a copy of its group where that stays a
    // superset of what the reference can match (no context tokens, no
    // back-reference inside, case kept, small, and no construct that GNU
    // regex reads otherwise), so that the automaton finds fewer candidate
    // lines for GNU regex to confirm. Off by default.
    void backRefsAsGroups(bool on) { backRefsAsGroups_ = on; }
    // The last compiled pattern holds a back-reference (copied or not).
    bool hadBackRef() const { return hadBackRef_; }
    // It does, and its only group is one byte class, expanded byte by byte:
    // the automaton's matches are then exactly the pattern's as the
    // automaton reads it (GNU regex still confirms them).
    bool backRefsExact() const { return exactBackRefs_; }
    // Parse and analyse length bytes of pattern. Throws GrepError.
    void compile(const char* pattern, size_t length);
    // The follow sets of some patterns grow with the square of their
    // length, and GNU regex's compile of a long alternation worse, so a
    // longer pattern is refused before either compile starts.
    static constexpr size_t MaxPatternLength = 4096;

    // Searches [begin, end); *end must be writable (sentinel). Returns the
    // position after the earliest match end, or nullptr.
    unsigned char* execute(unsigned char* begin, unsigned char* end, int64_t* lineCounter, bool* backRef);
    // Asked while a compile analyses the pattern, before each table is
    // built and while it is, and every few thousand bytes of the
    // simulation; true ends the compile or the search with ScanStopped.
    void setStopPoll(std::function<bool()> poll) { stopPoll_ = std::move(poll); }

    // Read-only views for tests and the prefilter.
    const std::vector<int>& tokens() const { return tokens_; }
    const std::vector<CharSet>& sets() const { return sets_; }
    int depth() const { return depth_; }
    int leaves() const { return leaves_; }
    size_t stateCount() const { return states_.size(); }
    const DfaState& state(size_t i) const { return states_[i]; }
    const PositionSet& follow(int index) const { return follows_[index]; }
    size_t tablesBuiltTotal() const { return tablesBuiltTotal_; }
    void setLimits(const DfaLimits& l) { limits_ = l; }
    void setTableDiscardLimit(int n) { discardLimit_ = n; }
    // The search now runs the simulation, for the rest of this compile.
    bool simulating() const { return simulating_; }
    // The transition table of state 0, building it if needed (nullptr when
    // state 0 accepts).
    const int* plainTableOfStateZero();
    bool nullable() const { return nullable_; }

  private:
    // parser (DfaParse.cpp)
    void parse(const char* pattern, size_t length);
    int lex();
    void addToken(int tok);
    int addSet(const CharSet& s);
    void parseAlternation();
    void parseSequence();
    void parseRepetition();
    void parseAtom();
    bool copyGroup(int number);
    void expandSingleByteGroup();

    // automaton (Dfa.cpp)
    void analyze();
    void closure(PositionSet& s);
    void insert(PositionSet& s, Position p);
    void nextMark();
    void gather(std::vector<Position>& adds, const PositionSet& from);
    void insertAll(PositionSet& s, std::vector<Position>& adds);
    int stateIndex(const PositionSet& s, bool line, bool word);
    void transitions(int s, int* trans);
    void buildState(int s);
    void buildStateZero();
    void growTables(int upTo);
    void countPositions(size_t n);
    void pollAfter(size_t work);
    void releaseTables();
    unsigned char* executeTables(unsigned char* begin, unsigned char* end, int64_t* lineCounter, bool* backRef);
    bool tablesCostTooMuch(int64_t scanned) const;
    void startSimulation();
    unsigned char* simulate(unsigned char* from, unsigned char* end, int64_t* lineCounter, bool* backRef);
    struct StatesFull {};

    bool fold_ = false;
    bool backRefsAsGroups_ = false;
    bool hadBackRef_ = false;
    int backRefNumber_ = 0;  // of the back-reference token lex() last returned
    bool exactBackRefs_ = false;
    bool gnuDiffers_ = false;  // the pattern holds a construct GNU regex reads otherwise
    bool copying_ = false;
    size_t copiedTokens_ = 0;
    std::vector<size_t> copiedAt_;                   // token index of each single-token copy's start
    std::vector<std::pair<size_t, size_t>> groups_;  // token ranges; second is npos while open
    DfaLimits limits_;
    int discardLimit_ = 1024;

    // parser state
    const unsigned char* lexPtr_ = nullptr;
    size_t lexLeft_ = 0;
    int lookahead_ = 0;
    size_t nesting_ = 0;

    std::vector<CharSet> sets_;
    std::vector<int> tokens_;
    int depth_ = 0, runDepth_ = 0, leaves_ = 0;

    std::vector<DfaState> states_;
    std::unordered_multimap<uint64_t, int> stateHash_;
    std::vector<uint32_t> seen_;  // insertAll's marks, per token index
    uint32_t seenMark_ = 0;
    size_t stateElements_ = 0;
    std::vector<PositionSet> follows_;
    size_t positionsUsed_ = 0;
    bool nullable_ = false;

    // transition tables; realTrans_[0] is the slot of state -1
    int tableCap_ = 0;
    int tablesBuilt_ = 0;
    size_t tablesBuiltTotal_ = 0;
    std::vector<int*> realTrans_;
    int** trans_ = nullptr;
    std::vector<int*> fails_;
    std::vector<int> success_;
    std::vector<int> newlines_;

    // the cost of the tables so far, and the simulation
    struct Simulation;
    std::unique_ptr<Simulation> sim_;
    bool simulating_ = false;
    int64_t scanned_ = 0;
    int64_t work_ = 0;            // elements touched building states and tables
    int64_t simulatedWords_ = 0;  // the simulation's estimated cost of a byte
    std::function<bool()> stopPoll_;
    size_t pollWork_ = 0;  // work done since the last poll

  public:
    ~Dfa();
};

}  // namespace sievex

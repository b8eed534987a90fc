// Shaping a pattern for GNU regex. The pattern is read as GNU regex reads
// it under this system's syntax (its own bracket rules included, which
// differ from the automaton's in "[a-]" and "[[.x.]]"), and only runs of
// repetition operators change:
//  - a run such as "*+" or "++" means the same as one operator ("x*+" is
//    "x*", "x++" is "x+", any mix is "*"), so it becomes that operator;
//  - when the pattern holds no back-reference, GNU regex only vets the
//    pattern for the errors it reports (the automaton decides every
//    line), so the operators and the assertions are left out: they never
//    make an error under this syntax, and without them there is no loop
//    and no context to close over;
//  - with back-references, "x+" over an x that always matches the empty
//    string is "x*", and becomes "*" when x holds no group that a
//    back-reference names (the captures of such groups are never read).
// What remains is estimated: the node count with every remaining "+"
// copied; for each "+" over an operand that may be empty the square of its
// copied size, which is what the closure computation pays; and the
// assertions and back-references inside loops that may repeat empty.
#include "RegexShape.h"

#include "Dfa.h"

#include <algorithm>
#include <cstdint>

namespace sievex {

namespace {

// At these bounds GNU regex compiles the worst shapes found (nested "+"
// over empty operands) in a tenth of a second and a few megabytes.
constexpr double kMaxNodes = 1 << 15;
constexpr double kMaxClosureCost = 1.0e5;
constexpr int kMaxLoopScore = 4;
// Assertions that may be passed empty one after another multiply the
// closures even outside loops (a dozen "(\b|)" take a quarter second).
constexpr int kMaxAssertions = 8;

struct Shape {
    double nodes = 0;
    bool surelyEmpty = true;  // can always match the empty string (so x+ is x*)
    bool maybeEmpty = true;   // might match it: the cost estimate's side
    uint64_t groups = 0;
    bool backRef = false;
    bool plusOverBackRef = false;
    int freeSpecials = 0;    // assertions ("^", "\b", ...) and back-references in
                             // no loop that may repeat empty
    int emptyLoopDepth = 0;  // loops that may repeat empty, nested
};

uint64_t groupBit(int g) { return g < 64 ? uint64_t(1) << g : 0; }

class Shaper {
  public:
    explicit Shaper(const std::string& p) : p_(p) {}

    std::string run() {
        scanBackRefs();
        Shape s = alternation(0);
        while (i_ < p_.size())  // a stray ")" at the top: GNU regex reports it
            out_ += p_[i_++];
        if (s.nodes > kMaxNodes || cost_ > kMaxClosureCost || (anyBackRef_ && assertions_ > kMaxAssertions))
            throw GrepError("Memory exhausted");
        return out_;
    }

  private:
    // Index just past a bracket expression opened at i, by GNU regex's rules:
    // the first member may be "]", "[." and "[=" open a name that ends at
    // ".]" or "=]", and the first other "]" closes.
    size_t bracketEnd(size_t i) const {
        ++i;
        if (i < p_.size() && p_[i] == '^') ++i;
        bool first = true;
        while (i < p_.size()) {
            char c = p_[i];
            if (c == '[' && i + 1 < p_.size() && (p_[i + 1] == '.' || p_[i + 1] == '=')) {
                const char delim[3] = {p_[i + 1], ']', '\0'};
                size_t close = p_.find(delim, i + 2, 2);
                i = close == std::string::npos ? p_.size() : close + 2;
            } else if (c == ']' && !first) {
                return i + 1;
            } else {
                ++i;
            }
            first = false;
        }
        return i;
    }

    void scanBackRefs() {
        for (size_t i = 0; i < p_.size();) {
            if (p_[i] == '[') {
                i = bracketEnd(i);
            } else if (p_[i] == '\\' && i + 1 < p_.size()) {
                if (p_[i + 1] >= '1' && p_[i + 1] <= '9') {
                    anyBackRef_ = true;
                    referenced_ |= groupBit(p_[i + 1] - '0');
                }
                i += 2;
            } else {
                ++i;
            }
        }
    }

    static bool isOp(char c) { return c == '*' || c == '+' || c == '?'; }

    static Shape concat(const Shape& a, const Shape& b) {
        Shape s;
        s.nodes = a.nodes + b.nodes + 1;
        s.surelyEmpty = a.surelyEmpty && b.surelyEmpty;
        s.maybeEmpty = a.maybeEmpty && b.maybeEmpty;
        s.groups = a.groups | b.groups;
        s.backRef = a.backRef || b.backRef;
        s.plusOverBackRef = a.plusOverBackRef || b.plusOverBackRef;
        s.freeSpecials = a.freeSpecials + b.freeSpecials;
        s.emptyLoopDepth = std::max(a.emptyLoopDepth, b.emptyLoopDepth);
        return s;
    }

    Shape alternation(int depth) {
        Shape s = sequence(depth);
        while (i_ < p_.size() && (p_[i_] == '|' || p_[i_] == '\n')) {
            out_ += p_[i_++];
            Shape t = sequence(depth);
            Shape u = concat(s, t);
            u.surelyEmpty = s.surelyEmpty || t.surelyEmpty;
            u.maybeEmpty = s.maybeEmpty || t.maybeEmpty;
            s = u;
        }
        return s;
    }

    Shape sequence(int depth) {
        Shape s;
        while (i_ < p_.size() && p_[i_] != '|' && p_[i_] != '\n' && !(p_[i_] == ')' && depth > 0))
            s = concat(s, piece(depth));
        return s;
    }

    Shape piece(int depth) {
        const size_t start = i_;
        Shape x = atom(depth);
        if (i_ == start) {  // operators with no operand: GNU regex skips them
            while (i_ < p_.size() && isOp(p_[i_])) out_ += p_[i_++];
            return x;
        }
        if (i_ >= p_.size() || !isOp(p_[i_])) return x;
        bool allPlus = true, allOptional = true;
        int pluses = 0;
        while (i_ < p_.size() && isOp(p_[i_])) {
            allPlus &= p_[i_] == '+';
            allOptional &= p_[i_] == '?';
            pluses += p_[i_] == '+';
            ++i_;
        }
        char op = allPlus ? '+' : allOptional ? '?' : '*';
        if (!anyBackRef_) return x;  // only vetted: no operator, no loop
        // GNU regex's search over a "+" whose operand holds a "+" over a
        // back-reference grows without bound or overflows its stack (as in
        // (a*)\1++ or (a*)(\1+)+); such patterns stay refused as before,
        // whatever the shaping makes of the run.
        if ((pluses > 0 && x.plusOverBackRef) || (pluses > 1 && x.backRef)) throw GrepError("Memory exhausted");
        if (pluses > 0) x.plusOverBackRef = x.backRef;
        if (op == '+' && x.surelyEmpty && !(x.groups & referenced_)) op = '*';
        out_ += op;
        if (op != '?' && x.maybeEmpty) {
            // Assertions and back-references that a loop can pass without
            // reading a byte make the closure computation grow exponentially
            // with their number and with the loops that may repeat empty
            // nested around them.
            loopSpecials_ += x.freeSpecials;
            x.freeSpecials = 0;
            x.emptyLoopDepth += 1;
            maxEmptyLoopDepth_ = std::max(maxEmptyLoopDepth_, x.emptyLoopDepth);
            if (loopSpecials_ > 0 && loopSpecials_ + maxEmptyLoopDepth_ >= kMaxLoopScore)
                throw GrepError("Memory exhausted");
        }
        if (op != '+') {
            x.nodes += 1;
            x.surelyEmpty = x.maybeEmpty = true;
            return x;
        }
        x.nodes = 2 * x.nodes + 2;
        if (x.maybeEmpty) cost_ += x.nodes * x.nodes;
        return x;
    }

    Shape atom(int depth) {
        Shape s;
        s.nodes = 1;
        s.surelyEmpty = s.maybeEmpty = false;
        const char c = p_[i_];
        if (isOp(c)) return Shape{};
        if (c == '(') {
            const int g = ++groups_;
            out_ += p_[i_++];
            Shape inner = alternation(depth + 1);
            if (i_ < p_.size() && p_[i_] == ')') out_ += p_[i_++];
            inner.nodes += 2;
            inner.groups |= groupBit(g);
            return inner;
        }
        if (c == '[') {
            size_t end = bracketEnd(i_);
            out_.append(p_, i_, end - i_);
            i_ = end;
            return s;
        }
        if (c == '^' || c == '$') {
            if (anyBackRef_) out_ += p_[i_];
            ++i_;
            ++assertions_;
            s.surelyEmpty = s.maybeEmpty = true;
            s.freeSpecials = 1;
            return s;
        }
        if (c == '\\' && i_ + 1 < p_.size()) {
            const char e = p_[i_ + 1];
            const bool assertion = e == 'b' || e == 'B' || e == '<' || e == '>' || e == '`' || e == '\'';
            if (anyBackRef_ || !assertion) out_.append(p_, i_, 2);
            i_ += 2;
            assertions_ += assertion;
            if (e >= '1' && e <= '9') {
                // It matches the empty string only when its group captured
                // nothing, so "\1+" is not "\1*".
                s.backRef = true;
                s.maybeEmpty = true;
                s.freeSpecials = 1;
            } else if (assertion) {
                s.surelyEmpty = s.maybeEmpty = true;
                s.freeSpecials = 1;
            }
            return s;
        }
        out_ += p_[i_++];
        return s;
    }

    const std::string& p_;
    size_t i_ = 0;
    std::string out_;
    bool anyBackRef_ = false;
    uint64_t referenced_ = 0;
    int groups_ = 0;
    double cost_ = 0;
    int loopSpecials_ = 0;
    int assertions_ = 0;
    int maxEmptyLoopDepth_ = 0;
};

}  // namespace

std::string shapeForGnuRegex(const std::string& pattern) {
    Shaper s(pattern);
    return s.run();
}

}  // namespace sievex

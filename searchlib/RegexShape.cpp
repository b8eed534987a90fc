// Shaping a pattern for GNU regex. The pattern is read as GNU regex reads
// it under this system's syntax (its own bracket rules included, which
// differ from the automaton's in "[a-]" and "[[.x.]]").
//
// The syntax form leaves out what never makes an error: a run of
// repetition operators after an operand, and assertions. A run with no
// operand before it (at the start, after "(", "|" or an assertion) is
// skipped by GNU regex, which then reads the next token as an operand, and
// ")" there is "Unmatched ) or \)"; the form keeps just that case.
//
// The search form changes only runs of repetition operators:
//  - a run such as "*+" or "++" means the same as one operator ("x*+" is
//    "x*", "x++" is "x+", any mix is "*"), so it becomes that operator;
//  - "x+" over an x that always matches the empty string is "x*", and
//    becomes "*" when x holds no group that a back-reference names (the
//    captures of such groups are never read).
// What remains is estimated: the node count with every remaining "+"
// copied; for each "+" over an operand that may be empty the square of its
// copied size, which is what the closure computation pays; the assertions
// and back-references inside loops that may repeat empty; and the loops
// whose body holds several back-references, which the search of GNU regex
// tries in ways that grow without bound.
#include "RegexShape.h"

#include "Dfa.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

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
    // assertions ("^", "\b", ...) and back-references that may match
    // empty, in no loop that may repeat empty
    int freeSpecials = 0;
    int emptyLoopDepth = 0;      // loops that may repeat empty, nested
    double backRefs = 0;         // back-reference nodes, "+" copies counted
    bool loopedBackRef = false;  // a back-reference inside a loop
    bool variableRef = false;    // a back-reference to a group of several lengths
    // Back-references without a word assertion on each side.
    int unguardedRefs = 0;
    // Matches strings of one length only, in one way (no alternation and
    // no repetition inside).
    bool fixedLength = true;
    bool rigid = true;
    double length = 0;  // when fixed
};

uint64_t groupBit(int g) { return g < 64 ? uint64_t(1) << g : 0; }

bool isOp(char c) { return c == '*' || c == '+' || c == '?'; }

bool isAssertion(char escaped) {
    return escaped == 'b' || escaped == 'B' || escaped == '<' || escaped == '>' || escaped == '`' || escaped == '\'';
}

// Index just past a bracket expression opened at i, by GNU regex's rules:
// the first member may be "]", "[." and "[=" open a name that ends at ".]"
// or "=]", and the first other "]" closes.
size_t bracketEnd(const std::string& p, size_t i) {
    ++i;
    if (i < p.size() && p[i] == '^') ++i;
    bool first = true;
    while (i < p.size()) {
        char c = p[i];
        if (c == '[' && i + 1 < p.size() && (p[i + 1] == '.' || p[i + 1] == '=')) {
            const char delim[3] = {p[i + 1], ']', '\0'};
            size_t close = p.find(delim, i + 2, 2);
            i = close == std::string::npos ? p.size() : close + 2;
        } else if (c == ']' && !first) {
            return i + 1;
        } else {
            ++i;
        }
        first = false;
    }
    return i;
}

class Shaper {
  public:
    explicit Shaper(const std::string& p) : p_(p) {}

    std::string run() {
        scanBackRefs();
        Shape s = alternation(0);
        while (i_ < p_.size())  // a stray ")" at the top: GNU regex reports it
            out_ += p_[i_++];
        if (s.nodes > kMaxNodes || cost_ > kMaxClosureCost || assertions_ > kMaxAssertions)
            throw GrepError(kPatternTooCostly);
        return out_;
    }

  private:
    void scanBackRefs() {
        for (size_t i = 0; i < p_.size();) {
            if (p_[i] == '[') {
                i = bracketEnd(p_, i);
            } else if (p_[i] == '\\' && i + 1 < p_.size()) {
                if (p_[i + 1] >= '1' && p_[i + 1] <= '9') referenced_ |= groupBit(p_[i + 1] - '0');
                i += 2;
            } else {
                ++i;
            }
        }
    }

    bool wordAssertionAt(size_t i) const {
        return i + 1 < p_.size() && p_[i] == '\\' && (p_[i + 1] == 'b' || p_[i + 1] == '<' || p_[i + 1] == '>');
    }

    static Shape concat(const Shape& a, const Shape& b) {
        Shape s;
        s.nodes = a.nodes + b.nodes + 1;
        s.surelyEmpty = a.surelyEmpty && b.surelyEmpty;
        s.maybeEmpty = a.maybeEmpty && b.maybeEmpty;
        s.groups = a.groups | b.groups;
        s.freeSpecials = a.freeSpecials + b.freeSpecials;
        s.emptyLoopDepth = std::max(a.emptyLoopDepth, b.emptyLoopDepth);
        s.backRefs = a.backRefs + b.backRefs;
        s.loopedBackRef = a.loopedBackRef || b.loopedBackRef;
        s.variableRef = a.variableRef || b.variableRef;
        s.unguardedRefs = a.unguardedRefs + b.unguardedRefs;
        s.rigid = a.rigid && b.rigid;
        s.fixedLength = a.fixedLength && b.fixedLength;
        s.length = a.length + b.length;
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
            u.rigid = false;
            u.fixedLength = s.fixedLength && t.fixedLength && s.length == t.length;
            u.length = s.length;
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
        while (i_ < p_.size() && isOp(p_[i_])) {
            allPlus &= p_[i_] == '+';
            allOptional &= p_[i_] == '?';
            ++i_;
        }
        char op = allPlus ? '+' : allOptional ? '?' : '*';
        if (op == '+' && x.surelyEmpty && !(x.groups & referenced_)) op = '*';
        out_ += op;
        if (op != '?') {
            // GNU regex's search of a loop over back-references grows
            // without bound or overflows its stack wherever the loop can
            // split a line in many ways: (x?)(\1+)*, (a+)\1*, (a)(\1|a)*
            // and (a)(.*\1)* on a run of "a" take minutes or gigabytes.
            // A loop over references is kept when each turn reads one
            // length in one way, or when word assertions fix where each
            // reference starts and ends, and holds at most one reference
            // that may be empty or of several lengths.
            const bool oneWay = x.fixedLength && x.rigid && !x.variableRef;
            if ((x.backRefs > 0 && !oneWay && x.unguardedRefs > 0) ||
                (x.backRefs >= 2 && (x.maybeEmpty || x.loopedBackRef || x.variableRef)))
                throw GrepError(kPatternTooCostly);
            x.loopedBackRef = x.backRefs > 0;
        }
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
                throw GrepError(kPatternTooCostly);
        }
        x.fixedLength = x.rigid = false;
        if (op != '+') {
            x.nodes += 1;
            x.surelyEmpty = x.maybeEmpty = true;
            return x;
        }
        x.nodes = 2 * x.nodes + 2;
        x.backRefs *= 2;
        if (x.maybeEmpty) cost_ += x.nodes * x.nodes;
        return x;
    }

    Shape atom(int depth) {
        Shape s;
        s.nodes = 1;
        s.surelyEmpty = s.maybeEmpty = false;
        s.length = 1;
        const char c = p_[i_];
        if (isOp(c)) return Shape{};
        if (c == '(') {
            const int g = ++groups_;
            out_ += p_[i_++];
            Shape inner = alternation(depth + 1);
            if (i_ < p_.size() && p_[i_] == ')') out_ += p_[i_++];
            inner.nodes += 2;
            inner.groups |= groupBit(g);
            if (static_cast<size_t>(g) >= groupMaybeEmpty_.size()) {
                groupMaybeEmpty_.resize(static_cast<size_t>(g) + 1, true);
                groupVariable_.resize(static_cast<size_t>(g) + 1, true);
                groupLength_.resize(static_cast<size_t>(g) + 1, 0);
            }
            groupMaybeEmpty_[static_cast<size_t>(g)] = inner.maybeEmpty;
            groupVariable_[static_cast<size_t>(g)] = !inner.fixedLength;
            groupLength_[static_cast<size_t>(g)] = inner.length;
            return inner;
        }
        if (c == '[') {
            size_t end = bracketEnd(p_, i_);
            out_.append(p_, i_, end - i_);
            i_ = end;
            return s;
        }
        if (c == '^' || c == '$') {
            out_ += p_[i_++];
            ++assertions_;
            s.surelyEmpty = s.maybeEmpty = true;
            s.freeSpecials = 1;
            s.length = 0;
            return s;
        }
        if (c == '\\' && i_ + 1 < p_.size()) {
            const char e = p_[i_ + 1];
            out_.append(p_, i_, 2);
            i_ += 2;
            if (e >= '1' && e <= '9') {
                // It matches the empty string only where its group can, so
                // "\1+" is not "\1*". A group not yet closed is an error of
                // GNU regex, found before this runs.
                const auto g = static_cast<size_t>(e - '0');
                s.maybeEmpty = g >= groupMaybeEmpty_.size() || groupMaybeEmpty_[g];
                s.freeSpecials = s.maybeEmpty ? 1 : 0;
                s.backRefs = 1;
                s.variableRef = g >= groupVariable_.size() || groupVariable_[g];
                s.fixedLength = !s.variableRef;
                s.unguardedRefs = i_ >= 4 && wordAssertionAt(i_ - 4) && wordAssertionAt(i_) ? 0 : 1;
                s.length = g < groupLength_.size() ? groupLength_[g] : 0;
            } else if (isAssertion(e)) {
                ++assertions_;
                s.surelyEmpty = s.maybeEmpty = true;
                s.freeSpecials = 1;
                s.length = 0;
            }
            return s;
        }
        out_ += p_[i_++];
        return s;
    }

    const std::string& p_;
    size_t i_ = 0;
    std::string out_;
    uint64_t referenced_ = 0;
    int groups_ = 0;
    // by group number, once closed
    std::vector<bool> groupMaybeEmpty_, groupVariable_;
    std::vector<double> groupLength_;
    double cost_ = 0;
    int loopSpecials_ = 0;
    int assertions_ = 0;
    int maxEmptyLoopDepth_ = 0;
};

}  // namespace

std::string syntaxForm(const std::string& p) {
    std::string out;
    bool afterOperand = false;
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (isOp(c)) {
            size_t j = i;
            while (j < p.size() && isOp(p[j])) ++j;
            if (!afterOperand && j < p.size() && p[j] == ')') out += "^*";
            i = j;
        } else if (c == '[') {
            const size_t end = bracketEnd(p, i);
            out.append(p, i, end - i);
            i = end;
            afterOperand = true;
        } else if (c == '^' || c == '$' || (c == '\\' && i + 1 < p.size() && isAssertion(p[i + 1]))) {
            i += c == '\\' ? 2 : 1;
            afterOperand = false;
        } else if (c == '\\' && i + 1 < p.size()) {
            out.append(p, i, 2);
            i += 2;
            afterOperand = true;
        } else {
            out += c;
            ++i;
            afterOperand = c != '(' && c != '|' && c != '\n';
        }
    }
    return out;
}

bool holdsBackRefAndLookBehind(const std::string& p) {
    bool lookBehind = false, backRef = false;
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '[') {
            i = bracketEnd(p, i);
        } else if (c == '^') {
            lookBehind = true;
            ++i;
        } else if (c == '\\' && i + 1 < p.size()) {
            const char e = p[i + 1];
            lookBehind |= e == 'b' || e == 'B' || e == '>' || e == '`';
            backRef |= p[i + 1] >= '1' && p[i + 1] <= '9';
            i += 2;
        } else {
            ++i;
        }
    }
    return lookBehind && backRef;
}

size_t quickLineLength(const std::string& p, double work, size_t cap) {
    int power = 0;
    for (size_t i = 0; i < p.size();) {
        const char c = p[i];
        if (c == '[') {
            i = bracketEnd(p, i);
        } else if (c == '\\' && i + 1 < p.size()) {
            if (p[i + 1] >= '1' && p[i + 1] <= '9') power += 2;
            i += 2;
        } else {
            power += isOp(c) ? 1 : 0;
            ++i;
        }
    }
    if (power == 0) return cap;  // an empty pattern has no operator either
    const double longest = std::pow(work / static_cast<double>(p.size()), 1.0 / power);
    return longest >= static_cast<double>(cap) ? cap : static_cast<size_t>(longest);
}

std::string shapeForGnuRegex(const std::string& pattern) {
    Shaper s(pattern);
    return s.run();
}

}  // namespace sievex

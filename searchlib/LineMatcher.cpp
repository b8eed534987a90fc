// Compiler and interpreter of the single-line matcher. The compiler runs
// twice over the pattern: a sizing pass that only counts bytes, then the
// emit pass into a fresh program that replaces the old one only on success.
// The interpreter keeps its choice points on an explicit stack and stops
// after a step budget, so neither long lines nor nasty patterns can exhaust
// the machine stack or run for exponential time.
#include "LineMatcher.h"

#include <cstring>

namespace sievex {

namespace {

// What reg, branch, piece and atom report upward about the code just made. kHasWidth: it cannot
// match the empty string. kSimple: it is one node that takes exactly one byte, so OpStar or OpPlus
// can loop over it. kStartsRep: it begins with something under * or ?.
constexpr int kHasWidth = 1, kSimple = 2, kStartsRep = 4;
// kDummy is the address of each node in the sizing pass, kNone the end of a chain. They must
// differ: branch() takes a chain of kNone for an empty alternative, and the sizing pass has to
// count the same OpNothing nodes as the emit pass.
constexpr int kDummy = -1, kNone = -2;
// The bytes that end a literal run. Each has its own case in atom(), so the default case finds at
// least one byte; one added here without a case would give an empty literal and a parse that never
// advances.
const char kMeta[] = "^$.[()|?+*\\";

bool isRepeat(unsigned char c) { return c == '*' || c == '+' || c == '?'; }

struct SyntaxError {};

// A null code pointer selects the sizing pass. Both passes run the same parse, so size after the
// first equals emit after the second. A node is an op byte and a two-byte distance to the next
// node, high byte first, zero for none; operand bytes follow. Only a group makes the parse
// recurse, and the limit on groups bounds that depth.
class Compiler {
  public:
    Compiler(const unsigned char* pattern, unsigned char* code) : parse_(pattern), code_(code) {}

    int size = 1;  // the marker byte
    int emit = 1;
    int topFlags = 0;

    void run()  // throws SyntaxError
    {
        int flags = 0;
        reg(false, &flags);
        topFlags = flags;
    }

  private:
    bool sizing() const { return code_ == nullptr; }

    int node(unsigned char op) {
        if (sizing()) {
            size += 3;
            return kDummy;
        }
        int at = emit;
        code_[emit++] = op;
        code_[emit++] = 0;
        code_[emit++] = 0;
        return at;
    }
    void byte(unsigned char b) {
        if (sizing())
            ++size;
        else
            code_[emit++] = b;
    }
    // Puts an operator in front of an operand already emitted by moving the operand up three
    // bytes. Its inner links are distances and survive the move. Nothing may link to it from
    // outside yet, which holds because branch() chains a piece only after piece() returns.
    void insertNode(unsigned char op, int opnd) {
        if (sizing()) {
            size += 3;
            return;
        }
        std::memmove(code_ + opnd + 3, code_ + opnd, static_cast<size_t>(emit - opnd));
        emit += 3;
        code_[opnd] = op;
        code_[opnd + 1] = 0;
        code_[opnd + 2] = 0;
    }
    int nextOf(int p) const {
        int off = code_[p + 1] << 8 | code_[p + 2];
        if (off == 0) return kNone;
        return code_[p] == LineMatcher::OpBack ? p - off : p + off;
    }
    // Follows the chain from p to its last node and links that one to val. In the sizing pass p is
    // kDummy, and the early return keeps the null code_ from being read.
    void tail(int p, int val) {
        if (p == kDummy) return;
        int scan = p;
        for (int guard = 0; guard < static_cast<int>(LineMatcher::ProgramSize); ++guard) {
            int t = nextOf(scan);
            if (t == kNone) break;
            scan = t;
        }
        int off = code_[scan] == LineMatcher::OpBack ? scan - val : val - scan;
        code_[scan + 1] = static_cast<unsigned char>((off >> 8) & 0xFF);
        code_[scan + 2] = static_cast<unsigned char>(off & 0xFF);
    }
    // Does the same for the body of an OpBranch, which starts right after its three bytes. Other
    // ops are ignored, so reg() can call it on each node of its chain, the OpOpen and the ender
    // included.
    void opTail(int p, int val) {
        if (p == kDummy || code_[p] != LineMatcher::OpBranch) return;
        tail(p + 3, val);
    }

    int reg(bool paren, int* flagp) {
        *flagp = kHasWidth;
        int ret = kDummy, parno = 0;
        bool haveRet = false;
        if (paren) {
            // Groups are numbered 1 to 9. A tenth would get op 20 + 10 = 30, which is the base of
            // the OpClose range.
            if (groups_ >= 10) throw SyntaxError{};
            parno = groups_++;
            ret = node(static_cast<unsigned char>(LineMatcher::OpOpen + parno));
            haveRet = true;
        }
        int flags = 0;
        int br = branch(&flags);
        if (haveRet)
            tail(ret, br);
        else
            ret = br;
        // One alternative that may be empty makes the whole group so: (a|b*) loses kHasWidth, and
        // piece() then refuses (a|b*)*.
        if (!(flags & kHasWidth)) *flagp &= ~kHasWidth;
        *flagp |= flags & kStartsRep;
        while (*parse_ == '|') {
            ++parse_;
            br = branch(&flags);
            tail(ret, br);
            if (!(flags & kHasWidth)) *flagp &= ~kHasWidth;
            *flagp |= flags & kStartsRep;
        }
        int ender = node(static_cast<unsigned char>(paren ? LineMatcher::OpClose + parno : int(LineMatcher::OpEnd)));
        tail(ret, ender);
        // The tail() above linked only the last alternative to the ender; this hooks the end of
        // each alternative's body to it as well, so that whichever one matches goes on behind the
        // group.
        if (ret != kDummy)
            for (int b = ret; b != kNone; b = nextOf(b)) opTail(b, ender);
        if (paren) {
            if (*parse_++ != ')') throw SyntaxError{};
        } else if (*parse_ != '\0') {
            // A branch also stops at ')', so an unopened one, as in "a)", is refused here.
            throw SyntaxError{};
        }
        return ret;
    }

    int branch(int* flagp) {
        *flagp = 0;
        int ret = node(LineMatcher::OpBranch);
        int chain = kNone;
        while (*parse_ != '\0' && *parse_ != '|' && *parse_ != ')') {
            int flags = 0;
            int latest = piece(&flags);
            *flagp |= flags & kHasWidth;
            // Only the first piece decides how the branch starts; later ones are linked behind
            // their predecessor.
            if (chain == kNone)
                *flagp |= flags & kStartsRep;
            else
                tail(chain, latest);
            chain = latest;
        }
        // An empty alternative, as in (a|), still needs a node, because the interpreter and
        // opTail() both go on at the branch plus three.
        if (chain == kNone) node(LineMatcher::OpNothing);
        return ret;
    }

    int piece(int* flagp) {
        int flags = 0;
        int ret = atom(&flags);
        unsigned char op = *parse_;
        if (!isRepeat(op)) {
            *flagp = flags;
            return ret;
        }
        // Repeating an operand that can match nothing would loop without consuming input, so (a*)*
        // is refused. (a*)? is accepted, since it runs the operand at most once.
        if (!(flags & kHasWidth) && op != '?') throw SyntaxError{};
        *flagp = op != '+' ? kStartsRep : kHasWidth;
        if (op == '*' && (flags & kSimple)) {
            insertNode(LineMatcher::OpStar, ret);
        } else if (op == '*') {
            // A general x* becomes a branch of x and a jump back, or an empty branch. In (ab)* at
            // the start of a pattern, the inserted OpBranch is at 4, the group at 7, OpBack at 22
            // with distance 18, the empty OpBranch at 25 and its OpNothing at 28. The loop comes
            // first, which makes it greedy.
            insertNode(LineMatcher::OpBranch, ret);
            opTail(ret, node(LineMatcher::OpBack));
            opTail(ret, ret);
            tail(ret, node(LineMatcher::OpBranch));
            tail(ret, node(LineMatcher::OpNothing));
        } else if (op == '+' && (flags & kSimple)) {
            insertNode(LineMatcher::OpPlus, ret);
        } else if (op == '+') {
            // A general x+ leaves x in place to run once, followed by a choice between jumping
            // back to x and going on.
            int nx = node(LineMatcher::OpBranch);
            tail(ret, nx);
            tail(node(LineMatcher::OpBack), ret);
            tail(nx, node(LineMatcher::OpBranch));
            tail(ret, node(LineMatcher::OpNothing));
        } else {
            insertNode(LineMatcher::OpBranch, ret);
            tail(ret, node(LineMatcher::OpBranch));
            // Both ways of x? meet in this OpNothing. It also keeps the empty branch from being
            // linked straight to the OpBranch of a following piece, as in a?b?, which the
            // interpreter would take for one more alternative.
            int nx = node(LineMatcher::OpNothing);
            tail(ret, nx);
            opTail(ret, nx);
        }
        ++parse_;
        if (isRepeat(*parse_)) throw SyntaxError{};
        return ret;
    }

    int atom(int* flagp) {
        *flagp = 0;
        int ret;
        unsigned char c = *parse_++;
        switch (c) {
        case '^':
            return node(LineMatcher::OpLineStart);
        case '$':
            return node(LineMatcher::OpLineEnd);
        case '.':
            *flagp |= kHasWidth | kSimple;
            return node(LineMatcher::OpAny);
        case '[': {
            if (*parse_ == '^') {
                ret = node(LineMatcher::OpAnyBut);
                ++parse_;
            } else {
                ret = node(LineMatcher::OpAnyOf);
            }
            // Directly after the bracket or its ^, these two bytes stand for themselves: []a]
            // holds ']' and 'a'.
            if (*parse_ == ']' || *parse_ == '-') byte(*parse_++);
            while (*parse_ != '\0' && *parse_ != ']') {
                if (*parse_ == '-') {
                    ++parse_;
                    if (*parse_ == ']' || *parse_ == '\0') {
                        byte('-');
                    } else {
                        // The low end is already in the set, so the range goes on one above it:
                        // for [a-d], parse_[-2] is 'a' and b, c, d are added. [a-a] adds nothing;
                        // [d-a] gives 'e' against a limit of 'b' and is refused.
                        int cls = parse_[-2] + 1;
                        int clsEnd = *parse_;
                        if (cls > clsEnd + 1) throw SyntaxError{};
                        for (; cls <= clsEnd; ++cls) byte(static_cast<unsigned char>(cls));
                        ++parse_;
                    }
                } else {
                    byte(*parse_++);
                }
            }
            // The interpreter searches the set with strchr, so it has to end in NUL.
            byte('\0');
            if (*parse_ != ']') throw SyntaxError{};
            ++parse_;
            *flagp |= kHasWidth | kSimple;
            return ret;
        }
        case '(': {
            int flags = 0;
            ret = reg(true, &flags);
            *flagp |= flags & (kHasWidth | kStartsRep);
            return ret;
        }
        case '\0':
        case '|':
        case ')':
        case '?':
        case '+':
        case '*':
            throw SyntaxError{};
        case '\\':
            if (*parse_ == '\0') throw SyntaxError{};
            ret = node(LineMatcher::OpLiteral);
            byte(*parse_++);
            byte('\0');
            *flagp |= kHasWidth | kSimple;
            return ret;
        default: {
            --parse_;
            size_t len = std::strcspn(reinterpret_cast<const char*>(parse_), kMeta);
            unsigned char ender = parse_[len];
            // A repetition binds to the last byte only: abc* gives the literal "ab" here, and the
            // next call of atom() returns "c" alone, which is simple.
            if (len > 1 && isRepeat(ender)) --len;
            *flagp |= kHasWidth;
            if (len == 1) *flagp |= kSimple;
            ret = node(LineMatcher::OpLiteral);
            while (len-- > 0) byte(*parse_++);
            byte('\0');
            return ret;
        }
        }
    }

    const unsigned char* parse_;
    unsigned char* code_;
    int groups_ = 1;
};

}  // namespace

void LineMatcher::setError(const char* text) {
    std::strncpy(errorText_, text, sizeof errorText_ - 1);
    errorText_[sizeof errorText_ - 1] = '\0';
}

// Returns 0 on success, otherwise the error count: 2 for a syntax error, 1 for a null pattern or a
// program that is too large. A failure leaves the previous program and its search hints in place.
int LineMatcher::initGrep(const char* pattern) {
    errorCount_ = 0;
    errorText_[0] = '\0';
    if (!pattern) {
        setError("Invalid argument");
        errorCount_ = 1;
        return errorCount_;
    }
    const auto* pat = reinterpret_cast<const unsigned char*>(pattern);
    int size = 0;
    try {
        Compiler sizing(pat, nullptr);
        sizing.run();
        size = sizing.size;
    } catch (const SyntaxError&) {
        errorCount_ = 1;  // the failure itself
        setError("Insufficient expression");
        ++errorCount_;
        return errorCount_;
    }
    if (size > static_cast<int>(ProgramSize)) {
        setError("Insufficient expression");
        errorCount_ = 1;
        return errorCount_;
    }
    unsigned char code[ProgramSize] = {};
    code[0] = Marker;
    Compiler emitter(pat, code);
    try {
        emitter.run();
    } catch (const SyntaxError&) {
        // The sizing pass saw the same bytes; this cannot happen.
        setError("Insufficient expression");
        errorCount_ = 2;
        return errorCount_;
    }
    std::memcpy(program_, code, ProgramSize);
    programSize_ = emitter.emit;
    startByte_ = 0;
    anchored_ = false;
    must_ = -1;
    mustLength_ = 0;
    int first = 1;  // the first branch
    // The hints below need a single top-level alternative. With several, the first branch links to
    // another OpBranch instead of OpEnd, and no hint would hold for all of them.
    const int afterFirst = next(first);
    if (afterFirst >= 0 && program_[afterFirst] == OpEnd) {
        int scan = first + 3;
        if (program_[scan] == OpLiteral)
            startByte_ = program_[scan + 3];
        else if (program_[scan] == OpLineStart)
            anchored_ = true;
        // A pattern that starts with a repetition has no start byte, so a literal that must occur
        // is looked up instead. The walk follows the links and thus passes over repeated operands
        // and group bodies. On a tie the later one wins: x*ab.cd keeps "cd".
        if (emitter.topFlags & kStartsRep) {
            int len = 0, at = -1;
            for (int guard = 0; scan >= 0 && guard < static_cast<int>(ProgramSize); ++guard) {
                if (program_[scan] == OpLiteral) {
                    int l = static_cast<int>(std::strlen(reinterpret_cast<const char*>(program_ + scan + 3)));
                    if (l >= len) {
                        len = l;
                        at = scan + 3;
                    }
                }
                scan = next(scan);
            }
            must_ = at;
            mustLength_ = at >= 0 ? len : 0;
        }
    }
    return errorCount_;
}

// Returns -1 both at the end of a chain and for a link that leaves the program, so callers need
// one test only.
int LineMatcher::next(int node) const {
    int off = program_[node + 1] << 8 | program_[node + 2];
    if (off == 0) return -1;
    int n = program_[node] == OpBack ? node - off : node + off;
    return n >= 1 && n + 3 <= static_cast<int>(ProgramSize) ? n : -1;
}

// Counts how many bytes in a row, from p on, the one-byte node takes. Any other op gives -1. A
// literal is compared by its first byte, since only one-byte literals are put under OpStar and
// OpPlus.
long LineMatcher::repeat(int node, const unsigned char* p) const {
    const unsigned char* opnd = program_ + node + 3;
    const unsigned char* s = p;
    switch (program_[node]) {
    case OpAny:
        while (*s) ++s;
        break;
    case OpLiteral:
        while (*s && *s == *opnd) ++s;
        break;
    case OpAnyOf:
        while (*s && std::strchr(reinterpret_cast<const char*>(opnd), *s)) ++s;
        break;
    case OpAnyBut:
        while (*s && !std::strchr(reinterpret_cast<const char*>(opnd), *s)) ++s;
        break;
    default:
        return -1;
    }
    return s - p;
}

// Runs the program with the match starting at s. On success input_ is left at the end of the
// match, from which grepLine() takes the length. A false result may also mean that the budget ran
// out, which the caller sees from steps_.
bool LineMatcher::tryAt(const unsigned char* s) {
    input_ = s;
    stack_.clear();
    int scan = 1;
    for (;;) {
        bool fail = false;
        if (++steps_ > budget_) return false;
        if (scan < 0) {
            setError("Parse overload");
            ++errorCount_;
            return false;
        }
        const unsigned char op = program_[scan];
        const int nx = next(scan);
        const unsigned char* opnd = program_ + scan + 3;
        switch (op) {
        case OpEnd:
            return true;
        case OpLineStart:
            fail = input_ != lineStart_;
            scan = nx;
            break;
        case OpLineEnd:
            fail = *input_ != '\0';
            scan = nx;
            break;
        case OpAny:
            fail = *input_ == '\0';
            // The position moves even on failure; that does no harm, because backtracking restores
            // it from the choice point.
            ++input_;
            scan = nx;
            break;
        case OpAnyOf:
        case OpAnyBut: {
            // NUL is ruled out first, as strchr would find the terminator of the set.
            bool member = *input_ != '\0' && std::strchr(reinterpret_cast<const char*>(opnd), *input_);
            fail = *input_ == '\0' || member != (op == OpAnyOf);
            ++input_;
            scan = nx;
            break;
        }
        case OpLiteral: {
            size_t len = std::strlen(reinterpret_cast<const char*>(opnd));
            fail = std::strncmp(reinterpret_cast<const char*>(opnd), reinterpret_cast<const char*>(input_), len) != 0;
            input_ += len;
            scan = nx;
            break;
        }
        case OpNothing:
        case OpBack:
            scan = nx;
            break;
        case OpBranch:
            // The last alternative leaves no choice point, so failing in it goes straight to an
            // older one.
            if (nx < 0 || program_[nx] != OpBranch) {
                scan = scan + 3;
            } else {
                stack_.push_back(Choice{false, nx, input_, 0});
                scan = scan + 3;
            }
            break;
        case OpStar:
        case OpPlus: {
            long n = repeat(scan + 3, input_);
            if (n < 0) {
                setError("Parse overload");
                ++errorCount_;
                fail = true;
                break;
            }
            stack_.push_back(Choice{true, scan, input_, n});
            fail = true;  // resume below picks the first count to try
            break;
        }
        default:
            if ((op > OpOpen && op < OpOpen + 10) || (op > OpClose && op < OpClose + 10)) {
                scan = nx;
                break;
            }
            setError("Parse overload");
            ++errorCount_;
            fail = true;
            break;
        }
        while (fail) {
            if (stack_.empty()) return false;
            Choice& c = stack_.back();
            if (!c.star) {
                int b = c.node;
                input_ = c.input;
                stack_.pop_back();
                // The alternatives are used up once the link leads to something other than an
                // OpBranch; the entry is already popped and unwinding goes on.
                if (b < 0 || program_[b] != OpBranch) continue;
                stack_.push_back(Choice{false, next(b), input_, 0});
                scan = b + 3;
                fail = false;
            } else {
                const int rep = c.node;
                const int after = next(rep);
                const long min = program_[rep] == OpStar ? 0 : 1;
                // When a literal follows, counts after which its first byte is absent are skipped.
                // For a*ab on "aaab" the count starts at 3, finds 'b' there, and drops to 2, where
                // "ab" fits.
                const unsigned char nextCh = after >= 0 && program_[after] == OpLiteral ? program_[after + 3] : 0;
                long k = c.count;
                while (k >= min && nextCh && c.input[k] != nextCh) --k;
                if (k < min) {
                    stack_.pop_back();
                    continue;
                }
                // The entry stays on the stack with the next smaller count, and is popped once
                // that falls below the minimum.
                c.count = k - 1;
                input_ = c.input + k;
                scan = after;
                fail = false;
                if (++steps_ > budget_) return false;
            }
        }
    }
}

int LineMatcher::grepLine(const char* line, GrepMatch* match) {
    if (!line) {
        setError("Invalid argument");
        ++errorCount_;
        return 0;
    }
    if (program_[0] != Marker) {
        setError("Parse overload");
        ++errorCount_;
        if (match) match->column = -1;
        return 0;
    }
    const auto* s = reinterpret_cast<const unsigned char*>(line);
    const size_t len = std::strlen(line);
    if (match) match->column = -1;
    if (must_ >= 0) {
        const unsigned char* m = program_ + must_;
        const void* hit = memmem(s, len, m, static_cast<size_t>(mustLength_));
        if (!hit) return 0;
    }
    lineStart_ = s;
    steps_ = 0;
    // One budget covers all start positions of the line, so trying many starts does not multiply
    // the work allowed.
    budget_ = budgetFixed_ + budgetPerByte_ * len;
    const unsigned char* found = nullptr;
    if (anchored_) {
        if (tryAt(s)) found = s;
    } else if (startByte_) {
        const unsigned char* p = s;
        while ((p = static_cast<const unsigned char*>(std::memchr(p, startByte_, static_cast<size_t>(s + len - p))))) {
            if (tryAt(p)) {
                found = p;
                break;
            }
            if (steps_ > budget_) break;
            ++p;
        }
    } else {
        // The position of the final NUL is tried too, so that $ or x* can match on an empty line.
        const unsigned char* p = s;
        do {
            if (tryAt(p)) {
                found = p;
                break;
            }
            if (steps_ > budget_) break;
        } while (*p++ != '\0');
    }
    if (!found) return 0;
    if (match) {
        // Columns count from 1, and an empty match is reported with length 1.
        match->column = static_cast<int>(found - s) + 1;
        long l = input_ - found;
        match->length = l > 0 ? static_cast<int>(l) : 1;
    }
    return 1;
}

// Returns the size including the NUL. A null buffer only asks for it; otherwise the buffer must
// have room for that many bytes, at most 255.
int LineMatcher::getError(char* buffer) const {
    size_t n = std::strlen(errorText_);
    if (buffer) std::memcpy(buffer, errorText_, n + 1);
    return static_cast<int>(n) + 1;
}

}  // namespace sievex

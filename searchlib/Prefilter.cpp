// Required-literal analysis over the postfix tokens, and the literal
// search. For each subexpression the analysis keeps: the finite set of
// strings it matches exactly (when small), the prefix and suffix every
// match has, one literal every match holds, and a small set of literals of
// which every match holds one. The search tests two bytes of each literal
// sixteen positions at a time and verifies the candidates.
#include "Prefilter.h"

#include "Dfa.h"
#include "TextFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace sievex {

namespace {

using Strings = std::vector<std::string>;

// What is known of one subexpression. Empty strings and sets claim nothing, so a default Must is
// the right value for a part that cannot be analysed.
struct Must {
    std::optional<Strings> exact;  // every string it can match
    std::string left, right, in;
    Strings any;  // empty: nothing known
    // Strings of which every match holds one and each of which is itself a
    // match (a literal with nullable parts around it): a line holds a match
    // exactly when it holds one of them.
    std::optional<Strings> core;
    bool nullable = false;  // matches the empty string (false: not known to)
};

constexpr size_t kMaxExact = 16;

// With several strings, left, right and in stay empty, since no single one needs to be in every
// match; the alternatives are kept in any and core.
Must exactly(const Strings& s) {
    Must m;
    m.exact = s;
    if (s.size() == 1) {
        m.left = m.right = m.in = s[0];
    }
    m.any = s;
    m.core = s;
    m.nullable = std::find(s.begin(), s.end(), std::string()) != s.end();
    return m;
}

// A set is as selective as its shortest string. An empty set and one that holds the empty string
// both score 0, meaning no use as a filter.
size_t score(const Strings& s) {
    if (s.empty()) return 0;
    size_t m = s[0].size();
    for (const std::string& x : s) m = std::min(m, x.size());
    return m;
}

// Prefers the longer shortest string, then the smaller set. The result refers to one of the
// arguments, so a caller that passes a temporary must copy it within the same expression.
const Strings& better(const Strings& a, const Strings& b) {
    size_t sa = score(a), sb = score(b);
    if (sb > sa || (sb == sa && !b.empty() && (a.empty() || b.size() < a.size()))) return b;
    return a;
}

const std::string& longest(const std::string& a, const std::string& b) { return b.size() > a.size() ? b : a; }

Strings unite(const Strings& a, const Strings& b) {
    Strings r = a;
    for (const std::string& x : b)
        if (std::find(r.begin(), r.end(), x) == r.end()) r.push_back(x);
    return r;
}

// Rough rank of how common a byte is in text and code; lower is rarer.
int commonness(unsigned char c) {
    // The place in the list gives the rank: space 100, 'e' 99, down to 'z' with 50. Capitals get
    // 40 and bytes not listed 0.
    static const char order[] = " etaoinsrhldcu\nmfpgwybvk,.;()_-=\"'/*:0123456789xjqz";
    // strchr would find the terminator for a NUL byte and rank it as a listed one.
    const char* hit = c ? std::strchr(order, c) : nullptr;
    if (hit) return 100 - static_cast<int>(hit - order);
    if (c >= 'A' && c <= 'Z') return 40;
    return 0;
}

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Rough share of text positions holding one of the bytes, from commonness.
// Computed once: a long pattern asks for thousands of sets.
double frequency(const CharSet& set) {
    static const auto share = [] {
        std::array<double, 256> s{};
        // Eight ranks halve the share: a space counts as 1, rank 92 as 0.5, a capital as 2^-7.5,
        // about 0.0055.
        for (unsigned b = 0; b < 256; ++b) s[b] = std::exp2((commonness(static_cast<unsigned char>(b)) - 100) / 8.0);
        return s;
    }();
    double f = 0;
    for (unsigned b = 0; b < 256; ++b)
        if (set.has(b)) f += share[b];
    // The shares are rough weights whose sum can pass 1, so it is capped.
    return std::min(f, 1.0);
}

// Splits the set into runs of adjacent bytes, both ends inclusive, which the vector searches test
// with one comparison each.
std::vector<std::pair<unsigned char, unsigned char>> rangesOf(const CharSet& set) {
    std::vector<std::pair<unsigned char, unsigned char>> ranges;
    for (unsigned b = 0; b < 256;) {
        if (!set.has(b)) {
            ++b;
            continue;
        }
        unsigned e = b;
        while (e + 1 < 256 && set.has(e + 1)) ++e;
        ranges.emplace_back(static_cast<unsigned char>(b), static_cast<unsigned char>(e));
        b = e + 1;
    }
    return ranges;
}

}  // namespace

std::vector<std::string> Prefilter::literals() const {
    std::vector<std::string> r;
    for (const Literal& l : lits_) r.push_back(l.text);
    return r;
}

// The weakest filter, for patterns without a useful literal or pair. It leaves ranges_ empty when
// the set found would stop at too many positions. The tokens are in postfix order, so an operator
// finds its operands on top of the stack.
void Prefilter::buildByteSet(const Dfa& dfa) {
    // For each subexpression: a set of bytes every match holds one of.
    std::vector<std::optional<CharSet>> st;
    auto count = [](const CharSet& c) {
        int n = 0;
        for (uint32_t w : c.w) n += __builtin_popcount(w);
        return n;
    };
    for (int tok : dfa.tokens()) {
        if (tok >= 0 && tok < 256) {
            CharSet c;
            c.set(static_cast<unsigned>(tok));
            st.push_back(c);
        } else if (tok >= TokSet) {
            st.push_back(dfa.sets()[static_cast<size_t>(tok - TokSet)]);
        } else if (tok == TokStar || tok == TokOptional) {
            // Zero repetitions hold no byte at all, so nothing is known any more.
            st.back().reset();
        } else if (tok == TokPlus) {
            // unchanged
        } else if (tok == TokConcat || tok == TokOr) {
            std::optional<CharSet> r = st.back();
            st.pop_back();
            std::optional<CharSet>& l = st.back();
            if (tok == TokConcat) {
                // Both sides of a concatenation are in the match, so either set will do and the
                // smaller is kept. An unknown side leaves the other as it is.
                if (!l || (r && count(*r) < count(*l))) l = r;
            } else if (l && r) {
                // A match comes from one side only, so the sets are joined; if either side is
                // unknown, so is the result.
                for (int k = 0; k < 8; ++k) l->w[k] |= r->w[k];
            } else {
                l.reset();
            }
        } else {
            st.push_back(std::nullopt);  // end marker, empty, context, back-reference
        }
    }
    if (st.size() != 1 || !st.back()) return;
    CharSet set = *st.back();
    set.w[0] &= ~(1u << '\n');  // no match holds a LF
    // Worth it only for bytes that are not everywhere in text, in a few ranges.
    for (unsigned char c : std::string(" etaoinsrhl"))
        if (set.has(c)) return;
    auto ranges = rangesOf(set);
    // The searches keep the ranges in arrays of three, so the limit here is also their bound.
    if (ranges.empty() || ranges.size() > 3 || count(set) > 40) return;
    ranges_ = ranges;
}

// Fills pairFirst_ and pairSecond_ and returns true only if the pair pays off against a filter
// that would hit at rivalFrequency of the positions. On false the members stay untouched and the
// caller falls back to another filter.
bool Prefilter::buildPair(const Dfa& dfa, double rivalFrequency) {
    // For each subexpression: the bytes its matches can start and end
    // with, whether it matches the empty string, and the cheapest pair of
    // adjacent byte sets every match holds.
    struct Node {
        CharSet first, last;
        // The defaults describe a token that consumes nothing: no first or last byte, and
        // nullable, so that concatenation looks through it to its neighbours.
        bool nullable = true;
        bool hasPair = false;
        CharSet a, b;
        double cost = 2;
    };
    CharSet all;
    for (uint32_t& w : all.w) w = ~0u;
    auto unite = [](CharSet& l, const CharSet& r) {
        for (int k = 0; k < 8; ++k) l.w[k] |= r.w[k];
    };
    auto consider = [](Node& n, CharSet a, CharSet b) {
        // No match holds a LF.
        a.w[0] &= ~(1u << '\n');
        b.w[0] &= ~(1u << '\n');
        const auto ra = rangesOf(a), rb = rangesOf(b);
        // More than three ranges on one side would not fit the vector search, whose templates stop
        // at three. An empty side comes from a set that held only a LF.
        if (ra.empty() || rb.empty() || ra.size() > 3 || rb.size() > 3) return;
        // The two bytes are treated as independent, so the cost estimates the share of positions
        // where both fit.
        const double cost = frequency(a) * frequency(b);
        if (!n.hasPair || cost < n.cost) {
            n.hasPair = true;
            n.a = a;
            n.b = b;
            n.cost = cost;
        }
    };
    std::vector<Node> st;
    for (int tok : dfa.tokens()) {
        if ((tok >= 0 && tok < 256) || tok >= TokSet) {
            Node n;
            if (tok < 256)
                n.first.set(static_cast<unsigned>(tok));
            else
                n.first = dfa.sets()[static_cast<size_t>(tok - TokSet)];
            n.last = n.first;
            n.nullable = false;
            st.push_back(n);
        } else if (tok == TokStar || tok == TokOptional) {
            if (st.empty()) return false;
            // The pair is lost because the part may be absent, but first and last stay: they still
            // say which bytes can touch the neighbours when it is present.
            st.back().nullable = true;
            st.back().hasPair = false;
        } else if (tok == TokPlus) {
            if (st.empty()) return false;
        } else if (tok == TokConcat || tok == TokOr) {
            if (st.size() < 2) return false;
            Node r = st.back();
            st.pop_back();
            Node& l = st.back();
            Node m;
            if (tok == TokConcat) {
                m.first = l.first;
                // If the left side can be empty, a match can also begin with what the right side
                // begins with; the last bytes are handled the same way in reverse.
                if (l.nullable) unite(m.first, r.first);
                m.last = r.last;
                if (r.nullable) unite(m.last, l.last);
                m.nullable = l.nullable && r.nullable;
                if (l.hasPair) consider(m, l.a, l.b);
                if (r.hasPair) consider(m, r.a, r.b);
                // The end of one side touches the start of the other for certain only if neither
                // can be empty. In ab*c, 'a' may be followed by 'b' or 'c', so the pair for ab* is
                // not formed; joining that part with c gives {a,b} before {c}.
                if (!l.nullable && !r.nullable) consider(m, l.last, r.first);
            } else {
                m.first = l.first;
                unite(m.first, r.first);
                m.last = l.last;
                unite(m.last, r.last);
                m.nullable = l.nullable || r.nullable;
                if (l.hasPair && r.hasPair) {
                    // Joining the sides separately also admits mixed pairs: ab|cd accepts "ad" and
                    // "cb". That costs extra candidates but misses no match.
                    CharSet a = l.a, b = l.b;
                    unite(a, r.a);
                    unite(b, r.b);
                    consider(m, a, b);
                }
            }
            l = m;
        } else {
            // End marker, empty and context tokens match no byte; a
            // back-reference may match any.
            Node n;
            if (tok == TokBackRef) n.first = n.last = all;
            st.push_back(n);
        }
    }
    if (st.size() != 1 || !st.back().hasPair) return false;
    // A pair must be expected at no more than one position in twenty and at half the rival's rate
    // or less, as testing two sets costs more than testing one.
    const Node& top = st.back();
    // Only where the pair is rare and clearly rarer than the alternative.
    if (top.cost > 0.05 || top.cost * 2 > rivalFrequency) return false;
    pairFirst_ = rangesOf(top.a);
    pairSecond_ = rangesOf(top.b);
    return true;
}

// Chooses one filter for the pattern: literals if there are usable ones, otherwise a byte pair,
// otherwise a byte set. All earlier results are cleared first because find() picks its search by
// which of them is filled.
void Prefilter::build(const Dfa& dfa, bool fold) {
    ranges_.clear();
    pairFirst_.clear();
    pairSecond_.clear();
    lits_.clear();
    exactOnly_ = false;
    fold_ = fold;
    std::vector<Must> st;
    const auto& sets = dfa.sets();
    // No match holds a LF, so a literal never does: a LF leaf knows nothing,
    // and a set's LF is left out of its members.
    for (int tok : dfa.tokens()) {
        if (tok == '\n') {
            st.push_back(Must{});
        } else if (tok >= 0 && tok < 256) {
            st.push_back(exactly({std::string(1, static_cast<char>(tok))}));
        } else if (tok >= TokSet) {
            const CharSet& s = sets[static_cast<size_t>(tok - TokSet)];
            Strings members;
            // Stops at a fifth member, which is enough to know that the set is too large to list.
            for (int b = 0; b < 256 && members.size() <= 4; ++b)
                if (b != '\n' && s.has(static_cast<unsigned>(b)))
                    members.push_back(std::string(1, static_cast<char>(b)));
            // Under fold a letter arrives as a set of both cases. Keeping only the lower case
            // avoids doubling the strings with each letter: "abc" stays one string instead of
            // eight.
            if (fold && members.size() == 2 && isLetter(static_cast<unsigned char>(members[0][0])) &&
                (members[0][0] | 0x20) == members[1][0])
                st.push_back(exactly({members[1]}));  // a folded letter: its lower case
            else if (!members.empty() && members.size() <= 4)
                st.push_back(exactly(members));
            else
                st.push_back(Must{});
        } else if (tok == TokEnd || tok == TokEmpty || tok == TokLineStart || tok == TokLineEnd ||
                   (tok >= TokWordStart && tok <= TokNotWordEdge)) {
            // Tokens that consume nothing count as the empty string, so the literals on both sides
            // of them still join. What they demand of the context is not checked by a literal,
            // which is why exactOnly_ is withdrawn for them below.
            st.push_back(exactly({""}));
        } else if (tok == TokBackRef) {
            st.push_back(Must{});
        } else if (tok == TokStar || tok == TokOptional) {
            // The part may be absent, so none of its strings is required.
            st.back() = Must{};
            st.back().nullable = true;
        } else if (tok == TokPlus) {
            Must& m = st.back();
            // With one or more repetitions the list of matches is no longer finite, but each match
            // still holds one of the old strings. A single string also stays valid as left, right
            // and in: (ab)+ begins and ends with "ab".
            if (m.exact && m.exact->size() != 1) m.any = m.exact->size() <= MaxLiterals ? *m.exact : Strings{};
            m.exact.reset();
        } else if (tok == TokConcat || tok == TokOr) {
            Must r = std::move(st.back());
            st.pop_back();
            Must& l = st.back();
            Must m;
            if (tok == TokConcat) {
                // Small sets are multiplied out: [ab][cd] gives ac, ad, bc and bd. The limit keeps
                // a row of sets from growing exponentially.
                if (l.exact && r.exact && l.exact->size() * r.exact->size() <= kMaxExact) {
                    Strings prod;
                    for (const std::string& a : *l.exact)
                        for (const std::string& b : *r.exact) prod.push_back(a + b);
                    m = exactly(prod);
                } else {
                    const bool le = l.exact && l.exact->size() == 1, re = r.exact && r.exact->size() == 1;
                    // The known prefix reaches into the right side only if the left is one fixed
                    // string; otherwise it ends with the left side's own prefix. The suffix works
                    // the same way in reverse.
                    m.left = le ? (*l.exact)[0] + r.left : l.left;
                    m.right = re ? l.right + (*r.exact)[0] : r.right;
                    // The left side's suffix and the right side's prefix are adjacent in each
                    // match, so together they form a required string that neither side has alone.
                    m.in = longest(longest(l.in, r.in), l.right + r.left);
                    m.in = longest(longest(m.in, m.left), m.right);
                    m.any = better(better(l.any, r.any), Strings{m.in});
                    // A core stays one beside a part that may match nothing.
                    if (l.core && r.nullable && (!r.core || !l.nullable || score(*l.core) >= score(*r.core)))
                        m.core = l.core;
                    else if (r.core && l.nullable)
                        m.core = r.core;
                    // A side not known to be nullable makes the whole not known to be, which is
                    // the careful direction: it only gives up a core.
                    m.nullable = l.nullable && r.nullable;
                }
            } else {
                if (l.exact && r.exact && l.exact->size() + r.exact->size() <= kMaxExact) {
                    m = exactly(unite(*l.exact, *r.exact));
                    if (m.exact->size() != 1) {
                        // a common prefix and suffix still hold
                        m.left = m.right = m.in = "";
                    }
                } else {
                    // Only what both alternatives share at their ends is certain: for abcx.* and
                    // abdy.* the common prefix is "ab".
                    size_t i = 0;
                    while (i < l.left.size() && i < r.left.size() && l.left[i] == r.left[i]) ++i;
                    m.left = l.left.substr(0, i);
                    size_t j = 0;
                    while (j < l.right.size() && j < r.right.size() &&
                           l.right[l.right.size() - 1 - j] == r.right[r.right.size() - 1 - j])
                        ++j;
                    m.right = r.right.substr(r.right.size() - j);
                    m.in = longest(m.left, m.right);
                    // A literal in the middle survives only if both sides require the same one.
                    if (l.in == r.in) m.in = longest(m.in, l.in);
                    // Each match comes from one side and so holds a string of one of the sets; if
                    // either side knows nothing, the joined set would be false.
                    if (!l.any.empty() && !r.any.empty()) m.any = unite(l.any, r.any);
                    m.any = better(m.any, Strings{m.in});
                    if (l.core && r.core && l.core->size() + r.core->size() <= kMaxExact)
                        m.core = unite(*l.core, *r.core);
                    m.nullable = l.nullable || r.nullable;
                }
            }
            if (m.any.size() > MaxLiterals) m.any = Strings{m.in};
            l = std::move(m);
        }
    }
    if (st.size() != 1) {
        if (!buildPair(dfa, 1)) buildByteSet(dfa);
        return;
    }
    const Must& top = st.back();
    // When the pattern is a few literals, or one with parts around it that
    // may match nothing, without context tokens, and case counts, an
    // occurrence is a match.
    exactOnly_ = false;
    // A score above 0 keeps out a core with the empty string, which is found everywhere.
    if (!fold && top.core && top.core->size() <= MaxLiterals && score(*top.core) > 0) {
        exactOnly_ = !dfa.hadBackRef();  // GNU regex confirms every back-reference line
        for (int tok : dfa.tokens())
            if (tok == TokBackRef || tok == TokLineStart || tok == TokLineEnd ||
                (tok >= TokWordStart && tok <= TokNotWordEdge))
                exactOnly_ = false;
    }
    Strings chosen = exactOnly_ ? *top.core : better(top.any, Strings{top.in});
    // The size check also bounds lits_, as the searches put one probe per literal into an array of
    // MaxLiterals.
    if (score(chosen) == 0 || chosen.size() > MaxLiterals) {
        exactOnly_ = false;
        if (!buildPair(dfa, 1)) buildByteSet(dfa);
        return;
    }
    // With a shortest string of one byte, the literals are compared with a pair by how often their
    // first bytes are expected, in both cases under fold. If the pair wins, lits_ stays empty and
    // find() uses the pair.
    if (!exactOnly_ && score(chosen) == 1) {
        // Single bytes are weak; two adjacent byte sets may be rarer.
        CharSet bytes;
        for (const std::string& t : chosen) {
            const auto c = static_cast<unsigned char>(t[0]);
            bytes.set(c);
            if (fold_ && isLetter(c)) bytes.set(c ^ 0x20u);
        }
        if (buildPair(dfa, frequency(bytes))) return;
    }
    for (const std::string& t : chosen) {
        Literal l;
        l.text = t;
        if (fold_)
            for (char& c : l.text)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
        // The two rarest positions are tested first.
        std::vector<size_t> idx(l.text.size());
        for (size_t k = 0; k < idx.size(); ++k) idx[k] = k;
        // In "the" the ranks are t 98, h 91, e 99, so the order is h, t, e and the probes test
        // offsets 1 and 0, stored as 0 and 1.
        std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
            return commonness(static_cast<unsigned char>(l.text[a])) <
                   commonness(static_cast<unsigned char>(l.text[b]));
        });
        l.i = idx[0];
        l.j = idx.size() > 1 ? idx[1] : idx[0];
        // Prefers a second position with a different byte, since the same byte twice says less:
        // for "zzx" the probes are a 'z' and the 'x'. If all bytes are equal, the second position
        // stays; a one-byte literal is tested at the same place twice.
        for (size_t k = 1; k < idx.size(); ++k)
            if (l.text[idx[k]] != l.text[l.i]) {
                l.j = idx[k];
                break;
            }
        if (l.j < l.i) std::swap(l.i, l.j);
        lits_.push_back(l);
    }
}

// The caller makes sure that the literal's full length is readable at this position. Under fold
// the literal is already in lower case, so only the text is converted, and only its ASCII letters.
bool Prefilter::verify(const Literal& l, const unsigned char* at) const {
    const auto* lit = reinterpret_cast<const unsigned char*>(l.text.data());
    if (!fold_) {
        for (size_t i = 0; i < l.text.size(); ++i)
            if (at[i] != lit[i]) return false;
        return true;
    }
    for (size_t i = 0; i < l.text.size(); ++i) {
        unsigned char c = at[i];
        if (c >= 'A' && c <= 'Z') c |= 0x20;
        if (c != lit[i]) return false;
    }
    return true;
}

#if defined(__x86_64__)
// Returns the first verified occurrence, or the place where fewer than maxLen + 32 bytes are left.
// The target attribute allows AVX2 in this function alone, so it may be called only after
// haveAvx2().
__attribute__((target("avx2"))) const unsigned char*
Prefilter::findAvx2(const unsigned char* p, const unsigned char* end, size_t maxLen) const {
    struct Probe {
        __m256i ci, cj, oi, oj;
        size_t i, j;
    };
    Probe probes[MaxLiterals];
    size_t n = 0;
    for (const Literal& l : lits_) {
        auto a = static_cast<unsigned char>(l.text[l.i]), b = static_cast<unsigned char>(l.text[l.j]);
        // Setting bit 0x20 in the text makes both cases of a letter equal. For other bytes it must
        // not be set: a '[' in the text would turn into '{' and a literal '[' would be missed.
        const bool fa = fold_ && isLetter(a), fb = fold_ && isLetter(b);
        probes[n++] = Probe{_mm256_set1_epi8(static_cast<char>(a)),
                            _mm256_set1_epi8(static_cast<char>(b)),
                            _mm256_set1_epi8(fa ? 0x20 : 0),
                            _mm256_set1_epi8(fb ? 0x20 : 0),
                            l.i,
                            l.j};
    }
    // This bound covers both the load at the highest probe offset, maxLen - 1 + 32 bytes, and a
    // verify() from the last of the 32 starts, 31 + maxLen bytes.
    while (static_cast<size_t>(end - p) >= maxLen + 32) {
        unsigned mask = 0;
        for (size_t k = 0; k < n; ++k) {
            const Probe& pr = probes[k];
            __m256i x = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pr.i)), pr.oi);
            __m256i y = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + pr.j)), pr.oj);
            mask |= static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(x, pr.ci), _mm256_cmpeq_epi8(y, pr.cj))));
        }
        // Bits are taken from the lowest up, so the leftmost occurrence is returned. A bit says
        // only that two bytes of some literal fit there, so each literal is compared in full.
        while (mask) {
            const unsigned char* at = p + __builtin_ctz(mask);
            for (const Literal& l : lits_)
                if (verify(l, at)) return at;
            mask &= mask - 1;
        }
        p += 32;
    }
    return p;
}
#endif

#if defined(__x86_64__)
// Returns the first hit or the start of a rest shorter than 32 bytes. findByte() need not tell
// them apart, as it goes on from there and finds a hit again at once.
__attribute__((target("avx2"))) const unsigned char* Prefilter::findByteAvx2(const unsigned char* p,
                                                                             const unsigned char* end) const {
    __m256i lo[3], span[3];
    const size_t n = ranges_.size();
    for (size_t k = 0; k < n; ++k) {
        lo[k] = _mm256_set1_epi8(static_cast<char>(ranges_[k].first));
        span[k] = _mm256_set1_epi8(static_cast<char>(ranges_[k].second - ranges_[k].first));
    }
    while (end - p >= 32) {
        __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i hit = _mm256_setzero_si256();
        for (size_t k = 0; k < n; ++k) {
            // One unsigned comparison per range: subtracting the low end makes smaller bytes wrap
            // to large values. For '0' to '9' the span is 9; '5' gives 5 and fits, while '/' gives
            // 255 and does not.
            __m256i t = _mm256_sub_epi8(x, lo[k]);
            hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(_mm256_min_epu8(t, span[k]), t));
        }
        unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(hit));
        if (m) return p + __builtin_ctz(m);
        p += 32;
    }
    return p;
}
#endif

const unsigned char* Prefilter::findByte(const unsigned char* p, const unsigned char* end) const {
#if defined(__x86_64__)
    if (haveAvx2()) p = findByteAvx2(p, end);
#endif
#if defined(__SSE2__)
    __m128i lo[3], span[3];
    const size_t n = ranges_.size();
    for (size_t k = 0; k < n; ++k) {
        lo[k] = _mm_set1_epi8(static_cast<char>(ranges_[k].first));
        span[k] = _mm_set1_epi8(static_cast<char>(ranges_[k].second - ranges_[k].first));
    }
    while (end - p >= 16) {
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_setzero_si128();
        for (size_t k = 0; k < n; ++k) {
            __m128i t = _mm_sub_epi8(x, lo[k]);
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(t, span[k]), t));
        }
        unsigned m = static_cast<unsigned>(_mm_movemask_epi8(hit));
        if (m) return p + __builtin_ctz(m);
        p += 16;
    }
#endif
    // Handles the tail that is too short for a block, or all of the text where no vector code is
    // compiled in. end means that no byte was found.
    for (; p < end; ++p)
        for (const auto& r : ranges_)
            if (*p >= r.first && *p <= r.second) return p;
    return end;
}

#if defined(__x86_64__)
namespace {

using Ranges = std::vector<std::pair<unsigned char, unsigned char>>;

// The range counts are template arguments so that the bounds stay in
// registers.
template <size_t NA, size_t NB>
__attribute__((target("avx2"))) const unsigned char* findPairIn(const unsigned char* p, const unsigned char* end,
                                                                const Ranges& first, const Ranges& second) {
    __m256i lo[NA + NB], span[NA + NB];
    for (size_t k = 0; k < NA + NB; ++k) {
        const auto& r = k < NA ? first[k] : second[k - NA];
        lo[k] = _mm256_set1_epi8(static_cast<char>(r.first));
        span[k] = _mm256_set1_epi8(static_cast<char>(r.second - r.first));
    }
    // 32 candidate starts at a time; the second byte is read one further.
    while (end - p >= 33) {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
        for (size_t k = 0; k < NA; ++k) {
            __m256i t = _mm256_sub_epi8(x, lo[k]);
            a = _mm256_or_si256(a, _mm256_cmpeq_epi8(_mm256_min_epu8(t, span[k]), t));
        }
        for (size_t k = NA; k < NA + NB; ++k) {
            __m256i t = _mm256_sub_epi8(y, lo[k]);
            b = _mm256_or_si256(b, _mm256_cmpeq_epi8(_mm256_min_epu8(t, span[k]), t));
        }
        unsigned m = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_and_si256(a, b)));
        if (m) return p + __builtin_ctz(m);
        p += 32;
    }
    return p;
}

// Turns the range counts known at run time into template arguments. buildPair() stores one to
// three ranges per side, so the default case stands for exactly three.
template <size_t NA>
const unsigned char* findPairIn(const unsigned char* p, const unsigned char* end, const Ranges& first,
                                const Ranges& second) {
    switch (second.size()) {
    case 1:
        return findPairIn<NA, 1>(p, end, first, second);
    case 2:
        return findPairIn<NA, 2>(p, end, first, second);
    default:
        return findPairIn<NA, 3>(p, end, first, second);
    }
}

}  // namespace

const unsigned char* Prefilter::findPairAvx2(const unsigned char* p, const unsigned char* end) const {
    switch (pairFirst_.size()) {
    case 1:
        return findPairIn<1>(p, end, pairFirst_, pairSecond_);
    case 2:
        return findPairIn<2>(p, end, pairFirst_, pairSecond_);
    default:
        return findPairIn<3>(p, end, pairFirst_, pairSecond_);
    }
}
#endif

const unsigned char* Prefilter::findPair(const unsigned char* p, const unsigned char* end) const {
#if defined(__x86_64__)
    if (haveAvx2()) p = findPairAvx2(p, end);
#endif
    // The scalar test repeats the check at a position that the vector search returned, so a hit is
    // confirmed here and a mere rest is searched to its end.
    auto in = [](const std::vector<std::pair<unsigned char, unsigned char>>& ranges, unsigned char c) {
        for (const auto& r : ranges)
            if (c >= r.first && c <= r.second) return true;
        return false;
    };
    // The last byte cannot start a pair, so the loop stops while two bytes are left.
    for (; end - p >= 2; ++p)
        if (in(pairFirst_, p[0]) && in(pairSecond_, p[1])) return p;
    return end;
}

// Returns the leftmost place where the chosen filter fits, or end. For a pair or a byte this is a
// place inside a possible match and not its start; the same holds for a literal from the middle of
// the pattern.
const unsigned char* Prefilter::find(const unsigned char* p, const unsigned char* end) const {
    if (!pairFirst_.empty()) return findPair(p, end);
    if (lits_.empty()) return findByte(p, end);
    size_t maxLen = 0;
    for (const Literal& l : lits_) maxLen = std::max(maxLen, l.text.size());
#if defined(__x86_64__)
    if (haveAvx2()) {
        const unsigned char* q = findAvx2(p, end, maxLen);
        // The AVX2 loop stops without a hit only when less than this is left, so a larger rest
        // proves an occurrence. A hit closer to the end fails this test, but the code below starts
        // at it and finds it again.
        if (static_cast<size_t>(end - q) >= maxLen + 32) return q;  // a verified occurrence
        p = q;
    }
#endif
#if defined(__SSE2__)
    struct Probe {
        __m128i ci, cj, oi, oj;
        size_t i, j;
    };
    Probe probes[MaxLiterals];
    size_t n = 0;
    for (const Literal& l : lits_) {
        auto a = static_cast<unsigned char>(l.text[l.i]), b = static_cast<unsigned char>(l.text[l.j]);
        const bool fa = fold_ && isLetter(a), fb = fold_ && isLetter(b);
        probes[n++] = Probe{_mm_set1_epi8(static_cast<char>(a)),
                            _mm_set1_epi8(static_cast<char>(b)),
                            _mm_set1_epi8(fa ? 0x20 : 0),
                            _mm_set1_epi8(fb ? 0x20 : 0),
                            l.i,
                            l.j};
    }
    // Blocks of 16 candidate starts while every probe stays inside the text.
    while (static_cast<size_t>(end - p) >= maxLen + 16) {
        unsigned mask = 0;
        for (size_t k = 0; k < n; ++k) {
            const Probe& pr = probes[k];
            __m128i x = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pr.i)), pr.oi);
            __m128i y = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + pr.j)), pr.oj);
            mask |= static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(x, pr.ci), _mm_cmpeq_epi8(y, pr.cj))));
        }
        while (mask) {
            const unsigned char* at = p + __builtin_ctz(mask);
            for (const Literal& l : lits_)
                if (verify(l, at)) return at;
            mask &= mask - 1;
        }
        p += 16;
    }
#endif
    // Each literal is checked against the rest by its own length, since a short one can still fit
    // where the longest no longer does.
    for (; p < end; ++p)
        for (const Literal& l : lits_)
            if (static_cast<size_t>(end - p) >= l.text.size() && verify(l, p)) return p;
    return end;
}

}  // namespace sievex

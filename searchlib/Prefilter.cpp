// Required-literal analysis over the postfix tokens (exact string, prefix,
// suffix and inner literal of each subexpression) and the literal search.
#include "Prefilter.h"

#include "Dfa.h"
#include "TextFile.h"

#include <cstring>
#include <optional>
#include <vector>

namespace sievex {

namespace {

struct Must {
    std::optional<std::string> exact; // the one string it matches
    std::string left, right, in;      // every match starts / ends with / holds
};

Must exactly(std::string s) { return Must{s, s, s, s}; }

const std::string &longest(const std::string &a, const std::string &b) { return b.size() > a.size() ? b : a; }

// Rough rank of how common a byte is in text and code; lower is rarer.
int commonness(unsigned char c)
{
    static const char order[] = " etaoinsrhldcu\nmfpgwybvk,.;()_-=\"'/*:0123456789xjqz";
    const char *hit = c ? std::strchr(order, c) : nullptr;
    if (hit)
        return 100 - static_cast<int>(hit - order);
    if (c >= 'A' && c <= 'Z')
        return 40;
    return 0;
}

bool isLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

void Prefilter::build(const Dfa &dfa, bool fold)
{
    must_.clear();
    fold_ = fold;
    rare_ = 0;
    std::vector<Must> st;
    const auto &sets = dfa.sets();
    for (int tok : dfa.tokens()) {
        if (tok >= 0 && tok < 256) {
            st.push_back(exactly(std::string(1, static_cast<char>(tok))));
        } else if (tok >= TokSet) {
            const CharSet &s = sets[static_cast<size_t>(tok - TokSet)];
            int count = 0, first = -1;
            for (int b = 0; b < 256; ++b)
                if (s.has(static_cast<unsigned>(b))) {
                    if (++count == 1)
                        first = b;
                }
            if (count == 1)
                st.push_back(exactly(std::string(1, static_cast<char>(first))));
            else if (fold && count == 2 && first >= 'A' && first <= 'Z' && s.has(static_cast<unsigned>(first | 0x20)))
                st.push_back(exactly(std::string(1, static_cast<char>(first | 0x20))));
            else
                st.push_back(Must{});
        } else if (tok == TokEnd || tok == TokEmpty || tok == TokLineStart || tok == TokLineEnd ||
                   (tok >= TokWordStart && tok <= TokNotWordEdge)) {
            st.push_back(exactly(""));
        } else if (tok == TokBackRef) {
            st.push_back(Must{});
        } else if (tok == TokStar || tok == TokOptional) {
            st.back() = Must{};
        } else if (tok == TokPlus) {
            st.back().exact.reset();
        } else if (tok == TokConcat || tok == TokOr) {
            Must r = std::move(st.back());
            st.pop_back();
            Must &l = st.back();
            Must m;
            if (tok == TokConcat) {
                if (l.exact && r.exact)
                    m.exact = *l.exact + *r.exact;
                m.left = l.exact ? *l.exact + r.left : l.left;
                m.right = r.exact ? l.right + *r.exact : r.right;
                m.in = longest(longest(l.in, r.in), l.right + r.left);
                m.in = longest(longest(m.in, m.left), m.right);
            } else {
                if (l.exact && r.exact && *l.exact == *r.exact)
                    m.exact = l.exact;
                size_t i = 0;
                while (i < l.left.size() && i < r.left.size() && l.left[i] == r.left[i])
                    ++i;
                m.left = l.left.substr(0, i);
                size_t j = 0;
                while (j < l.right.size() && j < r.right.size() &&
                       l.right[l.right.size() - 1 - j] == r.right[r.right.size() - 1 - j])
                    ++j;
                m.right = r.right.substr(r.right.size() - j);
                m.in = longest(m.left, m.right);
                if (l.in == r.in)
                    m.in = longest(m.in, l.in);
            }
            l = std::move(m);
        }
    }
    if (st.size() != 1)
        return;
    must_ = st.back().in;
    int best = 1000;
    for (size_t i = 0; i < must_.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(must_[i]);
        int rank = commonness(c) + ((fold_ && isLetter(c)) ? 20 : 0);
        if (rank < best) {
            best = rank;
            rare_ = i;
        }
    }
}

const unsigned char *Prefilter::find(const unsigned char *p, const unsigned char *end) const
{
    const size_t n = must_.size();
    const auto *lit = reinterpret_cast<const unsigned char *>(must_.data());
    const unsigned char key = lit[rare_];
    const bool keyFolds = fold_ && isLetter(key);
    const unsigned char keyUpper = static_cast<unsigned char>(keyFolds ? key & ~0x20 : key);
    if (static_cast<size_t>(end - p) < n)
        return end;
    const unsigned char *q = p + rare_;
    const unsigned char *last = end - (n - rare_) + 1; // keys may lie in [q, last)
    while (q < last) {
        const unsigned char *hit =
            keyFolds ? findEither(q, last, key, keyUpper)
                     : static_cast<const unsigned char *>(std::memchr(q, key, static_cast<size_t>(last - q)));
        if (!hit || hit >= last)
            return end;
        const unsigned char *start = hit - rare_;
        bool ok = true;
        if (fold_) {
            for (size_t i = 0; i < n && ok; ++i) {
                unsigned char c = start[i];
                if (c >= 'A' && c <= 'Z')
                    c |= 0x20;
                ok = c == lit[i];
            }
        } else {
            ok = std::memcmp(start, lit, n) == 0;
        }
        if (ok)
            return start;
        q = hit + 1;
    }
    return end;
}

} // namespace sievex

// GNU regex of the C library behind a small owner: one compiled pattern
// buffer, freed with regfree, and every call made under the C locale.
#include "GnuRegex.h"

#include "RegexShape.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace sievex {

locale_t CLocaleScope::cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

CLocaleScope::CLocaleScope() : old_(uselocale(cLocale())) {}
CLocaleScope::~CLocaleScope() { uselocale(old_); }

std::string errorText(int err) {
    const char* t = strerror_l(err, CLocaleScope::cLocale());
    return t ? t : "Unknown error";
}

GnuRegex::GnuRegex() { std::memset(&buf_, 0, sizeof buf_); }

GnuRegex::~GnuRegex() {
    if (compiled_) {
        CLocaleScope c;
        regfree(&buf_);
    } else {
        std::free(buf_.translate);
    }
}

namespace {

// Compiles into a zeroed buffer; on failure the buffer is left empty.
const char* compileInto(re_pattern_buffer& buf, const char* pattern, size_t length, bool fold) {
    if (fold) {
        auto* t = static_cast<unsigned char*>(std::malloc(256));
        if (!t) throw std::bad_alloc();
        for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
        buf.translate = t;
    }
    // A fastmap lets re_search skip start positions that cannot begin a
    // match; regfree releases it with the rest.
    buf.fastmap = static_cast<char*>(std::malloc(256));
    if (!buf.fastmap) {
        std::free(buf.translate);
        buf.translate = nullptr;
        throw std::bad_alloc();
    }
    re_set_syntax(RE_NO_BK_PARENS | RE_NO_BK_VBAR | RE_NEWLINE_ALT | RE_CONTEXT_INDEP_OPS | RE_CONTEXT_INDEP_ANCHORS);
    const char* err = re_compile_pattern(pattern, length, &buf);
    if (err) {
        // regfree also frees the translate table and whatever the failed
        // compile left behind.
        regfree(&buf);
        std::memset(&buf, 0, sizeof buf);
    }
    return err;
}

}  // namespace

const char* GnuRegex::compile(const char* pattern, size_t length, bool fold) {
    CLocaleScope c;
    if (compiled_) {
        regfree(&buf_);
        compiled_ = false;
    }
    std::free(buf_.translate);
    std::memset(&buf_, 0, sizeof buf_);
    if (const char* err = compileInto(buf_, pattern, length, fold)) return err;
    compiled_ = true;
    pattern_.assign(pattern, length);
    fold_ = fold;
    ++compiles_;
    // GNU regex keeps the states it builds in the buffer for later
    // searches, and a state that its search of a back-reference builds
    // unfiltered is later taken for the one that an assertion on the byte
    // before has filtered. With both in the pattern, a line may then match
    // because of the lines searched before it; the extra states only add
    // ways to match, so a match found there is checked again on a buffer
    // that has searched nothing.
    fresh_ = holdsBackRefAndLookBehind(pattern_);
    return nullptr;
}

int GnuRegex::search(const char* line, size_t length) {
    if (!compiled_ || length > static_cast<size_t>(INT_MAX)) return -2;
    CLocaleScope c;
    regoff_t n = static_cast<regoff_t>(length);
    const int r = re_search(&buf_, line, n, 0, n, nullptr);
    if (r < 0 || !fresh_) return r;
    re_pattern_buffer once;
    std::memset(&once, 0, sizeof once);
    try {
        if (compileInto(once, pattern_.data(), pattern_.size(), fold_)) return -2;
    } catch (const std::bad_alloc&) {
        return -2;
    }
    // No match starts before the first that the extra states allow.
    const int again = re_search(&once, line, n, r, n - r, nullptr);
    regfree(&once);
    return again;
}

}  // namespace sievex

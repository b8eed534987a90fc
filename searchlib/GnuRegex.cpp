// GNU regex of the C library behind a small owner: one compiled pattern
// buffer, freed with regfree, and every call made under the C locale.
#include "GnuRegex.h"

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

const char* GnuRegex::compile(const char* pattern, size_t length, bool fold) {
    CLocaleScope c;
    if (compiled_) {
        regfree(&buf_);
        compiled_ = false;
    }
    std::free(buf_.translate);
    std::memset(&buf_, 0, sizeof buf_);
    if (fold) {
        auto* t = static_cast<unsigned char*>(std::malloc(256));
        if (!t) throw std::bad_alloc();
        for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
        buf_.translate = t;
    }
    // A fastmap lets re_search skip start positions that cannot begin a
    // match; regfree releases it with the rest.
    buf_.fastmap = static_cast<char*>(std::malloc(256));
    if (!buf_.fastmap) {
        std::free(buf_.translate);
        buf_.translate = nullptr;
        throw std::bad_alloc();
    }
    re_set_syntax(RE_NO_BK_PARENS | RE_NO_BK_VBAR | RE_NEWLINE_ALT | RE_CONTEXT_INDEP_OPS | RE_CONTEXT_INDEP_ANCHORS);
    const char* err = re_compile_pattern(pattern, length, &buf_);
    if (err) {
        // regfree also frees the translate table and whatever the failed
        // compile left behind.
        regfree(&buf_);
        std::memset(&buf_, 0, sizeof buf_);
        return err;
    }
    compiled_ = true;
    return nullptr;
}

int GnuRegex::search(const char* line, size_t length) {
    if (!compiled_ || length > static_cast<size_t>(INT_MAX)) return -2;
    CLocaleScope c;
    regoff_t n = static_cast<regoff_t>(length);
    return re_search(&buf_, line, n, 0, n, nullptr);
}

}  // namespace sievex

// The C library's GNU regex, used to confirm candidate lines of patterns
// with back-references. Every call runs under the C locale, so that "." and
// brackets see single bytes whatever the process locale is.
#pragma once

#include <cstddef>
#include <regex.h>
#include <string>

#include <locale.h>

namespace sievex {

// Switches the calling thread to the C locale for its lifetime.
class CLocaleScope {
  public:
    CLocaleScope();
    ~CLocaleScope();
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;
    static locale_t cLocale();

  private:
    locale_t old_;
};

// The C run time's message for an error number, in the C locale.
std::string errorText(int err);

class GnuRegex {
  public:
    GnuRegex();
    ~GnuRegex();
    GnuRegex(const GnuRegex&) = delete;
    GnuRegex& operator=(const GnuRegex&) = delete;

    // Compiles length bytes with the egrep syntax; with fold, a malloc'd
    // table maps A-Z to a-z. Returns nullptr or the library's error text.
    const char* compile(const char* pattern, size_t length, bool fold);
    // re_search over the whole of [line, line + length): >= 0 match, -1 no
    // match, -2 internal error. The answer depends on the line alone, not
    // on the lines searched before.
    int search(const char* line, size_t length);
    // The text last compiled, and a count that changes with each compile.
    const std::string& pattern() const { return pattern_; }
    unsigned compiles() const { return compiles_; }

  private:
    re_pattern_buffer buf_;
    bool compiled_ = false;
    bool fresh_ = false;
    std::string pattern_;
    bool fold_ = false;
    unsigned compiles_ = 0;
};

}  // namespace sievex

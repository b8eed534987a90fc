// A small scanner over Pascal source: enough to walk the uses clause of a
// project file, skipping comments and strings.
#include "Project.h"

#include "rtl/Ansi.h"

#include <cctype>

namespace {

// Reads Pascal source through one forward cursor, p, that each step moves on. The parser and the
// inserter both start with FindUses, which leaves the cursor behind "uses", then walk the clause
// from there; the unit-head reader starts at the top of the text instead. SkipBlank comes before
// each token, because Ident and Quoted look only at the character under the cursor. The scanner
// holds a reference, so the source string must outlive it.
struct TScanner {
    const std::string& s;
    size_t p = 0;

    // Skips blanks and comments; false at the end.
    bool SkipBlank() {
        while (p < s.size()) {
            const char c = s[p];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                ++p;
            } else if (c == '{') {
                size_t e = s.find('}', p + 1);
                p = e == std::string::npos ? s.size() : e + 1;
            } else if (c == '(' && p + 1 < s.size() && s[p + 1] == '*') {
                // The search starts past the star, so "(*)" does not close itself. A comment that
                // is never closed runs to the end of the text.
                size_t e = s.find("*)", p + 2);
                p = e == std::string::npos ? s.size() : e + 2;
            } else if (c == '/' && p + 1 < s.size() && s[p + 1] == '/') {
                size_t e = s.find('\n', p + 2);
                p = e == std::string::npos ? s.size() : e + 1;
            } else {
                return true;
            }
        }
        return false;
    }

    // The dot keeps a dotted name in one piece, so "A.uses" is not taken for the keyword. The cast
    // is needed because isalnum is undefined for negative char values.
    static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'; }

    // Returns empty and leaves p where it was when no letter or "_" stands here; callers must then
    // step on or stop themselves.
    std::string Ident() {
        size_t b = p;
        if (p < s.size() && (std::isalpha(static_cast<unsigned char>(s[p])) || s[p] == '_'))
            while (p < s.size() && IdentChar(s[p])) ++p;
        return s.substr(b, p - b);
    }

    // A quoted string with '' for a quote; empty optional when none is here.
    std::optional<std::string> Quoted() {
        if (p >= s.size() || s[p] != '\'') return std::nullopt;
        std::string out;
        ++p;
        while (p < s.size()) {
            if (s[p] == '\'') {
                // A doubled quote is one quote of the text: 'It''s' gives It's. A single one ends
                // the string.
                if (p + 1 < s.size() && s[p + 1] == '\'') {
                    out += '\'';
                    p += 2;
                    continue;
                }
                ++p;
                return out;
            }
            out += s[p++];
        }
        // An unclosed string yields what was read up to the end of the text.
        return out;
    }
};

bool SameText(const std::string& a, const char* b) { return AnsiSameText(a, b); }

// Finds the uses clause; on success the scanner stands just after "uses"
// and the result is true.
bool FindUses(TScanner& sc) {
    while (sc.SkipBlank()) {
        if (sc.s[sc.p] == '\'') {
            sc.Quoted();
            continue;
        }
        std::string id = sc.Ident();
        if (id.empty()) {
            // Punctuation and digits are stepped over one at a time; without this the loop would
            // never advance.
            ++sc.p;
            continue;
        }
        if (SameText(id, "uses")) return true;
        // Statements begin here, so a later "uses" cannot be a clause.
        if (SameText(id, "begin")) return false;
    }
    return false;
}

}  // namespace

std::vector<TProjectUnit> ParseProjectUnits(const std::string& Source) {
    std::vector<TProjectUnit> units;
    TScanner sc{Source};
    if (!FindUses(sc)) return units;
    while (sc.SkipBlank()) {
        TProjectUnit u;
        u.Name = sc.Ident();
        if (u.Name.empty()) break;
        if (!sc.SkipBlank()) break;
        // The word after a name may not be "in"; the cursor then goes back so that the separator
        // test below sees it. "Forms, Main in 'Main.pas';" gives Forms with no file name, then
        // Main with Main.pas.
        size_t save = sc.p;
        if (SameText(sc.Ident(), "in")) {
            if (!sc.SkipBlank()) break;
            if (auto q = sc.Quoted()) u.FileName = *q;
            if (!sc.SkipBlank()) {
                units.push_back(u);
                break;
            }
        } else {
            sc.p = save;
        }
        units.push_back(u);
        if (Source[sc.p] == ',') {
            ++sc.p;
            continue;
        }
        break;  // ';' or anything else ends the clause
    }
    return units;
}

std::optional<std::string> AddUnitToProject(const std::string& Source, const std::string& Name,
                                            const std::string& FileName) {
    TScanner sc{Source};
    if (!FindUses(sc)) return std::nullopt;
    // Walk to the ';' that ends the clause, outside comments and strings.
    while (sc.SkipBlank()) {
        const char c = Source[sc.p];
        if (c == '\'') {
            sc.Quoted();
        } else if (c == ';') {
            std::string quoted;
            // Quotes are doubled, the reverse of what Quoted undoes, so the path reads back
            // unchanged.
            for (char ch : FileName) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            std::string add = ",\r\n  " + Name + " in '" + quoted + "'";
            // The new line takes the source's line ending: a single CRLF anywhere selects CRLF.
            if (Source.find("\r\n") == std::string::npos) add = ",\n  " + Name + " in '" + quoted + "'";
            // Insert after the last unit, before trailing blanks and comments.
            size_t at = sc.p;
            return Source.substr(0, at) + add + Source.substr(at);
        } else {
            ++sc.p;
        }
    }
    // A clause with no closing ';' also gives no result.
    return std::nullopt;
}

std::string DeclaredUnitName(const std::string& Source) {
    TScanner sc{Source};
    if (!sc.SkipBlank() || !SameText(sc.Ident(), "unit")) return {};
    if (!sc.SkipBlank()) return {};
    const size_t begin = sc.p;
    while (sc.p < Source.size() && Source[sc.p] != ';' && Source[sc.p] != ' ' && Source[sc.p] != '\t' &&
           Source[sc.p] != '\r' && Source[sc.p] != '\n' && Source[sc.p] != '{' && Source[sc.p] != '/' &&
           Source[sc.p] != '(')
        ++sc.p;
    const std::string name = Source.substr(begin, sc.p - begin);
    // Blanks and comments may stand before the ';', but a second word may not: "unit A {x} ;"
    // gives A, "unit A B;" gives empty. The name's own characters are not checked here.
    if (!sc.SkipBlank() || Source[sc.p] != ';') return {};
    return name;
}

// Accepts ASCII letters only, whatever the locale, and no dots, so it is stricter than the
// scanner's Ident.
bool IsPascalIdentifier(const std::string& Name) {
    if (Name.empty() || Name.size() > 255) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!letter(Name[0])) return false;
    for (char c : Name)
        if (!letter(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// The texts that GNU regex compiles, shaped so that its compile and search
// costs stay bounded. GNU regex copies the operand of every "+" and
// computes the epsilon closure of every node, so stacked and nested "+"
// over operands that can be empty cost several times more per operator; a
// 17-byte pattern can take a minute and gigabytes. Its search of a loop
// that holds several back-references can recurse without bound and end
// the process. The shaping keeps the language GNU regex matches and every
// error it reports, and refuses what would still cost too much with
// kPatternTooCostly.
#pragma once

#include <string>

namespace sievex {

// The refusal of a pattern whose compile or search would cost too much:
// the automaton's text for running out of memory, with the reason.
inline constexpr const char kPatternTooCostly[] = "Memory exhausted (pattern too costly)";

// The pattern without its loops and assertions, which GNU regex compiles
// at a cost linear in its length and rejects exactly as it rejects the
// pattern as written, with the same text.
std::string syntaxForm(const std::string& pattern);

// Returns the text to search with for pattern bytes (already lower-cased
// when case is ignored). Throws GrepError(kPatternTooCostly) when even
// the shaped text would cost too much to compile or to search.
std::string shapeForGnuRegex(const std::string& pattern);

// Whether a pattern, read as GNU regex reads it, holds a back-reference
// and an assertion on the byte before its place: "^", "\b", "\B", "\>" or
// "\`" ("$", "\<" and "\'" ask nothing of it that a byte which is neither
// a word byte nor a line end fails).
bool holdsBackRefAndLookBehind(const std::string& pattern);

// The longest line, up to cap, on which GNU regex's search for the shaped
// pattern surely ends soon: no bound is known for its back-references, so
// its work is taken as the pattern's length times the line's length to the
// power of its repetition operators plus twice its back-references (every
// capture may start and end anywhere), and the line may be as long as keeps
// that within work. Short patterns with one back-reference reach the cap;
// loops around loops and several back-references shrink it to a few bytes,
// where a search of a hundred bytes could run for minutes.
size_t quickLineLength(const std::string& shaped, double work, size_t cap);

}  // namespace sievex

// The text that GNU regex compiles, shaped so that its compile cost stays
// bounded. GNU regex copies the operand of every "+" and computes the
// epsilon closure of every node, so stacked and nested "+" over operands
// that can be empty cost several times more per operator; a 17-byte
// pattern can take a minute and gigabytes. The shaping keeps the language
// GNU regex matches and every error it reports, and refuses with
// "Memory exhausted" what would still cost too much.
#pragma once

#include <string>

namespace sievex {

// Returns the text to hand to GNU regex for pattern bytes (already
// lower-cased when case is ignored). Throws GrepError("Memory exhausted")
// when even the shaped text would cost too much to compile.
std::string shapeForGnuRegex(const std::string& pattern);

}  // namespace sievex

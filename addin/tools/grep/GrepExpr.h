// The grep window's expression as the engine gets it. A user types text and
// the files hold UTF-8, so a character outside ASCII is searched for as its
// UTF-8 bytes. The engine's expressions work on bytes, which is sound for a
// character standing alone or in a sequence, but not where an operator
// takes one character: a bracket expression would take each byte of such a
// character apart, and a repeat after it would repeat its last byte only.
// Those expressions are refused with a text that says why, rather than
// searched as another expression.
#pragma once

#include <string>

namespace grep {

// Empty when the expression (as UTF-8 bytes) may be searched; else the
// reason it may not, for the window's "Expression Error" box.
std::string NonAsciiExpressionError(const std::string& expression);

}  // namespace grep

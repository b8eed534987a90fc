// Escape sequences of string-table texts, and the quoting of texts for the
// resource script and the identifier unit.
//
// A stored text may hold \\, \", \a (0x08), \n, \r, \t and three digits
// (d1*64 + d2*8 + d3, modulo 256, each digit 0-9). The binary files get the
// resolved characters; the script gets a literal that a resource compiler
// turns into exactly those characters.
#pragma once

#include <string>

bool IsDigitChar(char C);
int OctalTripletValue(const char* Digits);
// The text with escapes turned into characters.
std::string ResolveEscapes(const std::string& Text);
// The text with valid escapes kept and every other backslash doubled.
std::string NormaliseEscapes(const std::string& Text);
// The body (without the enclosing quotes) of a resource-script string
// literal that compiles to exactly the bytes of Chars: quotes doubled,
// backslash, control characters and line breaks as standard escapes.
std::string RcLiteralBody(const std::string& Chars);
// Text for a { } comment of the identifier unit: a closing brace, which
// would end the comment early, line breaks and Ctrl-Z are replaced.
std::string PascalCommentText(const std::string& Text);

// Our binary-to-text conversion of form data: the "TPF0" object stream of
// the host IDE's forms (objects with their flags, properties of every value
// type, nested components, lists, sets, binary blocks and collections)
// written as the text form of a form file. It stands in for the class
// library's conversion and works on bytes in memory.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lanterix {

// Deepest nesting of objects, lists and collections that is converted; a
// deeper stream is refused as invalid rather than exhausting the stack.
constexpr int kMaxFormNesting = 64;

// Converts the stream to text with CR LF line ends. Throws EReadError:
// "Invalid stream format" for a bad signature, value type or nesting,
// "Stream read error" for data that ends early.
std::string ObjectBinaryToText(std::span<const uint8_t> data);
// The same text split into lines.
std::vector<std::string> FormText(std::span<const uint8_t> data);

}  // namespace lanterix

#pragma once
// Pieces of content streams and ToUnicode maps that the stamp fonts and the
// text layer both write.

#include <string>
#include <utility>
#include <vector>

namespace tessaly::internal {

// Three decimals, as the painter writes its operands ("-0.000" as "0.000").
std::string Fixed3(double value);

// `digits` capital hex digits of v.
void AppendHex(std::string& out, unsigned v, int digits);

// The UTF-16 code units of a text as hex.
std::string Utf16Hex(const std::u32string& text);

// A ToUnicode CMap for codes of `codeBytes` bytes: each code with the text
// it stands for, in the order given.
std::string ToUnicodeCMap(int codeBytes,
                          const std::vector<std::pair<unsigned, std::u32string>>& entries);

}  // namespace tessaly::internal

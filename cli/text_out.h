// Text as tessaly-cli prints it: paths and messages made safe for a
// terminal and a line-oriented reader, and JSON strings.
#pragma once

#include <string>

namespace tessaly::cli {

// `text` with every control character escaped, so that one line stays one
// line and no escape sequence reaches the terminal: newline "\n", tab "\t",
// carriage return "\r", other C0 characters, DEL, the C1 characters and
// bytes that are not UTF-8 as "\xHH". Everything else (backslashes
// included) is left as it is, so ordinary paths print unchanged.
std::string Printable(const std::string& text);

// True when `text` is well-formed UTF-8.
bool IsUtf8(const std::string& text);

// A JSON string literal (with its quotes). Bytes that are not UTF-8 become
// U+FFFD, so the line stays parseable; control characters are escaped.
std::string JsonString(const std::string& text);

// The bytes as lower-case hexadecimal digits.
std::string Hex(const std::string& bytes);

}  // namespace tessaly::cli

// Natural order of names, as people sort numbered files: "scan2" before
// "scan10". Shared by the command line's --sort natural and the window's
// "sort by name".
#pragma once

#include <string_view>

namespace tessaly {

// Runs of digits compare by value, other text without regard to ASCII letter
// case; ties fall back to plain byte order.
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace tessaly

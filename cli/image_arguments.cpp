#include "cli/image_arguments.h"

#include <algorithm>
#include <optional>
#include <string_view>

// GCC 12 reports a false "potential null pointer dereference" inside
// CLI11's string splitting once it is inlined here.
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>

namespace tessaly::cli {

namespace {

// How the parser takes an argument (CLI::App::_recognize, for an app with
// neither subcommands nor Windows-style options).
enum class Kind { EndOfOptions, Long, Short, Other };

// A character that may start an option's name.
bool StartsName(char c) { return c != '-' && c != '!' && c != ' ' && c != '\n'; }

struct Reading {
  Kind kind = Kind::Other;
  std::string name;
  std::string value;  // "--name=value"
  std::string rest;   // "-nrest"
};

Reading Read(const CLI::App& app, std::string_view arg) {
  Reading r;
  if (arg == "--") {
    r.kind = Kind::EndOfOptions;
  } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-' && StartsName(arg[2])) {
    const size_t eq = arg.find('=');
    r.kind = Kind::Long;
    r.name = arg.substr(2, eq == std::string_view::npos ? std::string_view::npos : eq - 2);
    if (eq != std::string_view::npos) r.value = arg.substr(eq + 1);
  } else if (arg.size() > 1 && arg[0] == '-' && StartsName(arg[1])) {
    // "-5" is an option only when one is called that.
    const bool digit = arg[1] >= '0' && arg[1] <= '9';
    if (!digit || app.get_option_no_throw(std::string{'-', arg[1]}) != nullptr) {
      r.kind = Kind::Short;
      r.name = arg.substr(1, 1);
      r.rest = arg.substr(2);
    }
  }
  return r;
}

// How many results a value gives the option (CLI::Option::_add_result).
int ResultCount(const CLI::Option& option, std::string_view value) {
  if (option.get_allow_extra_args() && !value.empty() && value.front() == '[' &&
      value.back() == ']') {
    int count = 0;
    std::string_view inner = value.substr(1, value.size() - 2);
    for (;;) {
      const size_t comma = inner.find(',');
      const std::string_view piece = inner.substr(0, comma);
      if (!piece.empty()) count += ResultCount(option, piece);
      if (comma == std::string_view::npos) return count;
      inner.remove_prefix(comma + 1);
    }
  }
  const char delimiter = option.get_delimiter();
  if (delimiter == '\0' || value.find(delimiter) == std::string_view::npos) return 1;
  int count = 0;
  for (;;) {
    const size_t at = value.find(delimiter);
    if (at != 0 && !value.empty()) ++count;
    if (at == std::string_view::npos) return count;
    value.remove_prefix(at + 1);
  }
}

const CLI::Option* Find(const CLI::App& app, const Reading& r) {
  for (const CLI::Option* option : app.get_options()) {
    if (r.kind == Kind::Long ? option->check_lname(r.name) : option->check_sname(r.name)) {
      return option;
    }
  }
  return nullptr;
}

}  // namespace

ImageArguments SplitImageArguments(const CLI::App& app, int argc, const char* const* argv) {
  ImageArguments out;
  out.images.reserve(argc > 1 ? static_cast<size_t>(argc) - 1 : 0);
  int next = 1;  // the next argument of argv
  // What the parser reads after a short flag: "-" and the characters after it.
  std::optional<std::string> again;
  bool imagesOnly = false;  // after "--"
  auto takeArgument = [&] { out.forParser.emplace_back(argv[next++]); };
  while (again || next < argc) {
    const std::string_view arg = again ? std::string_view(*again) : std::string_view(argv[next]);
    const Reading r = imagesOnly ? Reading{} : Read(app, arg);
    if (r.kind == Kind::Other) {
      if (again) {
        out.made.push_back(std::move(*again));
        out.images.push_back(out.made.back().c_str());
        again.reset();
      } else {
        out.images.push_back(argv[next++]);
      }
      continue;
    }
    if (again) {
      again.reset();
    } else {
      takeArgument();
    }
    if (r.kind == Kind::EndOfOptions) {
      imagesOnly = true;
      continue;
    }
    const CLI::Option* option = Find(app, r);
    if (option == nullptr) continue;  // refused by the parser, which takes nothing with it
    // The values the option takes (CLI::App::_parse_arg).
    const int least = std::min(option->get_type_size_min(), option->get_items_expected_min());
    int most = option->get_items_expected_max();
    if (most >= CLI::detail::expected_max_vector_size / 16 && !option->get_allow_extra_args()) {
      int size = option->get_type_size_max();
      most = CLI::detail::checked_multiply(size, option->get_expected_min())
                 ? size
                 : CLI::detail::expected_max_vector_size;
    }
    int taken = 0;
    std::string rest = r.rest;
    if (most == 0) {
      // A flag: what follows its letter is read again.
    } else if (!r.value.empty()) {
      taken += ResultCount(*option, r.value);
    } else if (!rest.empty()) {
      taken += ResultCount(*option, rest);
      rest.clear();
    }
    while (least > taken && next < argc) {
      taken += ResultCount(*option, argv[next]);
      takeArgument();
    }
    if (least <= taken && (most > taken || option->get_allow_extra_args())) {
      // More values while they are no option (no image is required, so
      // none is left for one).
      while ((taken < most || option->get_allow_extra_args()) && next < argc &&
             Read(app, argv[next]).kind == Kind::Other) {
        taken += ResultCount(*option, argv[next]);
        takeArgument();
      }
      // A "--" that ends such a list goes with it.
      if (next < argc && std::string_view(argv[next]) == "--") takeArgument();
    }
    if (!rest.empty()) again = "-" + rest;
  }
  std::reverse(out.forParser.begin(), out.forParser.end());
  return out;
}

}  // namespace tessaly::cli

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

// An argument as the parser reads it: one of argv, or "-" and the
// characters after a short flag it has read ("-yq" gives "-q"), held as a
// view of those characters rather than a copy (a cluster of a hundred
// thousand flags would otherwise be copied at every letter).
struct Argument {
  std::string_view text;
  bool dash = false;  // read with a "-" before `text`

  size_t size() const { return text.size() + (dash ? 1 : 0); }
  char operator[](size_t i) const { return dash ? (i == 0 ? '-' : text[i - 1]) : text[i]; }
  // The characters from `at` (1 or more when `dash`) to the end.
  std::string_view From(size_t at) const { return text.substr(dash ? at - 1 : at); }
  std::string Whole() const { return dash ? "-" + std::string(text) : std::string(text); }
};

// The parts are views of the argument's characters.
struct Reading {
  Kind kind = Kind::Other;
  std::string_view name;
  std::string_view value;  // "--name=value"
  std::string_view rest;   // "-nrest"
};

Reading Read(const CLI::App& app, const Argument& arg) {
  Reading r;
  if (arg.size() == 2 && arg[0] == '-' && arg[1] == '-') {
    r.kind = Kind::EndOfOptions;
  } else if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-' && StartsName(arg[2])) {
    const std::string_view tail = arg.From(2);
    const size_t eq = tail.find('=');
    r.kind = Kind::Long;
    r.name = tail.substr(0, eq);
    if (eq != std::string_view::npos) r.value = tail.substr(eq + 1);
  } else if (arg.size() > 1 && arg[0] == '-' && StartsName(arg[1])) {
    // "-5" is an option only when one is called that.
    const bool digit = arg[1] >= '0' && arg[1] <= '9';
    if (!digit || app.get_option_no_throw(std::string{'-', arg[1]}) != nullptr) {
      r.kind = Kind::Short;
      r.name = arg.From(1).substr(0, 1);
      r.rest = arg.From(2);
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
  const std::string name(r.name);
  for (const CLI::Option* option : app.get_options()) {
    if (r.kind == Kind::Long ? option->check_lname(name) : option->check_sname(name)) {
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
  std::optional<std::string_view> again;
  bool imagesOnly = false;  // after "--"
  auto takeArgument = [&] { out.forParser.emplace_back(argv[next++]); };
  while (again || next < argc) {
    const Argument arg = again ? Argument{*again, true} : Argument{argv[next], false};
    const Reading r = imagesOnly ? Reading{} : Read(app, arg);
    if (r.kind == Kind::Other) {
      if (again) {
        out.made.push_back(arg.Whole());
        out.images.push_back(out.made.back().c_str());
        again.reset();
      } else {
        out.images.push_back(argv[next++]);
      }
      continue;
    }
    const CLI::Option* option = r.kind == Kind::EndOfOptions ? nullptr : Find(app, r);
    // The values the option takes (CLI::App::_parse_arg).
    int least = 0, most = 0;
    if (option != nullptr) {
      least = std::min(option->get_type_size_min(), option->get_items_expected_min());
      most = option->get_items_expected_max();
      if (most >= CLI::detail::expected_max_vector_size / 16 && !option->get_allow_extra_args()) {
        int size = option->get_type_size_max();
        most = CLI::detail::checked_multiply(size, option->get_expected_min())
                   ? size
                   : CLI::detail::expected_max_vector_size;
      }
    }
    // A flag with characters after its letter: the parser is given the
    // flag alone and then what follows as an argument of its own, which it
    // reads as it reads the rest of the cluster.
    const bool readAgain = option != nullptr && most == 0 && !r.rest.empty();
    if (readAgain) {
      out.forParser.push_back(std::string{'-', arg[1]});
      if (!again) ++next;
    } else if (again) {
      out.forParser.push_back(arg.Whole());
    } else {
      takeArgument();
    }
    again.reset();
    if (r.kind == Kind::EndOfOptions) {
      imagesOnly = true;
      continue;
    }
    if (option == nullptr) continue;  // refused by the parser, which takes nothing with it
    int taken = 0;
    if (most == 0) {
      // A flag: what follows its letter is read again.
    } else if (!r.value.empty()) {
      taken += ResultCount(*option, r.value);
    } else if (!r.rest.empty()) {
      taken += ResultCount(*option, r.rest);
    }
    while (least > taken && next < argc) {
      taken += ResultCount(*option, argv[next]);
      takeArgument();
    }
    if (least <= taken && (most > taken || option->get_allow_extra_args())) {
      // More values while they are no option (no image is required, so
      // none is left for one).
      while ((taken < most || option->get_allow_extra_args()) && next < argc &&
             Read(app, Argument{argv[next]}).kind == Kind::Other) {
        taken += ResultCount(*option, argv[next]);
        takeArgument();
      }
      // A "--" that ends such a list goes with it.
      if (next < argc && std::string_view(argv[next]) == "--") takeArgument();
    }
    if (readAgain) again = r.rest;
  }
  std::reverse(out.forParser.begin(), out.forParser.end());
  return out;
}

}  // namespace tessaly::cli

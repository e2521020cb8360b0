// What the robustness tests read back from PDFs, with qpdf, and without
// std::regex (whose GCC 12 instantiation warns under the sanitizers).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tessaly::test {

// `qpdf --check` passes.
inline bool QpdfChecks(const std::filesystem::path& pdf) {
  return RunCommand({"/usr/bin/qpdf", "--check", pdf.string()}).exitCode == 0;
}

// The page count as qpdf reads it; -1 when it cannot.
inline int QpdfPages(const std::filesystem::path& pdf) {
  const CommandResult r = RunCommand({"/usr/bin/qpdf", "--show-npages", pdf.string()});
  if (r.exitCode != 0 && r.exitCode != 3) return -1;
  try {
    return std::stoi(r.out);
  } catch (const std::exception&) {
    return -1;
  }
}

// The bookmark titles in document order (plain ASCII titles; escapes are
// left as qpdf writes them).
inline std::vector<std::string> QpdfOutlineTitles(const std::filesystem::path& pdf) {
  const CommandResult r =
      RunCommand({"/usr/bin/qpdf", "--json=2", "--json-key=outlines", pdf.string()});
  std::vector<std::string> titles;
  const std::string key = "\"title\": \"";
  for (size_t at = r.out.find(key); at != std::string::npos; at = r.out.find(key, at)) {
    at += key.size();
    size_t end = at;
    while (end < r.out.size() && r.out[end] != '"')
      end += r.out[end] == '\\' ? size_t{2} : size_t{1};
    titles.push_back(r.out.substr(at, end - at));
    at = end;
  }
  return titles;
}

// `text` matches `pattern`, where '*' stands for any run of characters.
inline bool GlobMatch(const std::string& pattern, const std::string& text) {
  size_t p = 0, t = 0, star = std::string::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tessaly::test

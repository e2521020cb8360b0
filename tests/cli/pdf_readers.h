// Reading PDFs back with independent tools (poppler, qpdf) for the run's
// end-to-end tests.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace tessaly::test {

// The page count as qpdf reads it; -1 when the file cannot be opened (with
// that password).
inline int PdfPageCount(const std::filesystem::path& pdf, const std::string& password = {}) {
  std::vector<std::string> argv = {"/usr/bin/qpdf", "--show-npages"};
  if (!password.empty()) argv.push_back("--password=" + password);
  argv.push_back(pdf.string());
  CommandResult r = RunCommand(argv);
  if (r.exitCode != 0 && r.exitCode != 3) return -1;  // 3: warnings only
  try {
    return std::stoi(r.out);
  } catch (const std::exception&) {
    return -1;
  }
}

// A pdfinfo field of the document or its first page ("Page size",
// "Producer", ...).
inline std::string PdfInfoField(const std::filesystem::path& pdf, const std::string& field) {
  CommandResult r = RunCommand({"/usr/bin/pdfinfo", pdf.string()});
  std::smatch m;
  if (!std::regex_search(r.out, m, std::regex(field + R"(:\s+([^\n]*))"))) return {};
  return m[1];
}

// The text of one page (pdftotext), whitespace as poppler gives it.
inline std::string PdfPageText(const std::filesystem::path& pdf, int page) {
  CommandResult r = RunCommand({"/usr/bin/pdftotext", "-f", std::to_string(page), "-l",
                                std::to_string(page), pdf.string(), "-"});
  return r.out;
}

struct Outline {
  std::vector<std::string> titles;  // top level, in order
  bool flat = true;                 // no item has children
  bool allFit = true;               // every destination is [page /Fit]
};

// The document outline as qpdf reports it.
inline Outline PdfOutline(const std::filesystem::path& pdf) {
  CommandResult r = RunCommand({"/usr/bin/qpdf", "--json=2", "--json-key=outlines", pdf.string()});
  Outline o;
  std::regex title(R"re("title":\s*"((?:[^"\\]|\\.)*)")re");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), title);
       it != std::sregex_iterator(); ++it) {
    o.titles.push_back((*it)[1]);
  }
  std::regex kids(R"re("kids":\s*\[\s*\])re");
  auto emptyKids =
      std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), kids), std::sregex_iterator());
  o.flat = static_cast<size_t>(emptyKids) == o.titles.size();
  std::regex fit(R"re("dest":\s*\[\s*"\d+ 0 R",\s*"/Fit"\s*\])re");
  auto fits =
      std::distance(std::sregex_iterator(r.out.begin(), r.out.end(), fit), std::sregex_iterator());
  o.allFit = static_cast<size_t>(fits) == o.titles.size();
  return o;
}

// `qpdf --check` passes.
inline bool PdfChecks(const std::filesystem::path& pdf, const std::string& password = {}) {
  std::vector<std::string> argv = {"/usr/bin/qpdf", "--check"};
  if (!password.empty()) argv.push_back("--password=" + password);
  argv.push_back(pdf.string());
  return RunCommand(argv).exitCode == 0;
}

// pdfimages -list rows: "page num type width height color comp bpc enc ...".
inline std::vector<std::string> PdfImageList(const std::filesystem::path& pdf) {
  CommandResult r = RunCommand({"/usr/bin/pdfimages", "-list", pdf.string()});
  std::vector<std::string> rows;
  size_t start = 0, line = 0;
  while (start < r.out.size()) {
    size_t end = r.out.find('\n', start);
    if (end == std::string::npos) end = r.out.size();
    if (line++ >= 2) rows.push_back(r.out.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

// The file's bytes with the trailer's document ID blanked: the ID is random
// unless the run is reproducible (SOURCE_DATE_EPOCH), so two runs differ
// there even with a fixed creation date.
inline std::string BytesWithoutDocumentId(const std::filesystem::path& pdf) {
  std::string bytes = ReadFile(pdf);
  static const std::regex id(R"(/ID\s*\[\s*<[0-9A-Fa-f]*>\s*<[0-9A-Fa-f]*>\s*\])");
  return std::regex_replace(bytes, id, "/ID[<><>]");
}

}  // namespace tessaly::test

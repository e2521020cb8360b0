// The table of named paper sizes, read from PageSize.txt at construction
// (falling back to the built-in rows) and written back at destruction.
#pragma once

#include <string>
#include <vector>

namespace tessaly {

struct PageSizeEntry {
  std::string key;
  std::string name;
  std::string description;
  double widthMm = 0;
  double heightMm = 0;

  // name, two blanks, description: the line of the page-size list.
  std::string GetDisplayText() const;
};

// Why a PageSize.txt was not used (the built-in rows were instead).
enum class CatalogFileProblem {
  None,        // read, or missing (then the built-in rows are written there)
  NotRegular,  // a folder, device, pipe, socket or dangling link
  TooLarge,    // more than kMaxCatalogFileBytes
  Unreadable,  // it could not be opened or read (permissions, ...)
  NotText,     // a NUL byte, or not one line with all five fields
};

// The largest PageSize.txt that is read.
inline constexpr long kMaxCatalogFileBytes = 1024 * 1024;

// One line for the user: which file was not used and why (English).
std::string CatalogProblemText(CatalogFileProblem problem, const std::string& path);

class PageSizeCatalog {
 public:
  // Reads GetFilePath().
  PageSizeCatalog();
  // Reads the given file instead (tests, tools); saves back to it.
  explicit PageSizeCatalog(std::string filePath);
  // Writes the table back, but only to a file that was read as a regular
  // file (through a link, to where it points) or did not exist, only when
  // the text changes, and never while an exception unwinds the stack (a
  // usage error, a failed run) or after a problem with the file.
  virtual ~PageSizeCatalog();
  PageSizeCatalog(const PageSizeCatalog&) = delete;
  PageSizeCatalog& operator=(const PageSizeCatalog&) = delete;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  PageSizeEntry GetAt(int i) const { return entries_.at(static_cast<size_t>(i)); }
  // First row whose name equals `name` ignoring case; fills both sizes.
  bool Lookup(const std::string& name, double& widthMm, double& heightMm) const;

  // $XDG_CONFIG_HOME/tessaly/PageSize.txt for an installed program (its
  // folder is PREFIX/bin beside PREFIX/share/tessaly), whoever runs it.
  // Otherwise (a build folder, a portable copy) beside the executable when
  // that folder is writable or the file exists there, else the same
  // configuration file.
  static std::string GetFilePath();
  // The same decision for an executable in `exeFolder` (ending in '/').
  static std::string FilePathFor(const std::string& exeFolder);
  static const std::vector<PageSizeEntry>& BuiltIn();

  const std::string& filePath() const { return filePath_; }
  // What kept the file from being used; None when it was read or missing.
  CatalogFileProblem fileProblem() const { return problem_; }

 private:
  void Load();
  void Save() const;

  std::string filePath_;
  std::vector<PageSizeEntry> entries_;
  CatalogFileProblem problem_ = CatalogFileProblem::None;
  bool fileMissing_ = false;  // nothing at the path: the first save creates it
  std::string textRead_;      // the file as read, to save only a change
  int unwindingAtStart_ = 0;  // std::uncaught_exceptions() when constructed
};

}  // namespace tessaly

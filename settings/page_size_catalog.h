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

class PageSizeCatalog {
 public:
  // Reads GetFilePath().
  PageSizeCatalog();
  // Reads the given file instead (tests, tools); saves back to it.
  explicit PageSizeCatalog(std::string filePath);
  virtual ~PageSizeCatalog();
  PageSizeCatalog(const PageSizeCatalog&) = delete;
  PageSizeCatalog& operator=(const PageSizeCatalog&) = delete;

  int GetCount() const { return static_cast<int>(entries_.size()); }
  PageSizeEntry GetAt(int i) const { return entries_.at(static_cast<size_t>(i)); }
  // First row whose name equals `name` ignoring case; fills both sizes.
  bool Lookup(const std::string& name, double& widthMm, double& heightMm) const;

  // Beside the executable when that folder is writable or the file exists
  // there; otherwise $XDG_CONFIG_HOME/tessaly/PageSize.txt.
  static std::string GetFilePath();
  static const std::vector<PageSizeEntry>& BuiltIn();

  const std::string& filePath() const { return filePath_; }

 private:
  void Load();
  void Save() const;

  std::string filePath_;
  std::vector<PageSizeEntry> entries_;
};

}  // namespace tessaly

#include "settings/page_size_catalog.h"

#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <system_error>

#include "base/file_util.h"

namespace tessaly {

namespace {

constexpr size_t kLineBuffer = 1024;  // a line arrives in chunks of at most 1023 chars

// The text of a number as atof reads it, but always with a full stop.
double ParseNumber(const char* text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (cLocale == static_cast<locale_t>(nullptr)) {
    // Cannot happen with glibc; from_chars is locale-free but stricter.
    double v = 0;
    std::from_chars(text, text + std::strlen(text), v);
    return v;
  }
  return strtod_l(text, nullptr, cLocale);
}

// printf "%f": fixed point with six decimals, always with a full stop.
void AppendNumber(std::string& out, double v) {
  char buf[400];  // DBL_MAX in fixed notation needs 309 digits + 7
  const auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  if (result.ec == std::errc()) {
    out.append(buf, result.ptr);
  } else {
    out += "0.000000";
  }
}

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Hands out the file's text the way a C runtime in text mode reads it: CR
// LF arrives as LF, and each call gives one line, or a chunk of at most 1023
// characters of a longer one.
class ChunkReader {
 public:
  explicit ChunkReader(const std::string& text) : text_(text) {}

  bool Next(std::string& chunk) {
    chunk.clear();
    while (chunk.size() < kLineBuffer - 1 && at_ < text_.size()) {
      char c = text_[at_++];
      if (c == '\r' && at_ < text_.size() && text_[at_] == '\n') {
        c = '\n';
        ++at_;
      }
      chunk.push_back(c);
      if (c == '\n') break;
    }
    return !chunk.empty();
  }

 private:
  const std::string& text_;
  size_t at_ = 0;
};

// Reads at most kMaxCatalogFileBytes + 1 bytes of an open file.
bool ReadAtMost(int fd, std::string& text) {
  text.clear();
  char buf[65536];
  while (text.size() <= static_cast<size_t>(kMaxCatalogFileBytes)) {
    const ssize_t got = read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    text.append(buf, static_cast<size_t>(got));
  }
  return true;
}

class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() { close(fd_); }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;

 private:
  int fd_;
};

// `complete`: all four commas were there.
PageSizeEntry ParseLine(std::string line, bool& complete) {
  complete = false;
  PageSizeEntry e;
  const size_t lf = line.find('\n');
  if (lf != std::string::npos) line.erase(lf, 1);

  // name, description, key, width, then the rest as the height. A field
  // counts only when the comma that ends it is there.
  std::string* texts[3] = {&e.name, &e.description, &e.key};
  size_t pos = 0;
  for (std::string* field : texts) {
    const size_t comma = line.find(',', pos);
    if (comma == std::string::npos) return e;
    *field = line.substr(pos, comma - pos);
    pos = comma + 1;
  }
  const size_t comma = line.find(',', pos);
  if (comma == std::string::npos) return e;  // no numbers: both stay 0
  complete = true;
  e.widthMm = ParseNumber(line.substr(pos, comma - pos).c_str());
  e.heightMm = ParseNumber(line.c_str() + comma + 1);
  return e;
}

std::string ExecutableFolder() {
  char buf[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string exe(buf, static_cast<size_t>(n));
  const size_t slash = exe.find_last_of('/');
  if (slash == std::string::npos) return {};
  return exe.substr(0, slash + 1);
}

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/tessaly/";
  const char* home = std::getenv("HOME");
  std::string homeDir = home && home[0] == '/' ? home : "";
  if (homeDir.empty()) {
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      homeDir = pw->pw_dir;
    }
  }
  if (homeDir.empty()) return {};
  return homeDir + "/.config/tessaly/";
}

// An installed program: its folder is PREFIX/bin/ and PREFIX/share/tessaly
// is a folder beside it.
bool IsInstalledLayout(const std::string& exeFolder) {
  std::string folder = exeFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || folder.compare(slash + 1, std::string::npos, "bin") != 0) {
    return false;
  }
  struct stat st;
  const std::string share = folder.substr(0, slash + 1) + "share/tessaly";
  return stat(share.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string PageSizeEntry::GetDisplayText() const { return name + "  " + description; }

PageSizeCatalog::PageSizeCatalog() : PageSizeCatalog(GetFilePath()) {}

PageSizeCatalog::PageSizeCatalog(std::string filePath)
    : filePath_(std::move(filePath)), unwindingAtStart_(std::uncaught_exceptions()) {
  Load();
  if (entries_.empty()) entries_ = BuiltIn();
}

PageSizeCatalog::~PageSizeCatalog() {
  // Dropped by an exception (a usage error, a failed run): nothing is saved.
  if (std::uncaught_exceptions() > unwindingAtStart_) return;
  try {
    Save();
  } catch (...) {
    // Saving is best effort; a destructor must not throw.
  }
}

std::string CatalogProblemText(CatalogFileProblem problem, const std::string& path) {
  const char* why = nullptr;
  switch (problem) {
    case CatalogFileProblem::None:
      return {};
    case CatalogFileProblem::NotRegular:
      why = "it is not a regular file";
      break;
    case CatalogFileProblem::TooLarge:
      why = "it is larger than 1 MiB";
      break;
    case CatalogFileProblem::Unreadable:
      why = "it cannot be read";
      break;
    case CatalogFileProblem::NotText:
      why = "it holds no page-size lines";
      break;
  }
  return "the page-size list " + path + " is not used (" + why +
         "); the built-in page sizes are used and it is left as it is";
}

bool PageSizeCatalog::Lookup(const std::string& name, double& widthMm, double& heightMm) const {
  for (const PageSizeEntry& e : entries_) {
    if (EqualsIgnoringAsciiCase(e.name, name)) {
      widthMm = e.widthMm;
      heightMm = e.heightMm;
      return true;
    }
  }
  return false;
}

std::string PageSizeCatalog::GetFilePath() { return FilePathFor(ExecutableFolder()); }

std::string PageSizeCatalog::FilePathFor(const std::string& exeFolder) {
  if (!exeFolder.empty() && !IsInstalledLayout(exeFolder)) {
    const std::string beside = exeFolder + "PageSize.txt";
    struct stat st;
    // A portable copy: the file is already there, or the folder may be written.
    if (lstat(beside.c_str(), &st) == 0 || access(exeFolder.c_str(), W_OK) == 0) return beside;
  }
  const std::string config = ConfigFolder();
  if (config.empty()) return {};
  return config + "PageSize.txt";
}

const std::vector<PageSizeEntry>& PageSizeCatalog::BuiltIn() {
  static const std::vector<PageSizeEntry> rows = {
      {"11x17", "11x17", "279.4 X 431.8(mm)", 279.4, 431.8},
      {"a0", "A0", "839.611 X 1188.16(mm)", 839.611, 1188.16},
      {"a1", "A1", "594.078 X 839.611(mm)", 594.078, 839.611},
      {"a2", "A2", "419.806 X 594.078(mm)", 419.806, 594.078},
      {"a3", "A3", "297.039 X 419.806(mm)", 297.039, 419.806},
      {"a4", "A4", "209.903 X 297.039(mm)", 209.903, 297.039},
      {"a5", "A5", "148.519 X 209.903(mm)", 148.519, 209.903},
      {"a6", "A6", "104.775 X 148.519(mm)", 104.775, 148.519},
      {"archA", "archA", "228.6 X 304.8(mm)", 228.6, 304.8},
      {"archB", "archB", "304.8 X 457.2(mm)", 304.8, 457.2},
      {"archC", "archC", "457.2 X 609.6(mm)", 457.2, 609.6},
      {"archD", "archD", "609.6 X 914.4(mm)", 609.6, 914.4},
      {"archE", "archE", "914.4 X 1219.2(mm)", 914.4, 1219.2},
      {"b0", "B0", "1000.48 X 1413.93(mm)", 1000.48, 1413.93},
      {"b1", "B1", "706.967 X 1000.48(mm)", 706.967, 1000.48},
      {"b2", "B2", "500.239 X 706.967(mm)", 500.239, 706.967},
      {"b3", "B3", "353.483 X 500.239(mm)", 353.483, 500.239},
      {"b4", "B4", "250.119 X 353.483(mm)", 250.119, 353.483},
      {"b5", "B5", "176.742 X 250.119(mm)", 176.742, 250.119},
      {"flsa", "flsa", "215.9 X 330.2(mm)", 215.9, 330.2},
      {"flse", "flse", "215.9 X 330.2(mm)", 215.9, 330.2},
      {"halfletter", "halfletter", "139.7 X 215.9(mm)", 139.7, 215.9},
      {"ledger", "ledger", "431.8 X 279.4(mm)", 431.8, 279.4},
      {"legal", "legal", "215.9 X 355.6(mm)", 215.9, 355.6},
      {"letter", "letter", "215.9 X 279.4(mm)", 215.9, 279.4},
      {"note", "note", "190.5 X 254.0(mm)", 190.5, 254.0},
  };
  return rows;
}

void PageSizeCatalog::Load() {
  if (filePath_.empty()) return;
  // Without blocking: a pipe with no writer must not hold the program.
  const int fd = open(filePath_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    if (errno != ENOENT) {
      problem_ = CatalogFileProblem::Unreadable;
    } else if (lstat(filePath_.c_str(), &st) == 0) {
      problem_ = CatalogFileProblem::NotRegular;  // a link to nothing
    } else {
      fileMissing_ = true;
    }
    return;
  }
  FdCloser closer(fd);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    problem_ = CatalogFileProblem::Unreadable;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    problem_ = CatalogFileProblem::NotRegular;
    return;
  }
  if (st.st_size > kMaxCatalogFileBytes) {
    problem_ = CatalogFileProblem::TooLarge;
    return;
  }
  std::string text;
  if (!ReadAtMost(fd, text)) {
    problem_ = CatalogFileProblem::Unreadable;
    return;
  }
  if (text.size() > static_cast<size_t>(kMaxCatalogFileBytes)) {
    problem_ = CatalogFileProblem::TooLarge;  // it grew while being read
    return;
  }
  if (text.empty()) return;  // an empty file: the built-in rows, saved there
  std::vector<PageSizeEntry> rows;
  bool anyComplete = false;
  if (text.find('\0') == std::string::npos) {
    ChunkReader reader(text);
    std::string chunk;
    while (reader.Next(chunk)) {
      bool complete = false;
      rows.push_back(ParseLine(chunk, complete));
      anyComplete = anyComplete || complete;
    }
  }
  if (!anyComplete) {
    // Not a page-size list (a binary file, some other text): never used
    // and never written over.
    problem_ = CatalogFileProblem::NotText;
    return;
  }
  entries_ = std::move(rows);
  textRead_ = std::move(text);
}

// Writes the table to a private file beside the target and renames it into
// place, so that a crash or a full disk never leaves a half-written file.
// Every failure is silent and leaves the old file as it was.
void PageSizeCatalog::Save() const {
  if (filePath_.empty() || problem_ != CatalogFileProblem::None) return;

  std::string text;
  for (const PageSizeEntry& e : entries_) {
    text += e.name;
    text += ',';
    text += e.description;
    text += ',';
    text += e.key;
    text += ',';
    AppendNumber(text, e.widthMm);
    text += ',';
    AppendNumber(text, e.heightMm);
    text += '\n';
  }
  if (!fileMissing_ && text == textRead_) return;  // nothing to change
  // A file too large to be read back is not written.
  if (text.size() > static_cast<size_t>(kMaxCatalogFileBytes)) return;

  std::string target = filePath_;
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode)) {
      // Keep the link: write where it points.
      char resolved[PATH_MAX];
      if (!realpath(target.c_str(), resolved)) return;
      target = resolved;
      if (stat(target.c_str(), &st) != 0) return;
    }
    if (!S_ISREG(st.st_mode)) return;  // never replace a folder or a device
  } else if (errno == ENOENT && fileMissing_) {
    // First save: the configuration folder may not exist yet.
    const std::string folder = FolderOf(target);
    mkdir(FolderOf(folder).c_str(), 0777);
    mkdir(folder.c_str(), 0777);
  } else {
    return;  // it was there when read and is gone now: left gone
  }
  const bool replace = !fileMissing_;

  const std::string folder = FolderOf(target);
  std::string tempPath;
  const int fd = CreateTempFileIn(folder, tempPath);
  if (fd < 0) return;
  // A replaced file keeps its permission bits.
  if (replace) fchmod(fd, st.st_mode & 07777);
  bool ok = WriteAll(fd, text.data(), text.size());
  ok = ok && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  if (ok && replace) {
    ok = rename(tempPath.c_str(), target.c_str()) == 0;
  } else if (ok) {
    // A file that another program made meanwhile is kept.
    ok = MoveWithoutReplacing(tempPath, target) == 0;
  }
  if (!ok) {
    unlink(tempPath.c_str());
    return;
  }
  SyncFolder(folder);
}

}  // namespace tessaly

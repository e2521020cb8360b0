#include "engine/run/document_id.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>

#include "engine/pdf/document_writer.h"
#include "engine/run/version.h"
#include "settings/setting_fields.h"

namespace tessaly {

namespace {

// A SHA-256 over labelled, length-prefixed values, so that no two
// different sequences of values give the same bytes.
class Fingerprint {
 public:
  void Raw(const void* data, size_t size) { sha_.Add(data, size); }

  void Text(const char* label, const std::string& value) {
    Length(std::string(label).size());
    Raw(label, std::string(label).size());
    Length(value.size());
    Raw(value.data(), value.size());
  }

  void Number(const char* label, double v) {
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    Text(label, ec == std::errc() ? std::string(buf, end) : std::string("?"));
  }

  void Integer(const char* label, long long v) { Text(label, std::to_string(v)); }

  // The file's bytes by their own SHA-256; false when it cannot be read.
  bool File(const std::string& path) {
    // Regular files only: a pipe or device could block or never end.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(fd);
      return false;
    }
    Fingerprint inner;
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    bool ok = true;
    for (;;) {
      const ssize_t n = read(fd, buffer.get(), 1 << 20);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      inner.Raw(buffer.get(), static_cast<size_t>(n));
    }
    close(fd);
    if (ok) Text("bytes", inner.Finish());
    return ok;
  }

  std::string Finish() { return sha_.Finish(); }

 private:
  void Length(uint64_t n) {
    unsigned char b[8];
    for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>((n >> (8 * i)) & 0xFF);
    Raw(b, sizeof b);
  }

  WriterSha256 sha_;
};

}  // namespace

std::string ReproducibleRunDigest(const ConversionSettings& s, const RunOptions& options,
                                  const std::optional<PageSize>& fixedPage, const LocalTime& now,
                                  const PathList& paths) {
  Fingerprint f;
  f.Text("tessaly document id", "1");
  f.Text("version", Version());
  // The record's fields counted as their row says (FieldDigest), in the
  // table's order: the record's own, the page size as resolved (whatever
  // catalogue it came from), the fields counted among the run's options.
  const auto fields = [&](FieldDigest digest) {
    for (const SettingField& field : SettingFields()) {
      if (field.digest != digest) continue;
      std::visit(
          [&](auto member) {
            using T = std::remove_cvref_t<decltype(s.*member)>;
            if constexpr (std::is_same_v<T, std::string>) {
              f.Text(field.name, s.*member);
            } else if constexpr (std::is_same_v<T, int>) {
              f.Integer(field.name, s.*member);
            } else {
              f.Number(field.name, s.*member);
            }
          },
          field.member);
    }
  };
  fields(FieldDigest::Record);
  f.Integer("fixedPage", fixedPage ? 1 : 0);
  if (fixedPage) {
    f.Number("pageWidth", fixedPage->width);
    f.Number("pageHeight", fixedPage->height);
  }
  fields(FieldDigest::AfterPageSize);
  // Run options that change the output.
  f.Text("creationDate", options.output.fixedCreationDate);
  f.Integer("maxPixelsPerFrame", static_cast<long long>(options.limits.maxPixelsPerFrame));
  f.Integer("maxDimension", options.limits.maxDimension);
  f.Integer("maxFrames", options.limits.maxFrames);
  f.Integer("maxMemoryBytes", static_cast<long long>(options.limits.maxMemoryBytes));
  f.Integer("maxPixelsPerFile", static_cast<long long>(options.limits.maxPixelsPerFile));
  f.Text("now", std::to_string(now.year) + "-" + std::to_string(now.month) + "-" +
                    std::to_string(now.day) + " " + std::to_string(now.hour) + ":" +
                    std::to_string(now.minute));
  // The images: name (the stamps and bookmarks show it) and bytes.
  f.Integer("images", static_cast<long long>(paths.size()));
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string path = paths.at(i);
    const auto slash = path.find_last_of('/');
    f.Text("name", slash == std::string::npos ? path : path.substr(slash + 1));
    if (!f.File(path)) f.Text("unreadable", "");
  }
  return f.Finish();
}

std::string ReproducibleDocumentId(const std::string& runDigest, const std::string& which) {
  Fingerprint f;
  f.Text("run", runDigest);
  f.Text("output", which);
  return f.Finish().substr(0, 16);
}

}  // namespace tessaly

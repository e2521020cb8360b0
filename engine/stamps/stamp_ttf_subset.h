// A TrueType (glyf/loca) subsetter for embedding the glyphs a stamp uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct FT_FaceRec_* FT_Face;

namespace tessaly {

// Reads the tables of one sfnt face.
class SfntReader {
 public:
  virtual ~SfntReader() = default;
  // Length of the table in bytes; 0 when the face has no such table.
  virtual std::size_t TableLength(std::uint32_t tag) const = 0;
  // Copies `length` bytes from `offset` within the table; false on failure.
  virtual bool ReadTable(std::uint32_t tag, std::size_t offset, std::size_t length,
                         unsigned char* out) const = 0;
};

// The tables of a face FreeType has opened (a collection's face included).
class FreeTypeSfntReader final : public SfntReader {
 public:
  explicit FreeTypeSfntReader(FT_Face face) : face_(face) {}
  std::size_t TableLength(std::uint32_t tag) const override;
  bool ReadTable(std::uint32_t tag, std::size_t offset, std::size_t length,
                 unsigned char* out) const override;

 private:
  FT_Face face_;
};

constexpr std::uint32_t SfntTag(char a, char b, char c, char d) {
  return (static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d));
}

// Marks a glyph of the subset that has no outline and no advance.
inline constexpr int kEmptyGlyph = -1;

// Builds a TrueType font whose glyph i is the source glyph glyphs[i]
// (kEmptyGlyph for an empty one). The components of composite glyphs are
// appended after the given glyphs and the composites renumbered to them.
// Returns nothing when the source is not a usable glyf/loca font or the
// subset would exceed 65535 glyphs.
std::optional<std::string> BuildTrueTypeSubset(const SfntReader& source,
                                               const std::vector<int>& glyphs);

}  // namespace tessaly

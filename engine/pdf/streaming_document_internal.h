// A PoDoFo document written while it is made, like PoDoFo's streamed
// document, with three differences that keep the cost of a page the same
// however many pages came before it:
//   - the cross-reference table is an array of offsets by object number
//     (the library's own table scans and re-sorts its blocks on every object
//     written out of order, which is most of them);
//   - a stream's length object is written as soon as the stream is closed;
//   - the owner of any other object may declare it final (WriteNow): it is
//     written at once and freed.
// Objects still held at Close are written then, in number order, followed by
// the table and the trailer, exactly as the library's writer lays them out.
#pragma once

#include <podofo/podofo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tessaly::internal {

class StreamingWriter;

class StreamingDocument final : public PoDoFo::PdfDocument {
 public:
  // `encrypt` is copied, keyed with the document's file identifier (an
  // AES-256 handler keeps the key it made). `identifier` is the file
  // identifier, 16 bytes; empty: 16 random bytes, so that every file has
  // its own.
  StreamingDocument(PoDoFo::PdfOutputDevice* device, PoDoFo::EPdfVersion version,
                    const PoDoFo::PdfEncrypt* encrypt, const std::string& identifier = {});
  ~StreamingDocument() override;
  StreamingDocument(const StreamingDocument&) = delete;
  StreamingDocument& operator=(const StreamingDocument&) = delete;

  // Writes `object` (no stream) now and deletes it: nothing may refer to
  // its PdfObject afterwards. False, and nothing done, while a stream is
  // being appended to (the object then goes out with the rest at Close).
  bool WriteNow(PoDoFo::PdfObject* object);
  // Writes everything still held, the cross-reference table and the trailer.
  void Close();
  PoDoFo::PdfObject* catalog() { return GetCatalog(); }
  // The key the writer encrypts with (null without encryption).
  const PoDoFo::PdfEncrypt* encrypt() const;

  PoDoFo::EPdfWriteMode GetWriteMode() const override { return PoDoFo::ePdfWriteMode_Default; }
  PoDoFo::EPdfVersion GetPdfVersion() const override { return version_; }
  bool IsLinearized() const override { return false; }
  bool IsPrintAllowed() const override;
  bool IsEditAllowed() const override;
  bool IsCopyAllowed() const override;
  bool IsEditNotesAllowed() const override;
  bool IsFillAndSignAllowed() const override;
  bool IsAccessibilityAllowed() const override;
  bool IsDocAssemblyAllowed() const override;
  bool IsHighPrintAllowed() const override;

 private:
  PoDoFo::EPdfVersion version_;
  std::unique_ptr<StreamingWriter> writer_;
};

// The identifier of a new file: `fixed` when given, else 16 random bytes.
PoDoFo::PdfString FileIdentifier(const std::string& fixed);

// One object's entry in the cross-reference table, in 8 bytes: 0 for an
// object the table does not list, else the offset (below 2^47) or the free
// mark, and the generation.
using XrefEntry = uint64_t;
inline constexpr XrefEntry kFreeMark = XrefEntry{1} << 63;
inline XrefEntry InUseEntry(uint64_t offset, uint16_t generation) {
  return (offset << 16) | generation;
}
inline XrefEntry FreeEntry(uint16_t generation) { return kFreeMark | generation; }

// The entries by object number, kept in blocks of 128: the table grows
// without copying what it holds or holding it twice while it does. A block
// takes 2 bytes an entry while each of its objects is in use with
// generation 0 within 64 KiB after the first one set (a new document's
// small objects, written one after the other: a page of a small picture
// and its objects take about a kilobyte), then 4 bytes while they lie below
// 4 GiB, and 8 from its first other entry on.
class XrefTable {
 public:
  size_t size() const { return size_; }
  XrefEntry operator[](size_t n) const {
    const Block& b = blocks_[n / kBlock];
    const size_t i = n % kBlock;
    if (b.wide) return b.wide[i];
    // 0: not listed, else the offset + 1 (from the block's base, when short)
    const uint64_t v = b.narrow ? b.narrow[i] : b.shorter[i];
    return v == 0 ? 0 : InUseEntry((b.narrow ? 0 : b.base) + v - 1, 0);
  }
  // Sets entry n, the table grown to hold it (new entries are 0: not listed).
  void Set(size_t n, XrefEntry entry);

 private:
  static constexpr size_t kBlock = 128;
  static constexpr uint64_t kNoBase = UINT64_MAX;
  // Entries in one of three forms: short, narrow or wide.
  struct Block {
    uint64_t base = kNoBase;  // of the short entries: the first offset set
    std::unique_ptr<uint16_t[]> shorter;
    std::unique_ptr<uint32_t[]> narrow;
    std::unique_ptr<XrefEntry[]> wide;
  };
  std::vector<Block> blocks_;
  size_t size_ = 0;
};

// The cross-reference section, "xref" up to the last entry, for entries[n]
// describing object n (entries[0] is ignored), handed to `out` in pieces.
// Runs of consecutive listed objects form the subsections; the one starting
// at object 1 starts at 0 with the head of the free list, and each free
// entry names the next free object, as PoDoFo's writer does it.
void WriteCrossReference(const XrefTable& entries,
                         const std::function<void(const char*, size_t)>& out);

}  // namespace tessaly::internal

// One output PDF: a streamed document written to a private temporary file in
// the output's folder and moved into place only when it is complete. Every
// write is checked; encryption (RC4 40/128 or AES-256) is applied while
// streaming.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/ocr/recognised_text.h"
#include "engine/run/page_geometry.h"
#include "engine/stamps/stamps.h"
#include "imaging/stored_image.h"
#include "settings/conversion_settings.h"

namespace PoDoFo {
class PdfDocument;
class PdfOutputDevice;
}  // namespace PoDoFo

namespace tessaly {

struct EncryptionOptions {
  std::string userPassword;
  // Empty: the user password serves as the owner password too, so opening
  // the file always takes the user password (none when that is empty).
  std::string ownerPassword;
  bool key128 = true;
  int permissions = 0;  // 4 print + 8 modify + 16 copy
  // AES-256 (revision 6, a PDF 1.7 extension) instead of RC4 with key128's
  // length; passwords are UTF-8, prepared with SASLprep. Its keys and IVs
  // are always fresh random bytes, so no two such files are the same.
  bool aes256 = false;
};

// 4 * allowPrint + 8 * allowModify + 16 * allowCopy.
int PermissionValue(const ConversionSettings& s);
EncryptionOptions EncryptionFromSettings(const ConversionSettings& s);

// Loads OpenSSL's legacy and default providers once (RC4 lives in the
// legacy one). Throws OutputError when they cannot be loaded.
void EnsureRc4Available();

// Text as a PDF text string: PDFDocEncoding when every character fits,
// UTF-16BE with a byte-order mark otherwise. Input is UTF-8. Returns the
// raw bytes of the string (without delimiters).
std::string PdfTextStringBytes(const std::string& utf8);

// The output name with " (n)" before its ".pdf" ("out/a.pdf", 2 gives
// "out/a (2).pdf"); appended when the name has no ".pdf".
std::string NumberedOutputName(const std::string& path, int n);

enum class DocumentKind { SingleFile, SeparateFile };

// How a document is written beyond the settings, and everything a test or
// a caller may set to make output deterministic.
struct OutputOptions {
  // Fixed "CreationDate" (tests); empty = now.
  std::string fixedCreationDate;  // PDF date format, e.g. "D:20090305090700Z"
  // The document ID, 16 bytes (reproducible output); empty = 16 random
  // bytes, so that every file has its own. RC4 keys derive from it.
  std::string documentId;
  // Commit never replaces anything: when the output's name is taken by
  // then (a file made while the document was written), the document takes
  // the first free "name (2).pdf", "name (3).pdf", ... and finalPath() gives
  // the name it got. Without it, Commit replaces a regular file there.
  bool keepExisting = false;
  // keepExisting: the name numbered n (2, 3, ...); empty = NumberedOutputName.
  std::function<std::string(int n)> numberedName;
  // Writes go to this device instead of a file (unit tests of write errors).
  // The device is not owned; Commit then does not rename anything.
  PoDoFo::PdfOutputDevice* device = nullptr;
  // Tests: use this as the encryption key the library's writer derived,
  // instead of recomputing it (empty: let the library encrypt everything).
  // A wrong key is detected on each image and the library takes over.
  std::optional<std::string> documentKeyForTesting;
};

// An image XObject of the document, owned by the caller. Its bytes are
// written to the file when it is embedded; it may be drawn on any later page
// of the same document and is released by the caller (before or after the
// document, as it likes).
class EmbeddedJpeg {
 public:
  struct Impl;
  explicit EmbeddedJpeg(std::unique_ptr<Impl> impl);
  ~EmbeddedJpeg();
  EmbeddedJpeg(const EmbeddedJpeg&) = delete;
  EmbeddedJpeg& operator=(const EmbeddedJpeg&) = delete;
  Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

class PdfOutput {
 public:
  // Opens the document on a fresh temporary file in finalPath's folder.
  // Throws OutputError (folder missing, not a folder, not writable, an
  // existing finalPath that is not a regular file, RC4 unavailable, ...),
  // or SettingsError for a password AES-256 cannot take.
  PdfOutput(const std::string& finalPath, DocumentKind kind,
            const std::optional<EncryptionOptions>& encryption, const OutputOptions& options = {});
  // Without Commit, discards the temporary file.
  ~PdfOutput();
  PdfOutput(const PdfOutput&) = delete;
  PdfOutput& operator=(const PdfOutput&) = delete;

  // Embeds the JPEG file's bytes unchanged as a DCTDecode image. Throws
  // OutputError naming the file when it cannot be read or is not a JPEG
  // (the document goes on). Once bytes reach the output, any failure leaves
  // the document unfinishable: every later call throws OutputError.
  // `iccProfile`: the picture's ICC profile, as its file stores it; when it
  // parses and describes the JPEG's number of colours, the image's colour
  // space is ICCBased on it (one stream for each distinct profile of the
  // document), else the device space.
  std::unique_ptr<EmbeddedJpeg> EmbedJpeg(const std::string& jpegPath,
                                          const std::vector<uint8_t>& iccProfile = {});
  // The same for a file holding a picture as `stored` describes it (a JPEG
  // file whose header must agree, zlib data, CCITT group 4 data): its bytes
  // become the image stream unchanged, with the filter, colour space and
  // parameters that read them (an ICC profile as for EmbedJpeg).
  std::unique_ptr<EmbeddedJpeg> EmbedImage(const std::string& path,
                                           const imaging::StoredImage& stored);
  // The same for a picture held in memory (not a JPEG: std::invalid_argument).
  std::unique_ptr<EmbeddedJpeg> EmbedImageData(const uint8_t* data, size_t size,
                                               const imaging::StoredImage& stored);
  // The size of the picture as shown: for one stored turned by a quarter
  // (StoredImage::rotation), the stored height by the stored width.
  static double ImageWidth(const EmbeddedJpeg& image);
  static double ImageHeight(const EmbeddedJpeg& image);

  // Creates the page [0 0 W H], draws the image at the placement, the
  // stamps (their texts expanded: StampsForPage) on top in the same page
  // units, and finishes the page.
  // A page with a side over 14 400 units gets the /UserUnit of UserUnitFor
  // and the document the version 1.6; one that cannot be written at all
  // (PageSizeProblem) is refused with std::invalid_argument, nothing written.
  // An image shown turned (StoredImage::rotation) turns its page instead:
  // W x H, the placement and the stamps are those of the upright page, which
  // is stored turned back (TurnFromUpright) with that /Rotate.
  // `text`: words recognised on the picture (boxes in its pixels, upright),
  // laid over it as invisible text (text_layer.h), under the stamps.
  void AddPage(const EmbeddedJpeg& image, const PageSize& page, const Placement& placement,
               const std::vector<StampPlacement>& stamps = {},
               const RecognisedText* text = nullptr);
  // The stamp characters no installed font has, left out of the stamps
  // drawn since the last call: each once per stamp, in the order met.
  std::vector<MissingCharacter> TakeMissingCharacters();
  // Single-file documents: a "Fit" bookmark to the page just added, as the
  // next item of the flat list. Ignored in separate-file documents.
  void AddBookmark(const std::string& title);
  int pageCount() const;

  // Creator, Author, Title, Subject, Keywords, in that order.
  void SetInfo(const ConversionSettings& s);

  // Closes the document, checks that every byte reached the disk, and
  // moves the file to finalPath (replacing a regular file there, never
  // anything else; with keepExisting, not even that). Throws OutputError;
  // the temporary file is gone either way.
  void Commit();

  PoDoFo::PdfDocument& document();
  // The name the document is written under: the one it was opened with, or
  // after a Commit with keepExisting, the numbered name it took instead.
  const std::string& finalPath() const;

 private:
  // `held` (not null): the picture's `heldSize` bytes are these, not those
  // of the file `path`.
  std::unique_ptr<EmbeddedJpeg> EmbedFile(const std::string& path,
                                          const imaging::StoredImage* stored,
                                          const std::vector<uint8_t>& iccProfile,
                                          const uint8_t* held = nullptr, size_t heldSize = 0);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tessaly

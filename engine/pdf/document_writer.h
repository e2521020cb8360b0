// The PDF writer as a run uses it: one output document (PdfOutput) behind
// an interface, opened through the module that holds the writer and
// PoDoFo (libtessaly_pdf.so in lib/tessaly/, loaded for the first
// document). A program that links only this header's loader starts without
// mapping PoDoFo and the libraries it pulls in (OpenSSL, fontconfig,
// FreeType, libidn), and loads them while its workers already prepare the
// pictures. (Loading holds the dynamic linker's lock, which a thread also
// takes the first time it uses each of its thread_local objects: a worker
// that starts then waits until the module is loaded.)
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/pdf/pdf_output.h"

namespace tessaly {

// An image of the document (EmbeddedJpeg), with the size it is shown at
// (PdfOutput::ImageWidth, ImageHeight).
class WrittenImage {
 public:
  virtual ~WrittenImage() = default;
  virtual double width() const = 0;
  virtual double height() const = 0;
};

// PdfOutput's calls, as pdf_output.h describes them.
class DocumentWriter {
 public:
  virtual ~DocumentWriter() = default;
  virtual std::unique_ptr<WrittenImage> EmbedJpeg(const std::string& jpegPath,
                                                  const std::vector<uint8_t>& iccProfile) = 0;
  virtual std::unique_ptr<WrittenImage> EmbedImage(const std::string& path,
                                                   const imaging::StoredImage& stored) = 0;
  virtual std::unique_ptr<WrittenImage> EmbedImageData(const uint8_t* data, size_t size,
                                                       const imaging::StoredImage& stored) = 0;
  virtual void AddPage(const WrittenImage& image, const PageSize& page, const Placement& placement,
                       const std::vector<StampPlacement>& stamps, const RecognisedText* text) = 0;
  virtual std::vector<MissingCharacter> TakeMissingCharacters() = 0;
  virtual void AddBookmark(const std::string& title) = 0;
  virtual void SetInfo(const ConversionSettings& s) = 0;
  virtual void Commit() = 0;
  virtual const std::string& finalPath() const = 0;
};

// Opens a document as PdfOutput's constructor does (and throws as it
// does), through the writer's module: OutputError "the PDF writer is
// missing: ..." when that cannot be loaded (an installation fault).
std::unique_ptr<DocumentWriter> OpenDocumentWriter(
    const std::string& finalPath, DocumentKind kind,
    const std::optional<EncryptionOptions>& encryption, const OutputOptions& options);

// The same in the writer itself, without the module (the module's entry
// and the writer's own tests).
std::unique_ptr<DocumentWriter> OpenPdfOutputWriter(
    const std::string& finalPath, DocumentKind kind,
    const std::optional<EncryptionOptions>& encryption, const OutputOptions& options);

// SHA-256 (Nettle's) from the writer's module, for document IDs: the
// program itself links no hash library. Throws OutputError "the PDF writer
// is missing: ..." when the module cannot load.
class WriterSha256 {
 public:
  struct State;
  WriterSha256();
  ~WriterSha256();
  WriterSha256(const WriterSha256&) = delete;
  WriterSha256& operator=(const WriterSha256&) = delete;
  void Add(const void* data, size_t size);
  // The 32-byte digest of everything added.
  std::string Finish();

 private:
  State* state_;
  void (*add_)(State*, const void*, size_t);
  void (*finish_)(State*, uint8_t*);
  void (*free_)(State*);
};

// The module's entry point (kDocumentWriterSymbol): the table of what it
// offers.
struct DocumentWriterModule {
  std::unique_ptr<DocumentWriter> (*open)(const std::string& finalPath, DocumentKind kind,
                                          const std::optional<EncryptionOptions>& encryption,
                                          const OutputOptions& options);
  // The module's own list of paths to remove at once (EmergencyCleanup).
  void (*removeListedNow)() noexcept;
  // WriterSha256's state: made, fed, read (32 bytes) and freed.
  WriterSha256::State* (*sha256New)();
  void (*sha256Add)(WriterSha256::State*, const void*, size_t);
  void (*sha256Finish)(WriterSha256::State*, uint8_t*);
  void (*sha256Free)(WriterSha256::State*);
};
using DocumentWriterModuleFunction = const DocumentWriterModule* (*)();
inline constexpr const char* kDocumentWriterSymbol = "tessaly_document_writer_module";

}  // namespace tessaly

// DocumentWriter over PdfOutput, inside the writer (document_writer.h).
#include "engine/pdf/document_writer.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaly {
namespace {

// Owns the embedded image on behalf of whoever holds the WrittenImage; the sizes are asked of
// PdfOutput at each call, not stored here.
class PdfOutputImage final : public WrittenImage {
 public:
  explicit PdfOutputImage(std::unique_ptr<EmbeddedJpeg> image) : image_(std::move(image)) {}
  double width() const override { return PdfOutput::ImageWidth(*image_); }
  double height() const override { return PdfOutput::ImageHeight(*image_); }
  const EmbeddedJpeg& image() const { return *image_; }

 private:
  std::unique_ptr<EmbeddedJpeg> image_;
};

// Passes each call straight to the one PdfOutput it holds by value, so the document's object lives
// exactly as long as this writer. Images go out wrapped as PdfOutputImage and are unwrapped again
// in AddPage.
class PdfOutputWriter final : public DocumentWriter {
 public:
  PdfOutputWriter(const std::string& finalPath, DocumentKind kind,
                  const std::optional<EncryptionOptions>& encryption, const OutputOptions& options)
      : pdf_(finalPath, kind, encryption, options) {}

  std::unique_ptr<WrittenImage> EmbedJpeg(const std::string& jpegPath,
                                          const std::vector<uint8_t>& iccProfile) override {
    // The wrapper belongs to the caller, and the writer keeps no pointer to it.
    return std::make_unique<PdfOutputImage>(pdf_.EmbedJpeg(jpegPath, iccProfile));
  }
  std::unique_ptr<WrittenImage> EmbedImage(const std::string& path,
                                           const imaging::StoredImage& stored) override {
    return std::make_unique<PdfOutputImage>(pdf_.EmbedImage(path, stored));
  }
  std::unique_ptr<WrittenImage> EmbedImageData(const uint8_t* data, size_t size,
                                               const imaging::StoredImage& stored) override {
    return std::make_unique<PdfOutputImage>(pdf_.EmbedImageData(data, size, stored));
  }
  void AddPage(const WrittenImage& image, const PageSize& page, const Placement& placement,
               const std::vector<StampPlacement>& stamps, const RecognisedText* text) override {
    // The cast is unchecked: `image` must be a PdfOutputImage, as the Embed calls here return.
    // Another WrittenImage subclass would be undefined behaviour.
    pdf_.AddPage(static_cast<const PdfOutputImage&>(image).image(), page, placement, stamps, text);
  }
  std::vector<MissingCharacter> TakeMissingCharacters() override {
    return pdf_.TakeMissingCharacters();
  }
  void AddBookmark(const std::string& title) override { pdf_.AddBookmark(title); }
  void SetInfo(const ConversionSettings& s) override { pdf_.SetInfo(s); }
  void Commit() override { pdf_.Commit(); }
  const std::string& finalPath() const override { return pdf_.finalPath(); }

 private:
  PdfOutput pdf_;
};

}  // namespace

// Has the signature of the `open` entry in DocumentWriterModule. An exception from PdfOutput's
// constructor passes through to the caller, and no writer is then returned.
std::unique_ptr<DocumentWriter> OpenPdfOutputWriter(
    const std::string& finalPath, DocumentKind kind,
    const std::optional<EncryptionOptions>& encryption, const OutputOptions& options) {
  return std::make_unique<PdfOutputWriter>(finalPath, kind, encryption, options);
}

}  // namespace tessaly

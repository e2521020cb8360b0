#include "engine/pdf/pdf_output.h"

#include <fcntl.h>
#include <malloc.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <podofo/podofo.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "base/emergency_cleanup.h"
#include "base/file_util.h"
#include "engine/pdf/aes256_security_internal.h"
#include "engine/pdf/checked_output_device_internal.h"
#include "engine/pdf/image_cipher_internal.h"
#include "engine/pdf/image_keys_internal.h"
#include "engine/pdf/jpeg_header_internal.h"
#include "engine/pdf/stamp_drawer.h"
#include "engine/pdf/streaming_document_internal.h"
#include "engine/pdf/text_layer.h"
#include "engine/stamps/text_encoding.h"
#include "imaging/icc.h"

namespace tessaly {

namespace {

using internal::AddStoredImageKeys;
using internal::CheckedOutputDevice;
using internal::Cipher;
using internal::ColourSpace;
using internal::JpegHeader;
using internal::kProbeBytes;
using internal::ObjectCipher;
using internal::ProfileComponentsFor;
using internal::Rc4InPlace;
using internal::ReadJpegHeader;

constexpr const char* kProducer = "Qorva";

// ---------------------------------------------------------------------------
// Text strings

PoDoFo::PdfString TextString(const std::string& utf8) {
  const std::string bytes = PdfTextStringBytes(utf8);
  return PoDoFo::PdfString(bytes.data(), static_cast<PoDoFo::pdf_long>(bytes.size()));
}

std::string DescribePdfError(const PoDoFo::PdfError& e) {
  std::string text = PoDoFo::PdfError::ErrorMessage(e.GetError());
  for (const PoDoFo::PdfErrorInfo& info : e.GetCallstack()) {
    if (!info.GetInformation().empty()) {
      text += ": " + info.GetInformation();
      break;
    }
  }
  return text;
}

// zlib takes about 260 KB for each content stream it compresses and frees
// it again; with the C library's default trim threshold of 128 KB every page
// then grows and shrinks the heap with two system calls that flush the TLB.
// Up to this much freed memory stays with the process instead.
constexpr int kHeapTrimThreshold = 16 * 1024 * 1024;

void KeepFreedHeapMemory() {
  static std::once_flag once;
  std::call_once(once, [] { mallopt(M_TRIM_THRESHOLD, kHeapTrimThreshold); });
}

// An image XObject whose size (GetPageSize, which DrawImage scales) is set
// from the JPEG's header, as the library's own loader would set it.
class JpegImage final : public PoDoFo::PdfImage {
 public:
  using PoDoFo::PdfImage::PdfImage;
  void SetPixelSize(double width, double height) { m_rRect = PoDoFo::PdfRect(0, 0, width, height); }
};

}  // namespace

struct EmbeddedJpeg::Impl {
  std::unique_ptr<JpegImage> image;
  // Its page shows it turned clockwise by this much (StoredImage::rotation).
  int rotation = 0;
  const void* owner = nullptr;  // the PdfOutput::Impl it belongs to
};

EmbeddedJpeg::EmbeddedJpeg(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EmbeddedJpeg::~EmbeddedJpeg() = default;

struct PdfOutput::Impl {
  std::string finalPath;
  DocumentKind kind = DocumentKind::SingleFile;
  std::string tempPath;         // empty when writing to a caller's device
  EmergencyCleanup tempListed;  // tempPath, while it exists
  Fd fd;
  std::unique_ptr<CheckedOutputDevice> ownDevice;
  PoDoFo::PdfOutputDevice* device = nullptr;
  CheckedOutputDevice* checked = nullptr;  // device, when it checks its writes
  std::unique_ptr<PoDoFo::PdfEncrypt> encrypt;
  std::unique_ptr<internal::StreamingDocument> doc;
  std::unique_ptr<StampDrawer> stamps;  // made for the first page with stamps
  // Each page and bookmark is written as soon as it is final; what the
  // pages tree's root and the outline root need of them is kept here until
  // they are written at Commit.
  PoDoFo::PdfObject* outlines = nullptr;  // null in separate-file documents
  PoDoFo::PdfObject* lastBookmark = nullptr;
  std::optional<PoDoFo::PdfReference> firstBookmark;
  PoDoFo::PdfObject* pagesRoot = nullptr;
  // Pages as number << 16 | generation: 8 bytes each, never copied to grow.
  std::deque<uint64_t> kids;
  std::optional<PoDoFo::PdfReference> lastPage;  // the page just added
  int pages = 0;
  PoDoFo::EPdfVersion version = PoDoFo::ePdfVersion_1_3;  // of the file's header
  bool userUnits = false;                                 // a page has a /UserUnit (PDF 1.6)
  // An image needs PDF 1.5: 16 bits per component, or JPEG 2000 data.
  bool imagesOf15 = false;
  // The document's key (see ObjectCipher); empty when unknown or proven
  // wrong, and then the library encrypts everything.
  std::string documentKey;
  // Copies JPEG files into the document; kept from image to image.
  std::unique_ptr<char[]> copyBuffer;
  // The ICC profile streams written so far, by their SHA-256 digest: the
  // pictures of one camera share one.
  std::map<std::string, PoDoFo::PdfReference> iccStreams;

  // The stream of an ICC profile of `components` colours; none when the
  // profile does not parse or describes another number of colours (the
  // picture then takes the device space).
  std::optional<PoDoFo::PdfReference> IccStream(const std::vector<uint8_t>& profile,
                                                int components) {
    if (profile.empty() || imaging::IccProfileComponents(profile) != components) {
      return std::nullopt;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    std::string key;
    if (EVP_Digest(profile.data(), profile.size(), digest, &digestSize, EVP_sha256(), nullptr) ==
        1) {
      key.assign(reinterpret_cast<const char*>(digest), digestSize);
      if (auto it = iccStreams.find(key); it != iccStreams.end()) return it->second;
    }
    PoDoFo::PdfObject* stream = doc->GetObjects()->CreateObject();
    stream->GetDictionary().AddKey(PoDoFo::PdfName("N"),
                                   static_cast<PoDoFo::pdf_int64>(components));
    stream->GetStream()->Set(reinterpret_cast<const char*>(profile.data()),
                             static_cast<PoDoFo::pdf_long>(profile.size()));
    if (!key.empty()) iccStreams.emplace(key, stream->Reference());
    return stream->Reference();
  }
  bool committed = false;
  bool keepExisting = false;                     // OutputOptions::keepExisting
  std::function<std::string(int)> numberedName;  // OutputOptions::numberedName
  std::string broken;                            // why the document can no longer be finished

  // The cause of a failure in words: the device's error when it has one.
  std::string Cause(const PoDoFo::PdfError& e) const {
    if (checked && checked->failed()) return checked->ErrorText();
    return DescribePdfError(e);
  }

  [[noreturn]] void Break(const std::string& cause) {
    broken = cause;
    throw OutputError(finalPath, "Cannot write \"" + finalPath + "\": " + cause);
  }

  void RequireUsable() const {
    if (committed) throw std::logic_error("PdfOutput used after Commit");
    if (!broken.empty()) {
      throw OutputError(finalPath, "Cannot write \"" + finalPath + "\": " + broken);
    }
  }

  // Gives the temporary file the permission bits of the regular file it
  // will replace, if there is one (a new file keeps what the umask gave).
  // False with errno set when they cannot be set.
  bool KeepPermissionsOfExisting() const {
    if (keepExisting) return true;  // nothing is replaced
    struct stat existing {};
    if (lstat(finalPath.c_str(), &existing) != 0 || !S_ISREG(existing.st_mode)) return true;
    return fchmod(fd.get(), existing.st_mode & 0777) == 0;
  }

  // Throws the document and the temporary file away. Never throws.
  void Discard() noexcept {
    if (checked) checked->Abandon();
    stamps.reset();  // it points into the document
    try {
      doc.reset();
    } catch (...) {
    }
    encrypt.reset();
    ownDevice.reset();
    checked = nullptr;
    device = nullptr;
    fd.Reset();
    if (!tempPath.empty()) {
      unlink(tempPath.c_str());
      tempPath.clear();
    }
    tempListed.Clear();
  }
};

PdfOutput::PdfOutput(const std::string& finalPath, DocumentKind kind,
                     const std::optional<EncryptionOptions>& encryption,
                     const OutputOptions& options)
    : impl_(std::make_unique<Impl>()) {
  Impl& m = *impl_;
  m.finalPath = finalPath;
  m.kind = kind;
  m.keepExisting = options.keepExisting;
  m.numberedName = options.numberedName;
  KeepFreedHeapMemory();
  if (encryption && !encryption->aes256) EnsureRc4Available();
  if (encryption && encryption->aes256) {
    // Refused before anything is written, naming the password at fault.
    for (const auto& [field, password] :
         {std::pair<const char*, const std::string*>{"userPassword", &encryption->userPassword},
          {"ownerPassword", &encryption->ownerPassword}}) {
      try {
        std::string prepared = internal::PreparePassword(*password);
        OPENSSL_cleanse(prepared.data(), prepared.size());
      } catch (const internal::PasswordError& e) {
        throw SettingsError(
            field, std::string(field == std::string("userPassword") ? "The user password"
                                                                    : "The owner password") +
                       ": " + e.what());
      }
    }
  }

  if (options.device) {
    m.device = options.device;
    m.checked = dynamic_cast<CheckedOutputDevice*>(options.device);
  } else {
    bool exists = false;
    if (!IsRegularOrMissing(finalPath, exists) && exists) {
      throw OutputError(finalPath, "\"" + finalPath + "\" exists and is not a regular file");
    }
    const std::string folder = FolderOf(finalPath);
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
      throw OutputError(finalPath, "Cannot write \"" + finalPath + "\": the folder \"" + folder +
                                       "\" cannot be used: " + ErrnoText(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
      throw OutputError(finalPath,
                        "Cannot write \"" + finalPath + "\": \"" + folder + "\" is not a folder");
    }
    {
      StopSignalsHeld held;  // created and listed as one step
      const int fd = CreateTempFileIn(folder, m.tempPath);
      if (fd < 0) {
        throw OutputError(finalPath,
                          "Cannot create a file in \"" + folder + "\": " + ErrnoText(errno));
      }
      m.fd.Reset(fd);
      m.tempListed.Set(m.tempPath, CleanupKind::File);
    }
    // Replacing a file keeps its permissions, from the first byte written:
    // a private file's new content is never readable by others.
    if (!m.KeepPermissionsOfExisting()) {
      const std::string cause = ErrnoText(errno);
      m.Discard();
      throw OutputError(finalPath, "Cannot write \"" + finalPath + "\": " + cause);
    }
    m.ownDevice = std::make_unique<CheckedOutputDevice>(m.fd.get(), finalPath);
    m.device = m.ownDevice.get();
    m.checked = m.ownDevice.get();
  }

  try {
    PoDoFo::EPdfVersion version = PoDoFo::ePdfVersion_1_3;
    if (encryption && encryption->aes256) {
      m.encrypt = std::make_unique<internal::Aes256Encrypt>(
          encryption->userPassword, encryption->ownerPassword, encryption->permissions);
      version = PoDoFo::ePdfVersion_1_7;
    } else if (encryption) {
      int permissions = encryption->permissions & (PoDoFo::PdfEncrypt::ePdfPermissions_Print |
                                                   PoDoFo::PdfEncrypt::ePdfPermissions_Edit |
                                                   PoDoFo::PdfEncrypt::ePdfPermissions_Copy);
      const auto algorithm = encryption->key128 ? PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_RC4V2
                                                : PoDoFo::PdfEncrypt::ePdfEncryptAlgorithm_RC4V1;
      const auto keyLength = encryption->key128 ? PoDoFo::PdfEncrypt::ePdfKeyLength_128
                                                : PoDoFo::PdfEncrypt::ePdfKeyLength_40;
      // An empty owner password stands for the user password when the
      // owner key is computed, as the standard security handler defines it;
      // the library would otherwise take the empty string as a real owner
      // password, and every reader would open the file without one.
      const std::string& owner =
          encryption->ownerPassword.empty() ? encryption->userPassword : encryption->ownerPassword;
      m.encrypt.reset(PoDoFo::PdfEncrypt::CreatePdfEncrypt(encryption->userPassword, owner,
                                                           permissions, algorithm, keyLength));
      if (encryption->key128) version = PoDoFo::ePdfVersion_1_5;
    }
    m.version = version;
    m.doc = std::make_unique<internal::StreamingDocument>(m.device, version, m.encrypt.get(),
                                                          options.documentId);
    if (m.encrypt && encryption->aes256) {
      // Every stream goes through the writer's AES streams; and the
      // revision-6 handler is an extension of PDF 1.7.
      PoDoFo::PdfDictionary adobe;
      adobe.AddKey(PoDoFo::PdfName("BaseVersion"), PoDoFo::PdfName("1.7"));
      adobe.AddKey(PoDoFo::PdfName("ExtensionLevel"), static_cast<PoDoFo::pdf_int64>(8));
      PoDoFo::PdfDictionary extensions;
      extensions.AddKey(PoDoFo::PdfName("ADBE"), adobe);
      m.doc->catalog()->GetDictionary().AddKey(PoDoFo::PdfName("Extensions"), extensions);
    } else if (m.encrypt && m.checked && options.documentKeyForTesting) {
      m.documentKey = *options.documentKeyForTesting;
    } else if (m.encrypt && m.checked) {
      const PoDoFo::PdfEncrypt& keyed = *m.doc->encrypt();
      const auto* key = reinterpret_cast<const char*>(keyed.GetEncryptionKey());
      m.documentKey.assign(key, static_cast<size_t>(keyed.GetKeyLength() / 8));
    }
    m.pagesRoot = m.doc->GetPagesTree()->GetObject();
    m.doc->SetPageMode(PoDoFo::ePdfPageModeUseBookmarks);
    PoDoFo::PdfInfo* info = m.doc->GetInfo();
    info->SetProducer(PoDoFo::PdfString(kProducer));
    if (!options.fixedCreationDate.empty()) {
      info->GetObject()->GetDictionary().AddKey(PoDoFo::PdfName("CreationDate"),
                                                PoDoFo::PdfString(options.fixedCreationDate));
    }
    if (kind == DocumentKind::SingleFile) m.outlines = m.doc->GetOutlines(true)->GetObject();
  } catch (const PoDoFo::PdfError& e) {
    const std::string cause = m.Cause(e);
    m.Discard();
    throw OutputError(finalPath, "Cannot write \"" + finalPath + "\": " + cause);
  }
}

PdfOutput::~PdfOutput() {
  if (impl_ && !impl_->committed) impl_->Discard();
}

std::unique_ptr<EmbeddedJpeg> PdfOutput::EmbedJpeg(const std::string& jpegPath,
                                                   const std::vector<uint8_t>& iccProfile) {
  return EmbedFile(jpegPath, nullptr, iccProfile);
}

std::unique_ptr<EmbeddedJpeg> PdfOutput::EmbedImage(const std::string& path,
                                                    const imaging::StoredImage& stored) {
  return EmbedFile(path, &stored, stored.iccProfile);
}

std::unique_ptr<EmbeddedJpeg> PdfOutput::EmbedImageData(const uint8_t* data, size_t size,
                                                        const imaging::StoredImage& stored) {
  if (stored.coding == imaging::StoredCoding::Dct) {
    throw std::invalid_argument("a JPEG is embedded from its file");
  }
  return EmbedFile({}, &stored, stored.iccProfile, data, size);
}

std::unique_ptr<EmbeddedJpeg> PdfOutput::EmbedFile(const std::string& jpegPath,
                                                   const imaging::StoredImage* stored,
                                                   const std::vector<uint8_t>& iccProfile,
                                                   const uint8_t* held, size_t heldSize) {
  Impl& m = *impl_;
  m.RequireUsable();

  Fd file(held != nullptr ? -1 : open(jpegPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (held == nullptr && file.get() < 0) {
    throw OutputError(jpegPath, "Cannot read \"" + jpegPath + "\": " + ErrnoText(errno));
  }
  struct stat st;
  if (held == nullptr && (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    throw OutputError(jpegPath, "Cannot read \"" + jpegPath + "\": it is not a regular file");
  }
  JpegHeader header;
  if (stored == nullptr || stored->coding == imaging::StoredCoding::Dct) {
    const std::string problem = ReadJpegHeader(file.get(), header);
    if (!problem.empty()) {
      throw OutputError(jpegPath, "Cannot embed \"" + jpegPath + "\": " + problem);
    }
    if (stored != nullptr && (header.width != stored->width || header.height != stored->height ||
                              header.components != static_cast<unsigned>(stored->components()))) {
      throw OutputError(jpegPath,
                        "Cannot embed \"" + jpegPath + "\": it changed since it was read");
    }
  } else {
    header.width = stored->width;
    header.height = stored->height;
  }

  // From here on the image's bytes go straight into the file, so a failure
  // leaves the document unfinishable.
  auto impl = std::make_unique<EmbeddedJpeg::Impl>();
  impl->owner = &m;
  if (stored != nullptr) impl->rotation = stored->rotation;
  int readError = 0;
  PoDoFo::PdfStream* appending = nullptr;  // the image stream while it is open
  try {
    impl->image = std::make_unique<JpegImage>(m.doc.get());
    JpegImage& image = *impl->image;
    image.SetPixelSize(header.width, header.height);
    PoDoFo::PdfObject& object = *image.GetObject();
    PoDoFo::PdfDictionary& dict = object.GetDictionary();
    dict.AddKey(PoDoFo::PdfName("Width"), static_cast<PoDoFo::pdf_int64>(header.width));
    dict.AddKey(PoDoFo::PdfName("Height"), static_cast<PoDoFo::pdf_int64>(header.height));
    if (stored != nullptr &&
        (stored->bitsPerComponent > 8 || stored->coding == imaging::StoredCoding::Jpx)) {
      m.imagesOf15 = true;
    }
    if (stored != nullptr && stored->coding != imaging::StoredCoding::Dct) {
      AddStoredImageKeys(dict, *stored,
                         m.IccStream(iccProfile, ProfileComponentsFor(stored->colour)));
    } else {
      dict.AddKey(PoDoFo::PdfName("BitsPerComponent"), static_cast<PoDoFo::pdf_int64>(8));
      const int components = header.components == 1 || header.components == 3
                                 ? static_cast<int>(header.components)
                                 : 4;
      dict.AddKey(PoDoFo::PdfName("ColorSpace"),
                  ColourSpace(components, m.IccStream(iccProfile, components)));
      switch (header.components) {
        case 1:
        case 3:
          break;
        default: {
          // Adobe's CMYK JPEGs store inverted values.
          PoDoFo::PdfArray decode;
          for (int i = 0; i < 4; ++i) {
            decode.push_back(PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(1)));
            decode.push_back(PoDoFo::PdfVariant(static_cast<PoDoFo::pdf_int64>(0)));
          }
          dict.AddKey(PoDoFo::PdfName("Decode"), decode);
          break;
        }
      }
      // The JPEG data goes in unchanged; the filter says what it is.
      dict.AddKey(PoDoFo::PdfName::KeyFilter, PoDoFo::PdfName("DCTDecode"));
    }

    Cipher cipher;
    if (m.encrypt && !m.documentKey.empty())
      cipher = ObjectCipher(m.documentKey, object.Reference());
    PoDoFo::PdfStream& stream = *object.GetStream();
    stream.BeginAppend(PoDoFo::TVecFilters(), true, false);  // writes the dictionary
    appending = &stream;
    constexpr size_t kCopyBufferSize = 1024 * 1024;  // read and written in one piece each
    if (!m.copyBuffer) m.copyBuffer.reset(new char[kCopyBufferSize]);
    char* const buffer = m.copyBuffer.get();
    off_t offset = 0;
    bool probed = false;
    for (;;) {
      // Bytes held in memory are copied a buffer at a time all the same:
      // the cipher below works in place.
      const size_t left = heldSize - std::min(heldSize, static_cast<size_t>(offset));
      if (held != nullptr) std::memcpy(buffer, held + offset, std::min(left, kCopyBufferSize));
      const ssize_t n = held != nullptr ? static_cast<ssize_t>(std::min(left, kCopyBufferSize))
                                        : pread(file.get(), buffer, kCopyBufferSize, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        readError = errno;
        throw PoDoFo::PdfError(PoDoFo::ePdfError_InvalidDeviceOperation, __FILE__, __LINE__,
                               "read error");
      }
      if (n == 0) break;
      offset += n;
      char* data = buffer;
      size_t size = static_cast<size_t>(n);
      if (cipher && !probed) {
        // The library encrypts the first bytes; ours must come out the same.
        probed = true;
        const size_t probe = std::min(size, kProbeBytes);
        const size_t at = m.device->Tell();
        char mine[kProbeBytes];
        char theirs[kProbeBytes];
        std::memcpy(mine, data, probe);
        stream.Append(data, probe);
        const bool same = Rc4InPlace(cipher.get(), mine, probe) && m.device->Tell() == at + probe &&
                          m.checked->ReadBack(at, theirs, probe) &&
                          std::memcmp(mine, theirs, probe) == 0;
        if (!same) {
          cipher.reset();
          m.documentKey.clear();  // not the writer's key: let the library do it all
        }
        data += probe;
        size -= probe;
      }
      if (size == 0) continue;
      if (cipher) {
        if (!Rc4InPlace(cipher.get(), data, size)) {
          throw PoDoFo::PdfError(PoDoFo::ePdfError_InternalLogic, __FILE__, __LINE__,
                                 "RC4 encryption failed");
        }
        m.device->Write(data, size);  // already encrypted: past the library's stream
      } else {
        stream.Append(data, size);
      }
    }
    appending = nullptr;
    stream.EndAppend();  // the stream's length is what reached the file
  } catch (const PoDoFo::PdfError& e) {
    const std::string cause = readError != 0
                                  ? "reading \"" + jpegPath + "\" failed: " + ErrnoText(readError)
                                  : m.Cause(e);
    if (appending) {
      // Close the stream so the library frees it; its document is lost anyway.
      if (m.checked) m.checked->Abandon();
      try {
        appending->EndAppend();
      } catch (...) {
      }
    }
    m.Break(cause);
  }
  return std::make_unique<EmbeddedJpeg>(std::move(impl));
}

namespace {
bool QuarterTurn(const EmbeddedJpeg& image) {
  return image.impl().rotation == 90 || image.impl().rotation == 270;
}
}  // namespace

double PdfOutput::ImageWidth(const EmbeddedJpeg& image) {
  const PoDoFo::PdfRect stored = image.impl().image->GetPageSize();
  return QuarterTurn(image) ? stored.GetHeight() : stored.GetWidth();
}

double PdfOutput::ImageHeight(const EmbeddedJpeg& image) {
  const PoDoFo::PdfRect stored = image.impl().image->GetPageSize();
  return QuarterTurn(image) ? stored.GetWidth() : stored.GetHeight();
}

void PdfOutput::AddPage(const EmbeddedJpeg& image, const PageSize& page, const Placement& placement,
                        const std::vector<StampPlacement>& stamps, const RecognisedText* text) {
  Impl& m = *impl_;
  m.RequireUsable();
  if (image.impl().owner != &m) throw std::logic_error("image of another document");
  const double unit = UserUnitFor(page);
  if (!(unit > 0)) throw std::invalid_argument("AddPage: " + PageSizeProblem(page));

  // Pages are listed in the pages tree's root directly (the library's own
  // insertion visits every earlier page, and needs them in object form),
  // and each page is written as soon as it is complete.
  std::unique_ptr<PoDoFo::PdfPage> pdfPage;  // outlives the painter
  PoDoFo::PdfPainter painter;
  // A picture shown turned: the page turns (its /Rotate), so that the
  // picture's bytes stay as they are; it is stored turned back, and the
  // stamps are drawn through the turn so that they stand upright on it.
  const int rotation = image.impl().rotation;
  const PageSize stored = StoredPageSize(rotation, page);
  const PageTurn turn = TurnFromUpright(rotation, page);
  try {
    pdfPage = std::make_unique<PoDoFo::PdfPage>(
        PoDoFo::PdfRect(0, 0, stored.width / unit, stored.height / unit), m.doc->GetObjects());
    PoDoFo::PdfObject* pageObject = pdfPage->GetObject();
    if (rotation != 0) {
      pageObject->GetDictionary().AddKey("Rotate", static_cast<PoDoFo::pdf_int64>(rotation));
    }
    if (unit != 1) {
      pageObject->GetDictionary().AddKey("UserUnit", PoDoFo::PdfVariant(unit));
      m.userUnits = true;
    }
    pageObject->GetDictionary().AddKey("Parent", m.pagesRoot->Reference());
    m.kids.push_back(uint64_t{pageObject->Reference().ObjectNumber()} << 16 |
                     pageObject->Reference().GenerationNumber());
    m.lastPage = pageObject->Reference();
    ++m.pages;
    painter.SetPage(pdfPage.get());
    if (unit != 1) {
      // Everything below is drawn in page units, one unit of the page
      // being `unit` of them.
      painter.SetTransformationMatrix(1 / unit, 0, 0, 1 / unit, 0, 0);
    }
    const double scaleX = placement.scale * placement.pixel.width;
    const double scaleY = placement.scale * placement.pixel.height;
    if (rotation == 0) {
      painter.DrawImage(placement.x, placement.y, image.impl().image.get(), scaleX, scaleY);
    } else {
      // The upright picture's rectangle on the stored page, where the
      // stored picture fills it unturned.
      const double w = ImageWidth(image) * scaleX;
      const double h = ImageHeight(image) * scaleY;
      const double x0 = turn.X(placement.x, placement.y);
      const double y0 = turn.Y(placement.x, placement.y);
      const double x1 = turn.X(placement.x + w, placement.y + h);
      const double y1 = turn.Y(placement.x + w, placement.y + h);
      const bool quarter = rotation != 180;
      painter.DrawImage(std::min(x0, x1), std::min(y0, y1), image.impl().image.get(),
                        quarter ? scaleY : scaleX, quarter ? scaleX : scaleY);
    }
    DrawTextLayer(*m.doc, painter, text, placement, ImageWidth(image) * scaleX,
                  ImageHeight(image) * scaleY, rotation != 0 ? &turn : nullptr);
    if (!stamps.empty() && !m.stamps) m.stamps = std::make_unique<StampDrawer>(*m.doc);
    if (!stamps.empty() && rotation != 0) {
      painter.Save();
      painter.SetTransformationMatrix(turn.a, turn.b, turn.c, turn.d, turn.e, turn.f);
      m.stamps->Draw(painter, page.width, stamps);
      painter.Restore();
    } else if (!stamps.empty()) {
      m.stamps->Draw(painter, page.width, stamps);
    }
    painter.FinishPage();
    pdfPage.reset();
    m.doc->WriteNow(pageObject);
  } catch (const PoDoFo::PdfError& e) {
    try {
      painter.FinishPage();  // a painter must not die with its page open
    } catch (...) {
    }
    m.Break(m.Cause(e));
  } catch (...) {
    // The stamps failed: the page is incomplete and so is the document.
    try {
      painter.FinishPage();
    } catch (...) {
    }
    m.broken = "a page could not be completed";
    throw;
  }
}

std::vector<MissingCharacter> PdfOutput::TakeMissingCharacters() {
  return impl_->stamps ? impl_->stamps->TakeMissing() : std::vector<MissingCharacter>{};
}

void PdfOutput::AddBookmark(const std::string& title) {
  Impl& m = *impl_;
  m.RequireUsable();
  if (!m.outlines) return;  // separate-file documents carry no bookmarks
  if (!m.lastPage) throw std::logic_error("AddBookmark before the first page");
  try {
    // A flat list under the outline root: Parent, Title, [page /Fit], and
    // Prev and Next between neighbours, as the library's items have them.
    PoDoFo::PdfObject* item = m.doc->GetObjects()->CreateObject();
    PoDoFo::PdfDictionary& dict = item->GetDictionary();
    dict.AddKey("Parent", m.outlines->Reference());
    dict.AddKey("Title", TextString(title));
    PoDoFo::PdfArray target;
    target.push_back(*m.lastPage);
    target.push_back(PoDoFo::PdfName("Fit"));
    dict.AddKey("Dest", target);
    PoDoFo::PdfDictionary& root = m.outlines->GetDictionary();
    if (!m.firstBookmark) {
      m.firstBookmark = item->Reference();
      root.AddKey("First", item->Reference());
    } else {
      dict.AddKey("Prev", m.lastBookmark->Reference());
      m.lastBookmark->GetDictionary().AddKey("Next", item->Reference());
      // The previous item has its /Next now and is not changed again.
      m.doc->WriteNow(m.lastBookmark);
    }
    root.AddKey("Last", item->Reference());
    m.lastBookmark = item;
  } catch (const PoDoFo::PdfError& e) {
    m.Break(m.Cause(e));
  }
}

int PdfOutput::pageCount() const { return impl_->pages; }

void PdfOutput::SetInfo(const ConversionSettings& s) {
  Impl& m = *impl_;
  m.RequireUsable();
  try {
    PoDoFo::PdfInfo* info = m.doc->GetInfo();
    info->SetCreator(TextString(s.creator));
    info->SetAuthor(TextString(s.author));
    info->SetTitle(TextString(s.title));
    info->SetSubject(TextString(s.subject));
    info->SetKeywords(TextString(s.keywords));
  } catch (const PoDoFo::PdfError& e) {
    m.Break(m.Cause(e));
  }
}

void PdfOutput::Commit() {
  Impl& m = *impl_;
  m.RequireUsable();
  auto fail = [&m](const std::string& cause) {
    m.Discard();
    m.broken = cause;
    throw OutputError(m.finalPath, "Cannot write \"" + m.finalPath + "\": " + cause);
  };

  try {
    if (m.stamps) m.stamps->Finish();  // the subsets of the fonts the stamps embed
    // The pages tree's root, written as the library writes it, with the
    // list of pages added as text rather than as an array of objects.
    PoDoFo::PdfDictionary& root = m.pagesRoot->GetDictionary();
    root.AddKey("Count", static_cast<PoDoFo::pdf_int64>(m.pages));
    root.AddKey("Kids", PoDoFo::PdfArray());
    PoDoFo::PdfRefCountedBuffer buffer;
    PoDoFo::PdfOutputDevice device(&buffer);
    m.pagesRoot->PdfVariant::Write(&device, m.doc->GetWriteMode(), nullptr);
    const std::string head(buffer.GetBuffer(), device.GetLength());
    const size_t kidsAt = head.find("/Kids[");
    const size_t end = kidsAt == std::string::npos ? kidsAt : head.find(']', kidsAt);
    if (end == std::string::npos) throw std::logic_error("pages tree root written unexpectedly");
    // Built in place; at most two copies alive at once (the library copies).
    std::string text = head.substr(0, kidsAt + 6);
    text.reserve(head.size() + m.kids.size() * 12);
    for (const uint64_t kid : m.kids) {
      text.append(" ").append(std::to_string(kid >> 16)).append(" ");
      text.append(std::to_string(kid & 0xFFFF)).append(" R");
    }
    std::deque<uint64_t>().swap(m.kids);
    text.append(head, end);
    auto data = std::make_unique<PoDoFo::PdfData>(text.data(), text.size());
    std::string().swap(text);
    auto variant = std::make_unique<PoDoFo::PdfVariant>(*data);
    data.reset();
    m.pagesRoot->PdfVariant::operator=(*variant);
    variant.reset();
    if (m.userUnits && m.version < PoDoFo::ePdfVersion_1_6) {
      // The header was written before the first page; the catalogue's
      // version overrides it.
      m.doc->catalog()->GetDictionary().AddKey("Version", PoDoFo::PdfName("1.6"));
    } else if (m.imagesOf15 && m.version < PoDoFo::ePdfVersion_1_5) {
      m.doc->catalog()->GetDictionary().AddKey("Version", PoDoFo::PdfName("1.5"));
    }
    m.doc->Close();
  } catch (const PoDoFo::PdfError& e) {
    fail(m.Cause(e));
  }
  if (!m.ownDevice) {
    // A caller's device: flush it and report what it reports.
    if (m.checked) {
      try {
        m.checked->Flush();
      } catch (const PoDoFo::PdfError&) {
      }
      if (m.checked->failed()) fail(m.checked->ErrorText());
    }
    m.stamps.reset();
    m.doc.reset();
    m.committed = true;
    return;
  }

  // The file replaced may have changed its permissions meanwhile.
  if (!m.KeepPermissionsOfExisting()) fail(ErrnoText(errno));
  if (!m.checked->Sync()) fail(m.checked->ErrorText());
  m.stamps.reset();
  m.doc.reset();
  m.encrypt.reset();
  m.ownDevice.reset();
  m.checked = nullptr;
  if (!m.fd.Close()) fail(ErrnoText(errno));

  if (m.keepExisting) {
    // Under the first of its name and the numbered names that nothing
    // holds, taken in one step, so that nothing is ever replaced.
    const std::string requested = m.finalPath;
    for (int n = 1;; ++n) {
      const std::string name = n == 1           ? requested
                               : m.numberedName ? m.numberedName(n)
                                                : NumberedOutputName(requested, n);
      struct stat st;
      if (lstat(name.c_str(), &st) == 0 && n < std::numeric_limits<int>::max()) continue;
      const int err = MoveWithoutReplacing(m.tempPath, name);
      if (err == EEXIST && n < std::numeric_limits<int>::max()) continue;  // taken meanwhile
      if (err != 0) fail(ErrnoText(err));
      m.finalPath = name;
      break;
    }
  } else {
    // Move into place. An existing regular file is replaced; anything else
    // (a folder, a device, a link, a pipe) is left alone.
    bool exists = false;
    if (!IsRegularOrMissing(m.finalPath, exists)) {
      if (exists) fail("it exists and is not a regular file, so it is not replaced");
      fail(ErrnoText(errno));
    }
    if (rename(m.tempPath.c_str(), m.finalPath.c_str()) != 0) fail(ErrnoText(errno));
  }
  m.tempPath.clear();
  m.tempListed.Clear();
  m.committed = true;
  SyncFolder(FolderOf(m.finalPath));
}

PoDoFo::PdfDocument& PdfOutput::document() {
  if (!impl_->doc) throw std::logic_error("PdfOutput has no open document");
  return *impl_->doc;
}

const std::string& PdfOutput::finalPath() const { return impl_->finalPath; }

}  // namespace tessaly

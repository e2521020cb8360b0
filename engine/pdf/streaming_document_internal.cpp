/*
 * Writes a PDF to its output device while the document is still being built, freeing objects as
 * they go out. StreamingDocument owns a StreamingWriter, which attaches to the document's object
 * list as observer and stream factory. WriteNow and the stream callbacks send objects out early;
 * Close writes those still held, then the cross-reference table and the trailer. Objects pass
 * through Write, which records their offsets in an XrefTable. A file stream's object stays open
 * until the next write, so FinishLastStream has to run before anything else goes out.
 */
#include "engine/pdf/streaming_document_internal.h"

#include <sys/random.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/pdf/aes256_security_internal.h"

namespace tessaly::internal {

namespace {

// Printed after a % on the second line: bytes above 127, by which tools recognise the file as
// binary.
constexpr const char* kBinaryMark = "\xe2\xe3\xcf\xd3\n";
// The written "endobj\n" that becomes "stream\n" when a stream's data follows.
constexpr size_t kEndObjLength = 7;
// Offsets sit above the 16 generation bits of an entry, so 47 bits of offset end at bit 62 and
// leave the top bit clear.
constexpr uint64_t kOffsetLimit = uint64_t{1} << 47;

// A packed entry has the generation in its low 16 bits and the offset above them; an entry of 0
// means the object is not listed. Offset 1000 with generation 0 is 1000 << 16 = 65536000.
bool IsFree(XrefEntry e) { return (e & kFreeMark) != 0; }
uint16_t GenerationOf(XrefEntry e) { return static_cast<uint16_t>(e & 0xFFFF); }
uint64_t OffsetOf(XrefEntry e) { return (e & ~kFreeMark) >> 16; }

}  // namespace

// A block keeps its entries in one of three forms: 16-bit distances from a base, 32-bit offsets,
// or whole entries. It starts in the shortest and only moves to a wider one, so a block of objects
// close together in the file costs two bytes an entry.
void XrefTable::Set(size_t n, XrefEntry entry) {
  while (blocks_.size() * kBlock <= n) {
    blocks_.emplace_back();
    blocks_.back().shorter = std::make_unique<uint16_t[]>(kBlock);
  }
  if (n >= size_) size_ = n + 1;
  Block& b = blocks_[n / kBlock];
  const size_t i = n % kBlock;
  const uint64_t offset = OffsetOf(entry);
  // Not listed, or in use with generation 0 at an offset below 4 GiB.
  auto narrow = [](XrefEntry e) {
    return e == 0 || (!IsFree(e) && GenerationOf(e) == 0 && OffsetOf(e) < UINT32_MAX);
  };
  if (b.wide) {
    b.wide[i] = entry;
    return;
  }
  if (b.narrow && narrow(entry)) {
    // Stored one higher, so that 0 still means not listed; this is why narrow() stops short of
    // UINT32_MAX.
    b.narrow[i] = entry == 0 ? 0 : static_cast<uint32_t>(offset + 1);
    return;
  }
  if (b.shorter) {
    const bool plain = entry != 0 && !IsFree(entry) && GenerationOf(entry) == 0;
    // The first plain offset put in the block becomes its base. With base 1000, offset 1500 is
    // stored as 501; offset 900, or one 65535 or more past the base, does not fit and widens the
    // block.
    if (plain && b.base == kNoBase) b.base = offset;
    if (entry == 0 || (plain && offset >= b.base && offset - b.base < UINT16_MAX)) {
      b.shorter[i] = entry == 0 ? 0 : static_cast<uint16_t>(offset - b.base + 1);
      return;
    }
  }
  // The block takes the narrowest form that holds its entries and this one.
  const size_t first = n - i;
  // The entries are read through operator[], which needs the old form, so the block's pointers
  // change only after the copying is done.
  bool allNarrow = narrow(entry);
  for (size_t j = 0; j < kBlock && allNarrow; ++j) allNarrow = narrow((*this)[first + j]);
  if (allNarrow) {
    auto entries = std::make_unique<uint32_t[]>(kBlock);
    for (size_t j = 0; j < kBlock; ++j) {
      const XrefEntry e = (*this)[first + j];
      entries[j] = e == 0 ? 0 : static_cast<uint32_t>(OffsetOf(e) + 1);
    }
    // A 0 entry has returned above in whatever form the block had, so adding one cannot turn "not
    // listed" into offset 0.
    entries[i] = static_cast<uint32_t>(offset + 1);
    b.narrow = std::move(entries);
  } else {
    auto entries = std::make_unique<XrefEntry[]>(kBlock);
    for (size_t j = 0; j < kBlock; ++j) entries[j] = (*this)[first + j];
    entries[i] = entry;
    b.wide = std::move(entries);
    b.narrow.reset();
  }
  b.shorter.reset();
}

// A given identifier is taken byte for byte, otherwise 16 random bytes are drawn; both become a
// hex string.
PoDoFo::PdfString FileIdentifier(const std::string& fixed) {
  if (!fixed.empty()) {
    return PoDoFo::PdfString(fixed.data(), static_cast<PoDoFo::pdf_long>(fixed.size()), true);
  }
  // Straight from the kernel's generator: OpenSSL's would be set up (its
  // configuration read, its generator seeded) for these 16 bytes alone, a
  // few milliseconds before the first page of an unencrypted run.
  unsigned char id[16];
  size_t got = 0;
  // getrandom can be interrupted or give fewer bytes than asked, so the loop goes on from `got`
  // until the array is full.
  while (got < sizeof id) {
    const ssize_t n = getrandom(id + got, sizeof id - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, "the system gives no random bytes");
    }
    got += static_cast<size_t>(n);
  }
  return PoDoFo::PdfString(reinterpret_cast<const char*>(id), sizeof id, true);
}

void WriteCrossReference(const XrefTable& entries,
                         const std::function<void(const char*, size_t)>& out) {
  std::string chunk = "xref\n";
  char line[64];
  auto flushIfFull = [&chunk, &out]() {
    if (chunk.size() >= 60000) {
      out(chunk.data(), chunk.size());
      chunk.clear();
    }
  };
  // Each free entry names the next free object of the table, the last one 0.
  std::vector<uint64_t> freeNumbers;
  for (size_t n = 1; n < entries.size(); ++n) {
    if (IsFree(entries[n])) freeNumbers.push_back(n);
  }
  size_t freeSeen = 0;
  auto nextFree = [&]() -> uint64_t {
    return freeSeen < freeNumbers.size() ? freeNumbers[freeSeen] : 0;
  };
  auto entry = [&](uint64_t value, unsigned generation, char kind) {
    const int len =
        std::snprintf(line, sizeof line, "%010" PRIu64 " %05u %c \n", value, generation, kind);
    chunk.append(line, static_cast<size_t>(len));
    flushIfFull();
  };
  for (size_t first = 1; first < entries.size();) {
    if (entries[first] == 0) {
      ++first;
      continue;
    }
    size_t end = first;
    while (end < entries.size() && entries[end] != 0) ++end;
    // Object 0, the head of the free list, joins the section that starts at object 1 and is
    // counted in it. With objects 1, 2 and 4 listed, the sections are "0 3" and "4 1".
    const size_t start = first == 1 ? 0 : first;
    const int len = std::snprintf(line, sizeof line, "%zu %zu\n", start, end - start);
    chunk.append(line, static_cast<size_t>(len));
    if (start == 0) entry(nextFree(), 65535, 'f');
    for (size_t n = first; n < end; ++n) {
      const XrefEntry e = entries[n];
      if (IsFree(e)) {
        // Counted before the entry is written, so that it names its successor and not itself. With
        // 3 and 7 free, entry 0 names 3, entry 3 names 7 and entry 7 names 0.
        ++freeSeen;
        entry(nextFree(), GenerationOf(e), 'f');
      } else {
        entry(OffsetOf(e), GenerationOf(e), 'n');
      }
    }
    first = end;
  }
  if (!chunk.empty()) out(chunk.data(), chunk.size());
}

// Writes the objects of one PdfVecObjects as PoDoFo's immediate writer does,
// with the table of offsets by object number.
class StreamingWriter final : public PoDoFo::PdfVecObjects::Observer,
                              public PoDoFo::PdfVecObjects::StreamFactory {
 public:
  StreamingWriter(PoDoFo::PdfOutputDevice* device, PoDoFo::PdfVecObjects* objects,
                  const PoDoFo::PdfObject& trailer, PoDoFo::EPdfVersion version,
                  const PoDoFo::PdfEncrypt* encrypt, const std::string& identifier)
      : device_(device), objects_(objects) {
    // The trailer must already hold references under Root and Info; they are kept because Finish
    // builds a trailer of its own.
    root_ = trailer.GetDictionary().GetKey("Root")->GetReference();
    info_ = trailer.GetDictionary().GetKey("Info")->GetReference();
    // Needed before the encryption set-up, as GenerateEncryptionKey takes it. Finish must write
    // this same value as ID, or readers may derive another key.
    identifier_ = FileIdentifier(identifier);
    if (const auto* aes = dynamic_cast<const Aes256Encrypt*>(encrypt)) {
      std::unique_ptr<Aes256Encrypt> copy = aes->Clone();
      // The pointer outlives the move below, since encrypt_ takes over the same object.
      streamEncrypt_ = copy->ForFileStreams();
      encrypt_ = std::move(copy);
    } else if (encrypt) {
      encrypt_.reset(PoDoFo::PdfEncrypt::CreatePdfEncrypt(*encrypt));
      encrypt_->GenerateEncryptionKey(identifier_);
      streamEncrypt_ = encrypt_.get();
    }
    objects_->Attach(this);
    objects_->SetStreamFactory(this);
    device_->Print("%s\n%%%s", PoDoFo::s_szPdfVersions[static_cast<int>(version)], kBinaryMark);
  }

  ~StreamingWriter() override {
    // Finish and ParentDestructed clear objects_, so the writer does not detach twice or from a
    // list that is gone.
    if (objects_) {
      objects_->Detach(this);
      objects_->SetStreamFactory(nullptr);
    }
  }

  StreamingWriter(const StreamingWriter&) = delete;
  StreamingWriter& operator=(const StreamingWriter&) = delete;

  const PoDoFo::PdfEncrypt* encrypt() const { return encrypt_.get(); }

  // Returns false and leaves the object in the document while a file stream is open, when the
  // object has a stream, or after Finish. On true the object has been deleted and the caller's
  // pointer is dead; references to it still resolve through the recorded offset.
  bool WriteNow(PoDoFo::PdfObject* object) {
    if (openStream_ || object->HasStream() || !objects_) return false;
    FinishLastStream();
    Write(*object, encrypt_.get());
    // With false the number is not marked free; otherwise Finish would replace its offset with a
    // free entry.
    delete objects_->RemoveObject(object->Reference(), false);
    return true;
  }

  // A file stream begins: its dictionary goes out now, with "stream" in
  // place of "endobj", and its data follows straight from the stream.
  void WriteObject(const PoDoFo::PdfObject* object) override {
    FinishLastStream();
    Write(*object, encrypt_.get());
    // The dictionary is already in the file, so a later change to it could not reach the output.
    const_cast<PoDoFo::PdfObject*>(object)->SetImmutable(true);
    // Needs a device that can seek back, and an object text that ends in exactly these seven
    // bytes.
    device_->Seek(device_->Tell() - kEndObjLength);
    device_->Print("stream\n");
    last_ = const_cast<PoDoFo::PdfObject*>(object);
    const PoDoFo::PdfObject* length = object->GetDictionary().GetKey(PoDoFo::PdfName::KeyLength);
    // A direct length leaves lastLength_ empty, so FinishLastStream has no length object to write.
    lastLength_ = length && length->IsReference() ? length->GetReference() : PoDoFo::PdfReference();
  }

  void ParentDestructed() override { objects_ = nullptr; }

  void Finish() override {
    FinishLastStream();
    PoDoFo::PdfObject* encryptObject = nullptr;
    if (encrypt_) {
      // Created before the loop so that the loop writes it with the rest. It alone goes out
      // unencrypted, since a reader needs it to derive the key.
      encryptObject = objects_->CreateObject();
      encrypt_->CreateEncryptionDictionary(encryptObject->GetDictionary());
    }
    for (PoDoFo::PdfObject* object : *objects_) {
      Write(*object, object == encryptObject ? nullptr : encrypt_.get());
    }
    // Goes in before the table and Size are written, as a free number may be the highest one.
    for (const PoDoFo::PdfReference& ref : objects_->GetFreeObjects()) {
      entries_.Set(ref.ObjectNumber(), FreeEntry(ref.GenerationNumber()));
    }
    const uint64_t xrefOffset = device_->Tell();
    WriteCrossReference(entries_,
                        [this](const char* data, size_t size) { device_->Write(data, size); });
    PoDoFo::PdfObject trailer;
    PoDoFo::PdfDictionary& dict = trailer.GetDictionary();
    dict.AddKey(PoDoFo::PdfName::KeySize, static_cast<PoDoFo::pdf_int64>(entries_.size()));
    dict.AddKey("Root", root_);
    dict.AddKey("Info", info_);
    if (encryptObject) dict.AddKey(PoDoFo::PdfName("Encrypt"), encryptObject->Reference());
    PoDoFo::PdfArray id;
    id.push_back(identifier_);
    id.push_back(identifier_);
    dict.AddKey("ID", id);
    device_->Print("trailer\n");
    // No encryption here either: readers take ID from the trailer before they have a key.
    trailer.WriteObject(device_, kMode, nullptr);
    device_->Print("startxref\n%" PRIu64 "\n%%%%EOF\n", xrefOffset);
    device_->Flush();
    objects_->Detach(this);
    objects_->SetStreamFactory(nullptr);
    objects_ = nullptr;
  }

  void BeginAppendStream(const PoDoFo::PdfStream* stream) override {
    // Memory streams do not touch the device, so only file streams set openStream_ and get the
    // stream encryption.
    if (const auto* file = dynamic_cast<const PoDoFo::PdfFileStream*>(stream)) {
      openStream_ = true;
      if (streamEncrypt_) const_cast<PoDoFo::PdfFileStream*>(file)->SetEncrypted(streamEncrypt_);
    }
  }

  void EndAppendStream(const PoDoFo::PdfStream* stream) override {
    if (dynamic_cast<const PoDoFo::PdfFileStream*>(stream)) openStream_ = false;
  }

  // Streams go to the file while nothing else is being streamed there.
  PoDoFo::PdfStream* CreateStream(PoDoFo::PdfObject* parent) override {
    // Two file streams at once would mix their data on the device. An object given a memory stream
    // is refused by WriteNow and waits for Finish.
    if (openStream_) return new PoDoFo::PdfMemStream(parent);
    return new PoDoFo::PdfFileStream(parent, device_);
  }

 private:
  static constexpr PoDoFo::EPdfWriteMode kMode = PoDoFo::ePdfWriteMode_Default;

  void Write(const PoDoFo::PdfObject& object, PoDoFo::PdfEncrypt* encrypt) {
    // Taken before the first byte goes out, as the table must point at the start of the object.
    const uint64_t offset = device_->Tell();
    if (offset >= kOffsetLimit) {
      PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_ValueOutOfRange, "the file is too large");
    }
    entries_.Set(object.Reference().ObjectNumber(),
                 InUseEntry(offset, object.Reference().GenerationNumber()));
    object.WriteObject(device_, kMode, encrypt);
  }

  // Closes the stream object whose data went out last, frees it, and writes
  // its length object, final since the stream ended.
  void FinishLastStream() {
    if (!last_) return;
    device_->Print("\nendstream\n");
    device_->Print("endobj\n");
    // The data is in the file already; removing the object also keeps Finish from writing it a
    // second time.
    delete objects_->RemoveObject(last_->Reference(), false);
    last_ = nullptr;
    if (lastLength_.IsIndirect()) {
      PoDoFo::PdfObject* length = objects_->GetObject(lastLength_);
      lastLength_ = PoDoFo::PdfReference();
      if (length && !length->HasStream()) {
        Write(*length, encrypt_.get());
        delete objects_->RemoveObject(length->Reference(), false);
      }
    }
  }

  PoDoFo::PdfOutputDevice* device_;
  PoDoFo::PdfVecObjects* objects_;
  PoDoFo::PdfReference root_;
  PoDoFo::PdfReference info_;
  PoDoFo::PdfString identifier_;
  std::unique_ptr<PoDoFo::PdfEncrypt> encrypt_;
  PoDoFo::PdfEncrypt* streamEncrypt_ = nullptr;  // for file streams; encrypt_ or a part of it
  XrefTable entries_;
  PoDoFo::PdfObject* last_ = nullptr;
  PoDoFo::PdfReference lastLength_;
  bool openStream_ = false;
};

StreamingDocument::StreamingDocument(PoDoFo::PdfOutputDevice* device, PoDoFo::EPdfVersion version,
                                     const PoDoFo::PdfEncrypt* encrypt,
                                     const std::string& identifier)
    : PoDoFo::PdfDocument(false), version_(version) {
  // PdfDocument(false) has set up the catalog and info objects, so the trailer holds the Root and
  // Info the writer reads.
  writer_ = std::make_unique<StreamingWriter>(device, GetObjects(), *GetTrailer(), version, encrypt,
                                              identifier);
}

// The writer goes first, so that it detaches while the base class still holds the object list.
StreamingDocument::~StreamingDocument() { writer_.reset(); }

bool StreamingDocument::WriteNow(PoDoFo::PdfObject* object) { return writer_->WriteNow(object); }

void StreamingDocument::Close() {
  // Embedding fonts adds objects and streams, so it must come before the list's Finish, which has
  // the writer put out the table and let go.
  EmbedSubsetFonts();
  GetObjects()->Finish();
}

// The writer's own copy, not the object passed to the constructor; null when the document is not
// encrypted.
const PoDoFo::PdfEncrypt* StreamingDocument::encrypt() const { return writer_->encrypt(); }

// Without encryption there are no permission flags to apply, so this check and those below answer
// true.
bool StreamingDocument::IsPrintAllowed() const { return !encrypt() || encrypt()->IsPrintAllowed(); }
bool StreamingDocument::IsEditAllowed() const { return !encrypt() || encrypt()->IsEditAllowed(); }
bool StreamingDocument::IsCopyAllowed() const { return !encrypt() || encrypt()->IsCopyAllowed(); }
bool StreamingDocument::IsEditNotesAllowed() const {
  return !encrypt() || encrypt()->IsEditNotesAllowed();
}
bool StreamingDocument::IsFillAndSignAllowed() const {
  return !encrypt() || encrypt()->IsFillAndSignAllowed();
}
bool StreamingDocument::IsAccessibilityAllowed() const {
  return !encrypt() || encrypt()->IsAccessibilityAllowed();
}
bool StreamingDocument::IsDocAssemblyAllowed() const {
  return !encrypt() || encrypt()->IsDocAssemblyAllowed();
}
bool StreamingDocument::IsHighPrintAllowed() const {
  return !encrypt() || encrypt()->IsHighPrintAllowed();
}

}  // namespace tessaly::internal

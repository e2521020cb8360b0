/*
 * Implements the PDF standard security handler with AES-256 (V 5, R 6) for documents PoDoFo
 * writes. The constructor draws a random file key, wraps it once under the user password and once
 * under the owner password, and seals the permissions with it. Strings then go through Encrypt and
 * file streams through AesCbcOutputStream, both giving a random IV followed by padded CBC blocks.
 * FileStreams is a second PdfEncrypt that forwards to its owner but reports stream lengths as
 * already measured. The password entries must be built in order, since O and OE depend on the
 * finished U.
 */
#include "engine/pdf/aes256_security_internal.h"

#include <nettle/aes.h>
#include <nettle/cbc.h>
#include <nettle/nettle-meta.h>
#include <nettle/sha2.h>
#include <stdlib.h>
#include <stringprep.h>
#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tessaly::internal {

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kMaxPasswordBytes = 127;
// Permission bits that are never granted, and the bits the format reserves
// as 1: what the RC4 documents carry too.
constexpr uint32_t kPermissionBase = 0xFFFFF0C0u;

// Raises a PoDoFo exception, so callers need no path for the case where it returns.
[[noreturn]] void Fail(const char* what) {
  PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, what);
}

// Wipes secrets the compiler would otherwise see as dead stores.
void Wipe(void* data, size_t size) { explicit_bzero(data, size); }

// The digest of `data` by one of the SHA-2 hashes into `out`, its state
// wiped; returns the digest's length.
size_t Sha2Digest(const nettle_hash& hash, const unsigned char* data, size_t size,
                  unsigned char* out) {
  // nettle_hash works on an untyped context, so one buffer with the size and alignment of
  // SHA-512's serves all three hashes.
  alignas(sha512_ctx) unsigned char state[sizeof(sha512_ctx)];  // the largest of them
  hash.init(state);
  hash.update(state, size, data);
  hash.digest(state, hash.digest_size, out);
  Wipe(state, sizeof state);
  return hash.digest_size;
}

// Keys, salts and IVs straight from the kernel's generator.
void Random(unsigned char* out, size_t size) {
  // getrandom may return fewer bytes than asked for or be interrupted, hence the loop. There is no
  // weaker fallback: any other failure throws, so no key is made from partly filled bytes.
  size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail("the system gives no random bytes");
    got += static_cast<size_t>(n);
  }
}

// An AES-256 key schedule, wiped when it goes.
struct Aes256Key {
  explicit Aes256Key(const unsigned char key[32]) { aes256_set_encrypt_key(&ctx, key); }
  ~Aes256Key() { Wipe(&ctx, sizeof ctx); }
  Aes256Key(const Aes256Key&) = delete;
  Aes256Key& operator=(const Aes256Key&) = delete;
  aes256_ctx ctx;
};

// `size` bytes (whole blocks) encrypted with AES-256-CBC, without padding.
void EncryptBlocks256(const unsigned char key[32], const unsigned char ivIn[kBlock],
                      const unsigned char* in, size_t size, unsigned char* out) {
  const Aes256Key k(key);
  // The CBC call overwrites the IV it is given with the last encrypted block, so it works on a
  // copy.
  unsigned char iv[kBlock];
  std::memcpy(iv, ivIn, kBlock);
  cbc_aes256_encrypt(&k.ctx, iv, size, out, in);
}

// The last block of a padded message: the `rest` bytes (fewer than 16)
// left over, then 16 - rest bytes of the value 16 - rest.
void PadLastBlock(const unsigned char* rest, size_t restSize, unsigned char block[kBlock]) {
  // 5 bytes left over are followed by 11 bytes of value 11. With none left the whole block is
  // padding, 16 bytes of value 16, so a reader can always tell how much to remove.
  std::memcpy(block, rest, restSize);
  std::memset(block + restSize, static_cast<int>(kBlock - restSize), kBlock - restSize);
}

// Encrypts what is written through it with AES-256-CBC: the IV goes out
// first, the padded last block when the stream is closed.
class AesCbcOutputStream final : public PoDoFo::PdfOutputStream {
 public:
  // `out` is borrowed and must outlive this stream. The key is expanded into a schedule of the
  // stream's own, so the caller's key bytes are not needed afterwards.
  AesCbcOutputStream(const unsigned char key[32], PoDoFo::PdfOutputStream* out)
      : out_(out), key_(key) {
    Random(iv_, sizeof iv_);
    out_->Write(reinterpret_cast<const char*>(iv_), sizeof iv_);
  }
  ~AesCbcOutputStream() override { Wipe(pending_, sizeof pending_); }

  PoDoFo::pdf_long Write(const char* data, PoDoFo::pdf_long size) override {
    if (size <= 0) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    auto left = static_cast<size_t>(size);
    // Completes the block left from earlier calls first, to keep the bytes in order. With 10
    // pending, a write of 30 uses 6 to fill that block, encrypts 16 more and leaves 8 pending.
    if (pendingSize_ > 0) {
      const size_t take = std::min(left, kBlock - pendingSize_);
      std::memcpy(pending_ + pendingSize_, in, take);
      pendingSize_ += take;
      in += take;
      left -= take;
      if (pendingSize_ < kBlock) return size;
      EncryptOut(pending_, kBlock);
      pendingSize_ = 0;
    }
    while (left >= kBlock) {
      // kPiece is a multiple of 16, so each piece is whole blocks and fits buffer_.
      const size_t piece = std::min(left - left % kBlock, kPiece);
      EncryptOut(in, piece);
      in += piece;
      left -= piece;
    }
    // Fewer than 16 bytes remain here, and what was pending has gone out, so they start the block
    // afresh.
    std::memcpy(pending_, in, left);
    pendingSize_ = left;
    return size;
  }

  // Must be called before the stream is destroyed: the destructor writes nothing, and without the
  // padded block the data cannot be decrypted in full. A second call does nothing, so the padding
  // is written once. The underlying stream is left open.
  void Close() override {
    if (closed_) return;
    closed_ = true;
    unsigned char last[kBlock];
    PadLastBlock(pending_, pendingSize_, last);
    EncryptOut(last, kBlock);
  }

 private:
  static constexpr size_t kPiece = 64 * 1024;

  // Whole blocks, at most kPiece bytes, encrypted and passed on.
  void EncryptOut(const unsigned char* in, size_t size) {
    // The call leaves the last encrypted block in iv_, which links the next piece to this one as
    // if all had been encrypted in one go.
    cbc_aes256_encrypt(&key_.ctx, iv_, size, buffer_, in);
    out_->Write(reinterpret_cast<const char*>(buffer_), static_cast<PoDoFo::pdf_long>(size));
  }

  PoDoFo::PdfOutputStream* out_;
  Aes256Key key_;
  unsigned char iv_[kBlock];  // the chain: the last block written
  unsigned char pending_[kBlock];
  size_t pendingSize_ = 0;
  unsigned char buffer_[kPiece];
  bool closed_ = false;
};

}  // namespace

std::string PreparePassword(const std::string& utf8) {
  // An empty password is valid and needs no preparation.
  if (utf8.empty()) return {};
  // stringprep_profile takes a C string and would stop at the NUL, silently using a shorter
  // password than the one given.
  if (utf8.find('\0') != std::string::npos) {
    throw PasswordError("the password holds a NUL character");
  }
  char* prepared = nullptr;
  // SASLprep maps different encodings of the same text to the same bytes, so that a password typed
  // in another program still matches.
  const int rc = stringprep_profile(utf8.c_str(), &prepared, "SASLprep", STRINGPREP_NO_UNASSIGNED);
  if (rc != STRINGPREP_OK) {
    free(prepared);
    const char* why =
        rc == STRINGPREP_ICONV_ERROR || rc == STRINGPREP_NFKC_FAILED ? "it is not UTF-8 text"
        : rc == STRINGPREP_CONTAINS_UNASSIGNED ? "it holds characters Unicode has not assigned"
        : rc == STRINGPREP_CONTAINS_PROHIBITED
            ? "it holds control or other characters passwords may not hold"
        : rc == STRINGPREP_BIDI_BOTH_L_AND_RAL || rc == STRINGPREP_BIDI_LEADTRAIL_NOT_RAL ||
                rc == STRINGPREP_BIDI_CONTAINS_PROHIBITED
            ? "it mixes left-to-right and right-to-left text"
            : stringprep_strerror(static_cast<Stringprep_rc>(rc));
    throw PasswordError(std::string("the password cannot be used for AES-256: ") + why);
  }
  // `prepared` belongs to the library's allocation: it is copied, wiped and then freed, in that
  // order.
  std::string out(prepared);
  Wipe(prepared, out.size());
  free(prepared);
  if (out.size() > kMaxPasswordBytes) {
    // Cut at 127 bytes, even inside a character, as readers cut it too.
    Wipe(out.data() + kMaxPasswordBytes, out.size() - kMaxPasswordBytes);
    // resize only moves the end of the string, so the bytes cut off had to be wiped before it.
    out.resize(kMaxPasswordBytes);
  }
  return out;
}

// The revision 6 password hash of ISO 32000-2. `userKey` is empty when hashing the user password
// and the whole 48-byte U when hashing the owner password, which ties O and OE to this U.
std::array<unsigned char, 32> PasswordHash(const std::string& password, const unsigned char salt[8],
                                           const std::string& userKey) {
  // K is 32, 48 or 64 bytes long depending on the last hash used; kLength says how many bytes of
  // `k` count.
  unsigned char k[64];
  size_t kLength = 32;
  {
    std::string first = password;
    first.append(reinterpret_cast<const char*>(salt), 8);
    first += userKey;
    Sha2Digest(nettle_sha256, reinterpret_cast<const unsigned char*>(first.data()), first.size(),
               k);
    Wipe(first.data(), first.size());
  }
  std::vector<unsigned char> k1;
  std::vector<unsigned char> e;
  // `round` counts from 0, so the 64th round is 63 and ends the loop if E's last byte is at most
  // 32. The limit rises by one each round and a byte is at most 255, so the loop ends by round 286
  // at the latest.
  for (int round = 0;; ++round) {
    // 64 copies of password, K and the user key, encrypted with AES-128
    // under the first half of K, the second half as IV.
    const size_t unit = password.size() + kLength + userKey.size();
    // 64 copies always make whole AES blocks, so no padding is needed: a 10-byte password with a
    // 32-byte K and no user key gives 42 * 64 = 2688 bytes, or 168 blocks.
    k1.resize(unit * 64);
    for (size_t i = 0; i < 64; ++i) {
      unsigned char* p = k1.data() + i * unit;
      std::memcpy(p, password.data(), password.size());
      std::memcpy(p + password.size(), k, kLength);
      std::memcpy(p + password.size() + kLength, userKey.data(), userKey.size());
    }
    e.resize(k1.size());
    {
      aes128_ctx key;
      aes128_set_encrypt_key(&key, k);
      unsigned char iv[kBlock];
      std::memcpy(iv, k + 16, kBlock);
      cbc_aes128_encrypt(&key, iv, k1.size(), e.data(), k1.data());
      Wipe(&key, sizeof key);
      Wipe(iv, sizeof iv);
    }
    // The first 16 bytes as a number, modulo 3, choose the next hash.
    unsigned sum = 0;
    // 256 leaves 1 when divided by 3, so the sum of the bytes has the same remainder as the big
    // number they form. For example, bytes 1 and 2 form 258 and add up to 3, both divisible by 3.
    for (size_t i = 0; i < 16; ++i) sum += e[i];
    const nettle_hash* const next[] = {&nettle_sha256, &nettle_sha384, &nettle_sha512};
    // Remainders 0, 1 and 2 give a K of 32, 48 and 64 bytes, which changes the size of the next
    // round's input.
    kLength = Sha2Digest(*next[sum % 3], e.data(), e.size(), k);
    // At least 64 rounds, then until E's last byte is at most round - 32.
    if (round >= 63 && static_cast<int>(e.back()) <= round - 31) break;
  }
  Wipe(k1.data(), k1.size());
  Wipe(e.data(), e.size());
  // Whatever length the last K has, its first 32 bytes are the result.
  std::array<unsigned char, 32> out;
  std::memcpy(out.data(), k, 32);
  Wipe(k, sizeof k);
  return out;
}

// The file-stream side: encrypting output streams, and lengths as written.
class Aes256Encrypt::FileStreams final : public PoDoFo::PdfEncrypt {
 public:
  // Copies the settings as they are now, so the owner's must be final before this is built.
  // Lengths pass through unchanged because they already include IV and padding: 100 plain bytes
  // are measured as 128, which the owner's formula would wrongly turn into 160.
  explicit FileStreams(Aes256Encrypt& owner) : owner_(owner) {
    m_eAlgorithm = owner.m_eAlgorithm;
    m_pValue = owner.m_pValue;
    m_rValue = owner.m_rValue;
    m_keyLength = owner.m_keyLength;
  }
  void GenerateEncryptionKey(const PoDoFo::PdfString&) override {}
  void CreateEncryptionDictionary(PoDoFo::PdfDictionary& d) const override {
    owner_.CreateEncryptionDictionary(d);
  }
  PoDoFo::PdfOutputStream* CreateEncryptionOutputStream(PoDoFo::PdfOutputStream* out) override {
    return owner_.CreateEncryptionOutputStream(out);
  }
  PoDoFo::PdfInputStream* CreateEncryptionInputStream(PoDoFo::PdfInputStream* in) override {
    return owner_.CreateEncryptionInputStream(in);
  }
  bool Authenticate(const std::string&, const PoDoFo::PdfString&) override { return false; }
  void Encrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
               PoDoFo::pdf_long outLen) const override {
    owner_.Encrypt(in, inLen, out, outLen);
  }
  void Decrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
               PoDoFo::pdf_long& outLen) const override {
    owner_.Decrypt(in, inLen, out, outLen);
  }
  // The file stream measures what its encrypting stream wrote.
  PoDoFo::pdf_long CalculateStreamLength(PoDoFo::pdf_long length) const override { return length; }
  PoDoFo::pdf_long CalculateStreamOffset() const override { return kBlock; }

 private:
  // The key is reached through this reference, so a FileStreams must not outlive its owner.
  Aes256Encrypt& owner_;
};

Aes256Encrypt::Aes256Encrypt() {
  m_eAlgorithm = ePdfEncryptAlgorithm_AESV3R6;
  m_eKeyLength = ePdfKeyLength_256;
  m_keyLength = 32;
  m_rValue = 6;
  m_bEncryptMetadata = true;
}

Aes256Encrypt::Aes256Encrypt(const std::string& userPassword, const std::string& ownerPassword,
                             int permissions)
    : Aes256Encrypt() {
  // The mask admits only bits 0xF3C from the caller; the others come from the base. Permissions of
  // 4 give 0xFFFFF0C4, which as a signed number is -3900, the form P is written in.
  m_pValue = static_cast<PoDoFo::pdf_int32>(kPermissionBase |
                                            (static_cast<uint32_t>(permissions) & 0xF3Cu));
  std::string user = PreparePassword(userPassword);
  // Without an owner password the user password fills both roles, so the O and OE entries are
  // still valid.
  std::string owner = ownerPassword.empty() ? user : PreparePassword(ownerPassword);
  Random(fileKey_.data(), fileKey_.size());
  // The format fixes a zero IV and no padding for UE and OE, so the 32-byte file key becomes
  // exactly two blocks.
  static const unsigned char kZeroIv[kBlock] = {};

  // U: hash of the user password with the validation salt, the two salts;
  // UE: the file key under the hash with the key salt.
  unsigned char salts[16];
  Random(salts, sizeof salts);
  std::array<unsigned char, 32> h = PasswordHash(user, salts, {});
  // U is 48 bytes: the hash, then the validation salt (salts 0 to 7) and the key salt (8 to 15). A
  // reader needs both salts to repeat the two hashes.
  std::memcpy(u_.data(), h.data(), 32);
  std::memcpy(u_.data() + 32, salts, 16);
  // The second salt gives a hash unrelated to the one stored in U, so U does not reveal the key
  // that wraps the file key.
  h = PasswordHash(user, salts + 8, {});
  EncryptBlocks256(h.data(), kZeroIv, fileKey_.data(), 32, ue_.data());

  // O and OE alike, from the owner password, with U taking part.
  const std::string uString(reinterpret_cast<const char*>(u_.data()), u_.size());
  // U already holds its own copy of the first salts, so the buffer can be reused for the owner's.
  Random(salts, sizeof salts);
  h = PasswordHash(owner, salts, uString);
  std::memcpy(o_.data(), h.data(), 32);
  std::memcpy(o_.data() + 32, salts, 16);
  h = PasswordHash(owner, salts + 8, uString);
  EncryptBlocks256(h.data(), kZeroIv, fileKey_.data(), 32, oe_.data());
  Wipe(h.data(), h.size());
  Wipe(user.data(), user.size());
  Wipe(owner.data(), owner.size());

  // Perms: P, four bytes of 0xFF, 'T' (metadata encrypted), "adb", four
  // random bytes, encrypted with the file key on their own.
  unsigned char perms[kBlock];
  const auto p = static_cast<uint32_t>(m_pValue);
  // P goes in low byte first: 0xFFFFF0C4 becomes C4 F0 FF FF.
  for (int i = 0; i < 4; ++i) perms[i] = static_cast<unsigned char>((p >> (8 * i)) & 0xFF);
  std::memset(perms + 4, 0xFF, 4);
  perms[8] = m_bEncryptMetadata ? 'T' : 'F';
  std::memcpy(perms + 9, "adb", 3);
  Random(perms + 12, 4);
  {
    const Aes256Key key(fileKey_.data());
    // Lets a reader that has the file key compare these bytes with the plain P and notice a
    // change. It is a single block without an IV.
    aes256_encrypt(&key.ctx, kBlock, perms_.data(), perms);
  }
  Wipe(perms, sizeof perms);
  // Comes after m_pValue is set, as FileStreams copies it.
  fileStreams_ = std::make_unique<FileStreams>(*this);
}

Aes256Encrypt::~Aes256Encrypt() { Wipe(fileKey_.data(), fileKey_.size()); }

// The copy shares the file key and the password entries, so what it encrypts opens with the same
// dictionary. It gets a FileStreams of its own, since the original's refers to the original
// object.
std::unique_ptr<Aes256Encrypt> Aes256Encrypt::Clone() const {
  std::unique_ptr<Aes256Encrypt> copy(new Aes256Encrypt());
  copy->m_pValue = m_pValue;
  copy->fileKey_ = fileKey_;
  copy->u_ = u_;
  copy->o_ = o_;
  copy->ue_ = ue_;
  copy->oe_ = oe_;
  copy->perms_ = perms_;
  copy->fileStreams_ = std::make_unique<FileStreams>(*copy);
  return copy;
}

// Still owned by this object: callers must not delete it or keep it longer.
PoDoFo::PdfEncrypt* Aes256Encrypt::ForFileStreams() { return fileStreams_.get(); }

// Nothing to derive: the file key is random, made in the constructor, and does not depend on the
// document's identifier.
void Aes256Encrypt::GenerateEncryptionKey(const PoDoFo::PdfString&) {}

void Aes256Encrypt::CreateEncryptionDictionary(PoDoFo::PdfDictionary& d) const {
  // The last argument marks the string as hexadecimal, which suits entries made of arbitrary
  // bytes.
  auto bytes = [](const auto& a) {
    return PoDoFo::PdfString(reinterpret_cast<const char*>(a.data()),
                             static_cast<PoDoFo::pdf_long>(a.size()), true);
  };
  d.AddKey(PoDoFo::PdfName("Filter"), PoDoFo::PdfName("Standard"));
  d.AddKey(PoDoFo::PdfName("V"), static_cast<PoDoFo::pdf_int64>(5));
  d.AddKey(PoDoFo::PdfName("R"), static_cast<PoDoFo::pdf_int64>(6));
  d.AddKey(PoDoFo::PdfName("Length"), static_cast<PoDoFo::pdf_int64>(256));
  PoDoFo::PdfDictionary filter;
  filter.AddKey(PoDoFo::PdfName("CFM"), PoDoFo::PdfName("AESV3"));
  filter.AddKey(PoDoFo::PdfName("AuthEvent"), PoDoFo::PdfName("DocOpen"));
  // The crypt filter counts its key length in bytes, while the Length above counts bits: 32 and
  // 256 are the same key size.
  filter.AddKey(PoDoFo::PdfName("Length"), static_cast<PoDoFo::pdf_int64>(32));
  PoDoFo::PdfDictionary filters;
  filters.AddKey(PoDoFo::PdfName("StdCF"), filter);
  d.AddKey(PoDoFo::PdfName("CF"), filters);
  // Streams and strings name the same filter, so both are read with AES-256 and the same file key.
  d.AddKey(PoDoFo::PdfName("StmF"), PoDoFo::PdfName("StdCF"));
  d.AddKey(PoDoFo::PdfName("StrF"), PoDoFo::PdfName("StdCF"));
  d.AddKey(PoDoFo::PdfName("O"), bytes(o_));
  d.AddKey(PoDoFo::PdfName("U"), bytes(u_));
  d.AddKey(PoDoFo::PdfName("OE"), bytes(oe_));
  d.AddKey(PoDoFo::PdfName("UE"), bytes(ue_));
  d.AddKey(PoDoFo::PdfName("P"), static_cast<PoDoFo::pdf_int64>(m_pValue));
  d.AddKey(PoDoFo::PdfName("Perms"), bytes(perms_));
  d.AddKey(PoDoFo::PdfName("EncryptMetadata"), m_bEncryptMetadata);
}

// The caller owns the new stream and has to close it so that the last block is written.
PoDoFo::PdfOutputStream* Aes256Encrypt::CreateEncryptionOutputStream(PoDoFo::PdfOutputStream* out) {
  return new AesCbcOutputStream(fileKey_.data(), out);
}

PoDoFo::PdfInputStream* Aes256Encrypt::CreateEncryptionInputStream(PoDoFo::PdfInputStream*) {
  PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, "AES-256 documents are only written");
}

bool Aes256Encrypt::Authenticate(const std::string&, const PoDoFo::PdfString&) { return false; }

PoDoFo::pdf_long Aes256Encrypt::CalculateStreamLength(PoDoFo::pdf_long length) const {
  // IV plus padded data: 0 and 15 bytes both give 32, while 16 gives 48, because a full block is
  // followed by a block of padding.
  return static_cast<PoDoFo::pdf_long>(kBlock) + (length / 16 + 1) * 16;
}

PoDoFo::pdf_long Aes256Encrypt::CalculateStreamOffset() const {
  return static_cast<PoDoFo::pdf_long>(kBlock);
}

void Aes256Encrypt::Encrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
                            PoDoFo::pdf_long outLen) const {
  // `out` must be exactly the size CalculateStreamLength gives, as the writes below fill all of
  // it.
  if (inLen < 0 || outLen != CalculateStreamLength(inLen)) Fail("wrong AES output size");
  // The IV is drawn straight into the first output block, where a reader finds it; the copy is
  // what CBC then changes.
  Random(out, kBlock);
  unsigned char iv[kBlock];
  std::memcpy(iv, out, kBlock);
  const Aes256Key key(fileKey_.data());
  const auto size = static_cast<size_t>(inLen);
  // For 20 bytes, 16 are encrypted directly and the other 4 are padded with 12, giving 48 bytes
  // with the IV. The second call continues with the `iv` left by the first, so both form one
  // chain.
  const size_t whole = size - size % kBlock;
  cbc_aes256_encrypt(&key.ctx, iv, whole, out + kBlock, in);
  unsigned char last[kBlock];
  PadLastBlock(in + whole, size - whole, last);
  cbc_aes256_encrypt(&key.ctx, iv, kBlock, out + kBlock + whole, last);
  Wipe(last, sizeof last);
}

void Aes256Encrypt::Decrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
                            PoDoFo::pdf_long& outLen) const {
  // The shortest valid input is an IV and one block. On entry `outLen` is the room in `out`, which
  // must hold the data with its padding; on return it is the length without it.
  if (inLen < 32 || inLen % 16 != 0 || outLen < inLen - 16) Fail("not AES-encrypted data");
  aes256_ctx key;
  aes256_set_decrypt_key(&key, fileKey_.data());
  unsigned char iv[kBlock];
  std::memcpy(iv, in, kBlock);
  const auto size = static_cast<size_t>(inLen) - kBlock;
  cbc_decrypt(&key, reinterpret_cast<nettle_cipher_func*>(aes256_decrypt), kBlock, iv, size, out,
              in + kBlock);
  Wipe(&key, sizeof key);
  // The padding: 1 to 16 bytes, each holding their count.
  const unsigned pad = out[size - 1];
  // Checks each padding byte, not just the last. 48 bytes of input decrypt to 32; if these end in
  // 12 bytes of value 12, outLen becomes 20. A count of 0 or above 16 is refused before any byte
  // is compared.
  bool padded = pad >= 1 && pad <= kBlock;
  for (size_t i = 0; padded && i < pad; ++i) padded = out[size - 1 - i] == pad;
  if (!padded) Fail("AES decryption failed");
  outLen = static_cast<PoDoFo::pdf_long>(size - pad);
}

}  // namespace tessaly::internal

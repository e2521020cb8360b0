#include "engine/pdf/aes256_security_internal.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdlib.h>
#include <stringprep.h>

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

[[noreturn]] void Fail(const char* what) {
  ERR_clear_error();
  PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, what);
}

void Random(unsigned char* out, size_t size) {
  if (RAND_bytes(out, static_cast<int>(size)) != 1) Fail("OpenSSL gives no random bytes");
}

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

Cipher NewCipher(const EVP_CIPHER* type, const unsigned char* key, const unsigned char* iv,
                 bool padding) {
  Cipher c(EVP_CIPHER_CTX_new());
  if (!c || EVP_EncryptInit_ex(c.get(), type, nullptr, key, iv) != 1 ||
      EVP_CIPHER_CTX_set_padding(c.get(), padding ? 1 : 0) != 1) {
    Fail("AES encryption is not available");
  }
  return c;
}

// `size` bytes (whole blocks) encrypted without padding.
void EncryptBlocks(const EVP_CIPHER* type, const unsigned char* key, const unsigned char* iv,
                   const unsigned char* in, size_t size, unsigned char* out) {
  Cipher c = NewCipher(type, key, iv, false);
  int n = 0;
  int last = 0;
  if (EVP_EncryptUpdate(c.get(), out, &n, in, static_cast<int>(size)) != 1 ||
      EVP_EncryptFinal_ex(c.get(), out + n, &last) != 1 || static_cast<size_t>(n + last) != size) {
    Fail("AES encryption failed");
  }
}

void Digest(const EVP_MD* md, const unsigned char* data, size_t size, unsigned char* out,
            unsigned int expected) {
  unsigned int n = 0;
  if (EVP_Digest(data, size, out, &n, md, nullptr) != 1 || n != expected) {
    Fail("SHA-2 is not available");
  }
}

// Encrypts what is written through it with AES-256-CBC: the IV goes out
// first, the padded last block when the stream is closed.
class AesCbcOutputStream final : public PoDoFo::PdfOutputStream {
 public:
  AesCbcOutputStream(const unsigned char key[32], PoDoFo::PdfOutputStream* out) : out_(out) {
    unsigned char iv[kBlock];
    Random(iv, sizeof iv);
    cipher_ = NewCipher(EVP_aes_256_cbc(), key, iv, true);
    out_->Write(reinterpret_cast<const char*>(iv), sizeof iv);
  }

  PoDoFo::pdf_long Write(const char* data, PoDoFo::pdf_long size) override {
    if (size <= 0) return 0;
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (PoDoFo::pdf_long done = 0; done < size;) {
      const int piece = static_cast<int>(std::min<PoDoFo::pdf_long>(size - done, kPiece));
      int n = 0;
      if (EVP_EncryptUpdate(cipher_.get(), buffer_, &n, in + done, piece) != 1) {
        Fail("AES encryption failed");
      }
      if (n > 0) out_->Write(reinterpret_cast<const char*>(buffer_), n);
      done += piece;
    }
    return size;
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    int n = 0;
    if (EVP_EncryptFinal_ex(cipher_.get(), buffer_, &n) != 1) Fail("AES encryption failed");
    out_->Write(reinterpret_cast<const char*>(buffer_), n);
  }

 private:
  static constexpr int kPiece = 64 * 1024;
  PoDoFo::PdfOutputStream* out_;
  Cipher cipher_;
  unsigned char buffer_[kPiece + kBlock];
  bool closed_ = false;
};

}  // namespace

std::string PreparePassword(const std::string& utf8) {
  if (utf8.empty()) return {};
  if (utf8.find('\0') != std::string::npos) {
    throw PasswordError("the password holds a NUL character");
  }
  char* prepared = nullptr;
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
  std::string out(prepared);
  OPENSSL_cleanse(prepared, out.size());
  free(prepared);
  if (out.size() > kMaxPasswordBytes) {
    // Cut at 127 bytes, even inside a character, as readers cut it too.
    OPENSSL_cleanse(out.data() + kMaxPasswordBytes, out.size() - kMaxPasswordBytes);
    out.resize(kMaxPasswordBytes);
  }
  return out;
}

std::array<unsigned char, 32> PasswordHash(const std::string& password, const unsigned char salt[8],
                                           const std::string& userKey) {
  unsigned char k[64];
  size_t kLength = 32;
  {
    std::string first = password;
    first.append(reinterpret_cast<const char*>(salt), 8);
    first += userKey;
    Digest(EVP_sha256(), reinterpret_cast<const unsigned char*>(first.data()), first.size(), k, 32);
    OPENSSL_cleanse(first.data(), first.size());
  }
  std::vector<unsigned char> k1;
  std::vector<unsigned char> e;
  for (int round = 0;; ++round) {
    // 64 copies of password, K and the user key, encrypted with AES-128
    // under the first half of K, the second half as IV.
    const size_t unit = password.size() + kLength + userKey.size();
    k1.resize(unit * 64);
    for (size_t i = 0; i < 64; ++i) {
      unsigned char* p = k1.data() + i * unit;
      std::memcpy(p, password.data(), password.size());
      std::memcpy(p + password.size(), k, kLength);
      std::memcpy(p + password.size() + kLength, userKey.data(), userKey.size());
    }
    e.resize(k1.size());
    EncryptBlocks(EVP_aes_128_cbc(), k, k + 16, k1.data(), k1.size(), e.data());
    // The first 16 bytes as a number, modulo 3, choose the next hash.
    unsigned sum = 0;
    for (size_t i = 0; i < 16; ++i) sum += e[i];
    switch (sum % 3) {
      case 0:
        Digest(EVP_sha256(), e.data(), e.size(), k, 32);
        kLength = 32;
        break;
      case 1:
        Digest(EVP_sha384(), e.data(), e.size(), k, 48);
        kLength = 48;
        break;
      default:
        Digest(EVP_sha512(), e.data(), e.size(), k, 64);
        kLength = 64;
        break;
    }
    // At least 64 rounds, then until E's last byte is at most round - 32.
    if (round >= 63 && static_cast<int>(e.back()) <= round - 31) break;
  }
  OPENSSL_cleanse(k1.data(), k1.size());
  OPENSSL_cleanse(e.data(), e.size());
  std::array<unsigned char, 32> out;
  std::memcpy(out.data(), k, 32);
  OPENSSL_cleanse(k, sizeof k);
  return out;
}

// The file-stream side: encrypting output streams, and lengths as written.
class Aes256Encrypt::FileStreams final : public PoDoFo::PdfEncrypt {
 public:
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
  m_pValue = static_cast<PoDoFo::pdf_int32>(kPermissionBase |
                                            (static_cast<uint32_t>(permissions) & 0xF3Cu));
  std::string user = PreparePassword(userPassword);
  std::string owner = ownerPassword.empty() ? user : PreparePassword(ownerPassword);
  Random(fileKey_.data(), fileKey_.size());
  static const unsigned char kZeroIv[kBlock] = {};

  // U: hash of the user password with the validation salt, the two salts;
  // UE: the file key under the hash with the key salt.
  unsigned char salts[16];
  Random(salts, sizeof salts);
  std::array<unsigned char, 32> h = PasswordHash(user, salts, {});
  std::memcpy(u_.data(), h.data(), 32);
  std::memcpy(u_.data() + 32, salts, 16);
  h = PasswordHash(user, salts + 8, {});
  EncryptBlocks(EVP_aes_256_cbc(), h.data(), kZeroIv, fileKey_.data(), 32, ue_.data());

  // O and OE alike, from the owner password, with U taking part.
  const std::string uString(reinterpret_cast<const char*>(u_.data()), u_.size());
  Random(salts, sizeof salts);
  h = PasswordHash(owner, salts, uString);
  std::memcpy(o_.data(), h.data(), 32);
  std::memcpy(o_.data() + 32, salts, 16);
  h = PasswordHash(owner, salts + 8, uString);
  EncryptBlocks(EVP_aes_256_cbc(), h.data(), kZeroIv, fileKey_.data(), 32, oe_.data());
  OPENSSL_cleanse(h.data(), h.size());
  OPENSSL_cleanse(user.data(), user.size());
  OPENSSL_cleanse(owner.data(), owner.size());

  // Perms: P, four bytes of 0xFF, 'T' (metadata encrypted), "adb", four
  // random bytes, encrypted with the file key on their own.
  unsigned char perms[kBlock];
  const auto p = static_cast<uint32_t>(m_pValue);
  for (int i = 0; i < 4; ++i) perms[i] = static_cast<unsigned char>((p >> (8 * i)) & 0xFF);
  std::memset(perms + 4, 0xFF, 4);
  perms[8] = m_bEncryptMetadata ? 'T' : 'F';
  std::memcpy(perms + 9, "adb", 3);
  Random(perms + 12, 4);
  EncryptBlocks(EVP_aes_256_ecb(), fileKey_.data(), nullptr, perms, kBlock, perms_.data());
  OPENSSL_cleanse(perms, sizeof perms);
  fileStreams_ = std::make_unique<FileStreams>(*this);
}

Aes256Encrypt::~Aes256Encrypt() { OPENSSL_cleanse(fileKey_.data(), fileKey_.size()); }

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

PoDoFo::PdfEncrypt* Aes256Encrypt::ForFileStreams() { return fileStreams_.get(); }

void Aes256Encrypt::GenerateEncryptionKey(const PoDoFo::PdfString&) {}

void Aes256Encrypt::CreateEncryptionDictionary(PoDoFo::PdfDictionary& d) const {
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
  filter.AddKey(PoDoFo::PdfName("Length"), static_cast<PoDoFo::pdf_int64>(32));
  PoDoFo::PdfDictionary filters;
  filters.AddKey(PoDoFo::PdfName("StdCF"), filter);
  d.AddKey(PoDoFo::PdfName("CF"), filters);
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

PoDoFo::PdfOutputStream* Aes256Encrypt::CreateEncryptionOutputStream(PoDoFo::PdfOutputStream* out) {
  return new AesCbcOutputStream(fileKey_.data(), out);
}

PoDoFo::PdfInputStream* Aes256Encrypt::CreateEncryptionInputStream(PoDoFo::PdfInputStream*) {
  PODOFO_RAISE_ERROR_INFO(PoDoFo::ePdfError_InternalLogic, "AES-256 documents are only written");
}

bool Aes256Encrypt::Authenticate(const std::string&, const PoDoFo::PdfString&) { return false; }

PoDoFo::pdf_long Aes256Encrypt::CalculateStreamLength(PoDoFo::pdf_long length) const {
  return static_cast<PoDoFo::pdf_long>(kBlock) + (length / 16 + 1) * 16;
}

PoDoFo::pdf_long Aes256Encrypt::CalculateStreamOffset() const {
  return static_cast<PoDoFo::pdf_long>(kBlock);
}

void Aes256Encrypt::Encrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
                            PoDoFo::pdf_long outLen) const {
  if (inLen < 0 || outLen != CalculateStreamLength(inLen)) Fail("wrong AES output size");
  Random(out, kBlock);
  Cipher c = NewCipher(EVP_aes_256_cbc(), fileKey_.data(), out, true);
  unsigned char* at = out + kBlock;
  int n = 0;
  int last = 0;
  if ((inLen > 0 && EVP_EncryptUpdate(c.get(), at, &n, in, static_cast<int>(inLen)) != 1) ||
      EVP_EncryptFinal_ex(c.get(), at + n, &last) != 1 ||
      static_cast<PoDoFo::pdf_long>(kBlock) + n + last != outLen) {
    Fail("AES encryption failed");
  }
}

void Aes256Encrypt::Decrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
                            PoDoFo::pdf_long& outLen) const {
  if (inLen < 32 || inLen % 16 != 0 || outLen < inLen - 16) Fail("not AES-encrypted data");
  Cipher c(EVP_CIPHER_CTX_new());
  int n = 0;
  int last = 0;
  if (!c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_cbc(), nullptr, fileKey_.data(), in) != 1 ||
      EVP_DecryptUpdate(c.get(), out, &n, in + kBlock, static_cast<int>(inLen - 16)) != 1 ||
      EVP_DecryptFinal_ex(c.get(), out + n, &last) != 1) {
    Fail("AES decryption failed");
  }
  outLen = n + last;
}

}  // namespace tessaly::internal

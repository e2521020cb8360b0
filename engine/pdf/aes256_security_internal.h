// The standard security handler's AES-256 method (revision 6, crypt filter
// AESV3) for documents being written: a fresh random 256-bit file key, the
// password entries derived from it (U, UE, O, OE, Perms), and every string
// and stream encrypted with AES-256-CBC under a fresh random IV, which the
// data carries in its first 16 bytes, padded to whole blocks at its end.
// The cipher and the hashes come from Nettle, the random bytes from the
// kernel (getrandom), passwords are prepared with SASLprep (libidn). Not
// OpenSSL: its providers, set up on first use, bring some 2 MB of its code
// into memory, where a run without encryption brings none.
//
// The object plugs into the PDF library's writer like the library's own
// handlers: the writer calls Encrypt for strings and streams held in memory,
// and a file stream encrypts through ForFileStreams(), whose output stream
// writes the IV first and the padding when it is closed.
#pragma once

#include <podofo/podofo.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessaly::internal {

// A password the method cannot take (not UTF-8, or characters SASLprep
// forbids); the message says why, without the password.
class PasswordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// SASLprep (RFC 4013, unassigned code points refused) of a UTF-8 password,
// cut to 127 bytes as the method asks. Throws PasswordError.
std::string PreparePassword(const std::string& utf8);

// The method's password hash (ISO 32000-2, algorithm 2.B): `password`
// already prepared, an 8-byte salt, and `userKey` (the 48 bytes of U) when
// hashing the owner password, else empty.
std::array<unsigned char, 32> PasswordHash(const std::string& password, const unsigned char salt[8],
                                           const std::string& userKey);

class Aes256Encrypt final : public PoDoFo::PdfEncrypt {
 public:
  // A new file key and new salts. An empty owner password stands for the
  // user password. `permissions` is a sum of the library's permission
  // flags. Throws PasswordError, or PoDoFo::PdfError when OpenSSL fails.
  Aes256Encrypt(const std::string& userPassword, const std::string& ownerPassword, int permissions);
  ~Aes256Encrypt() override;
  Aes256Encrypt(const Aes256Encrypt&) = delete;
  Aes256Encrypt& operator=(const Aes256Encrypt&) = delete;

  // The same keys and entries.
  std::unique_ptr<Aes256Encrypt> Clone() const;
  // For file streams: the same key, writing through an encrypting output
  // stream; the stream's length is what reached the file, IV and padding
  // included. Owned by this object.
  PoDoFo::PdfEncrypt* ForFileStreams();

  const std::array<unsigned char, 32>& fileKey() const { return fileKey_; }

  // The key was made at construction; the document ID plays no part.
  void GenerateEncryptionKey(const PoDoFo::PdfString& documentId) override;
  void CreateEncryptionDictionary(PoDoFo::PdfDictionary& dictionary) const override;
  PoDoFo::PdfOutputStream* CreateEncryptionOutputStream(PoDoFo::PdfOutputStream* out) override;
  PoDoFo::PdfInputStream* CreateEncryptionInputStream(PoDoFo::PdfInputStream* in) override;
  // Writing only: no password is checked here.
  bool Authenticate(const std::string& password, const PoDoFo::PdfString& documentId) override;
  // `out` holds CalculateStreamLength(inLen) bytes: IV, then the blocks.
  void Encrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
               PoDoFo::pdf_long outLen) const override;
  // The reverse of Encrypt; outLen becomes the plain length.
  void Decrypt(const unsigned char* in, PoDoFo::pdf_long inLen, unsigned char* out,
               PoDoFo::pdf_long& outLen) const override;
  PoDoFo::pdf_long CalculateStreamLength(PoDoFo::pdf_long length) const override;
  PoDoFo::pdf_long CalculateStreamOffset() const override;

 private:
  class FileStreams;
  Aes256Encrypt();

  std::array<unsigned char, 32> fileKey_{};
  std::array<unsigned char, 48> u_{};
  std::array<unsigned char, 48> o_{};
  std::array<unsigned char, 32> ue_{};
  std::array<unsigned char, 32> oe_{};
  std::array<unsigned char, 16> perms_{};
  std::unique_ptr<FileStreams> fileStreams_;
};

}  // namespace tessaly::internal

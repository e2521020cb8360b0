// RC4 for image data.
//
// PoDoFo encrypts stream data with a byte-by-byte RC4 of its own (about a
// third of OpenSSL's speed), and JPEG bytes are nearly all of a document.
// So image data is encrypted here with OpenSSL, under the document's key.
// Every image checks it: its first bytes go through the library, and only
// when ours match exactly is the rest encrypted here. Otherwise everything
// goes through the library, slower but the same. (AES-256 documents need
// none of this: their writer's streams encrypt with OpenSSL themselves.)
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>
#include <string>

namespace PoDoFo {
class PdfReference;
}  // namespace PoDoFo

namespace tessaly::internal {

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

// The first bytes of an image, which the library encrypts too to prove the key.
inline constexpr size_t kProbeBytes = 16;

// RC4 under the key of object (number, generation): MD5 of the document key
// and the object's number and generation, at most 16 bytes of it.
Cipher ObjectCipher(const std::string& documentKey, const PoDoFo::PdfReference& ref);

// Encrypts `size` bytes of `data` in place, going on from where the cipher is.
bool Rc4InPlace(EVP_CIPHER_CTX* cipher, char* data, size_t size);

}  // namespace tessaly::internal

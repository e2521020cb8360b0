/*
 * Derives one PDF object's RC4 key from the document key and returns a cipher ready to run, which
 * then encrypts that object's data in place. Pieces must come in stream order, since each call
 * moves the cipher's state on.
 */
#include "engine/pdf/image_cipher_internal.h"

#include <openssl/err.h>
#include <podofo/podofo.h>

#include <algorithm>
#include <cstdint>

namespace tessaly::internal {
namespace {

bool Md5(const unsigned char* data, size_t size, unsigned char out[16]) {
  unsigned int n = 0;
  return EVP_Digest(data, size, out, &n, EVP_md5(), nullptr) == 1 && n == 16;
}

}  // namespace

Cipher ObjectCipher(const std::string& documentKey, const PoDoFo::PdfReference& ref) {
  std::string material = documentKey;
  const uint32_t number = ref.ObjectNumber();
  const uint32_t generation = ref.GenerationNumber();
  // Low byte first: object 300 (0x12C) appends 2C 01 00.
  for (int shift : {0, 8, 16}) material.push_back(static_cast<char>((number >> shift) & 0xFF));
  for (int shift : {0, 8}) material.push_back(static_cast<char>((generation >> shift) & 0xFF));
  unsigned char md[16];
  if (!Md5(reinterpret_cast<const unsigned char*>(material.data()), material.size(), md)) {
    return nullptr;
  }
  // A 5-byte document key gives 10 bytes of key; a 16-byte one would give 21 and is capped at 16.
  const int keyLength = static_cast<int>(std::min<size_t>(documentKey.size() + 5, 16));
  Cipher cipher(EVP_CIPHER_CTX_new());
  // The length is set before the key, because key setup reads that many bytes of the digest.
  if (!cipher || EVP_EncryptInit_ex(cipher.get(), EVP_rc4(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_key_length(cipher.get(), keyLength) != 1 ||
      EVP_EncryptInit_ex(cipher.get(), nullptr, nullptr, md, nullptr) != 1) {
    ERR_clear_error();
    return nullptr;
  }
  return cipher;
}

bool Rc4InPlace(EVP_CIPHER_CTX* cipher, char* data, size_t size) {
  auto* bytes = reinterpret_cast<unsigned char*>(data);
  int out = 0;
  return EVP_EncryptUpdate(cipher, bytes, &out, bytes, static_cast<int>(size)) == 1 &&
         out == static_cast<int>(size);
}

}  // namespace tessaly::internal

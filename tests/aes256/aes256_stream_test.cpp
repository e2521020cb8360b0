// AES-256 data as the writer makes it, decrypted by OpenSSL on its own: a
// stream written in pieces of any size (partial blocks carried from one
// piece to the next, the padded last block at Close) and strings encrypted
// whole, each under the IV it starts with.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <podofo/podofo.h>

#include <array>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "engine/pdf/aes256_security_internal.h"

namespace tessaly {
namespace {

// OpenSSL's AES-256-CBC decryption of IV + blocks, the padding checked.
// Empty and `ok` false when it does not decrypt.
std::string OpenSslDecrypt(const std::array<unsigned char, 32>& key, const std::string& data,
                           bool& ok) {
  ok = false;
  if (data.size() < 32 || data.size() % 16 != 0) return {};
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> c(EVP_CIPHER_CTX_new(),
                                                                    EVP_CIPHER_CTX_free);
  const auto* in = reinterpret_cast<const unsigned char*>(data.data());
  std::string out(data.size(), '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  int last = 0;
  if (EVP_DecryptInit_ex(c.get(), EVP_aes_256_cbc(), nullptr, key.data(), in) != 1 ||
      EVP_DecryptUpdate(c.get(), o, &n, in + 16, static_cast<int>(data.size() - 16)) != 1 ||
      EVP_DecryptFinal_ex(c.get(), o + n, &last) != 1) {
    return {};
  }
  out.resize(static_cast<size_t>(n + last));
  ok = true;
  return out;
}

// Bytes that differ from block to block, so that a block out of place shows.
std::string Plain(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 131 + i / 16) & 0xFF);
  return s;
}

TEST(Aes256StreamTest, PiecesOfAnySizeDecryptToWhatWasWritten) {
  const std::vector<std::vector<size_t>> pieces = {
      {},  // nothing: one block of padding
      {1},
      {15},
      {16},
      {17},
      {1, 15},                      // a block completed by the second piece
      {3, 5, 7, 1},                 // pieces smaller than a block, one block in all
      {15, 2, 31, 16, 1},           // carried bytes across several pieces
      {64 * 1024 + 3},              // past the stream's working buffer
      {5, 2 * 64 * 1024 + 16, 11},  // a carried remainder, then whole buffers
  };
  internal::Aes256Encrypt encrypt("user", "owner", 0);
  for (const std::vector<size_t>& sizes : pieces) {
    const size_t total = std::accumulate(sizes.begin(), sizes.end(), size_t{0});
    SCOPED_TRACE(::testing::PrintToString(sizes));
    const std::string plain = Plain(total);
    PoDoFo::PdfMemoryOutputStream memory;
    std::unique_ptr<PoDoFo::PdfOutputStream> stream(
        encrypt.ForFileStreams()->CreateEncryptionOutputStream(&memory));
    size_t at = 0;
    for (size_t size : sizes) {
      EXPECT_EQ(stream->Write(plain.data() + at, static_cast<PoDoFo::pdf_long>(size)),
                static_cast<PoDoFo::pdf_long>(size));
      at += size;
    }
    stream->Close();
    const std::string cipher(memory.GetBuffer(), static_cast<size_t>(memory.GetLength()));
    EXPECT_EQ(cipher.size(), 16 + (total / 16 + 1) * 16);
    bool ok = false;
    EXPECT_EQ(OpenSslDecrypt(encrypt.fileKey(), cipher, ok), plain);
    EXPECT_TRUE(ok);
  }
}

TEST(Aes256StreamTest, StringsDecryptAndEachHasItsOwnIv) {
  internal::Aes256Encrypt encrypt("", "owner", 0);
  for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{100}}) {
    SCOPED_TRACE(size);
    const std::string plain = Plain(size);
    const auto length = encrypt.CalculateStreamLength(static_cast<PoDoFo::pdf_long>(size));
    std::string a(static_cast<size_t>(length), '\0');
    std::string b(a.size(), '\0');
    for (std::string* out : {&a, &b}) {
      encrypt.Encrypt(reinterpret_cast<const unsigned char*>(plain.data()),
                      static_cast<PoDoFo::pdf_long>(size),
                      reinterpret_cast<unsigned char*>(out->data()), length);
    }
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    bool ok = false;
    EXPECT_EQ(OpenSslDecrypt(encrypt.fileKey(), a, ok), plain);
    EXPECT_TRUE(ok);
    // And back through the handler's own Decrypt.
    std::string back(a.size(), '\0');
    PoDoFo::pdf_long backLength = static_cast<PoDoFo::pdf_long>(back.size());
    encrypt.Decrypt(reinterpret_cast<const unsigned char*>(a.data()),
                    static_cast<PoDoFo::pdf_long>(a.size()),
                    reinterpret_cast<unsigned char*>(back.data()), backLength);
    EXPECT_EQ(back.substr(0, static_cast<size_t>(backLength)), plain);
  }
}

// Data whose last block does not end in valid padding is refused, not cut.
TEST(Aes256StreamTest, DecryptRefusesBadPadding) {
  internal::Aes256Encrypt encrypt("user", "", 0);
  std::string data(48, '\0');  // an IV and two blocks of zeros
  std::string out(data.size(), '\0');
  PoDoFo::pdf_long outLength = static_cast<PoDoFo::pdf_long>(out.size());
  bool refused = false;
  for (int attempt = 0; attempt < 8 && !refused; ++attempt) {
    data[20] = static_cast<char>(attempt);
    try {
      encrypt.Decrypt(reinterpret_cast<const unsigned char*>(data.data()),
                      static_cast<PoDoFo::pdf_long>(data.size()),
                      reinterpret_cast<unsigned char*>(out.data()), outLength);
    } catch (const PoDoFo::PdfError&) {
      refused = true;
    }
  }
  // Random blocks end in valid padding about once in 256 times: one of
  // eight attempts is refused whatever the key.
  EXPECT_TRUE(refused);
}

}  // namespace
}  // namespace tessaly

// The OpenSSL providers RC4 needs.
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <mutex>
#include <string>

#include "engine/errors.h"
#include "engine/pdf/pdf_output.h"

namespace tessaly {

void EnsureRc4Available() {
  static std::once_flag once;
  static std::string failure;
  // Kept for the life of the process (and so reachable, not leaked).
  static OSSL_PROVIDER* legacy = nullptr;
  static OSSL_PROVIDER* standard = nullptr;
  std::call_once(once, [] {
    // Explicitly loading one provider turns off the implicit default one,
    // so both are loaded.
    legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Without RC4 nothing is encrypted: leave the default provider to
    // OpenSSL then (loading it after the failed load leaks in OpenSSL 3.0).
    standard = legacy != nullptr ? OSSL_PROVIDER_load(nullptr, "default") : nullptr;
    if (!legacy) {
      failure = "RC4 encryption is not available: OpenSSL's legacy provider cannot be loaded";
    } else if (!standard) {
      failure = "OpenSSL's default provider cannot be loaded";
    } else if (EVP_CIPHER* rc4 = EVP_CIPHER_fetch(nullptr, "RC4", nullptr); rc4 == nullptr) {
      failure = "RC4 encryption is not available in OpenSSL's legacy provider";
    } else {
      EVP_CIPHER_free(rc4);
    }
    ERR_clear_error();
  });
  if (!failure.empty()) throw OutputError("", failure);
}

}  // namespace tessaly

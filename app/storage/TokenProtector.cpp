/*
 * Seals the sign-in token for storage and opens it again. Protect and Unprotect mirror each other:
 * both fetch the key by the same name from the key store, and both rely on the layout prefix, then
 * base64 of nonce, authentication tag and ciphertext. Failures are reported as an empty optional,
 * and only a failed start of libsodium or a missing key in Protect is logged.
 */
#include "app/storage/TokenProtector.h"

#include <sodium.h>

#include <vector>

#include "engine/core/Log.h"

namespace Tavol_Storage {

TokenProtector::TokenProtector(engine::KeyStore& keyStore) : keyStore_(keyStore) {
  // A negative result is the only failure; libsodium returns 1 when it was already started, so
  // building several protectors is fine.
  if (sodium_init() < 0) {
    engine::Log::Error("[TokenProtector] ERROR: No se ha podido iniciar libsodium.");
  }
}

std::optional<std::string> TokenProtector::Protect(std::string_view token) {
  auto key = keyStore_.GetOrCreateKey(kKeyName);
  if (!key) {
    engine::Log::Error("[TokenProtector] ERROR: No hay clave para proteger el token; no se guardara.");
    return std::nullopt;
  }
  // A 10-byte token needs 24 + 16 + 10 = 50 bytes, which become 68 base64 characters.
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + token.size());
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(token.data()), token.size(), nonce,
                        key->data());
  std::string encoded(sodium_base64_ENCODED_LEN(sealed.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), sealed.data(), sealed.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  return std::string(kPrefix) + encoded;
}

std::optional<std::string> TokenProtector::Unprotect(std::string_view protectedToken) {
  // substr clamps to the text's length, so input shorter than the prefix is rejected here without
  // throwing.
  if (protectedToken.substr(0, kPrefix.size()) != kPrefix) {
    return std::nullopt;
  }
  const std::string_view encoded = protectedToken.substr(kPrefix.size());
  std::vector<unsigned char> sealed(encoded.size());
  std::size_t length = 0;
  // The null end pointer makes decoding fail on trailing characters. The length check keeps the
  // subtractions below from wrapping around; exactly 40 bytes is an empty token.
  if (sodium_base642bin(sealed.data(), sealed.size(), encoded.data(), encoded.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return std::nullopt;
  }
  auto key = keyStore_.GetOrCreateKey(kKeyName);
  if (!key) {
    return std::nullopt;
  }
  const std::size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
  std::string token(cipherLength - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(token.data()),
                                 sealed.data() + crypto_secretbox_NONCEBYTES, cipherLength, sealed.data(),
                                 key->data()) != 0) {
    return std::nullopt;
  }
  return token;
}

}  // namespace Tavol_Storage

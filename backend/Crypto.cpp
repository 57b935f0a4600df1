/*
 * Wraps libsodium for random identifiers, digests, keyed codes and password hashing. Results leave
 * as printable text, in base-32, hexadecimal or libsodium's own password string, so callers handle
 * plain strings. HashPassword and VerifyPassword work as a pair, the first producing the string
 * the second checks against.
 */
#include "backend/Crypto.h"

#include <sodium.h>

#include <cstring>
#include <vector>

namespace tavol_backend::Crypto {

// sodium_init returns 1 when it has already run, so only a negative result is a failure.
bool Init() { return sodium_init() >= 0; }

std::string NewId() {
  static constexpr char kBase32[] = "abcdefghijklmnopqrstuvwxyz234567";
  unsigned char bytes[20];
  randombytes_buf(bytes, sizeof(bytes));
  std::string id;
  id.reserve(32);
  // 20 bytes = 160 bits = 32 groups of 5 bits.
  std::uint64_t buffer = 0;
  int bits = 0;
  for (unsigned char byte : bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    // Emits the oldest five pending bits first. The first byte gives one character and leaves 3
    // bits; the second makes 11, giving two more and leaving 1. Bits already used stay higher up
    // in buffer, and the mask removes them.
    while (bits >= 5) {
      id.push_back(kBase32[(buffer >> (bits - 5)) & 31u]);
      bits -= 5;
    }
  }
  return id;
}

std::string NewSecret() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof(bytes));
  char hex[65];
  sodium_bin2hex(hex, sizeof(hex), bytes, sizeof(bytes));
  return hex;
}

std::string Digest(std::string_view secret) {
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash(out, sizeof(out), reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                     nullptr, 0);
  char hex[crypto_generichash_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof(hex), out, sizeof(out));
  return hex;
}

std::string Mac(std::string_view key, std::string_view message) {
  unsigned char k[crypto_generichash_KEYBYTES];
  // Digesting the key first gives a fixed-size key whatever the length of the text passed in.
  crypto_generichash(k, sizeof(k), reinterpret_cast<const unsigned char*>(key.data()), key.size(), nullptr,
                     0);
  unsigned char out[crypto_generichash_BYTES];
  crypto_generichash(out, sizeof(out), reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                     k, sizeof(k));
  sodium_memzero(k, sizeof(k));
  char hex[crypto_generichash_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof(hex), out, sizeof(out));
  return hex;
}

std::string NewStudentCode() {
  const std::size_t alphabet = std::strlen(kCodeAlphabet);
  std::string code;
  for (int i = 0; i < kCodeLength; ++i) {
    // randombytes_uniform picks each of the 31 characters with equal chance, which a plain
    // remainder of a random number would not.
    code.push_back(kCodeAlphabet[randombytes_uniform(static_cast<std::uint32_t>(alphabet))]);
  }
  return code;
}

std::string HashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  // The resulting string carries its own salt and cost parameters, so verification needs nothing
  // else stored.
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return {};
  }
  return out;
}

bool VerifyPassword(const std::string& hash, std::string_view password) {
  // HashPassword returns an empty string on failure, and such a hash must match no password.
  if (hash.empty()) return false;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool Equal(std::string_view a, std::string_view b) {
  // sodium_memcmp takes a single length, so sizes must agree first; a mismatch returns early.
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tavol_backend::Crypto

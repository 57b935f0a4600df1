#pragma once

#include <string>
#include <string_view>

namespace tavol_backend {

// Random texts, password hashes and token digests, all through libsodium.
namespace Crypto {
// Must be called once before anything else here (safe to call again).
bool Init();
// An identifier the server hands out: 160 random bits as 32 lower-case base-32 characters.
std::string NewId();
// A session or link secret: 256 random bits as 64 hexadecimal characters.
std::string NewSecret();
// The stored form of a secret: its BLAKE2b-256 digest in hexadecimal. Secrets are never stored.
std::string Digest(std::string_view secret);
// A message authentication code: keyed BLAKE2b-256 of the message (the key is digested first), in hex.
std::string Mac(std::string_view key, std::string_view message);
// A school student's code: kCodeLength characters from an alphabet without look-alike characters
// (no 0/O, 1/I/L), in capitals as the game sends it.
inline constexpr int kCodeLength = 12;
inline constexpr const char* kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
std::string NewStudentCode();
// argon2id (crypto_pwhash_str); empty on failure (out of memory).
std::string HashPassword(std::string_view password);
bool VerifyPassword(const std::string& hash, std::string_view password);
// Constant-time comparison of two texts of equal length.
bool Equal(std::string_view a, std::string_view b);
}  // namespace Crypto

}  // namespace tavol_backend

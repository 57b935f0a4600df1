#include "engine/assets/Sha256.h"

#include <gcrypt.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace engine {
namespace {

// libgcrypt is set up once for the process, without secure memory (no secret passes through it). Another
// library of the process may have set it up already; then it is used as it is.
bool GcryptReady() {
  static const bool ready = [] {
    if (gcry_control(GCRYCTL_INITIALIZATION_FINISHED_P) == 0) {
      if (gcry_check_version(nullptr) == nullptr) return false;
      gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
      gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    }
    return true;
  }();
  return ready;
}

}  // namespace

// libgcrypt uses the CPU's SHA instructions where it has them (about four times libsodium's portable
// code); libsodium is the fallback should libgcrypt not open a digest.
struct Sha256::State {
  gcry_md_hd_t gcrypt = nullptr;
  crypto_hash_sha256_state sodium;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (!GcryptReady() || gcry_md_open(&state_->gcrypt, GCRY_MD_SHA256, 0) != 0) {
    state_->gcrypt = nullptr;
    crypto_hash_sha256_init(&state_->sodium);
  }
}

Sha256::~Sha256() {
  if (state_->gcrypt != nullptr) gcry_md_close(state_->gcrypt);
}

void Sha256::Update(const void* data, std::size_t size) {
  if (state_->gcrypt != nullptr) {
    gcry_md_write(state_->gcrypt, data, size);
  } else {
    crypto_hash_sha256_update(&state_->sodium, static_cast<const unsigned char*>(data), size);
  }
}

std::string Sha256::Finish() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  if (state_->gcrypt != nullptr) {
    const unsigned char* result = gcry_md_read(state_->gcrypt, GCRY_MD_SHA256);
    std::copy(result, result + sizeof digest, digest);
  } else {
    crypto_hash_sha256_final(&state_->sodium, digest);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(sizeof digest * 2);
  for (unsigned char byte : digest) {
    hex.push_back(kHex[byte >> 4]);
    hex.push_back(kHex[byte & 0x0f]);
  }
  return hex;
}

std::string Sha256::Of(std::string_view data) {
  Sha256 hasher;
  hasher.Update(data);
  return hasher.Finish();
}

std::optional<std::string> Sha256::OfFile(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  Sha256 hasher;
  std::vector<char> buffer(1 << 16);
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) hasher.Update(buffer.data(), read);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return hasher.Finish();
}

}  // namespace engine

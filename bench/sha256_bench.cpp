// SHA-256 of a fresh install's start-up files (255 files of 16 KB, each hashed on its own) by the three
// libraries at hand, in one run: libsodium (portable code), OpenSSL's libcrypto and libgcrypt (both with the
// CPU's SHA instructions where it has them). Counters: milliseconds of each per round and the ratio of
// libsodium to each; the first-use cost of each library is printed once, as it is paid at start-up.
#include <benchmark/benchmark.h>
#include <gcrypt.h>
#include <openssl/evp.h>
#include <sodium.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/StartupFiles.h"

namespace {

using benchfiles::Clock;
using benchfiles::kFileBytes;
using benchfiles::kFiles;
using benchfiles::MillisecondsSince;

const std::vector<std::string>& Files() {
  static const std::vector<std::string> files = benchfiles::NoiseFiles(7);
  return files;
}

unsigned char SodiumRound() {
  unsigned char digest[crypto_hash_sha256_BYTES];
  unsigned char mix = 0;
  for (const std::string& file : Files()) {
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    crypto_hash_sha256_final(&state, digest);
    mix ^= digest[0];
  }
  return mix;
}

unsigned char EvpRound() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  unsigned char mix = 0;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (const std::string& file : Files()) {
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, file.data(), file.size());
    EVP_DigestFinal_ex(context, digest, &length);
    mix ^= digest[0];
  }
  EVP_MD_CTX_free(context);
  return mix;
}

unsigned char GcryptRound() {
  unsigned char mix = 0;
  for (const std::string& file : Files()) {
    gcry_md_hd_t handle = nullptr;
    gcry_md_open(&handle, GCRY_MD_SHA256, 0);
    gcry_md_write(handle, file.data(), file.size());
    mix ^= gcry_md_read(handle, GCRY_MD_SHA256)[0];
    gcry_md_close(handle);
  }
  return mix;
}

// What each library costs the first time it hashes (the program's start-up pays it once).
void PrintFirstUse() {
  static bool printed = false;
  if (printed) return;
  printed = true;
  unsigned char digest[64];
  Clock::time_point start = Clock::now();
  if (sodium_init() < 0) return;
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>("x"), 1);
  const double sodium = MillisecondsSince(start);
  start = Clock::now();
  unsigned int length = 0;
  EVP_Digest("x", 1, digest, &length, EVP_sha256(), nullptr);
  const double evp = MillisecondsSince(start);
  start = Clock::now();
  gcry_check_version(nullptr);
  gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
  gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
  gcry_md_hash_buffer(GCRY_MD_SHA256, digest, "x", 1);
  const double gcrypt = MillisecondsSince(start);
  std::printf("first hash (library set-up): libsodium %.3f ms, libcrypto %.3f ms, libgcrypt %.3f ms\n",
              sodium, evp, gcrypt);
}

void BM_Sha256_StartupFiles(benchmark::State& state) {
  PrintFirstUse();
  double sodium = 0;
  double evp = 0;
  double gcrypt = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    benchmark::DoNotOptimize(SodiumRound());
    sodium += MillisecondsSince(start);
    start = Clock::now();
    benchmark::DoNotOptimize(EvpRound());
    evp += MillisecondsSince(start);
    start = Clock::now();
    benchmark::DoNotOptimize(GcryptRound());
    gcrypt += MillisecondsSince(start);
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["sodium_ms"] = sodium / rounds;
  state.counters["libcrypto_ms"] = evp / rounds;
  state.counters["gcrypt_ms"] = gcrypt / rounds;
  state.counters["ratio_sodium_vs_libcrypto"] = sodium / evp;
  state.counters["ratio_sodium_vs_gcrypt"] = sodium / gcrypt;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * kFiles * kFileBytes);
}
BENCHMARK(BM_Sha256_StartupFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

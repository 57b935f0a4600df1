/*
 * Creates a uniquely named folder under the system's temporary directory and deletes it with its
 * contents on destruction.
 */
#include "tests/support/TempDir.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>

#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  std::random_device device;
  const std::string leaf = "tavol-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                           "-" + std::to_string(device());
  path_ = std::filesystem::temp_directory_path() / leaf;
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports failures without throwing, which a destructor must not do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport

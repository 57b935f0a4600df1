/*
 * Exercises engine::KeyStore through the files it leaves: keys stay the same across stores, differ
 * by name and sit behind tight permissions, and failures show up in the log. Each test works in
 * its own temporary folder. The last one also changes an environment variable of the whole process
 * and puts it back.
 */
#include "engine/platform/KeyStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "engine/core/Log.h"
#include "tests/support/TempDir.h"

namespace {

TEST(KeyStore, KeepsOneKeyPerNameInAPrivateFile) {
  testsupport::TempDir dir;
  engine::KeyStore store(engine::KeyStore::Options{"engine-test", dir / "cfg", false});
  const auto first = store.GetOrCreateKey("a");
  ASSERT_TRUE(first.has_value());
  // A second store over the same folder must give the same bytes, which shows that the key
  // outlives the object that made it.
  const auto again =
      engine::KeyStore(engine::KeyStore::Options{"engine-test", dir / "cfg", false}).GetOrCreateKey("a");
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(std::equal(first->data(), first->data() + first->size(), again->data()));
  const auto other = store.GetOrCreateKey("b");
  ASSERT_TRUE(other.has_value());
  EXPECT_FALSE(std::equal(first->data(), first->data() + first->size(), other->data()));
  struct stat info {};
  ASSERT_EQ(::stat((dir / "cfg").c_str(), &info), 0);
  // The mask 0777 drops the file type bits that st_mode also carries.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A damaged key file is replaced with a new key, and a loose mode is tightened.
  { std::ofstream(store.KeyFilePath("a"), std::ios::trunc) << "short"; }
  engine::LogCapture log;
  // The same store is asked again, so the warning appears only if it looks at the file anew.
  const auto replaced = store.GetOrCreateKey("a");
  ASSERT_TRUE(replaced.has_value());
  EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no es valido"));
  ::chmod(store.KeyFilePath("b").c_str(), 0644);
  ASSERT_TRUE(store.GetOrCreateKey("b").has_value());
  ASSERT_EQ(::stat(store.KeyFilePath("b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(KeyStore, FailsCleanlyWhenTheFolderCannotBeMade) {
  testsupport::TempDir dir;
  { std::ofstream(dir / "file") << "x"; }
  // A path below a regular file cannot be created, not even by root, whom permission bits would
  // not stop.
  engine::KeyStore store(engine::KeyStore::Options{"engine-test", dir / "file" / "keys", false});
  engine::LogCapture log;
  EXPECT_FALSE(store.GetOrCreateKey("a").has_value());
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Error, "[KeyStore] ERROR: No se ha podido crear el fichero de clave"));
}

}  // namespace

namespace {

// libsecret is opened only when a session bus is named; one that cannot be reached leaves the key file.
TEST(KeyStore, UnreachableSecretServiceFallsBackToTheKeyFile) {
  testsupport::TempDir dir;
  const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // Copied because setenv may invalidate the pointer that getenv returned.
  const std::string saved = before != nullptr ? before : "";
  const std::string address = "unix:path=" + (dir / "no-bus").string();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
  engine::LogCapture log;
  engine::KeyStore store(
      engine::KeyStore::Options{"engine-test", dir / "cfg", true, "org.example.EngineTest"});
  const auto key = store.GetOrCreateKey("a");
  // Restored before the first ASSERT, which would leave the test early on failure.
  if (before != nullptr) {
    ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_TRUE(key.has_value());
  EXPECT_TRUE(std::filesystem::exists(store.KeyFilePath("a")));
  EXPECT_TRUE(
      log.Contains(engine::LogLevel::Warning, "[KeyStore] ATENCION: Servicio de secretos no disponible"));
}

}  // namespace

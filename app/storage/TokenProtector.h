#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/platform/KeyStore.h"

namespace Tavol_Storage {

// Turns the sign-in token into the only form in which it is kept at rest: "sb1:" followed by the
// base64 of a fresh random nonce and the libsodium secretbox of the token, under a key that the
// platform key store holds for the application. The token and the key never reach a log.
class TokenProtector {
 public:
  static constexpr std::string_view kKeyName = "token-key";
  static constexpr std::string_view kPrefix = "sb1:";

  // `keyStore` must outlive this object.
  explicit TokenProtector(engine::KeyStore& keyStore);

  // The protected form; none when no key can be had (the caller then stores no token at all).
  std::optional<std::string> Protect(std::string_view token);
  // The token back from its protected form; none when it is not one or does not open with this key.
  std::optional<std::string> Unprotect(std::string_view protectedToken);

 private:
  engine::KeyStore& keyStore_;
};

}  // namespace Tavol_Storage

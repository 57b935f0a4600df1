#pragma once

#include <linux/capability.h>

namespace testsupport {

// Root passes over file modes. While one of these lives, the calling thread has no such power, so a
// read-only file or folder holds for it as for any other user (capabilities belong to each thread, so
// other threads keep theirs). Outside root it does nothing: the modes already hold.
class WithoutFileOverride {
 public:
  WithoutFileOverride();
  ~WithoutFileOverride();
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

  // False when running as root and the power could not be dropped (a read-only case cannot be shown).
  bool holds() const;

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

}  // namespace testsupport

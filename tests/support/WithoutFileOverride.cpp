/*
 * Clears three file-permission capabilities from the calling thread's effective set, then puts the
 * saved sets back on destruction.
 */
#include "tests/support/WithoutFileOverride.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

WithoutFileOverride::WithoutFileOverride() {
  if (geteuid() != 0) return;
  header_.version = _LINUX_CAPABILITY_VERSION_3;
  header_.pid = 0;
  if (syscall(SYS_capget, &header_, saved_) != 0) return;
  __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
  // The permitted set keeps these bits, which is what lets the destructor raise them again.
  reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
  active_ = syscall(SYS_capset, &header_, reduced) == 0;
}

WithoutFileOverride::~WithoutFileOverride() {
  // Must run on the constructing thread, since pid 0 means the caller.
  if (active_) syscall(SYS_capset, &header_, saved_);
}

bool WithoutFileOverride::holds() const { return geteuid() != 0 || active_; }

}  // namespace testsupport

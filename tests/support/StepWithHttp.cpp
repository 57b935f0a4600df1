/*
 * Steps the world in real time until a condition holds, giving pending HTTP answers a chance to
 * arrive first.
 */
#include "tests/support/StepWithHttp.h"

#include <chrono>

#include "engine/core/World.h"
#include "engine/net/HttpClient.h"

namespace testsupport {

bool StepUntilAnswered(engine::World& world, engine::HttpClient* http, const std::function<bool()>& done,
                       double maxSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(maxSeconds);
  while (!done()) {
    // Checked only after done fails, so success at the last moment still counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (http != nullptr && http->Pending() > 0) http->PollWait(0.02);
    world.Step();
  }
  return true;
}

}  // namespace testsupport

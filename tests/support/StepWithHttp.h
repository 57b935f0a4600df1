#pragma once

#include <functional>

namespace engine {
class HttpClient;
class World;
}  // namespace engine

namespace testsupport {

// Runs frames until `done` holds or `maxSeconds` of real time pass; returns whether it held. Loopback
// answers arrive in real time, so while the client has requests in flight each frame first waits briefly
// (at most 20 ms) for one. Without a client it only steps.
bool StepUntilAnswered(engine::World& world, engine::HttpClient* http, const std::function<bool()>& done,
                       double maxSeconds = 10);

}  // namespace testsupport

#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/server/ServerManager.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "tests/support/StepWithHttp.h"
#include "tests/support/TestHttpServer.h"

namespace servertest {

using testsupport::TestHttpResponse;

// A world with a ServerManager pointed at a loopback test server. The server answers the status probe
// with "CODE" 1 unless a test changes the route before creating the manager.
class ServerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    Tavol_Server::ServerManager::ResetForTests();
    server.SetRoute("GET", "/", TestHttpResponse::Json(R"({"CODE":1})"));
  }
  void TearDown() override { Tavol_Server::ServerManager::ResetForTests(); }

  Tavol_Server::ServerManager& CreateManager(double timeOut = 5) {
    engine::World::BuildScope scope(world);
    engine::GameObject& object = world.CreateObject("ServerManager");
    manager = &object.AddComponent<Tavol_Server::ServerManager>();
    manager->SetUrlAPI(server.BaseUrl());
    manager->SetProjectId("proj-1");
    manager->SetTimeOut(timeOut);
    return *manager;
  }

  // Creates the manager and lets its start-up probe finish.
  Tavol_Server::ServerManager& CreateReadyManager(double timeOut = 5) {
    CreateManager(timeOut);
    EXPECT_TRUE(RunUntil([] { return Tavol_Server::ServerManager::IsInitialized(); }));
    return *manager;
  }

  // Runs frames until the predicate holds. Network answers arrive in real time, so each frame first waits
  // briefly for the HTTP client; the whole wait is bounded.
  bool RunUntil(const std::function<bool()>& done, double maxSeconds = 10) {
    return testsupport::StepUntilAnswered(world, manager != nullptr ? &manager->httpClient() : nullptr, done,
                                          maxSeconds);
  }

  // Starts a call and runs until its callback has delivered the response.
  template <class Response>
  std::optional<Response> Call(
      const std::function<void(Tavol_Server::ServerManager&, std::function<void(const Response&)>)>& start) {
    std::optional<Response> response;
    int calls = 0;
    start(*manager, [&](const Response& r) {
      ++calls;
      response.emplace(r);
    });
    EXPECT_TRUE(RunUntil([&] { return calls > 0; }));
    world.RunFrames(2);
    EXPECT_EQ(calls, 1);
    return response;
  }

  engine::LogCapture logs;
  testsupport::TestHttpServer server;
  engine::World world;
  Tavol_Server::ServerManager* manager = nullptr;
};

}  // namespace servertest

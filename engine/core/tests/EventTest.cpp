/*
 * Checks that an event stays consistent when its listeners change it, destroy it or throw while it
 * is being raised. Call counters and name lists show which listeners ran.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Event.h"

namespace {

TEST(Events, AListenerRemovingOthersMidRaiseStopsThemAtOnce) {
  engine::Event<int> event;
  std::vector<std::string> calls;
  engine::ListenerId second = 0;
  event.AddListener([&](int) {
    calls.push_back("first");
    // The second listener is already registered for this raise, yet must not run.
    event.RemoveListener(second);
  });
  second = event.AddListener([&](int) { calls.push_back("second"); });
  event.AddListener([&](int) {
    calls.push_back("third");
    event.AddListener([&](int) { calls.push_back("added"); });
  });
  event.Invoke(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
  calls.clear();
  event.Invoke(2);
  // The listener added during the first raise runs only from the second one. That raise adds
  // another, which is not called either.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third", "added"}));
}

TEST(Events, RemoveAllMidRaiseAndDestroyingTheEmitterMidRaiseAreSafe) {
  auto event = std::make_unique<engine::Event<>>();
  int calls = 0;
  event->AddListener([&] {
    ++calls;
    event.reset();  // the emitter goes away while it is being raised
  });
  event->AddListener([&] { ++calls; });
  event->Invoke();
  // The second listener must not run once its emitter is gone.
  EXPECT_EQ(calls, 1);

  engine::Event<> other;
  int otherCalls = 0;
  other.AddListener([&] {
    ++otherCalls;
    other.RemoveAllListeners();
  });
  other.AddListener([&] { ++otherCalls; });
  other.Invoke();
  other.Invoke();
  EXPECT_EQ(otherCalls, 1);
}

TEST(Events, ConnectionsDisconnectWhicheverSideDiesFirst) {
  int calls = 0;
  engine::EventConnection survivor;
  {
    engine::Event<> shortLived;
    survivor = shortLived.Connect([&] { ++calls; });
    shortLived.Invoke();
  }
  // The connection outlives its event and must notice that without touching it.
  EXPECT_FALSE(survivor.Connected());
  engine::Event<> event;
  {
    auto scoped = event.Connect([&] { ++calls; });
    event.Invoke();
  }
  event.Invoke();
  // One call came from each event; the last raise finds no listener, as the scoped connection has
  // ended.
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(event.ListenerCount(), 0u);
}

TEST(Events, AThrowingListenerIsLoggedAndTheOthersStillRun) {
  engine::LogCapture capture;
  engine::Event<> event;
  int calls = 0;
  event.AddListener([] { throw std::runtime_error("receptor roto"); });
  event.AddListener([&] { ++calls; });
  event.Invoke();
  // The throwing listener is registered first, so this count proves that the raise went on past
  // it.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(capture.Contains(engine::LogLevel::Error, "receptor roto"));
}

}  // namespace

// The server's clock as the game keeps it: the answers' Date header read, and the stamps taken from it
// whatever the device's own clock says.
#include <gtest/gtest.h>

#include "app/core/Utils.h"
#include "app/server/ServerManager.h"

namespace {

using Tavol_Server::ServerManager;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

TEST(ServerDate, TheHttpDateIsReadInItsOneFormAndAnythingElseIsRefused) {
  struct Case {
    const char* text;
    const char* date;  // as the game writes it; null when refused
  };
  const Case cases[] = {
      {"Mon, 04 Jan 2027 14:30:05 GMT", "01/04/2027 14:30:05"},
      {"Sun, 31 Dec 2028 23:59:59 GMT", "12/31/2028 23:59:59"},
      {"Thu, 29 Feb 2024 00:00:00 GMT", "02/29/2024 00:00:00"},
      {"Sat, 31 Dec 2016 23:59:60 GMT", "12/31/2016 23:59:59"},  // a leap second
      {"Mon, 04 Jan 2027 14:30:05 UTC", nullptr},
      {"Mon, 04 Jan 2027 14:30:05", nullptr},
      {"Mon, 4 Jan 2027 14:30:05 GMT", nullptr},
      {"Mon, 04 Jnu 2027 14:30:05 GMT", nullptr},
      {"Mon, 04 anF 2027 14:30:05 GMT", nullptr},  // found in the month list, but not at a month's start
      {"Mon, 31 Feb 2027 14:30:05 GMT", nullptr},
      {"Mon, 04 Jan 2027 24:00:00 GMT", nullptr},
      {"Mon, 04 Jan 2027 14:60:05 GMT", nullptr},
      {"Mon, 04 Jan 2O27 14:30:05 GMT", nullptr},
      {"Monday, 04-Jan-27 14:30:05 GMT", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ServerManager::ParseHttpDate(c.text);
    if (c.date == nullptr) {
      EXPECT_FALSE(parsed.has_value());
    } else {
      ASSERT_TRUE(parsed.has_value());
      EXPECT_EQ(Utils::GetDateAsString(*parsed), c.date);
    }
  }
}

TEST(ServerDate, StampsFollowTheServersClockWhateverTheDeviceClockDoes) {
  const DateTime server = *Utils::MakeDate(2027, 1, 4, 14, 30, 0);
  const DateTime device = *Utils::MakeDate(2027, 1, 6, 9, 0, 0);  // two days ahead, then put right
  Utils::SetCurrentDateSource([&] { return device; });
  Utils::ForgetServerDate();
  EXPECT_FALSE(Utils::IsServerDateKnown());
  EXPECT_EQ(Utils::GetServerDate(), device);  // nothing heard yet: the device's clock
  Utils::NoteServerDate(server);
  EXPECT_TRUE(Utils::IsServerDateKnown());
  for (const DateTime shown : {device, *Utils::MakeDate(2027, 1, 4, 14, 30, 0), Utils::GetDateMinValue()}) {
    Utils::SetCurrentDateSource([shown] { return shown; });
    const DateTime stamp = Utils::GetServerDate();
    EXPECT_GE(stamp, server);
    EXPECT_LE(stamp, server + std::chrono::seconds(5));  // the time the test itself takes, at most
  }
  Utils::ForgetServerDate();
  Utils::SetCurrentDateSource(nullptr);
}

}  // namespace

#pragma once

namespace Tavol_Utils {

// The kind of account connection of this device.
enum class AppConnectionType {
  NO_CONNECTION = 0,            // no account; everything is local
  CONNECTED_TO_SCHOOL = 1,      // a student connected to a school by a student code
  REGISTERED_WITH_PARENTS = 2,  // a parent account is logged in
};

}  // namespace Tavol_Utils

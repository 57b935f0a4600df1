// Every JSON shape of the server's answers, read from arbitrary bytes: a parse error or a value, never
// a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/protocol/JsonShapes.h"

namespace {
template <class Shape>
void Read(std::string_view text) {
  try {
    (void)Tavol_Server::ParseJson<Shape>(text);
  } catch (const Tavol_Server::JsonParseError&) {
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace Tavol_Server;
  Read<StatusCodeInfo>(text);
  Read<JsonGenericResponse>(text);
  Read<JsonAllUserData>(text);
  Read<JsonRefuerzos>(text);
  Read<JsonUserData>(text);
  Read<JsonProgress>(text);
  Read<JsonCostumesAvailables>(text);
  Read<RegisterCostumes>(text);
  Read<RegisterStudent>(text);
  return 0;
}

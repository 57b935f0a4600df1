// The content definitions (courses, cards, prizes, robot levels...), decoded from arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/content/AvatarItem_SO.h"
#include "app/content/BodyToHead_SO.h"
#include "app/content/Curso_SO.h"
#include "app/content/DefinitionReader.h"
#include "app/content/FacialAnimationsData_SO.h"
#include "app/content/FichaBase_SO.h"
#include "app/content/RobotLevel_SO.h"
#include "app/content/TranslationsAsset.h"
#include "app/content/VerbButtonStyles_SO.h"
#include "engine/core/Log.h"

// Turns one input into text, parses it once into a document, and hands that same document to each
// decoder in turn, whatever kind of definition it resembles. The decoded values are dropped, so
// nothing here checks their content: an input counts as failing only through a crash, an escaping
// exception or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The static initialiser runs once per process, at the first input, and the console log stays
  // off for the later ones.
  static const bool quiet = [] {
    engine::Log::SetConsoleEnabled(false);
    return true;
  }();
  (void)quiet;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  using namespace Tavol_Content;
  const auto document = DefinitionReader::ParseText(text, "Fuzz");
  if (!document) return 0;
  // The catalogue calls these as they are: none may throw, whatever the document holds.
  (void)FichaBase_SO::FromJsonAnyKind(*document);
  (void)Curso_SO::FromJson(*document);
  (void)AvatarItem_SO::FromJson(*document);
  (void)Tavol_Robot::RobotLevel_SO::FromJson(*document);
  (void)Tavol_PlayerSelection::BodyToHead_SO::FromJson(*document);
  (void)Tavol_User::FacialAnimationsData_SO::FromJson(*document);
  (void)VerbButtonStyles_SO::FromJson(*document);
  (void)TranslationsAsset::FromJson(*document);
  return 0;
}

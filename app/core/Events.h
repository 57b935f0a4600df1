#pragma once

#include "engine/core/Event.h"

namespace Tavol_Content {
// The school years and subject areas, defined with the content definitions.
enum class Curso;
enum class Area;
}  // namespace Tavol_Content

namespace Tavol_Utils {

// A holder of the application's event types.
class Events {
 public:
  // Carries the newly selected course.
  using EventCursoChanged = engine::Event<Tavol_Content::Curso>;
};

}  // namespace Tavol_Utils

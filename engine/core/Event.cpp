/*
 * Logs what Event::Invoke catches, keeping that code outside the template.
 */
#include "engine/core/Event.h"

namespace engine::detail {

void LogListenerException(const char* what) {
  Log::Error(std::string("[Event] ERROR: Excepcion en un receptor de evento: ") + what);
}

}  // namespace engine::detail

#pragma once

#include <optional>
#include <string>

namespace engine {

class GameObject;

// The text an object shows, as scripts and dumps read it: its own text widget, else its input field's
// text, else the first active text widget below it. Empty when it shows none.
std::optional<std::string> ShownText(const GameObject& object);
// The text of the object's own text widget or input field only (for dumps).
std::optional<std::string> OwnText(const GameObject& object);

}  // namespace engine

#pragma once

#include <string>
#include <utility>

namespace Tavol_Content {
enum class Curso;
}

namespace Tavol_Robot {

// One card of a robot session's pool: the school year it was drawn for, its slot, the slot's
// reinforcement slot (may be empty) and the card's id, which is also its catalogue key.
struct FichaInfoForRobot {
  FichaInfoForRobot(Tavol_Content::Curso _curso, std::string _idSlot, std::string _idSlotRefuerzo,
                    std::string _idFicha)
      : curso(_curso),
        idSlot(std::move(_idSlot)),
        idSlotRefuerzo(std::move(_idSlotRefuerzo)),
        idFicha(std::move(_idFicha)) {}

  Tavol_Content::Curso curso;
  std::string idSlot;
  std::string idSlotRefuerzo;
  std::string idFicha;

  bool operator==(const FichaInfoForRobot&) const = default;
};

}  // namespace Tavol_Robot

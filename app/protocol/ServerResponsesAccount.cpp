/*
 * Joins the two lists of a registration answer by player id. The constructor first fills
 * dictPlayersInfo from the students, then hangs each costume record on the entry FindPlayer
 * returns, so that order must stay: a costume record whose player is not entered yet ends the
 * second pass. PlayersHaveDistinctIds is a separate check that the constructor does not run
 * itself.
 */
#include "app/protocol/ServerResponsesAccount.h"

#include <set>

#include "engine/core/Log.h"

namespace Tavol_Server {

namespace {
void AddIfPresent(std::vector<std::string>& list, const std::optional<std::string>& id) {
  if (id && !id->empty()) list.push_back(*id);
}
}  // namespace

ServerResponseRegister::ServerResponseRegister(
    ServerResponseStatus status, std::int32_t serverCodeValue, std::string userIdValue,
    std::string tokenValue, std::string emailValue, const std::vector<RegisterStudent>& arrayPlayers,
    const std::vector<RegisterCostumes>& arrayCostumesEquippedByPlayers,
    std::optional<ServerErrorData> serverErrorData)
    : ServerResponse(status, std::move(serverErrorData)),
      serverCode(serverCodeValue),
      userId(std::move(userIdValue)),
      token(std::move(tokenValue)),
      email(std::move(emailValue)) {
  SetBasicPlayersInfo(arrayPlayers);
  SetCostumesEquippedByPlayers(arrayCostumesEquippedByPlayers);
}

// Stops at the first player without an id or with one seen before: "a", "b", "a" fails at the
// third. An empty list passes.
bool ServerResponseRegister::PlayersHaveDistinctIds(const std::vector<RegisterStudent>& arrayPlayers) {
  std::set<std::string> seen;
  for (const auto& player : arrayPlayers) {
    if (!player.studentId || !seen.insert(*player.studentId).second) return false;
  }
  return true;
}

// Appends to dictPlayersInfo without clearing it, so a second call keeps the earlier entries. For
// a repeated id the first entry wins and the later one is skipped.
void ServerResponseRegister::SetBasicPlayersInfo(const std::vector<RegisterStudent>& arrayPlayers) {
  for (const auto& player : arrayPlayers) {
    if (!player.studentId || FindPlayer(*player.studentId) != nullptr) continue;  // checked by the caller
    PlayerRegisterInfo info;
    info.idUserAtServer = *player.studentId;
    info.name = player.name.value_or("");
    info.surname = player.surname.value_or("");
    info.leftHanded = false;  // the registration answer's "zurdo" is not read
    dictPlayersInfo.emplace_back(*player.studentId, std::move(info));
  }
}

// Replaces the costume list of each player named. The first record with no id or an unknown one
// ends the pass, so players handled before it keep their new lists and later ones stay untouched.
void ServerResponseRegister::SetCostumesEquippedByPlayers(
    const std::vector<RegisterCostumes>& arrayCostumesEquippedByPlayers) {
  for (const auto& costumes : arrayCostumesEquippedByPlayers) {
    PlayerRegisterInfo* player = costumes.idUser ? FindPlayer(*costumes.idUser) : nullptr;
    if (player == nullptr) {
      engine::Log::Error(
          "[ServerResponseRegister] ERROR: No concuerdan los ids de usuarios enviados en el campo STUDENTS "
          "con "
          "los enviados en el campo COSTUMES");
      return;
    }
    // Body first, then face, then the other parts when worn.
    std::vector<std::string> list;
    // Body and face are added even when absent, as empty strings, which fixes them at positions 0
    // and 1. With cuerpo "b1", no cara and gorro "g2" the list is "b1", "", "g2".
    list.push_back(costumes.cuerpo.value_or(""));
    list.push_back(costumes.cara.value_or(""));
    AddIfPresent(list, costumes.traje);
    AddIfPresent(list, costumes.pelo);
    AddIfPresent(list, costumes.barba);
    AddIfPresent(list, costumes.gafas);
    AddIfPresent(list, costumes.gorro);
    AddIfPresent(list, costumes.accesorio);
    player->costumesEquipped = std::move(list);
  }
}

// The pointer leads into the vector's own storage, so it must not be kept across a call that adds
// players.
PlayerRegisterInfo* ServerResponseRegister::FindPlayer(const std::string& idUserAtServer) {
  for (auto& [id, info] : dictPlayersInfo) {
    if (id == idUserAtServer) return &info;
  }
  return nullptr;
}

}  // namespace Tavol_Server

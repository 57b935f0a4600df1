/*
 * Carries the typed answers of student login, parent login and registration. Each answer hands its
 * status and error record to ServerResponse and keeps its own values beside them. The login
 * answers store what they are given, while the registration answer reshapes two server lists into
 * one entry per player as it is constructed. Values are stored whatever the status, so a reader
 * looks at HasErrors first.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/protocol/JsonShapes.h"
#include "app/protocol/ServerResponse.h"

namespace Tavol_Server {

// The texts are taken by value and moved in, so the answer owns its strings and depends on no
// parser buffer.
struct ServerResponseLoginStudent : ServerResponse {
  ServerResponseLoginStudent(ServerResponseStatus status, std::string studentIdValue,
                             std::int32_t robotScoreValue, std::string lastUpdateValue,
                             std::optional<ServerErrorData> errorDataValue)
      : ServerResponse(status, std::move(errorDataValue)),
        studentId(std::move(studentIdValue)),
        robotScore(robotScoreValue),
        lastUpdate(std::move(lastUpdateValue)) {}
  std::string studentId;
  std::int32_t robotScore = 0;
  std::string lastUpdate;
};

// The players list is optional so that "no list" stays distinct from a list with no players in it.
struct ServerResponseLoginParent : ServerResponse {
  ServerResponseLoginParent(ServerResponseStatus status, std::int32_t serverCodeValue,
                            std::string userIdValue, std::string tokenValue, std::string emailValue,
                            std::string idCurrentPlayerValue,
                            std::optional<std::vector<RegisterStudent>> playersValue,
                            std::optional<ServerErrorData> serverErrorData)
      : ServerResponse(status, std::move(serverErrorData)),
        serverCode(serverCodeValue),
        userId(std::move(userIdValue)),
        token(std::move(tokenValue)),
        email(std::move(emailValue)),
        idCurrentPlayer(std::move(idCurrentPlayerValue)),
        players(std::move(playersValue)) {}
  std::int32_t serverCode = -1;
  std::string userId;
  std::string token;  // the session token: never logged
  std::string email;
  // Stored as given; the constructor does not check that this id occurs in players.
  std::string idCurrentPlayer;
  std::optional<std::vector<RegisterStudent>> players;  // absent unless successful
};

// One player's share of a registration answer, filled in two steps: identity from the student
// record, then costumes from the costume record with the same id.
struct PlayerRegisterInfo {
  std::string idUserAtServer;
  std::string name;
  std::string surname;
  bool leftHanded = false;
  // Position 0 is the body and position 1 the face, either possibly empty. From position 2 on only
  // worn parts are listed, so a position there does not tell which part it is. Stays empty until a
  // costume record is matched.
  std::vector<std::string> costumesEquipped;
};

// Players by server id, in the order the server listed them.
using PlayersInfoMap = std::vector<std::pair<std::string, PlayerRegisterInfo>>;

struct ServerResponseRegister : ServerResponse {
  ServerResponseRegister(ServerResponseStatus status, std::int32_t serverCodeValue, std::string userIdValue,
                         std::string tokenValue, std::string emailValue,
                         const std::vector<RegisterStudent>& arrayPlayers,
                         const std::vector<RegisterCostumes>& arrayCostumesEquippedByPlayers,
                         std::optional<ServerErrorData> serverErrorData);

  // True when every player has a server id and no id repeats (SetBasicPlayersInfo needs that).
  static bool PlayersHaveDistinctIds(const std::vector<RegisterStudent>& arrayPlayers);
  // Must run before SetCostumesEquippedByPlayers, which can only fill entries that already exist.
  void SetBasicPlayersInfo(const std::vector<RegisterStudent>& arrayPlayers);
  void SetCostumesEquippedByPlayers(const std::vector<RegisterCostumes>& arrayCostumesEquippedByPlayers);
  // Searches from the front and returns null for an unknown id. The caller may write through the
  // pointer, but adding players can invalidate it.
  PlayerRegisterInfo* FindPlayer(const std::string& idUserAtServer);

  std::int32_t serverCode = -1;
  std::string userId;
  std::string token;  // the session token: never logged
  std::string email;
  PlayersInfoMap dictPlayersInfo;
};

}  // namespace Tavol_Server

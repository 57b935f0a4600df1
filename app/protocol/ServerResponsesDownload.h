#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Utils.h"
#include "app/protocol/JsonShapes.h"
#include "app/protocol/ServerResponse.h"

namespace Tavol_Server {

// The numbers as the server sent them, wider than the stored ones: the storage checks their ranges.
struct ProgressData {
  ProgressData(std::int64_t cursoValue, std::string slotIdValue, std::int64_t numExercisesCompletedValue,
               std::int64_t numComodinesValue, std::int64_t areaIdValue, std::string lastUpdateValue = {})
      : curso(cursoValue),
        slotId(std::move(slotIdValue)),
        numExercisesCompleted(numExercisesCompletedValue),
        numComodines(numComodinesValue),
        areaId(areaIdValue),
        lastUpdate(std::move(lastUpdateValue)) {}
  std::int64_t curso = 0;
  std::string slotId;
  std::int64_t numExercisesCompleted = 0;
  std::int64_t numComodines = 0;
  std::int64_t areaId = 0;
  // The date of the change the server holds for the row ("MM/dd/yyyy HH:mm:ss"); empty when not sent.
  std::string lastUpdate;
};

// Has no constructor and is built by position, so reordering or inserting members changes what
// each value means where it is created.
struct CostumesAvailablesData {
  std::string idCostumeItem;
  std::string dateWhenAvailable;
  std::int32_t category = 0;
  bool equippedByDefault = false;
};

// Everything the server holds about one player.
struct ServerResponseAllUserData : ServerResponse {
  // The user record and the equipped costumes are optional and handled independently: either may
  // be absent while the other parts are still filled.
  ServerResponseAllUserData(ServerResponseStatus status, const std::optional<JsonUserData>& userData,
                            const std::vector<JsonProgress>& arrayProgressData,
                            const std::optional<RegisterCostumes>& costumesEquipped,
                            const std::vector<JsonCostumesAvailables>& arrayCostumesAvailables,
                            std::optional<ServerErrorData> errorDataValue);

  std::string studentId;
  std::int64_t robotScore = 0;  // as sent; range-checked before it is stored
  std::string lastUpdate;
  std::string name;
  std::string surname;
  // The answer held no readable name (surname): missing, or refused as too long. The device then keeps
  // the one it has.
  bool nameMissing = false;
  bool surnameMissing = false;
  std::int32_t zurdo = 0;
  std::vector<ProgressData> listProgressData;
  // The server dates each progress row (ProgressData::lastUpdate): what it holds can be told apart from
  // what a device changed since. Without it the server's data is taken whole.
  bool progressDated = false;
  // The date of the player's last reset at the server ("MM/dd/yyyy HH:mm:ss"); empty when not sent.
  std::string resetDate;
  // Face at position 0 and body at position 1, then only the parts worn. Empty when no costume
  // record came, which differs from two empty strings when the record came without either.
  std::vector<std::string> listCostumesEquipped;
  std::vector<CostumesAvailablesData> listCostumesAvailablesByUsers;
};

struct ServerResponseLastUpdateDate : ServerResponse {
  // Reads the date text in the stored form; any other text gives the minimum date.
  ServerResponseLastUpdateDate(ServerResponseStatus status, std::int32_t serverCodeValue,
                               const std::string& dateText, std::optional<ServerErrorData> serverErrorData);
  std::int32_t serverCode = 0;
  // A text that cannot be read does not alter the status, so HasErrors says nothing about whether
  // this date was parsed.
  Tavol_Utils::DateTime date;
};

// A slot to reinforce together with the school year it belongs to.
struct RefuerzoInfo {
  RefuerzoInfo(std::string slotIdValue, std::int32_t cursoValue)
      : slotId(std::move(slotIdValue)), curso(cursoValue) {}
  std::string slotId;
  std::int32_t curso = 0;
};

// Makes one entry per record in the order received, without merging repeats. A record with no slot
// id still gives an entry, with an empty slotId, so the list is as long as the input.
struct ServerResponseRefuerzos : ServerResponse {
  ServerResponseRefuerzos(ServerResponseStatus status, const std::vector<JsonRefuerzoInfo>& arrayRefuerzos,
                          std::optional<ServerErrorData> errorDataValue)
      : ServerResponse(status, std::move(errorDataValue)) {
    for (const auto& refuerzo : arrayRefuerzos) {
      listRefuerzosInfo.emplace_back(refuerzo.slotId.value_or(""), refuerzo.course);
    }
  }
  std::vector<RefuerzoInfo> listRefuerzosInfo;
};

}  // namespace Tavol_Server

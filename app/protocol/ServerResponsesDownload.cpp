/*
 * Turns parsed download shapes into flat answers: optional texts become plain strings, and nested
 * lists become the answer's own. Status and error record go to the ServerResponse base, while the
 * data is copied whatever the status says. Absent parts leave their members or lists untouched.
 */
#include "app/protocol/ServerResponsesDownload.h"

#include "app/protocol/CultureDates.h"
#include "engine/core/Log.h"

namespace Tavol_Server {

namespace {
// Absent and empty ids both mean that nothing is worn on the part, so neither is added.
void AddIfPresent(std::vector<std::string>& list, const std::optional<std::string>& id) {
  if (id && !id->empty()) list.push_back(*id);
}
}  // namespace

ServerResponseAllUserData::ServerResponseAllUserData(
    ServerResponseStatus status, const std::optional<JsonUserData>& userData,
    const std::vector<JsonProgress>& arrayProgressData,
    const std::optional<RegisterCostumes>& costumesEquipped,
    const std::vector<JsonCostumesAvailables>& arrayCostumesAvailables,
    std::optional<ServerErrorData> errorDataValue)
    : ServerResponse(status, std::move(errorDataValue)) {
  if (userData) {
    studentId = userData->studentId.value_or("");
    robotScore = userData->points;
    lastUpdate = userData->lastUpdate.value_or("");
    resetDate = userData->resetDate.value_or("");
    name = userData->name.value_or("");
    surname = userData->surname.value_or("");
    // value_or makes an absent name look like an empty one, so these flags keep the difference: a
    // sent "" leaves nameMissing false, a missing key sets it.
    nameMissing = !userData->name.has_value();
    surnameMissing = !userData->surname.has_value();
    zurdo = userData->zurdo;
  }
  for (const auto& progress : arrayProgressData) {
    // The course goes before the slot id here, the reverse of their order in JsonProgress.
    listProgressData.emplace_back(progress.course, progress.slotId.value_or(""), progress.stars,
                                  progress.comodines, progress.areaId, progress.lastUpdate.value_or(""));
  }
  if (costumesEquipped) {
    // Face first, then body, then the other parts when worn.
    listCostumesEquipped.push_back(costumesEquipped->cara.value_or(""));
    // Face and body are added even when empty, which fixes them at indexes 0 and 1. With face
    // "F1", no body and glasses "G2" the list is "F1", "", "G2"; from index 2 on, position doesn't
    // tell the part.
    listCostumesEquipped.push_back(costumesEquipped->cuerpo.value_or(""));
    AddIfPresent(listCostumesEquipped, costumesEquipped->traje);
    AddIfPresent(listCostumesEquipped, costumesEquipped->pelo);
    AddIfPresent(listCostumesEquipped, costumesEquipped->barba);
    AddIfPresent(listCostumesEquipped, costumesEquipped->gafas);
    AddIfPresent(listCostumesEquipped, costumesEquipped->gorro);
    AddIfPresent(listCostumesEquipped, costumesEquipped->accesorio);
  }
  // Items without an id or date are kept with empty texts, and any nonzero equippedByDefault
  // counts as true.
  for (const auto& item : arrayCostumesAvailables) {
    listCostumesAvailablesByUsers.push_back(
        CostumesAvailablesData{item.idCostumeItem.value_or(""), item.dateWhenAvaliable.value_or(""),
                               item.categorie, item.equippedByDefault != 0});
  }
}

// The date is parsed in the initialiser list, before the body logs the received text and the
// result, so a misread date shows in the log.
ServerResponseLastUpdateDate::ServerResponseLastUpdateDate(ServerResponseStatus status,
                                                           std::int32_t serverCodeValue,
                                                           const std::string& dateText,
                                                           std::optional<ServerErrorData> serverErrorData)
    : ServerResponse(status, std::move(serverErrorData)),
      serverCode(serverCodeValue),
      date(Tavol_Utils::Utils::GetDateFromString(dateText)) {
  engine::Log::Info("Parseando la fecha recibida del server: " + dateText);
  engine::Log::Info("Fecha parseada: " + CultureDates::FormatGeneral(date));
}

}  // namespace Tavol_Server

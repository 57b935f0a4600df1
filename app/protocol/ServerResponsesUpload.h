/*
 * Carries the typed answers of the two save calls, for exercise progress and for a robot session.
 * Both are plain holders: the constructor passes status and error record to ServerResponse and
 * moves the texts into its own fields, with no parsing or checking.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/protocol/ServerResponse.h"

namespace Tavol_Server {

// The fields are set on failure as well as success, so their presence does not prove that the
// progress was saved.
struct ServerResponseSaveProgress : ServerResponse {
  ServerResponseSaveProgress(ServerResponseStatus status, std::string studentCodeValue,
                             std::int32_t idCursoValue, std::string idSlotValue,
                             std::int32_t numSuccessfullExercisesValue, std::string dateValue,
                             std::optional<ServerErrorData> errorDataValue)
      : ServerResponse(status, std::move(errorDataValue)),
        studentCode(std::move(studentCodeValue)),
        idCurso(idCursoValue),
        idSlot(std::move(idSlotValue)),
        numSuccessfullExercises(numSuccessfullExercisesValue),
        date(std::move(dateValue)) {}
  std::string studentCode;
  std::int32_t idCurso = 0;
  std::string idSlot;
  std::int32_t numSuccessfullExercises = 0;
  std::string date;  // when the answer was judged, in the stored date form
};

// The student id and the date are neighbouring strings, so swapping them at a call would compile
// and silently exchange idStudent and lastUpdate.
struct ServerResponseSaveRobotSession : ServerResponse {
  ServerResponseSaveRobotSession(ServerResponseStatus status, std::string studentId, std::string date,
                                 std::optional<ServerErrorData> errorDataValue)
      : ServerResponse(status, std::move(errorDataValue)),
        idStudent(std::move(studentId)),
        lastUpdate(std::move(date)) {}
  std::string idStudent;
  std::string lastUpdate;
};

}  // namespace Tavol_Server

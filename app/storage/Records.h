#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/core/Utils.h"

// The row records that the database operations return: plain values owned by the caller.
namespace Tavol_Storage {

// One player.
struct RecordUser {
  int id = 0;
  std::string idUserAtServer;
  std::string name;
  std::string surname;
  bool leftHanded = false;
  bool connectedToSchool = false;
  std::string dateLastUpdate;
  std::vector<std::string> listCostumeItemsEquipped;
  std::vector<std::string> listCostumeItemsAvailables;
};

// One answered exercise card.
struct RecordExercise {
  RecordExercise() = default;
  RecordExercise(int idCursoValue, std::string idSlotValue, std::string idExerciseValue, bool successfulValue)
      : idCurso(idCursoValue),
        idSlot(std::move(idSlotValue)),
        idExercise(std::move(idExerciseValue)),
        successful(successfulValue) {}
  int idCurso = 0;
  std::string idSlot;
  std::string idExercise;
  bool successful = false;
};

// The progress of one slot.
struct RecordSlotProgress {
  int numExercisesCompleted = 0;
  int numComodines = 0;
};

// A progress row still to be sent to the server.
struct RecordProgressNotUploaded {
  RecordProgressNotUploaded() = default;
  RecordProgressNotUploaded(int idUserValue, int areaValue, int cursoValue, std::string idSlotValue,
                            int numExercisesCompletedValue, int numComodinesValue)
      : idUser(idUserValue),
        area(areaValue),
        curso(cursoValue),
        idSlot(std::move(idSlotValue)),
        numExercisesCompleted(numExercisesCompletedValue),
        numComodines(numComodinesValue) {}
  int idUser = 0;
  int area = 0;
  int curso = 0;
  std::string idSlot;
  int numExercisesCompleted = 0;
  int numComodines = 0;
};

// One owned or worn costume item, with the stored values.
struct RecordCostumeItem {
  std::string idCostumeItem;
  int category = 0;
  int availableFromStart = 0;
  int equippedByDefault = 0;
};

// A won costume item still to be sent to the server.
struct RecordCostumeItemNotUploaded {
  RecordCostumeItemNotUploaded() = default;
  RecordCostumeItemNotUploaded(int idUserValue, std::string idCostumeItemValue, int categoryValue,
                               int availableFromStartValue, int equippedByDefaultValue,
                               std::string dateWhenAvailableValue)
      : idUser(idUserValue),
        idCostumeItem(std::move(idCostumeItemValue)),
        category(categoryValue),
        availableFromStart(availableFromStartValue),
        equippedByDefault(equippedByDefaultValue),
        dateWhenAvailable(std::move(dateWhenAvailableValue)) {}
  int idUser = 0;
  std::string idCostumeItem;
  int category = 0;
  int availableFromStart = 0;
  int equippedByDefault = 0;
  std::string dateWhenAvailable;
};

// A player's robot row.
struct RecordRobot {
  RecordRobot() = default;
  RecordRobot(int idUserValue, int idLastSessionValue, int scoreValue,
              Tavol_Utils::DateTime dateLastSessionValue, Tavol_Utils::DateTime dateLastScoreCheckValue)
      : idUser(idUserValue),
        score(scoreValue),
        idLastSession(idLastSessionValue),
        dateLastSession(dateLastSessionValue),
        dateLastScoreCheck(dateLastScoreCheckValue) {}
  int idUser = 0;
  int score = 0;
  int idLastSession = 0;
  Tavol_Utils::DateTime dateLastSession = Tavol_Utils::Utils::GetDateMinValue();
  Tavol_Utils::DateTime dateLastScoreCheck = Tavol_Utils::Utils::GetDateMinValue();
};

// A player's latest robot session; built from no row it keeps the zero values.
struct RecordLastRobotSession {
  int idUser = 0;
  std::string idUserAtServer;
  int score = 0;
  Tavol_Utils::DateTime dateLastSession = Tavol_Utils::Utils::GetDateMinValue();
  int idCurso = 0;
  int numExercisesCompleted = 0;
  std::string idSlotRefuerzo;
  std::vector<std::string> listIdSlotsFailed;
};

// The signed-in parent account; `token` is the protected form, never the sign-in token itself.
struct RecordLoggedUser {
  RecordLoggedUser() = default;
  RecordLoggedUser(std::string idUserValue, std::string emailValue, std::string tokenValue)
      : idUser(std::move(idUserValue)), email(std::move(emailValue)), token(std::move(tokenValue)) {}
  std::string idUser;
  std::string email;
  std::string token;
};

}  // namespace Tavol_Storage

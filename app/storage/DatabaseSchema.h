#pragma once

#include <array>
#include <string>
#include <string_view>

namespace Tavol_Storage {

// The statements that create a database, in the order they run. The Version table statement is split
// around the schema version, which becomes the default of its one column.
namespace DatabaseSchema {

// idUser is SQLite's row id, so an insert that leaves it out gets a free number. The table does
// not limit currentSelected to one player; with two selected, the current-user views return the
// rows of both.
inline constexpr std::string_view kCreateTableUsers =
    "CREATE TABLE IF NOT EXISTS 'Users' (  'idUser' INTEGER PRIMARY KEY NOT NULL,  'idUserAtServer' TEXT "
    "DEFAULT NULL,  'name' TEXT NOT NULL,  'surname' TEXT NOT NULL,  'leftHanded' INTEGER NOT NULL,  "
    "'connectedToSchool' INTEGER NOT NULL DEFAULT 0,  'currentSelected' INTEGER NOT NULL,  'lastUpdate' "
    "TEXT,  'notUploaded' INTEGER NOT NULL DEFAULT 0);";

inline constexpr std::string_view kCreateTableCostumesAvailables =
    "CREATE TABLE IF NOT EXISTS 'CostumesAvailables' (  'idCostumeItem' TEXT NOT NULL, 'category' INTEGER "
    "NOT NULL, 'availableFromStart' INTEGER NOT NULL, 'dateWhenAvailable' TEXT NOT NULL, PRIMARY "
    "KEY(idCostumeItem));";

// The key lets a player own an item once. There is no ON DELETE CASCADE, so with foreign keys
// enforced these rows must go before their player, and the catalogue row must exist before them.
inline constexpr std::string_view kCreateTableCostumesAvailablesByUser =
    "CREATE TABLE IF NOT EXISTS 'CostumesAvailablesByUser' (  'idUser' INTEGER NOT NULL,  'idCostumeItem' "
    "TEXT NOT NULL, 'equippedByDefault' INTEGER DEFAULT 0, 'dateWhenAvailable' TEXT NOT NULL, 'notUploaded' "
    "INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(idUser, idCostumeItem) FOREIGN KEY(idUser) REFERENCES "
    "Users(idUser) FOREIGN KEY(idCostumeItem) REFERENCES CostumesAvailables(idCostumeItem));";

inline constexpr std::string_view kCreateTableCostumesEquippedByUser =
    "CREATE TABLE IF NOT EXISTS 'CostumesEquippedByUser' (  'idCostumeItem' TEXT NOT NULL, 'idUser' INTEGER "
    "NOT NULL, PRIMARY KEY(idCostumeItem, idUser) FOREIGN KEY(idUser) REFERENCES Users(idUser) FOREIGN "
    "KEY(idCostumeItem) REFERENCES CostumesAvailables(idCostumeItem));";

// One row per idUser, idArea, idCurso and idSlot, so saving again has to replace or update it. The
// key may spell IdSlot differently because SQLite ignores case in column names.
inline constexpr std::string_view kCreateTableProgress =
    "CREATE TABLE IF NOT EXISTS 'Progress' (  'idUser' INTEGER NOT NULL,  'idArea' INTEGER NOT NULL,  "
    "'idCurso' INTEGER NOT NULL,  'idSlot' TEXT NOT NULL,  'numComodines' INTEGER NOT NULL,  "
    "'numExercisesSuccessful' INTEGER NOT NULL, 'notUploaded' INTEGER NOT NULL DEFAULT 0, PRIMARY "
    "KEY(idUser, idArea, idCurso, IdSlot), FOREIGN KEY(idUser) REFERENCES Users(idUser) ON DELETE CASCADE);";

inline constexpr std::string_view kCreateTableExercises =
    "CREATE TABLE IF NOT EXISTS 'Exercises' (  'idUser' INTEGER NOT NULL,  'idArea' INTEGER NOT NULL,  "
    "'idCurso' INTEGER NOT NULL,  'idSlot' TEXT NOT NULL,  'idExercise' TEXT NOT NULL, 'successful' INTEGER "
    "NOT NULL,  PRIMARY KEY(idUser, idArea, idCurso, IdSlot, IdExercise), FOREIGN KEY(idUser) REFERENCES "
    "Users(idUser) ON DELETE CASCADE);";

// idLastSession has no foreign key, so SQLite does not check it; a value that matches no session
// keeps the player out of view_last_robot_sessions_for_users.
inline constexpr std::string_view kCreateTableRobot =
    "CREATE TABLE IF NOT EXISTS 'Robot' (  'idUser' INTEGER PRIMARY KEY NOT NULL,  'score' INTEGER NOT NULL, "
    " 'idLastSession' INTEGER NOT NULL,  'dateLastSession' TEXT NOT NULL,  'dateLastScoreCheck' TEXT NOT "
    "NULL,  'notUploaded' INTEGER NOT NULL DEFAULT 0, FOREIGN KEY(idUser) REFERENCES Users(idUser) ON DELETE "
    "CASCADE);";

inline constexpr std::string_view kCreateTableRobotSessions =
    "CREATE TABLE IF NOT EXISTS 'RobotSessions' (  'idUser' INTEGER NOT NULL,  'idRobotSession' INTEGER "
    "PRIMARY KEY NOT NULL,  'date' TEXT NOT NULL,  'idCurso' INTEGER NOT NULL,  'numExercisesCompleted' "
    "INTEGER NOT NULL,  'idSlotRefuerzo' TEXT,  'notUploaded' INTEGER NOT NULL DEFAULT 0, FOREIGN "
    "KEY(idUser) REFERENCES Users(idUser) ON DELETE CASCADE);";

// There is no key, so a slot listed twice for a session is stored twice.
inline constexpr std::string_view kCreateTableRobotSlotsFailedBySession =
    "CREATE TABLE IF NOT EXISTS 'RobotSlotsFailedBySession' (  'idRobotSession' INTEGER NOT NULL,  'idSlot' "
    "TEXT NOT NULL,  FOREIGN KEY(idRobotSession) REFERENCES RobotSessions(idRobotSession) ON DELETE "
    "CASCADE);";

// idUser is text here and does not refer to Users. The token may be NULL, for an account whose
// token could not be protected.
inline constexpr std::string_view kCreateTableLoggedUser =
    "CREATE TABLE IF NOT EXISTS 'LoggedUser' (  'idUser' TEXT NOT NULL PRIMARY KEY,  'email' TEXT NOT NULL,  "
    "'token' TEXT );";

inline constexpr std::string_view kCreateTableVersionStart =
    "CREATE TABLE IF NOT EXISTS 'Version' (  'version' TEXT NOT NULL DEFAULT '";

inline constexpr std::string_view kCreateTableLastUpdate =
    "CREATE TABLE IF NOT EXISTS 'LastUpdate' (  'date' TEXT NOT NULL);";

inline constexpr std::string_view kCreateTableVersionEnd = "');";

// The version comes from the column default, so the table must exist first; each run adds another
// row.
inline constexpr std::string_view kInsertVersionRow = "INSERT INTO Version DEFAULT VALUES;";

// One row per worn item: a player wearing 3 items gives 3 rows. The inner joins give no row for a
// player who wears nothing and skip worn ids the catalogue lacks.
inline constexpr std::string_view kCreateViewCurrentUserWithCostumeEquipped =
    "CREATE VIEW view_current_user_with_costume_equipped AS SELECT Users.idUser, idUserAtServer, name, "
    "surname, connectedToSchool, leftHanded,  CostumesEquippedByUser.idCostumeItem, category, "
    "availableFromStart FROM Users inner join CostumesEquippedByUser ON Users.idUser = "
    "CostumesEquippedByUser.idUser inner join CostumesAvailables ON CostumesEquippedByUser.idCostumeItem = "
    "CostumesAvailables.idCostumeItem WHERE Users.currentSelected=1;";

// Both costume tables have a dateWhenAvailable, so it is qualified; this one is the player's own
// date.
inline constexpr std::string_view kCreateViewCurrentUserWithAllAvailableCostumes =
    "CREATE VIEW view_current_user_with_all_available_costumes AS SELECT Users.idUser, "
    "CostumesAvailablesByUser.idCostumeItem, category, availableFromStart, equippedByDefault, "
    "CostumesAvailablesByUser.dateWhenAvailable FROM Users inner join CostumesAvailablesByUser ON "
    "Users.idUser = CostumesAvailablesByUser.idUser inner join CostumesAvailables ON "
    "CostumesAvailablesByUser.idCostumeItem = CostumesAvailables.idCostumeItem WHERE "
    "Users.currentSelected=1;";

// Without idUserAtServer, name is column 1 here but column 2 in the current-user view, which
// matters to code reading by position.
inline constexpr std::string_view kCreateViewAllUsersWithCostumesEquipped =
    "CREATE VIEW view_all_users_with_costumes_equipped AS SELECT Users.idUser, Users.name, Users.surname, "
    "connectedToSchool, leftHanded,  CostumesEquippedByUser.idCostumeItem, category, availableFromStart FROM "
    "Users inner join CostumesEquippedByUser ON Users.idUser = CostumesEquippedByUser.idUser inner join "
    "CostumesAvailables ON CostumesEquippedByUser.idCostumeItem = CostumesAvailables.idCostumeItem;";

inline constexpr std::string_view kCreateViewAllUsersWithAvailableCostumes =
    "CREATE VIEW view_all_users_with_available_costumes AS SELECT Users.idUser, name, surname, leftHanded, "
    "CostumesAvailablesByUser.idCostumeItem, category, availableFromStart, equippedByDefault, "
    "CostumesAvailablesByUser.dateWhenAvailable FROM Users inner join CostumesAvailablesByUser ON "
    "Users.idUser = CostumesAvailablesByUser.idUser inner join CostumesAvailables ON "
    "CostumesAvailablesByUser.idCostumeItem = CostumesAvailables.idCostumeItem;";

// The LEFT join keeps a session without failed slots as one row with NULL in IdSlotFailed; 2
// failed slots give 2 rows. notUploaded is the mark of the Robot row, not of the session.
inline constexpr std::string_view kCreateViewLastRobotSessionsForUsers =
    "CREATE VIEW view_last_robot_sessions_for_users AS SELECT Users.idUser, Users.idUserAtServer, "
    "Robot.score, Robot.dateLastSession, RobotSessions.idCurso, RobotSessions.numExercisesCompleted, "
    "RobotSessions.idSlotRefuerzo, RobotSlotsFailedBySession.idSlot as IdSlotFailed, Robot.notUploaded FROM "
    "Users INNER join Robot ON users.idUser = Robot.idUser  INNER JOIN RobotSessions on Robot.idLastSession "
    "= RobotSessions.idRobotSession LEFT join RobotSlotsFailedBySession on Robot.idLastSession = "
    "RobotSlotsFailedBySession.idRobotSession;";

inline std::string CreateTableVersion(std::string_view version) {
  return std::string(kCreateTableVersionStart) + std::string(version) + std::string(kCreateTableVersionEnd);
}

// No view reads from another, so their order is free.
inline constexpr std::array<std::string_view, 5> kCreateViews = {
    kCreateViewCurrentUserWithCostumeEquipped, kCreateViewCurrentUserWithAllAvailableCostumes,
    kCreateViewAllUsersWithCostumesEquipped, kCreateViewAllUsersWithAvailableCostumes,
    kCreateViewLastRobotSessionsForUsers};

}  // namespace DatabaseSchema
}  // namespace Tavol_Storage

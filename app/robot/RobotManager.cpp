/*
 * Keeps robotInfo in step with the stored robot. Start fetches the level list if the scene gave
 * none, and FinishStart then reads the robot, applies the loss for missed days and reports the
 * manager as loaded. From then on changes go to storage first and robotInfo is rebuilt from there,
 * by the method that wrote or by the storage change event. The level is worked out from the score
 * at every rebuild, so listRobotLevels has to be filled and sorted before the first read.
 */
#include "app/robot/RobotManager.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include "app/content/ContentDefinitions.h"
#include "app/core/AppManager.h"
#include "app/players/UserManager.h"
#include "app/storage/StorageManager.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"

namespace Tavol_Robot {
namespace {

using Tavol_Storage::StorageManager;
using Tavol_Utils::DateTime;
using Tavol_Utils::Utils;

// Whole 24-hour periods from `from` to `to`, the fraction dropped.
long long WholeDaysBetween(DateTime from, DateTime to) {
  // The cast truncates toward zero: 47 hours give 1, and a `to` a few hours before `from` gives 0.
  return std::chrono::duration_cast<std::chrono::days>(to - from).count();
}

// The penalty for d whole days since the last session: nothing for one day, then 5 per day after the first.
int PenaltyForDays(long long days) {
  if (days < 2) {
    return 0;
  }
  // Two days cost 5 points, three cost 10. The product is worked out in long long and capped
  // before the cast, so a very old date cannot overflow the int.
  const long long penalty = 5 * days - 5;
  return penalty > 1000000000 ? 1000000000 : static_cast<int>(penalty);
}

}  // namespace

void RobotManager::Awake() { RegisterInstance(); }

void RobotManager::OnEnable() {
  if (StorageManager* storage = StorageManager::Instance()) {
    // The lambda holds `this`, so the connection is kept for OnDisable to cut. If no storage
    // manager exists at this moment, changes go unheard until the next enable.
    storageConnection_ = storage->eventOnUserDataChangedAtBBDD.Connect([this] { OnUserDataUpdated(); });
  }
}

void RobotManager::OnDisable() { storageConnection_.Disconnect(); }

void RobotManager::Start() {
  engine::Log::Info("Robot manager Start!");
  if (listRobotLevels.empty()) {
    engine::AssetCatalogue* source =
        catalogue != nullptr ? catalogue : Tavol_User::UserManager::FindCatalogue();
    if (source != nullptr) {
      StartTask(LoadLevelsThenStart(source));
      // The task calls FinishStart itself; carrying on here would read the robot before its levels
      // are there.
      return;
    }
  }
  FinishStart();
}

engine::Task RobotManager::LoadLevelsThenStart(engine::AssetCatalogue* source) {
  engine::World* owner = &world();
  // One deadline covers both waits below: if the catalogue takes 7 seconds to open, 3 are left for
  // loading the levels.
  const double deadline = owner->clock().time() + kLevelsLoadTimeout;
  co_await engine::WaitUntil([source, owner, deadline] {
    return source->state() != engine::AssetCatalogue::State::Opening ||
           owner->clock().time() + engine::kTimeEpsilon >= deadline;
  });
  std::vector<std::string> keys;
  // Without a manifest the keys stay empty, the load is skipped and the error line below is
  // written.
  if (const engine::AssetManifest* manifest = source->manifest()) {
    for (const engine::AssetEntry& entry : manifest->entries()) {
      if (entry.type == "RobotLevel_SO") keys.push_back(entry.key);
    }
  }
  if (!keys.empty()) {
    engine::AsyncOperationHandle load = source->LoadAssetsAsync(keys);
    std::function<bool()> doneOrLate = [load, owner, deadline] {
      return load.IsDone() || owner->clock().time() + engine::kTimeEpsilon >= deadline;
    };
    co_await engine::WaitUntil(doneOrLate);
    listAssetsLoaded_.push_back(Tavol_User::RegisterLoad(load));
    listRobotLevels.clear();
    for (auto& level : Tavol_Content::DefinitionsOf<RobotLevel_SO>(load))
      listRobotLevels.push_back(std::move(level));
    // Both level lookups keep the last entry that matches, so they depend on this order: by level,
    // then by range start within a level.
    std::stable_sort(listRobotLevels.begin(), listRobotLevels.end(), [](const auto& a, const auto& b) {
      if (a->level != b->level) return static_cast<int>(a->level) < static_cast<int>(b->level);
      return a->scoreRangeForLevel.x < b->scoreRangeForLevel.x;
    });
  }
  if (listRobotLevels.empty()) {
    engine::Log::Error("[RobotManager] ERROR: No se han podido cargar los niveles del robot del catálogo.");
  }
  // Runs even with an empty list, so start-up always completes; lookups then find nothing and the
  // level becomes PRINCIPIANTE.
  FinishStart();
}

void RobotManager::FinishStart() {
  try {
    // Comes first so that robotInfo is filled even when no points are due; CheckLastRobotSession
    // rebuilds it only after a deduction.
    InitRobotFromStorage();
    CheckLastRobotSession();
  } catch (const std::exception& error) {
    // A database that cannot be read must not hold start-up: the robot stays as far as it was read.
    engine::Log::Error(std::string("[RobotManager] ERROR: No se han podido leer los datos del robot: ") +
                       error.what());
  }
  // Outside the try block, so it is reached after a caught error too.
  SetLoaded();
}

// The user manager's player takes precedence; storage is asked only when there is no user manager,
// and 0 is the answer when neither exists.
int RobotManager::CurrentUserId() {
  if (const Tavol_User::UserManager* users = Tavol_User::UserManager::Instance()) {
    return users->Info.Id;
  }
  if (StorageManager* storage = StorageManager::Instance()) {
    return storage->GetIdForCurrentUser();
  }
  return 0;
}

void RobotManager::InitRobotFromStorage() {
  std::optional<Tavol_Storage::RecordRobot> record;
  if (StorageManager* storage = StorageManager::Instance()) {
    record = storage->GetRobotData(CurrentUserId());
  } else {
    engine::Log::Error("[RobotManager] ERROR: No hay StorageManager para leer los datos del robot.");
  }
  int score = 0;
  DateTime dateLastSession = Utils::GetDateMinValue();
  DateTime dateLastScoreCheck = Utils::GetDateMinValue();
  if (record) {
    score = record->score;
    dateLastSession = record->dateLastSession;
    dateLastScoreCheck = record->dateLastScoreCheck;
  } else {
    engine::Log::Info("No tengo datos del robot!!!");
  }
  // A player without a record goes through the same path with score 0 and minimum dates, so
  // listeners still get a complete robotInfo.
  const RobotLevel level = GetLevelForScore(score);
  robotInfo = RobotInfo(score, level, GetLevelDescriptionsNoLocalizedForLevel(level), dateLastSession,
                        dateLastScoreCheck);
  // Raised last, so listeners already read the new values.
  eventOnRobotInfoChanged.Invoke();
}

void RobotManager::CheckLastRobotSession() {
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) {
    return;
  }
  const int userId = CurrentUserId();
  const std::optional<Tavol_Storage::RecordRobot> record = storage->GetRobotData(userId);
  // No robot, or a robot taken over from the server without a session on this device: nothing to lose.
  if (!record || record->dateLastSession == Utils::GetDateMinValue()) {
    return;
  }
  const DateTime now = Utils::GetCurrentDate();
  // Looks at elapsed time, not the calendar: a check made 20 hours ago, though yesterday, still
  // ends the method here.
  if (WholeDaysBetween(record->dateLastScoreCheck, now) == 0) {
    return;
  }
  // Counted from the last session. After 3 whole days the penalty is 10, so a score of 12 becomes
  // 2 and a score of 8 stops at 0.
  const int penalty = PenaltyForDays(WholeDaysBetween(record->dateLastSession, now));
  if (penalty >= 1) {
    engine::Log::Warning("Se van a restar " + std::to_string(penalty) + " de la puntuación del robot");
    const int newScore = std::max(0, record->score - penalty);
    storage->UpdateRobotScore(userId, newScore);
    // The lower score may belong to a lower level, so everything derived from it is rebuilt.
    InitRobotFromStorage();
    return;
  }
  // Fewer than 2 whole days cost nothing, so the score stays and only the check is recorded.
  storage->UpdateRobotLastScoreCheckForUser(userId);
}

// With range starts 0, 100 and 200, a score of 150 passes the first two and keeps the second; 5000
// keeps the third, since no upper end is tested. Null entries are skipped. The pointer belongs to
// listRobotLevels and lasts only as long as the entry is held there.
const RobotLevel_SO* RobotManager::GetLevelInfoForScore(int score) const {
  const RobotLevel_SO* candidate = nullptr;
  for (const auto& entry : listRobotLevels) {
    if (entry && entry->scoreRangeForLevel.x <= static_cast<float>(score)) {
      candidate = entry.get();
    }
  }
  if (candidate == nullptr) {
    engine::Log::Error(
        "[RobotManager] ERROR: No se ha encontrado informacion de nivel de robot para la puntuación: " +
        std::to_string(score));
  }
  return candidate;
}

// With entries for levels 1, 2 and 4, asking for level 3 gives the entry of level 2. If a level
// has several entries, the one with the highest range start wins.
const RobotLevel_SO* RobotManager::GetLevelInfoForLevel(RobotLevel level) const {
  const RobotLevel_SO* candidate = nullptr;
  for (const auto& entry : listRobotLevels) {
    if (entry && static_cast<int>(entry->level) <= static_cast<int>(level)) {
      candidate = entry.get();
    }
  }
  if (candidate == nullptr) {
    engine::Log::Error(
        "[RobotManager] ERROR: No se ha encontrado informacion de nivel de robot para el nivel: " +
        RobotLevelName(level));
  }
  return candidate;
}

RobotLevel RobotManager::GetLevelForScore(int score) const {
  const RobotLevel_SO* entry = GetLevelInfoForScore(score);
  return entry != nullptr ? entry->level : RobotLevel::PRINCIPIANTE;
}

Tavol_Language::TranslationList RobotManager::GetLevelDescriptionsNoLocalizedForScore(int score) const {
  const RobotLevel_SO* entry = GetLevelInfoForScore(score);
  return entry != nullptr ? entry->levelDescription : Tavol_Language::TranslationList{};
}

Tavol_Language::TranslationList RobotManager::GetLevelDescriptionsNoLocalizedForLevel(
    RobotLevel level) const {
  const RobotLevel_SO* entry = GetLevelInfoForLevel(level);
  return entry != nullptr ? entry->levelDescription : Tavol_Language::TranslationList{};
}

Tavol_Content::Curso RobotManager::GetCursoForCurrentLevel() const {
  const int level = static_cast<int>(robotInfo.level);
  if (level >= 1 && level <= 6) {
    // Curso Primero = 1 .. Sexto = 6, the same numbers as the levels.
    return static_cast<Tavol_Content::Curso>(level);
  }
  engine::Log::Error("[RobotManager] ERROR: No se ha encontrado un curso para el actual nivel del robot: " +
                     RobotLevelName(robotInfo.level));
  return static_cast<Tavol_Content::Curso>(1);
}

bool RobotManager::CanTrainToday() const {
  // Today is cut to midnight: a session yesterday at 23:50 lies before it and allows training, one
  // today at 08:00 does not.
  const DateTime today = std::chrono::floor<std::chrono::days>(Utils::GetCurrentDate());
  const bool canTrain = today > robotInfo.dateLastSession;
  engine::Log::Info("Ultima sesion con el robot: " + Utils::GetDateAsString(robotInfo.dateLastSession));
  engine::Log::Info("Fecha de hoy: " + Utils::GetDateAsString(today));
  engine::Log::Info(std::string("Puedes entrenar: ") + (canTrain ? "True" : "False"));
  return canTrain;
}

void RobotManager::SaveSession(int score, int numExercisesCompleted, const std::string& idSlotRefuerzo,
                               const std::vector<std::string>& listSlotsWithFails) {
  GetLevelInfoForScore(score);
  StorageManager* storage = StorageManager::Instance();
  if (storage == nullptr) {
    engine::Log::Error("[RobotManager] ERROR: No hay StorageManager para guardar la sesion del robot.");
    return;
  }
  const Tavol_Utils::AppManager* app = Tavol_Utils::AppManager::Instance();
  // Without an app manager the session is filed under course 1.
  const int curso = app != nullptr ? static_cast<int>(app->Curso()) : 1;
  storage->SaveRobotSession(CurrentUserId(), curso, numExercisesCompleted, idSlotRefuerzo, score,
                            listSlotsWithFails);
  // Score and dates are read back from storage rather than taken from the arguments, so robotInfo
  // matches what is stored.
  InitRobotFromStorage();
}

void RobotManager::OnUserDataUpdated() { InitRobotFromStorage(); }

}  // namespace Tavol_Robot

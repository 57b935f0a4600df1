/*
 * Drives the exercise viewer from scripts and checks what it shows. A command is a step function
 * that runs again while it returns Running; progress between steps lives in ctx.memory, and what
 * must outlast one command lives in the world's services. Opening a slot loads its definition and
 * sets the app state before the scene change. Waiting and answering look up the live session, take
 * its card and tap the objects a finger would. A right answer records how many cards had been
 * shown, so the next wait can tell a new card from the one just answered.
 */
#include "app/viewer/ViewerScriptCommands.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <string>
#include <vector>

#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/content/FichaTest_SO.h"
#include "app/content/FichaVerbForms_SO.h"
#include "app/content/Slot_SO.h"
#include "app/core/AppManager.h"
#include "app/core/ScreenServices.h"
#include "app/core/ScriptTaps.h"
#include "app/players/UserManager.h"
#include "app/storage/StorageManager.h"
#include "app/viewer/BtnCheckController.h"
#include "app/viewer/VisorFichasScene.h"
#include "app/viewer/VisorFichasTesting_SC.h"
#include "app/viewer/VisorFichas_SC.h"
#include "app/viewer/VisorFichas_UI.h"
#include "app/viewer/buttons/FichaSelectionWithButtonsController.h"
#include "app/viewer/buttons/SelectionButtonItemController.h"
#include "app/viewer/framework/FichaAssets.h"
#include "app/viewer/framework/FichaFadeController.h"
#include "app/viewer/framework/FichaViewController.h"
#include "app/viewer/images/FichaSelectionWithImagesController.h"
#include "app/viewer/images/SelectionImageItemController.h"
#include "app/viewer/panels/ComodinesController.h"
#include "app/viewer/robot/VisorFichasRobot_SC.h"
#include "app/viewer/test/BtnAnswerController.h"
#include "app/viewer/test/BtnKeypadController.h"
#include "app/viewer/test/FichaTestController.h"
#include "app/viewer/test/KeypadController.h"
#include "app/viewer/verbs/FichaVerbFormsController.h"
#include "app/viewer/verbs/FichaVerbFormsUIController.h"
#include "app/viewer/verbs/VerbOptionController.h"
#include "engine/app/ScriptRunner.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/World.h"
#include "engine/input/EventSystem.h"
#include "engine/render/Screen.h"
#include "engine/render/UiGeometry.h"
#include "engine/widgets/CanvasGroup.h"

namespace Tavol_Visores {

using Tavol_Utils::GoToScene;

using engine::ScriptContext;
using engine::ScriptStatus;

namespace {

constexpr double kDefaultTimeout = 30;

// The index is the place of the optional timeout in the command's own arguments, so it differs
// between commands: 0 for wait-card, 1 where a required word comes first.
double TimeoutArg(const ScriptContext& ctx, std::size_t index) {
  return Tavol_Utils::TimeoutArgument(ctx, index, kDefaultTimeout);
}

// All three are needed together: the commands that call this read the selected player or write app
// state right after it turns true.
bool ManagersReady() {
  return Tavol_Utils::AppManager::IsInitialized() && Tavol_Storage::StorageManager::IsInitialized() &&
         Tavol_User::UserManager::IsInitialized();
}

// A finger on the centre of the object.
bool Tap(engine::World& world, engine::GameObject& object) { return Tavol_Utils::TapObject(world, object); }

// The robot session counts only while it holds a card, because it exists in the slot scene in both
// modes. The result can be null even when a session is found, so callers must check it.
FichaController* CurrentCard(engine::World& world) {
  // The slot session and the robot session share the screen; only the one of the current mode has a card.
  if (auto* robot = world.FindObjectOfType<Tavol_Robot::VisorFichasRobot_SC>();
      robot && robot->fichaController())
    return robot->fichaController();
  if (auto* session = world.FindObjectOfType<VisorFichas_SC>()) return session->fichaController();
  if (auto* testing = world.FindObjectOfType<VisorFichasTesting_SC>()) return testing->fichaController();
  return nullptr;
}

// The objects a finger taps to answer the card on screen (before the check button).
std::vector<engine::GameObject*> AnswerTargets(engine::World& world, bool right) {
  // The card's kind is found by dynamic_cast. Buttons, images and tests give at most one object;
  // verb cards give one per row still open. An empty list means there is no card or view, or
  // nothing left to tap.
  std::vector<engine::GameObject*> targets;
  FichaController* card = CurrentCard(world);
  auto* view = world.FindObjectOfType<FichaViewController>();
  if (card == nullptr || view == nullptr) return targets;
  // The definition must be of the kind that matches the controller, since the casts below are used
  // without a null check.
  const auto info = card->GetFichaInfo();
  if (auto* buttons = dynamic_cast<FichaSelectionWithButtonsController*>(card)) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithButtons_SO>(info);
    for (SelectionButtonItemController* b : buttons->Buttons()) {
      // Comparing the match with `right` serves both wishes. With ids 4, 7, 9 and 7 correct, right
      // takes 7, while wrong takes 4, the first whose match is false.
      if ((b->GetId() == def->idItemCorrecto) == right) return {&b->gameObject()};
    }
  } else if (auto* images = dynamic_cast<FichaSelectionWithImagesController*>(card)) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaSelectionWithImages_SO>(info);
    for (SelectionImageItemController* item : images->Items()) {
      // A picture already selected is skipped, so asking again after a tap does not offer the same
      // one twice.
      if ((item->GetId() == def->idItemCorrecto) == right && !item->IsSelected() && item->imgItem) {
        return {item->imgItem.get()};
      }
    }
  } else if (dynamic_cast<FichaTestController*>(card) != nullptr) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaTest_SO>(info);
    KeypadController* keypad = view->keypadController.get();
    if (def->botoneraNumerica) {
      // The answer is stored as text and has to start with a number, or stoi throws. The wrong
      // digit is the next one, wrapping at ten: for 4 it is 5, for 9 it is 0.
      const int digit = std::stoi(def->idRespuestaCorrecta);
      const int wanted = right ? digit : (digit + 1) % 10;
      for (const auto& key : keypad->listKeypadButtons) {
        // The keypad lists three zero keys of different widths at the same spot, so the value
        // alone is not enough: the key must also be active to be the one on screen.
        if (key && key->IsNumericKey() && key->GetValueAsInt() == wanted &&
            key->gameObject().activeInHierarchy()) {
          return {&key->gameObject()};
        }
      }
    } else {
      for (BtnAnswerController* b : keypad->AnswerButtons()) {
        if ((b->Id() == def->idRespuestaCorrecta) == right) return {&b->gameObject()};
      }
    }
  } else if (auto* verbs = dynamic_cast<FichaVerbFormsController*>(card)) {
    const auto def = std::dynamic_pointer_cast<const Tavol_Content::FichaVerbForms_SO>(info);
    const std::vector<VerbOptionController*> options = verbs->Layout()->GetVerbOptionControllers();
    const auto rightIdOf = [&def](const VerbOptionController& option) {
      // The row's option id is used directly as an index into the definition's list, so it has to
      // stay within that list.
      return def->listaOpciones[static_cast<std::size_t>(option.GetIdOption())].idBotonCorrecto;
    };
    // A wrong answer needs one row wrong: once a wrong button is chosen, every other row gets its right one.
    bool wrongChosen = false;
    // Looks at choices made in earlier frames first, because this function is called anew before
    // each tap and keeps no memory of its own.
    for (const VerbOptionController* option : options) {
      const VerbButtonController* selected = option->GetButtonSelected();
      if (selected != nullptr && selected->GetButtonId() != rightIdOf(*option)) wrongChosen = true;
    }
    bool first = true;
    for (VerbOptionController* option : options) {
      // A row already answered (solved, or with a button chosen) needs nothing more.
      if (option->IsOptionSolved() || option->GetButtonSelected() != nullptr) continue;
      const int rightId = rightIdOf(*option);
      // For a wrong answer on three untouched rows, row 1 gets a wrong button and rows 2 and 3
      // their right ones. In the next frame row 1 is skipped and wrongChosen is true, so rows 2
      // and 3 still get right ones.
      const bool pickRight = right || wrongChosen || !first;
      first = false;
      for (VerbButtonController* b : option->Buttons()) {
        // Only a button still OFFLINE qualifies, and the break keeps it to one button per row.
        if ((b->GetButtonId() == rightId) == pickRight && b->status() == TVerbButtonStatus::OFFLINE) {
          targets.push_back(&b->gameObject());
          break;
        }
      }
    }
  }
  return targets;
}

// True once the card has finished loading and its area has finished fading in. A target below 1
// rules the card out even while the drawn alpha is still high, and 0.999 allows for rounding at
// the end of the fade. Without a canvas group the target alone decides.
bool CardShown(engine::World& world) {
  FichaController* card = CurrentCard(world);
  auto* area = world.FindObjectOfType<FichaFadeController>();
  if (card == nullptr || area == nullptr || card->GetStatus() == Tavol_Content::FichaStatus::Loading)
    return false;
  auto* group = area->gameObject().GetComponent<engine::CanvasGroup>();
  return area->targetAlpha() >= 1.0f && (group == nullptr || group->alpha >= 0.999f);
}

// How many cards had been shown when a card was last answered right: the next wait-card waits for a later
// one.
struct AnswerRecord {
  // Starts below any real count, so a record not yet filled in holds back no card.
  int shownWhenAnswered = -1;
  engine::WeakRef<engine::GameObject> screen;  // the viewer that was answered
};

// Names the viewer by the object its session sits on. The robot session needs no case of its own,
// as it is added to the same object as VisorFichas_SC.
engine::GameObject* ViewerScreen(engine::World& world) {
  if (auto* session = world.FindObjectOfType<VisorFichas_SC>()) return &session->gameObject();
  if (auto* testing = world.FindObjectOfType<VisorFichasTesting_SC>()) return &testing->gameObject();
  return nullptr;
}

// Asks the sessions in the same order as CurrentCard, so that the count and the card come from the
// same one.
int CardsShown(engine::World& world) {
  if (auto* robot = world.FindObjectOfType<Tavol_Robot::VisorFichasRobot_SC>();
      robot && robot->fichaController())
    return robot->fichasShown();
  if (auto* session = world.FindObjectOfType<VisorFichas_SC>()) return session->fichasShown();
  if (auto* testing = world.FindObjectOfType<VisorFichasTesting_SC>()) return testing->fichasShown();
  return 0;
}

// Starts the load of a slot definition; the command keeps its handle in the world until done.
struct PendingSlot {
  engine::AsyncOperationHandle handle;
};

// Runs in steps: wait for the managers and the catalogue, start the load, wait for it, then open
// the scene. The timeout is checked first on each step, so it covers the whole command and not
// just the first wait.
ScriptStatus OpenWithSlot(ScriptContext& ctx, bool testing) {
  const double timeout = TimeoutArg(ctx, 1);
  if (ctx.Elapsed() > timeout) return ctx.Fail("timed out waiting for the managers and the catalogue");
  engine::AssetCatalogue* catalogue = ViewerCatalogue(ctx.world);
  if (!ManagersReady() || catalogue == nullptr ||
      catalogue->state() != engine::AssetCatalogue::State::Ready) {
    return ScriptStatus::Running;
  }
  const std::string& which = ctx.args[0];
  auto* pending = ctx.world.services().Find<PendingSlot>();
  // One entry per world, reused by later commands; ctx.memory, not this entry, tells whether the
  // current command has started its load.
  if (pending == nullptr) pending = &ctx.world.services().Emplace<PendingSlot>();
  if (testing && which == "all") {
    std::vector<std::string> ids;
    for (const engine::AssetEntry& entry : catalogue->manifest()->entries()) {
      // rfind with position 0 can match only at the start, which makes this a prefix test: a type
      // beginning with "Ficha" passes, one with it further on does not.
      if (entry.type.rfind("Ficha", 0) == 0) ids.push_back(entry.key);
    }
    VisorFichasTesting_SC::PendingList(ctx.world) = ids;
    GoToScene(ctx.world, kSceneVisorFichasTesting, 0, "", true);
    return ScriptStatus::Done;
  }
  // Empty memory marks the first step after the managers are ready; the pushed value keeps later
  // steps from starting the load again.
  if (ctx.memory.empty()) {
    pending->handle = catalogue->LoadAssetAsync(which);
    ctx.memory.push_back(1);
    return ScriptStatus::Running;
  }
  if (!pending->handle.IsDone()) return ScriptStatus::Running;
  // A failed load and an asset of another type both leave slot null, so they share the failure
  // message below.
  auto result = pending->handle.Succeeded() ? pending->handle.Result() : nullptr;
  auto slot = result != nullptr ? result->As<Tavol_Content::Slot_SO>() : nullptr;
  if (testing && slot == nullptr && result != nullptr &&
      result->As<Tavol_Content::FichaBase_SO>() != nullptr) {
    // One card on its own.
    VisorFichasTesting_SC::PendingList(ctx.world) = {which};
    pending->handle.Release();
    GoToScene(ctx.world, kSceneVisorFichasTesting, 0, "", true);
    return ScriptStatus::Done;
  }
  if (slot == nullptr) {
    pending->handle.Release();
    return ctx.Fail("no slot " + which + " in the catalogue");
  }
  if (testing) {
    // The review viewer takes its cards from this list, so it is filled before the scene is
    // opened.
    VisorFichasTesting_SC::PendingList(ctx.world) = slot->idFichasEnEsteSlot;
    pending->handle.Release();
    GoToScene(ctx.world, kSceneVisorFichasTesting, 0, "", true);
    return ScriptStatus::Done;
  }
  auto* app = Tavol_Utils::AppManager::Instance();
  // The app state goes in before the scene change, because building the viewer reads Mode to
  // choose the back button and the star strip's mode. The slot's fields are read before the handle
  // is released.
  app->SetCurso(static_cast<Tavol_Content::Curso>(slot->curso));
  app->SetArea(Tavol_Content::AreaOf(slot->categoria));
  app->CurrentSlotId = slot->id;
  app->Mode = Tavol_Utils::AppMode::Standard;
  pending->handle.Release();
  GoToScene(ctx.world, kSceneVisorFichas, 0, "", true);
  return ScriptStatus::Done;
}

bool ValidTimeout(const std::vector<std::string>& args, std::size_t index, std::string& error) {
  return Tavol_Utils::ValidTimeoutArgument(args, index, error);
}

}  // namespace

// An entry gives the name, the usage text, the least and greatest number of arguments, a check of
// the arguments (or null) and the step function. The check sees only the words, so anything that
// depends on the world is tested in the step.
void RegisterViewerScriptCommands(engine::ScriptRunner& runner) {
  runner.Register(
      {"open-slot", "open-slot SLOT_ID [TIMEOUT]", 1, 2,
       [](const std::vector<std::string>& args, std::string& error) { return ValidTimeout(args, 1, error); },
       [](ScriptContext& ctx) { return OpenWithSlot(ctx, false); }});
  runner.Register(
      {"open-testing-viewer", "open-testing-viewer SLOT_ID|all [TIMEOUT]", 1, 2,
       [](const std::vector<std::string>& args, std::string& error) { return ValidTimeout(args, 1, error); },
       [](ScriptContext& ctx) { return OpenWithSlot(ctx, true); }});
  runner.Register(
      {"wait-card", "wait-card [TIMEOUT]", 0, 1,
       [](const std::vector<std::string>& args, std::string& error) { return ValidTimeout(args, 0, error); },
       [](ScriptContext& ctx) {
         auto* record = ctx.world.services().Find<AnswerRecord>();
         // A card counts as new if no right answer was recorded, if the viewer is another one than
         // was answered, or if more cards have been shown since. Answered at count 3, it waits for
         // count 4.
         const bool newCard = record == nullptr || record->screen.get() != ViewerScreen(ctx.world) ||
                              CardsShown(ctx.world) > record->shownWhenAnswered;
         // CardShown comes first because it guarantees a card, which the next call dereferences. A
         // completed card is on its way out and does not count.
         if (newCard && CardShown(ctx.world) &&
             CurrentCard(ctx.world)->GetStatus() != Tavol_Content::FichaStatus::Completed) {
           return ScriptStatus::Done;
         }
         // Tested after success, so a card that appears just as the time runs out is still
         // accepted.
         if (ctx.Elapsed() > TimeoutArg(ctx, 0)) return ctx.Fail("timed out; no card on screen");
         return ScriptStatus::Running;
       }});
  runner.Register(
      {"tap-answer", "tap-answer right|wrong [TIMEOUT]", 1, 2,
       [](const std::vector<std::string>& args, std::string& error) {
         if (args[0] != "right" && args[0] != "wrong") {
           error = "right or wrong";
           return false;
         }
         return ValidTimeout(args, 1, error);
       },
       [](ScriptContext& ctx) {
         // memory: [phase] 0 = tap the choices (one per frame), 1 = wait for the check button, 2 = tapped it.
         if (ctx.Elapsed() > TimeoutArg(ctx, 1)) {
           // The message tells where it got stuck: phase "-" means the card was never fully shown,
           // 0 that choices were being tapped, 1 that the check button was awaited.
           auto* check = ctx.world.FindObjectOfType<BtnCheckController>();
           FichaController* card = CurrentCard(ctx.world);
           return ctx.Fail("timed out answering the card " +
                           (card != nullptr ? card->KindName() : std::string("-")) + " (phase " +
                           (ctx.memory.empty() ? std::string("-") : std::to_string(ctx.memory[0])) +
                           ", check shown " + std::to_string(check != nullptr && check->IsShown()) +
                           ", blocked " + std::to_string(check != nullptr && check->blocked()) + ")");
         }
         if (ctx.memory.empty()) {
           if (!CardShown(ctx.world)) return ScriptStatus::Running;
           const std::vector<engine::GameObject*> targets = AnswerTargets(ctx.world, ctx.args[0] == "right");
           if (targets.empty()) return ctx.Fail("nothing to tap on this card");
           ctx.memory.push_back(0);
           // The second memory cell holds the taps still to make, taken once from the card as it
           // first appeared.
           ctx.memory.push_back(static_cast<double>(targets.size()));
         }
         if (ctx.memory[0] == 0) {
           // Tap the next choice still to tap; verb cards need one per option.
           const std::vector<engine::GameObject*> targets = AnswerTargets(ctx.world, ctx.args[0] == "right");
           auto* keypad = ctx.world.FindObjectOfType<KeypadController>();
           const bool isKey =
               keypad != nullptr && !targets.empty() && targets[0]->GetComponent<BtnKeypadController>();
           if (!targets.empty() && ctx.memory[1] > 0) {
             if (!Tap(ctx.world, *targets[0])) return ctx.Fail("cannot tap the answer");
             ctx.memory[1] -= 1;
             // Three open verb rows take the counter from 3 to 2 to 1 to 0, one tap per step, and
             // only at 0 does the phase move on.
             if (!isKey && ctx.memory[1] > 0) return ScriptStatus::Running;
           }
           ctx.memory[0] = 1;
           return ScriptStatus::Running;
         }
         if (ctx.memory[0] == 1) {
           auto* check = ctx.world.FindObjectOfType<BtnCheckController>();
           if (check == nullptr) return ctx.Fail("no check button");
           // Waits until the button has grown to nearly its full size and accepts taps; 0.99
           // leaves room for the end of an easing curve.
           if (!check->IsShown() || check->rect().localScale.x < 0.99f || check->blocked())
             return ScriptStatus::Running;
           if (!Tap(ctx.world, check->gameObject())) return ctx.Fail("cannot tap the check button");
           // Only a right answer is recorded. After a wrong one the same card may stay on screen,
           // and wait-card must not insist on a later one because of it.
           if (ctx.args[0] == "right") {
             auto* record = ctx.world.services().Find<AnswerRecord>();
             if (record == nullptr) record = &ctx.world.services().Emplace<AnswerRecord>();
             record->shownWhenAnswered = CardsShown(ctx.world);
             record->screen = ViewerScreen(ctx.world);
           }
           ctx.memory[0] = 2;
           return ScriptStatus::Running;
         }
         return ScriptStatus::Done;
       }});
  runner.Register({"expect-stars", "expect-stars N", 1, 1, nullptr, [](ScriptContext& ctx) {
                     auto* session = ctx.world.FindObjectOfType<VisorFichas_SC>();
                     if (session == nullptr) return ctx.Fail("no slot session");
                     // Compared as text, so N must be written the way the number prints: "3" can
                     // match, "03" cannot.
                     if (std::to_string(session->numExercisesCompletedWithSuccess()) != ctx.args[0]) {
                       return ctx.Fail("stars are " +
                                       std::to_string(session->numExercisesCompletedWithSuccess()));
                     }
                     return ScriptStatus::Done;
                   }});
  runner.Register({"expect-jokers", "expect-jokers N", 1, 1, nullptr, [](ScriptContext& ctx) {
                     auto* session = ctx.world.FindObjectOfType<VisorFichas_SC>();
                     if (session == nullptr) return ctx.Fail("no slot session");
                     if (std::to_string(session->numComodinesLeft()) != ctx.args[0]) {
                       return ctx.Fail("jokers are " + std::to_string(session->numComodinesLeft()));
                     }
                     return ScriptStatus::Done;
                   }});
  runner.Register(
      {"set-left-handed", "set-left-handed on|off [TIMEOUT]", 1, 2, nullptr, [](ScriptContext& ctx) {
         // The timeout covers only this wait; once the managers are up the change is made in a
         // single step.
         if (!ManagersReady()) {
           if (ctx.Elapsed() > TimeoutArg(ctx, 1)) return ctx.Fail("timed out waiting for the managers");
           return ScriptStatus::Running;
         }
         const bool on = ctx.args[0] == "on";
         auto* storage = Tavol_Storage::StorageManager::Instance();
         auto user = storage->GetCurrentUserInfo();
         if (!user) return ctx.Fail("no selected player");
         // Storage is written first, then the running UserManager is given the same values, along
         // with its present costume items, so that both agree without a reload.
         storage->SaveUserInfo(user->id, user->name, user->surname, on, {});
         auto* users = Tavol_User::UserManager::Instance();
         users->UpdateCurrentUserInfo(user->name, user->surname, on, users->Info.ListCostumeItemsInfo);
         return ScriptStatus::Done;
       }});
  // Another program holding the database's write lock (as a backup tool or a second copy of the game
  // would), from this command until "database-lock off" or the end of the run.
  auto locker = std::make_shared<std::unique_ptr<SQLite::Database>>();
  runner.Register({"database-lock", "database-lock on|off", 1, 1,
                   [](const std::vector<std::string>& args, std::string& error) {
                     if (args[0] == "on" || args[0] == "off") return true;
                     error = "expected on or off";
                     return false;
                   },
                   [locker](ScriptContext& ctx) {
                     auto* storage = Tavol_Storage::StorageManager::Instance();
                     if (storage == nullptr || !Tavol_Storage::StorageManager::IsInitialized()) {
                       return ctx.Fail("no storage manager");
                     }
                     if (ctx.args[0] == "off") {
                       // Destroying the connection closes it, and SQLite then rolls back the open
                       // transaction and frees the lock. Without a held lock this does nothing.
                       locker->reset();
                       return ScriptStatus::Done;
                     }
                     try {
                       auto connection = std::make_unique<SQLite::Database>(
                           storage->databaseManager().getDatabasePath().string(), SQLite::OPEN_READWRITE);
                       // BEGIN EXCLUSIVE takes the lock at once instead of at the first write. The
                       // connection is stored only after that succeeds, so a failed attempt closes
                       // itself and a lock already held stays as it was.
                       connection->exec("BEGIN EXCLUSIVE;");
                       *locker = std::move(connection);
                     } catch (const std::exception& e) {
                       return ctx.Fail(std::string("cannot lock the database: ") + e.what());
                     }
                     return ScriptStatus::Done;
                   }});
  runner.Register({"expect-unsaved", "expect-unsaved yes|no", 1, 1, nullptr, [](ScriptContext& ctx) {
                     const bool unsaved = Tavol_Storage::ProgressCannotBeSaved();
                     if (unsaved != (ctx.args[0] == "yes")) {
                       return ctx.Fail(unsaved ? "changes are waiting to be saved"
                                               : "nothing waits to be saved");
                     }
                     return ScriptStatus::Done;
                   }});
}

// The scenes are registered with or without a runner; a null runner just leaves the commands out.
void RegisterViewer(engine::World& world, engine::ScriptRunner* runner) {
  RegisterViewerScenes(world);
  if (runner != nullptr) RegisterViewerScriptCommands(*runner);
}

}  // namespace Tavol_Visores

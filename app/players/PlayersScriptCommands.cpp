/*
 * Adds three checking commands to the script runner; each reads state, changes nothing and ends in
 * Done or in Fail with a message for the script's author. Two of them fetch the selected player's
 * record from the storage manager, so they test what is stored and not the copy UserManager keeps
 * in memory. The third looks up a live object in the world and asks its UI_Effects.
 */
#include "app/players/PlayersScriptCommands.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/core/UI_Effects.h"
#include "app/storage/StorageManager.h"
#include "engine/app/ScriptRunner.h"
#include "engine/core/World.h"

namespace Tavol_User {

using engine::ScriptContext;
using engine::ScriptStatus;

namespace {

// A missing argument passes here, because the argument counts are given to Register separately.
// The comparison is exact, so "Yes" is refused.
bool ValidYesNo(const std::vector<std::string>& args, std::size_t index, std::string& error) {
  if (args.size() <= index || args[index] == "yes" || args[index] == "no") return true;
  error = "yes or no";
  return false;
}

std::optional<Tavol_Storage::RecordUser> SelectedPlayer() {
  auto* storage = Tavol_Storage::StorageManager::Instance();
  if (storage == nullptr) return std::nullopt;
  return storage->GetCurrentUserInfo();
}

}  // namespace

void RegisterPlayersScriptCommands(engine::ScriptRunner& runner) {
  runner.Register({"expect-player", "expect-player NAME [SURNAME]", 1, 2, nullptr, [](ScriptContext& ctx) {
                     const auto player = SelectedPlayer();
                     if (!player) return ctx.Fail("no selected player in the database");
                     if (player->name != ctx.args[0])
                       return ctx.Fail("the selected player is " + player->name);
                     // The surname counts only when the script gives one; with the name alone, a
                     // player with any surname passes.
                     if (ctx.args.size() > 1 && player->surname != ctx.args[1]) {
                       return ctx.Fail("the surname is \"" + player->surname + "\"");
                     }
                     return ScriptStatus::Done;
                   }});
  runner.Register(
      {"expect-wearing", "expect-wearing ITEM_ID yes|no", 2, 2,
       [](const std::vector<std::string>& args, std::string& error) { return ValidYesNo(args, 1, error); },
       [](ScriptContext& ctx) {
         const auto player = SelectedPlayer();
         if (!player) return ctx.Fail("no selected player in the database");
         const auto& worn = player->listCostumeItemsEquipped;
         const bool wearing = std::find(worn.begin(), worn.end(), ctx.args[0]) != worn.end();
         // Fails when the two truths differ: an item that is worn under "no", or one that is not
         // worn under "yes".
         if (wearing != (ctx.args[1] == "yes")) {
           std::string list;
           for (const std::string& id : worn) list += (list.empty() ? "" : ", ") + id;
           return ctx.Fail(player->name + " wears " + list);
         }
         return ScriptStatus::Done;
       }});
  runner.Register(
      {"expect-pulsing", "expect-pulsing PATH yes|no", 2, 2,
       [](const std::vector<std::string>& args, std::string& error) { return ValidYesNo(args, 1, error); },
       [](ScriptContext& ctx) {
         engine::GameObject* object = ctx.world.FindPath(ctx.args[0]);
         // The argument is tried as a path first and then, if that finds nothing, through Find.
         if (object == nullptr) object = ctx.world.Find(ctx.args[0]);
         if (object == nullptr) return ctx.Fail("no object " + ctx.args[0]);
         const auto* effects = object->GetComponent<Tavol_UI::UI_Effects>();
         // An object without UI_Effects counts as not pulsing, so "no" passes for it, while an
         // object that is not found fails either way.
         const bool pulsing = effects != nullptr && effects->IsPulsing();
         if (pulsing != (ctx.args[1] == "yes")) return ctx.Fail(pulsing ? "it pulses" : "it does not pulse");
         return ScriptStatus::Done;
       }});
}

}  // namespace Tavol_User

/*
 * Gives the script runner four commands for checking the account screens. The two wait commands
 * are polled: their handlers look the screen up afresh on each call and answer Running until it is
 * idle, or fail once the time is up. The two expect commands decide in a single call, comparing
 * the stored players or the opened pages with their argument.
 */
#include "app/account/AccountScriptCommands.h"

#include <string>
#include <vector>

#include "app/account/FlotanteForgotPasswordController.h"
#include "app/account/LoginView_SC.h"
#include "app/account/Login_SC.h"
#include "app/account/RegisterFormController.h"
#include "app/account/Register_SC.h"
#include "app/core/SceneLoadManager.h"
#include "app/core/ScriptTaps.h"
#include "app/storage/StorageManager.h"
#include "engine/app/ScriptRunner.h"
#include "engine/core/World.h"

namespace Tavol_Home {

void RegisterAccountScriptCommands(engine::ScriptRunner& runner) {
  // The two numbers are the least and the most arguments: the timeout may be left out, while the
  // expect commands below need exactly one.
  runner.Register({"wait-login", "wait-login [TIMEOUT]", 0, 1, Tavol_Utils::ValidOnlyTimeoutArgument,
                   [](engine::ScriptContext& ctx) {
                     const auto* view = ctx.world.FindObjectOfType<Tavol_Login::LoginView_SC>();
                     const auto* login = ctx.world.FindObjectOfType<Tavol_Login::Login_SC>();
                     // `true` finds the panel even while it is inactive. A screen without the
                     // panel can still be ready, so null passes below.
                     const auto* forgot =
                         ctx.world.FindObjectOfType<Tavol_Login::FlotanteForgotPasswordController>(true);
                     if (view != nullptr && login != nullptr && view->ready() && !login->busy() &&
                         (forgot == nullptr || !forgot->busy()) && Tavol_Utils::SceneSettled(ctx.world)) {
                       return engine::ScriptStatus::Done;
                     }
                     // Tested after the ready check, so a screen that becomes ready just at the
                     // limit still counts as done.
                     if (ctx.Elapsed() > Tavol_Utils::TimeoutArgument(ctx, 0))
                       return ctx.Fail("timed out; the login screen is busy or absent");
                     return engine::ScriptStatus::Running;
                   }});
  runner.Register({"wait-register", "wait-register [TIMEOUT]", 0, 1, Tavol_Utils::ValidOnlyTimeoutArgument,
                   [](engine::ScriptContext& ctx) {
                     const auto* form = ctx.world.FindObjectOfType<Tavol_Register::RegisterFormController>();
                     const auto* screen = ctx.world.FindObjectOfType<Tavol_Register::Register_SC>();
                     if (form != nullptr && screen != nullptr && form->ready() && !screen->busy() &&
                         Tavol_Utils::SceneSettled(ctx.world)) {
                       return engine::ScriptStatus::Done;
                     }
                     if (ctx.Elapsed() > Tavol_Utils::TimeoutArgument(ctx, 0))
                       return ctx.Fail("timed out; the registration screen is busy or absent");
                     return engine::ScriptStatus::Running;
                   }});
  runner.Register(
      {"expect-players", "expect-players NAME,NAME...", 1, 1, nullptr, [](engine::ScriptContext& ctx) {
         auto* storage = Tavol_Storage::StorageManager::Instance();
         if (storage == nullptr) return ctx.Fail("no storage manager");
         std::string names;
         // Joined without spaces and compared as a whole, so order and case count: players Ana and
         // Leo match "Ana,Leo" but not "Leo,Ana".
         for (const auto& user : storage->GetAllUsersInfo()) {
           if (!names.empty()) names += ",";
           names += user.name;
         }
         if (names != ctx.args[0]) return ctx.Fail("the players are " + names);
         return engine::ScriptStatus::Done;
       }});
  runner.Register(
      {"expect-opened-url", "expect-opened-url TEXT", 1, 1, nullptr, [](engine::ScriptContext& ctx) {
         const auto& urls = ctx.world.platform().openedUrls();
         if (urls.empty()) return ctx.Fail("no web page was opened");
         // A case-sensitive search for part of the address, in the newest entry alone; earlier
         // pages do not count.
         if (urls.back().find(ctx.args[0]) == std::string::npos)
           return ctx.Fail("the last page opened is " + urls.back());
         return engine::ScriptStatus::Done;
       }});
}

}  // namespace Tavol_Home

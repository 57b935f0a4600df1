/*
 * Runs the slot screen as a chain of tasks: Open loads the course definitions, OpenCurso loads one
 * course's slots and sorts them by area, and BuildButtons lays out one area on pages, waits for
 * the icons and reveals the buttons. A course change re-enters the chain at OpenCurso and an area
 * change at BuildButtons, both after stopping the running tasks, because the steps share the same
 * lists of pages, buttons and slots. Asset handles gather in one list and are released when the
 * screen is destroyed. The ready flag drops while a course or area is being built and rises at the
 * end, also when there is nothing to show.
 */
#include "app/slots/SlotSelection_SC.h"

#include <algorithm>
#include <set>

#include "app/content/AssetsManager.h"
#include "app/core/AppManager.h"
#include "app/core/DataBetweenScenes.h"
#include "app/core/InterfaceArt.h"
#include "app/core/LanguageManager.h"
#include "app/core/ScreenServices.h"
#include "app/core/SoundsManager.h"
#include "app/players/UserManager.h"
#include "app/server/ServerManager.h"
#include "app/slots/SlotPaging.h"
#include "app/slots/SlotSelectionControllers.h"
#include "app/slots/TouchPad.h"
#include "engine/assets/AssetCatalogue.h"
#include "engine/core/Log.h"
#include "engine/core/World.h"
#include "engine/widgets/Text.h"
#include "engine/widgets/UiSpace.h"

namespace Tavol_SlotSelection {

using Tavol_Content::Area;
using Tavol_Content::Curso;

namespace {
// Room left beside a page's grid of buttons.
constexpr float kPageMargin = 20;

// Null when the world has no interface art, so callers have to check before loading.
engine::AssetCatalogue* CatalogueOf(engine::World& world) {
  const Tavol_Utils::InterfaceArt* art = Tavol_Utils::InterfaceArt::Of(world);
  return art != nullptr ? art->Catalogue() : nullptr;
}

// With an assets manager the handle is booked there; without one it is only wrapped. ReleaseAll
// makes the same choice when letting go.
Tavol_Assets::AssetInfo Register(const engine::AsyncOperationHandle& handle) {
  if (auto* assets = Tavol_Assets::AssetsManager::Instance()) return assets->AddAsset(handle, true);
  return Tavol_Assets::AssetInfo{handle, true};
}

// The list is emptied on both paths, so a second call finds nothing left to release.
void ReleaseAll(std::vector<Tavol_Assets::AssetInfo>& loads) {
  if (auto* assets = Tavol_Assets::AssetsManager::Instance()) {
    assets->ReleaseAssets(loads);
  } else {
    for (auto& info : loads) info.Release();
  }
  loads.clear();
}

// The catalogue's course definitions, in manifest order.
std::vector<std::string> CourseKeys(const engine::AssetCatalogue& catalogue) {
  // Stays empty when the catalogue has no manifest, which leads to an empty request rather than an
  // error here.
  std::vector<std::string> keys;
  if (const engine::AssetManifest* manifest = catalogue.manifest()) {
    for (const engine::AssetEntry& entry : manifest->entries()) {
      if (entry.type == "Curso_SO") keys.push_back(entry.key);
    }
  }
  return keys;
}
}  // namespace

void SlotSelection_SC::Start() {
  translations.Load(world(), kTranslationsKey);
  if (auto* app = Tavol_Utils::AppManager::Instance()) {
    // The event belongs to the app manager, which can outlive this screen, so the handler holds a
    // weak reference and does nothing once the screen is gone.
    engine::WeakRef<SlotSelection_SC> self(this);
    cursoConnection_ = app->eventCursoChanged.Connect([self](Curso curso) {
      // The course buttons change the course; the screen follows with that course's slots.
      if (SlotSelection_SC* screen = self.get(); screen != nullptr && !screen->blockedButtons) {
        // An earlier chain may still be waiting on a load. Left running, it would resume and write
        // its own slots and buttons into the lists the new course is using.
        screen->StopAllTasks();
        screen->StartTask(screen->OpenCurso(curso));
      }
    });
  }
  StartTask(Open());
}

// Pages are switched off and destroyed before the handles are released, so no active button is
// still showing content that is being let go.
void SlotSelection_SC::OnDestroy() {
  ClearPages();
  ReleaseSlots();
}

void SlotSelection_SC::ReleaseSlots() { ReleaseAll(listAssetsLoaded); }

engine::Task SlotSelection_SC::Open() {
  auto* app = Tavol_Utils::AppManager::Instance();
  if (app != nullptr) app->Mode = Tavol_Utils::AppMode::Standard;
  engine::AssetCatalogue* catalogue = CatalogueOf(world());
  if (catalogue == nullptr) {
    engine::Log::Error("[SlotSelection_SC] ERROR: No hay catalogo de contenidos");
    // Raised even though nothing was built, so that wait-slots does not sit until its timeout.
    ready_ = true;
    co_return;
  }
  // Waits only for the catalogue to leave the Opening state, so a failed opening also gets past
  // this point.
  co_await engine::WaitUntil([this, catalogue] {
    return translations.Settled() && catalogue->state() != engine::AssetCatalogue::State::Opening;
  });
  // A list that is already filled is kept, and the definitions are not requested again.
  if (listCursosInfo.empty()) {
    engine::AsyncOperationHandle courses = catalogue->LoadAssetsAsync(CourseKeys(*catalogue));
    // The handle is stored before the wait. If the task is stopped while waiting, the load is
    // still in the list and gets released with the screen.
    listAssetsLoaded.push_back(Register(courses));
    co_await engine::WaitUntil([&courses] { return courses.IsDone(); });
    for (const auto& asset : courses.Results()) {
      // Null results and assets of another type are skipped, so the list holds usable courses
      // only.
      if (auto course = asset != nullptr ? asset->As<Tavol_Content::Curso_SO>() : nullptr)
        listCursosInfo.push_back(course);
    }
  }
  co_await OpenCurso(app != nullptr ? app->Curso() : Curso::Primero);
}

engine::Task SlotSelection_SC::OpenCurso(Curso curso) {
  // Lowered before the first wait, so a script cannot take the previous course's buttons for the
  // new ones.
  ready_ = false;
  const auto found = std::find_if(listCursosInfo.begin(), listCursosInfo.end(), [curso](const auto& info) {
    return info != nullptr && info->curso == curso;
  });
  if (found == listCursosInfo.end()) {
    engine::Log::Error(std::string("[SlotSelection_SC] ERROR: No se ha encontrado Curso_SO para el curso: ") +
                       std::string(Tavol_Content::EnumName(curso)));
    ClearPages();
    ready_ = true;
    co_return;
  }
  currentCursoInfo = *found;
  engine::AssetCatalogue* catalogue = CatalogueOf(world());

  // Mascot and description.
  if (auto* mascot = cursoMascotaController.get();
      mascot != nullptr && catalogue != nullptr && currentCursoInfo->icono.RuntimeKeyIsValid()) {
    engine::AsyncOperationHandle icon = catalogue->LoadAssetAsync(currentCursoInfo->icono.key());
    listAssetsLoaded.push_back(Register(icon));
    co_await engine::WaitUntil([&icon] { return icon.IsDone(); });
    // The mascot is fetched again because it may have been destroyed during the wait. A failed
    // load passes a null sprite instead of leaving the previous course's mascot.
    if (auto* again = cursoMascotaController.get())
      again->SetMascota(icon.Succeeded() ? icon.Result()->sprite : nullptr);
  }
  if (auto* description = txtCursoDescription.get()) {
    const auto* language = Tavol_Language::LanguageManager::Instance();
    description->SetText(language != nullptr
                             ? language->GetTranslationForListOfTexts(currentCursoInfo->descripcion)
                             : std::string());
  }

  // The course's slot definitions, in one request; when one of them is broken, one by one, so the others
  // still show.
  dictSlotsByArea.clear();
  // Indexing the cleared map creates an empty entry, so both areas exist even when the course has
  // no slots for one of them.
  dictSlotsByArea[Area::ORTOGRAFIA];
  dictSlotsByArea[Area::GRAMATICA];
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const std::string& key : currentCursoInfo->idSlotsEnEsteCurso) {
    // insert reports whether the key is new, which drops repeats and keeps the first position: A,
    // B, A becomes A, B.
    if (seen.insert(key).second) keys.push_back(key);
  }
  std::vector<std::shared_ptr<const Tavol_Content::Slot_SO>> slots;
  if (catalogue != nullptr && !keys.empty()) {
    engine::AsyncOperationHandle all = catalogue->LoadAssetsAsync(keys);
    listAssetsLoaded.push_back(Register(all));
    co_await engine::WaitUntil([&all] { return all.IsDone(); });
    if (all.Succeeded()) {
      for (const auto& asset : all.Results()) {
        if (auto slot = asset != nullptr ? asset->As<Tavol_Content::Slot_SO>() : nullptr)
          slots.push_back(slot);
      }
    } else {
      // The failed group request yields no slots at all, so each key is asked for again alone. A
      // broken one is logged and skipped, and the rest keep the course's order.
      for (const std::string& key : keys) {
        engine::AsyncOperationHandle one = catalogue->LoadAssetAsync(key);
        listAssetsLoaded.push_back(Register(one));
        co_await engine::WaitUntil([&one] { return one.IsDone(); });
        auto slot =
            one.Succeeded() && one.Result() != nullptr ? one.Result()->As<Tavol_Content::Slot_SO>() : nullptr;
        if (slot == nullptr) {
          engine::Log::Error("[SlotSelection_SC] ERROR: No se ha podido cargar el slot " + key);
          continue;
        }
        slots.push_back(slot);
      }
    }
  }
  // Appending keeps the loaded order within each area, and that order decides page and position in
  // BuildButtons.
  for (const auto& slot : slots) dictSlotsByArea[Tavol_Content::AreaOf(slot->categoria)].push_back(slot);
  const auto* app = Tavol_Utils::AppManager::Instance();
  co_await BuildButtons(app != nullptr ? app->GetArea() : Area::ORTOGRAFIA);
}

// Takes down the built pages and forgets their buttons. Both lists hold weak references, so
// clearing them destroys nothing; the pages have to be destroyed explicitly first.
void SlotSelection_SC::ClearPages() {
  for (const auto& page : listPages) {
    if (engine::GameObject* object = page.get()) {
      object->SetActive(false);
      // Page1 becomes Page1Old, so a lookup by name cannot mistake the outgoing page for the new
      // Page1.
      object->SetName(object->name() + "Old");
      world().Destroy(*object);
    }
  }
  listPages.clear();
  listSlotControllers.clear();
}

engine::Task SlotSelection_SC::BuildButtons(Area area) {
  ready_ = false;
  // Reinforcement answers carry the number of the build that asked for them; raising it here makes
  // answers still on their way stale.
  ++generation_;
  ClearPages();
  engine::GameObject* parent = pagesParent.get();
  // Without a parent, a course or both builders there is nothing to lay out. The old pages are
  // already gone by now, so the screen stays empty but counts as ready.
  if (parent == nullptr || currentCursoInfo == nullptr || !slotToInstantiate || !pageWithSlotsToInstantiate) {
    ready_ = true;
    co_return;
  }
  const auto* assets = Tavol_Assets::AssetsManager::Instance();
  const bool canUnblockSlot = assets != nullptr && assets->ArePremiumAssetsDownloaded();
  const auto* app = Tavol_Utils::AppManager::Instance();
  const float pageWidth = engine::RectSizeOf(*parent).x;
  // Stays -1 when the slot last opened is not in this area.
  int currentPage = -1;
  int index = 0;
  PageWithSlotsController* page = nullptr;
  for (const auto& slot : dictSlotsByArea[area]) {
    // Starts a page at index 0, 12, 24 and so on; 25 slots give three pages, the last with one
    // button.
    if (index % kMaxSlotsPerPage == 0) {
      engine::GameObject& pageObject = pageWithSlotsToInstantiate(*parent);
      // The list does not yet contain this page, so its size is the page's index: with a width of
      // 800 the pages sit at 0, 800 and 1600.
      pageObject.rect().anchoredPosition.x = pageWidth * static_cast<float>(listPages.size());
      pageObject.SetName("Page" + std::to_string(listPages.size() + 1));
      pageObject.SetActive(true);
      listPages.emplace_back(&pageObject);
      page = pageObject.GetComponent<PageWithSlotsController>();
      // On a narrow screen the grid of buttons shrinks to fit its page.
      if (engine::GameObject* grid = page != nullptr ? page->trContainerSlots.get() : nullptr) {
        const float gridWidth = grid->rect().sizeDelta.x + kPageMargin;
        // A grid of 480 needs 500 with the margin, so a page 400 wide gives a scale of 0.8. Wider
        // pages keep 1, and the test for a positive width guards the division.
        const float scale = gridWidth > 0 && pageWidth < gridWidth ? pageWidth / gridWidth : 1.0f;
        grid->rect().localScale = {scale, scale, 1};
      }
    }
    engine::GameObject& button = slotToInstantiate(page != nullptr ? page->gameObject() : *parent);
    button.SetName("Slot" + std::to_string(index + 1));
    // Starts at zero size so the button stays unseen until the reveal at the end of the build.
    button.rect().localScale = {0, 0, 1};
    button.SetActive(true);
    auto* controller = button.GetComponent<SlotController>();
    if (controller != nullptr) {
      controller->SetSlot(slot, currentCursoInfo->primaryColor, currentCursoInfo->secondaryColor,
                          canUnblockSlot);
      listSlotControllers.emplace_back(controller);
    }
    if (page != nullptr) page->AddSlotToPage(button);
    // The page is already in the list, so its index is the size minus one: the slot at index 13 is
    // on page 1.
    if (app != nullptr && slot->id == app->CurrentSlotId)
      currentPage = static_cast<int>(listPages.size()) - 1;
    ++index;
  }

  // Asked only once every button is in the list, so an answer that comes back immediately still
  // finds them all.
  RequestRefuerzos();
  TouchPad* touch = touchPadController.get();
  if (touch != nullptr) {
    touch->SetTouchpadWithPages(listPages, *this);
    // The pad must have the pages before it can move to one. Both page 0 and "not found" skip the
    // move.
    if (currentPage > 0) touch->MoveToPage(currentPage, false);
  }

  // Every button's icon, at most kSlotsLoadTimeout seconds.
  const double started = world().clock().time();
  co_await engine::WaitUntil([this, started] {
    // Running out of time ends the wait as if it had succeeded, so the condition is tested again
    // below to tell the two apart. Destroyed buttons count as loaded, and an empty area passes at
    // once.
    if (world().clock().time() - started > kSlotsLoadTimeout) return true;
    return std::all_of(listSlotControllers.begin(), listSlotControllers.end(),
                       [](const auto& slot) { return slot.get() == nullptr || slot.get()->IsLoaded(); });
  });
  if (!std::all_of(listSlotControllers.begin(), listSlotControllers.end(),
                   [](const auto& slot) { return slot.get() == nullptr || slot.get()->IsLoaded(); })) {
    engine::Log::Error(
        "[SlotSelection_SC] ERROR: Se ha alcanzado un timeout esperando a que se carguen los slots del "
        "curso");
  }

  // The course's status in this area.
  std::vector<SlotProgressCount> counts;
  // Pairs the solved cards with the cards to solve for each button still alive; the banner's
  // status is worked out from the whole area, not just the page on show.
  for (const auto& ref : listSlotControllers) {
    if (const SlotController* slot = ref.get())
      counts.push_back({slot->GetFichasCompleted(), slot->slotInfo->NumFichasAResolver});
  }
  if (auto* banner = cursoStatusBannerController.get()) banner->SetStatus(StatusOf(counts));

  // Reveal: the page on show one button after another, the others at once.
  std::vector<std::string> shownIds;
  const int showing = touch != nullptr ? touch->GetCurrentPageShowing() : 0;
  // Without a touch pad the first page is taken as shown. The range check covers an area with no
  // pages.
  if (showing >= 0 && showing < static_cast<int>(listPages.size())) {
    if (engine::GameObject* shownPage = listPages[static_cast<std::size_t>(showing)].get()) {
      if (auto* controller = shownPage->GetComponent<PageWithSlotsController>())
        shownIds = controller->GetSlotsIdsAtThisPage();
    }
  }
  // Works on a copy because the loop pauses between buttons, and a change to the member list
  // during a pause would invalidate the iteration.
  const std::vector<engine::WeakRef<SlotController>> buttons = listSlotControllers;
  for (const auto& ref : buttons) {
    SlotController* slot = ref.get();
    if (slot == nullptr) continue;
    slot->ShowSlot(true);
    if (std::find(shownIds.begin(), shownIds.end(), slot->GetSlotId()) != shownIds.end()) {
      // Only buttons on the visible page cost time: a full page of 12 takes about 0.36 seconds,
      // plus the final 0.15.
      co_await engine::WaitForSeconds(0.03);
    }
  }
  // Until the last button has grown in.
  co_await engine::WaitForSeconds(0.15);
  ready_ = true;
}

void SlotSelection_SC::RequestRefuerzos() {
  const auto* app = Tavol_Utils::AppManager::Instance();
  auto* server = Tavol_Server::ServerManager::Instance();
  const auto* users = Tavol_User::UserManager::Instance();
  if (app == nullptr || server == nullptr || users == nullptr) return;
  // Reinforcement marks come from the school's server, so any other connection type, or being
  // offline, leaves the buttons unmarked.
  if (app->ConnectionType != Tavol_Utils::AppConnectionType::CONNECTED_TO_SCHOOL || !server->IsOnline())
    return;
  engine::WeakRef<SlotSelection_SC> self(this);
  const std::uint64_t generation = generation_;
  server->GetRefuerzosForUser(
      users->Info.IdAtServer, [self, generation](const Tavol_Server::ServerResponseRefuerzos& answer) {
        SlotSelection_SC* screen = self.get();
        // Drops the answer when the screen is gone or has been rebuilt since: one requested in
        // build 3 is ignored in build 4, whose own request covers its buttons.
        if (screen == nullptr || screen->generation_ != generation) return;
        if (answer.HasErrors()) {
          engine::Log::Error(
              "[SlotSelection_SC]ERROR: Se ha recibido un error al recuperar los slots de refuerzo: " +
              answer.errorData->message);
          return;
        }
        screen->MarkRefuerzos(answer.listRefuerzosInfo);
      });
}

void SlotSelection_SC::MarkRefuerzos(const std::vector<Tavol_Server::RefuerzoInfo>& list) {
  for (const auto& ref : listSlotControllers) {
    SlotController* slot = ref.get();
    if (slot == nullptr) continue;
    const std::string id = slot->GetSlotId();
    // Only adds marks; a button whose slot is not in the list is left as it is.
    if (std::any_of(list.begin(), list.end(), [&id](const auto& entry) { return entry.slotId == id; }))
      slot->ShowAsRefuerzo();
  }
}

void SlotSelection_SC::OnSlotClicked(SlotController& slot) {
  if (blockedButtons) return;
  if (auto* sounds = Tavol_Sounds::SoundsManager::Instance())
    sounds->PlaySound(Tavol_Sounds::TSound::CLICK_KEYPAD);
  // Set before anything else can start, so a second tap is ignored. It stays set when the viewer
  // opens, which also makes the screen ignore course changes while leaving.
  blockedButtons = true;
  if (slot.IsSlotBlocked()) {
    if (auto* assets = Tavol_Assets::AssetsManager::Instance()) {
      engine::WeakRef<SlotSelection_SC> self(this);
      // Connected before the download is started, so a completion signalled straight away is not
      // missed.
      premiumConnection_ = assets->eventOnPremiumAssetsDownloaded.Connect([self] {
        if (SlotSelection_SC* screen = self.get()) screen->OnPremiumDownloaded();
      });
      assets->DownloadPremiumAssets();
    }
    // A blocked slot does not leave the screen, so the buttons are given back at once while the
    // download goes on.
    blockedButtons = false;
    return;
  }
  // Stored before the scene change; BuildButtons compares slot ids with it to open on the page
  // holding this slot.
  if (auto* app = Tavol_Utils::AppManager::Instance()) app->CurrentSlotId = slot.GetSlotId();
  Tavol_Utils::GoToScene(world(), "VisorFichas", 0.3f, "", true);
}

// Unblocks the buttons of every page, not only the visible one, then disconnects so that the
// handler runs once per request.
void SlotSelection_SC::OnPremiumDownloaded() {
  for (const auto& ref : listSlotControllers) {
    if (SlotController* slot = ref.get()) slot->Unblock();
  }
  premiumConnection_.Disconnect();
}

void SlotSelection_SC::OnAreaChanged(Area area) {
  // Also cancels a rebuild still in its delay, so quick changes collapse into one: a second tap
  // after 0.1 seconds restarts the 0.15 wait, and only the last area is built.
  StopAllTasks();
  StartTask(RebuildAfter(area, 0.15));
}

engine::Task SlotSelection_SC::RebuildAfter(Area area, double seconds) {
  co_await engine::WaitForSeconds(seconds);
  co_await BuildButtons(area);
}

void SlotSelection_SC::OnBeforeGoToBackScene() {
  // Never lowered here, so taps and course changes stay ignored while the screen is being left.
  blockedButtons = true;
  // The carrier may not exist; when it does, it is destroyed so that its data does not travel to
  // the previous scene.
  if (Tavol_Utils::DataBetweenScenes* carrier = Tavol_Utils::DataBetweenScenes::Find(world())) {
    world().Destroy(carrier->gameObject());
  }
}

}  // namespace Tavol_SlotSelection

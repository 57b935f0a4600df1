#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/content/AssetInfo.h"
#include "app/content/ContentEnums.h"
#include "app/content/Slot_SO.h"
#include "app/core/LocalizedTextsDefinitions.h"
#include "app/core/ScreenTranslations.h"
#include "app/slots/SlotPaging.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/GameObject.h"
#include "engine/core/Math.h"
#include "engine/render/Sprite.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

namespace Tavol_SlotSelection {

// One slot button: number, name, icon, progress bar or medal, review mark, padlock and veil.
class SlotController : public engine::Behaviour, public Tavol_Assets::IAsyncLoadObject {
 public:
  std::shared_ptr<const Tavol_Content::Slot_SO> slotInfo;
  engine::WeakRef<engine::Text> txtSlotNumber;
  engine::WeakRef<engine::Text> txtSlotName;
  engine::WeakRef<engine::Image> imgSlotIcon;
  engine::WeakRef<engine::Image> imgSlotBackground;
  engine::WeakRef<engine::Image> imgSlotProgress;
  // The bar's frame around imgSlotProgress, shown and hidden with it.
  engine::WeakRef<engine::GameObject> progressBar;
  engine::WeakRef<engine::Image> imgSlotCompleted;
  engine::WeakRef<engine::Image> imgSlotMedal;
  engine::WeakRef<engine::GameObject> iconRepaso;
  engine::WeakRef<engine::GameObject> iconCandado;
  engine::WeakRef<engine::GameObject> velado;
  bool slotBlocked = true;
  bool loaded = false;
  std::vector<Tavol_Assets::AssetInfo> listAssetsLoaded;

  // Fills the button from the slot, reads the player's progress and starts the icon's load.
  void SetSlot(std::shared_ptr<const Tavol_Content::Slot_SO> slot, engine::Color primaryColor,
               engine::Color secondaryColor, bool canUnblockSlot);
  bool IsSlotBlocked() const { return slotBlocked; }
  void Unblock();
  bool IsLoaded() const override { return loaded; }
  std::string GetSlotId() const;
  bool IsSlotCompleted() const;
  int GetFichasCompleted() const { return fichasCompleted_; }
  float GetProgress() const;
  void ShowAsRefuerzo();
  void ShowSlot(bool withEffect);

  std::string KindName() const override { return "SlotController"; }

 protected:
  void OnDestroy() override;

 private:
  engine::Task LoadIcon(std::string key);
  SlotProgressCount Count() const;

  int fichasCompleted_ = 0;
};

// One page of up to 12 slot buttons.
class PageWithSlotsController : public engine::Behaviour {
 public:
  engine::WeakRef<engine::GameObject> trContainerSlots;
  std::vector<engine::WeakRef<engine::GameObject>> listSlots;

  void AddSlotToPage(engine::GameObject& slot);
  std::vector<std::string> GetSlotsIdsAtThisPage() const;

  std::string KindName() const override { return "PageWithSlotsController"; }
};

struct CursoStatusBannerInfo {
  CursoStatus status = CursoStatus::Not_started;
  engine::Color colorTextForStatus;
  Tavol_Language::LocalizedTextsDefinitions localizedDefinition{};
};

// The course's status in the area, as a coloured line.
class CursoStatusBannerController : public engine::Behaviour {
 public:
  std::vector<CursoStatusBannerInfo> listStatus;
  engine::WeakRef<engine::Text> txtStatus;
  // The screen's own texts (owned by the screen, which outlives the banner).
  const Tavol_Utils::ScreenTranslations* translations = nullptr;

  void SetStatus(CursoStatus status);
  std::string KindName() const override { return "CursoStatusBannerController"; }
};

// The course's mascot, grown in from nothing once its picture is known.
class CursoMascotaController : public engine::Behaviour {
 public:
  engine::WeakRef<engine::Image> imgMascota;
  void SetMascota(engine::SpriteHandle picture);
  std::string KindName() const override { return "CursoMascotaController"; }

 protected:
  void Awake() override;
};

// The two area buttons, spelling and grammar.
class BotoneraAreaController : public engine::Behaviour {
 public:
  const Tavol_Utils::ScreenTranslations* translations = nullptr;
  std::string sprButtonSelected = "ui/btn_area_on";
  std::string sprButtonUnSelected = "ui/btn_area_off";
  engine::WeakRef<engine::Image> imgBtnOrtografia;
  engine::WeakRef<engine::Image> imgBtnGramatica;
  engine::WeakRef<engine::Text> lblBtnOrtografia;
  engine::WeakRef<engine::Text> lblBtnGramatica;
  engine::Color colorLabelSelected{1, 1, 1, 1};
  engine::Color colorLabelUnselected{0.25f, 0.32f, 0.45f, 1};
  int fontSizeButtonSelected = 34;
  int fontSizeButtonUnselected = 28;
  engine::Event<Tavol_Content::Area> eventOnAreaChanged;

  void FillTexts();
  void ShowSelected(Tavol_Content::Area area);
  void ClickBtnOrtografia();
  void clickBtnGramatica();

  std::string KindName() const override { return "BotoneraAreaController"; }

 protected:
  void Start() override;

 private:
  engine::Task LabelWhenTextsArrive();
  void Choose(Tavol_Content::Area area);
};

// One course button of the slot selection screen.
class BtnCursoController : public engine::Behaviour {
 public:
  Tavol_Content::Curso curso = Tavol_Content::Curso::Primero;
  std::string sprBtnSelected = "ui/btn_curso_on";
  std::string sprBtnUnselected = "ui/btn_curso_off";
  void ShowSelected(bool selected);
  std::string KindName() const override { return "BtnCursoController"; }
};

// The row of course buttons.
class BotoneraCursosController : public engine::Behaviour {
 public:
  std::vector<engine::WeakRef<BtnCursoController>> listBtnControllers;
  engine::WeakRef<BtnCursoController> btnCursoControllerSelected;

  void ClickBtnCurso(BtnCursoController& button);
  std::string KindName() const override { return "BotoneraCursosController"; }

 protected:
  void Start() override;
};

}  // namespace Tavol_SlotSelection

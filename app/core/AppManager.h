#pragma once

#include <string>

#include "app/core/AppConnectionType.h"
#include "app/core/AppMode.h"
#include "app/core/Events.h"
#include "app/core/Singleton.h"

namespace Tavol_Utils {

// The application-wide state the screens share: the selected course, the current slot, the mode and the
// kind of account connection. The selected area is not kept here but in the stored settings, so it
// survives restarts.
class AppManager : public Singleton<AppManager> {
 public:
  // The application version, shown on the home screen.
  std::string version;
  // The slot the slot session is to open.
  std::string CurrentSlotId;
  AppMode Mode = AppMode::Standard;
  AppConnectionType ConnectionType = AppConnectionType::NO_CONNECTION;
  // Raised with the new value every time Curso is set, also when it does not change.
  Events::EventCursoChanged eventCursoChanged;

  Tavol_Content::Curso Curso() const { return curso_; }
  void SetCurso(Tavol_Content::Curso curso);

  const std::string& GetVersion() const { return version; }

  // The stored setting "area"; ORTOGRAFIA when it was never written.
  Tavol_Content::Area GetArea() const;
  void SetArea(Tavol_Content::Area area);

  // Resets the in-memory state for a new run and reports the manager ready.
  void Init();

  std::string KindName() const override { return "AppManager"; }

 protected:
  void Awake() override;

 private:
  Tavol_Content::Curso curso_ = static_cast<Tavol_Content::Curso>(1);
};

}  // namespace Tavol_Utils

#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "app/content/ContentEnums.h"
#include "app/core/TextWithTranslation.h"
#include "engine/assets/AssetReference.h"
#include "engine/assets/LoadedAsset.h"
#include "engine/core/Math.h"

namespace Tavol_Content {

// The definition of a course (school year): its description, mascot, colours and the keys of its slots.
class Curso_SO : public engine::AssetObject {
 public:
  Curso curso = Curso::Primero;
  Tavol_Language::TranslationList descripcion;
  engine::AssetReference icono;
  engine::AssetReference medalla;
  engine::Color primaryColor = engine::Color::White();
  engine::Color secondaryColor = engine::Color::White();
  // Slot keys of both areas together.
  std::vector<std::string> idSlotsEnEsteCurso;

  static std::shared_ptr<const Curso_SO> FromJson(const nlohmann::json& document);
};

}  // namespace Tavol_Content

/*
 * Builds a shared, read-only course definition from its JSON object. FromJson gives null only when
 * the document is not an object; a missing or unusable field falls back to a default.
 */
#include "app/content/Curso_SO.h"

#include "app/content/DefinitionReader.h"

namespace Tavol_Content {

std::shared_ptr<const Curso_SO> Curso_SO::FromJson(const nlohmann::json& document) {
  if (!DefinitionReader::CheckObject(document, "Curso_SO")) return nullptr;
  const DefinitionReader read(document, "Curso_SO");
  auto curso = std::make_shared<Curso_SO>();
  // A name or number outside Curso reads as Primero, with a warning.
  curso->curso = read.Enum("curso", Curso::Primero);
  curso->descripcion = read.Translations("descripcion");
  curso->icono = read.Reference("icono");
  curso->medalla = read.Reference("medalla");
  curso->primaryColor = read.Color("primaryColor");
  curso->secondaryColor = read.Color("secondaryColor");
  curso->idSlotsEnEsteCurso = read.StringList("idSlotsEnEsteCurso");
  return curso;
}

}  // namespace Tavol_Content

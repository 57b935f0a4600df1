#pragma once

#include <optional>
#include <string_view>

namespace Tavol_Content {

// The school years. Stored in the database and sent to the server, so the numbers are fixed.
enum class Curso { Primero = 1, Segundo = 2, Tercero = 3, Cuarto = 4, Quinto = 5, Sexto = 6 };
// The subject areas.
enum class Area { ORTOGRAFIA = 0, GRAMATICA = 1 };
// The area a slot is listed under; the same numbers as Area and compared with them.
enum class CategoriaSlot { ORTOGRAFIA = 0, GRAMATICA = 1 };
// The kind of an exercise card; it chooses the card controller.
enum class TFicha {
  TEST_BOTONERA = 0,
  SELECCION_CON_IMAGENES = 1,
  SELECCION_CON_BOTONES = 2,
  VERBOS_HORIZONTAL = 3,
  VERBOS_VERTICAL = 4,
};
// Load and answer state of the card on screen.
enum class FichaStatus { Loading = 0, Loaded = 1, Failed = 2, Completed = 3 };
// The kind of a prize.
enum class RegaloType { AvatarItem = 0 };
// The part of the avatar a costume item dresses.
enum class AvatarPart {
  Cara = 0,
  Cuerpo = 1,
  Traje = 2,
  Pelo = 3,
  Barba = 4,
  Gafas = 5,
  Gorro = 6,
  Extra = 7
};
// The fonts an answer button may name (authored, not used at run time).
enum class FontsForFichas {
  FONT_ZORVEL = 0,
  FONT_NUNITO_BOLD = 1,
  FONT_NUNITO_EXTRABOLD = 2,
  FONT_KIDS_REGULAR = 3
};
// The text size class of a card's texts.
enum class FontSizesForFichas { Pequenyo = 0, Grande = 1 };
// The look of a verb-form word button.
enum class TVerbButtonStatus { OFFLINE = 0, SELECTED = 1, SUCCESS = 2, ERROR = 3 };

inline bool operator==(CategoriaSlot categoria, Area area) {
  return static_cast<int>(categoria) == static_cast<int>(area);
}
inline Area AreaOf(CategoriaSlot categoria) { return static_cast<Area>(static_cast<int>(categoria)); }
// The label of a school year on slot definitions: the enumerator's name in capitals ("PRIMERO").
std::string_view CursoLabel(Curso curso);

// The enumerator's name as authored and back; none for a name that is not one of them. Defined for every
// enumeration above (and the other content enumerations that declare it).
template <class E>
std::string_view EnumName(E value);
template <class E>
std::optional<E> EnumFromName(std::string_view name);

}  // namespace Tavol_Content

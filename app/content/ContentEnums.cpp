/*
 * Translates the content enums to and from text. Each enum has a constant table of value and name
 * pairs, and two small templates search it, one in each direction. A macro then stamps out the
 * EnumName and EnumFromName specialisations, tying each enum to its table. CursoLabel stands apart
 * and gives upper-case labels that are not in the tables.
 */
#include "app/content/ContentEnums.h"

#include <array>
#include <utility>

namespace Tavol_Content {
namespace {

// N must equal the number of rows. Too many rows do not compile, but too few leave
// value-initialised pairs at the end, whose empty name would match a search for empty text.
template <class E, std::size_t N>
using NameTable = std::array<std::pair<E, std::string_view>, N>;

// These spellings are what EnumFromName accepts, so changing one means that text holding the old
// name is no longer recognised.
constexpr NameTable<Curso, 6> kCursos{{{Curso::Primero, "Primero"},
                                       {Curso::Segundo, "Segundo"},
                                       {Curso::Tercero, "Tercero"},
                                       {Curso::Cuarto, "Cuarto"},
                                       {Curso::Quinto, "Quinto"},
                                       {Curso::Sexto, "Sexto"}}};
constexpr NameTable<Area, 2> kAreas{{{Area::ORTOGRAFIA, "ORTOGRAFIA"}, {Area::GRAMATICA, "GRAMATICA"}}};
// The texts are the same as in kAreas but the type is separate: the template argument of
// EnumFromName decides which enum "GRAMATICA" becomes.
constexpr NameTable<CategoriaSlot, 2> kCategorias{
    {{CategoriaSlot::ORTOGRAFIA, "ORTOGRAFIA"}, {CategoriaSlot::GRAMATICA, "GRAMATICA"}}};
constexpr NameTable<TFicha, 5> kFichas{{{TFicha::TEST_BOTONERA, "TEST_BOTONERA"},
                                        {TFicha::SELECCION_CON_IMAGENES, "SELECCION_CON_IMAGENES"},
                                        {TFicha::SELECCION_CON_BOTONES, "SELECCION_CON_BOTONES"},
                                        {TFicha::VERBOS_HORIZONTAL, "VERBOS_HORIZONTAL"},
                                        {TFicha::VERBOS_VERTICAL, "VERBOS_VERTICAL"}}};
constexpr NameTable<FichaStatus, 4> kStatuses{{{FichaStatus::Loading, "Loading"},
                                               {FichaStatus::Loaded, "Loaded"},
                                               {FichaStatus::Failed, "Failed"},
                                               {FichaStatus::Completed, "Completed"}}};
constexpr NameTable<RegaloType, 1> kRegalos{{{RegaloType::AvatarItem, "AvatarItem"}}};
constexpr NameTable<AvatarPart, 8> kParts{{{AvatarPart::Cara, "Cara"},
                                           {AvatarPart::Cuerpo, "Cuerpo"},
                                           {AvatarPart::Traje, "Traje"},
                                           {AvatarPart::Pelo, "Pelo"},
                                           {AvatarPart::Barba, "Barba"},
                                           {AvatarPart::Gafas, "Gafas"},
                                           {AvatarPart::Gorro, "Gorro"},
                                           {AvatarPart::Extra, "Extra"}}};
constexpr NameTable<FontsForFichas, 4> kFonts{
    {{FontsForFichas::FONT_ZORVEL, "FONT_ZORVEL"},
     {FontsForFichas::FONT_NUNITO_BOLD, "FONT_NUNITO_BOLD"},
     {FontsForFichas::FONT_NUNITO_EXTRABOLD, "FONT_NUNITO_EXTRABOLD"},
     {FontsForFichas::FONT_KIDS_REGULAR, "FONT_KIDS_REGULAR"}}};
constexpr NameTable<FontSizesForFichas, 2> kSizes{
    {{FontSizesForFichas::Pequenyo, "Pequenyo"}, {FontSizesForFichas::Grande, "Grande"}}};
constexpr NameTable<TVerbButtonStatus, 4> kVerbStatuses{{{TVerbButtonStatus::OFFLINE, "OFFLINE"},
                                                         {TVerbButtonStatus::SELECTED, "SELECTED"},
                                                         {TVerbButtonStatus::SUCCESS, "SUCCESS"},
                                                         {TVerbButtonStatus::ERROR, "ERROR"}}};

// A linear search, enough for tables of at most eight rows. The returned view points at a string
// literal, so it stays valid for the whole run.
template <class E, std::size_t N>
std::string_view NameIn(const NameTable<E, N>& table, E value) {
  for (const auto& [enumerator, name] : table) {
    if (enumerator == value) return name;
  }
  // A value missing from its table gives an empty view rather than an error.
  return {};
}

// The reverse search compares exactly, including case: "Tercero" gives Curso::Tercero, while
// "tercero" gives no value.
template <class E, std::size_t N>
std::optional<E> ValueIn(const NameTable<E, N>& table, std::string_view name) {
  for (const auto& [enumerator, text] : table) {
    if (text == name) return enumerator;
  }
  return std::nullopt;
}

}  // namespace

// Defines both directions for one enum from a single table, so the two can't disagree. The macro
// is undefined again after its last use.
#define TAVOL_CONTENT_ENUM_NAMES(Type, table)                     \
  template <>                                                     \
  std::string_view EnumName<Type>(Type value) {                   \
    return NameIn(table, value);                                  \
  }                                                               \
  template <>                                                     \
  std::optional<Type> EnumFromName<Type>(std::string_view name) { \
    return ValueIn(table, name);                                  \
  }

// A new enum needs its own table above and a line here. A new enumerator only needs a row in its
// table and a larger count.
TAVOL_CONTENT_ENUM_NAMES(Curso, kCursos)
TAVOL_CONTENT_ENUM_NAMES(Area, kAreas)
TAVOL_CONTENT_ENUM_NAMES(CategoriaSlot, kCategorias)
TAVOL_CONTENT_ENUM_NAMES(TFicha, kFichas)
TAVOL_CONTENT_ENUM_NAMES(FichaStatus, kStatuses)
TAVOL_CONTENT_ENUM_NAMES(RegaloType, kRegalos)
TAVOL_CONTENT_ENUM_NAMES(AvatarPart, kParts)
TAVOL_CONTENT_ENUM_NAMES(FontsForFichas, kFonts)
TAVOL_CONTENT_ENUM_NAMES(FontSizesForFichas, kSizes)
TAVOL_CONTENT_ENUM_NAMES(TVerbButtonStatus, kVerbStatuses)

#undef TAVOL_CONTENT_ENUM_NAMES

std::string_view CursoLabel(Curso curso) {
  // Differs from EnumName in case: Curso::Tercero is "TERCERO" here and "Tercero" there. A label
  // therefore can't be fed back to EnumFromName, which would find no match.
  switch (curso) {
    case Curso::Primero:
      return "PRIMERO";
    case Curso::Segundo:
      return "SEGUNDO";
    case Curso::Tercero:
      return "TERCERO";
    case Curso::Cuarto:
      return "CUARTO";
    case Curso::Quinto:
      return "QUINTO";
    case Curso::Sexto:
      return "SEXTO";
  }
  // Covers a number cast to Curso that matches no enumerator; the label is then empty.
  return {};
}

}  // namespace Tavol_Content

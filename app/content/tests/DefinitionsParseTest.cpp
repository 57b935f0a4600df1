/*
 * Feeds small inline JSON documents to the content definitions and checks what comes out: the
 * field values, the defaults and the log lines. A document goes through json::parse or a json
 * literal into a type's FromJson, or into FichaBase_SO::FromJsonAnyKind when its tipo is to choose
 * the class. A LogCapture is created ahead of the calls whose lines are checked, so its scope
 * decides which parses an expectation covers. Later tests hold tables of cases around the limits
 * of counts, integers and text lengths. The tests share no data and can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/content/AvatarItem_SO.h"
#include "app/content/BodyToHead_SO.h"
#include "app/content/ContentDefinitions.h"
#include "app/content/Curso_SO.h"
#include "app/content/DefaultUserAsset.h"
#include "app/content/DefinitionReader.h"
#include "app/content/FacialAnimationsData_SO.h"
#include "app/content/FichaSelectionWithButtons_SO.h"
#include "app/content/FichaSelectionWithImages_SO.h"
#include "app/content/FichaTest_SO.h"
#include "app/content/FichaVerbForms_SO.h"
#include "app/content/RobotLevel_SO.h"
#include "app/content/Slot_SO.h"
#include "app/content/TranslationsAsset.h"
#include "app/content/VerbButtonStyles_SO.h"
#include "app/core/TextLimits.h"
#include "app/core/Translations_SO.h"
#include "engine/core/Log.h"

namespace {

using engine::LogCapture;
using engine::LogLevel;
using nlohmann::json;
using namespace Tavol_Content;

// Covers both directions of the name tables as well as the numbers behind the enumerators.
// EnumFromName gives an empty optional for a name it does not know, so callers have to test the
// result before using it.
TEST(ContentEnums, NamesRoundTripAndValuesAreFixed) {
  // These three numbers are pinned: reordering the enumerators, or inserting one ahead of them,
  // would shift any value that is not written out, and that fails here.
  EXPECT_EQ(static_cast<int>(Curso::Sexto), 6);
  EXPECT_EQ(static_cast<int>(TFicha::VERBOS_VERTICAL), 4);
  EXPECT_EQ(static_cast<int>(AvatarPart::Extra), 7);
  EXPECT_EQ(EnumFromName<Curso>("Cuarto"), Curso::Cuarto);
  EXPECT_EQ(EnumName(TFicha::SELECCION_CON_BOTONES), "SELECCION_CON_BOTONES");
  EXPECT_EQ(EnumFromName<AvatarPart>("cara"), std::nullopt);  // names are exact
  EXPECT_EQ(EnumFromName<Tavol_Robot::RobotLevel>("SUPERIOR"), Tavol_Robot::RobotLevel::SUPERIOR);
  EXPECT_EQ(CursoLabel(Curso::Tercero), "TERCERO");
  // The == between a slot's category and an Area is itself under test, hence EXPECT_TRUE and
  // EXPECT_FALSE. The unequal pair matters as much as the equal one: an operator that answered
  // true for everything would pass the first line alone.
  EXPECT_TRUE(CategoriaSlot::GRAMATICA == Area::GRAMATICA);
  EXPECT_FALSE(CategoriaSlot::ORTOGRAFIA == Area::GRAMATICA);
}

// An empty object is a valid document: every type here builds from it, each missing field keeping
// the value its class declares. Changing a default in a header means changing it here too.
TEST(ContentDefinitions, NewDefinitionsHaveTheirDefaults) {
  LogCapture log;
  const json empty = json::object();
  const auto slot = Slot_SO::FromJson(empty);
  // ASSERT, not EXPECT: it leaves the test at once, so a null result is not dereferenced by the
  // lines below.
  ASSERT_TRUE(slot);
  EXPECT_EQ(slot->NumFichasAResolver, 10);
  EXPECT_EQ(slot->numComodines, 4);
  EXPECT_EQ(slot->subCategoria, "");
  EXPECT_TRUE(slot->idFichasEnEsteSlot.empty());
  EXPECT_TRUE(slot->listaRegalos.empty());
  EXPECT_FALSE(slot->blocked);
  EXPECT_FALSE(slot->icono.RuntimeKeyIsValid());

  const auto curso = Curso_SO::FromJson(empty);
  EXPECT_TRUE(curso->idSlotsEnEsteCurso.empty());
  EXPECT_TRUE(curso->descripcion.empty());

  const auto item = AvatarItem_SO::FromJson(empty);
  EXPECT_EQ(item->id, "");
  EXPECT_EQ(item->nombreRegalo, "");
  EXPECT_EQ(item->categoriaAvatarItem, AvatarPart::Cuerpo);
  EXPECT_EQ(item->GetRegaloType(), RegaloType::AvatarItem);

  const auto test = FichaTest_SO::FromJson(empty);
  EXPECT_EQ(test->tipo, TFicha::TEST_BOTONERA);
  // A missing botones list keeps the two blank buttons of the class initialiser, whereas a list
  // that is present but empty gives none, as the test of the card kinds checks. The ASSERT also
  // guards the indexing on the next line.
  ASSERT_EQ(test->botones.size(), 2u);  // two blank entries
  EXPECT_EQ(test->botones[0].colorTextoBoton, engine::Color::Black());
  EXPECT_EQ(test->textoContenedorResultado, FontSizesForFichas::Grande);
  EXPECT_FALSE(test->botoneraNumerica);

  EXPECT_TRUE(FichaSelectionWithImages_SO::FromJson(empty)->listSeleccionItems.empty());
  EXPECT_EQ(FichaSelectionWithImages_SO::FromJson(empty)->idItemCorrecto, "");
  EXPECT_TRUE(FichaSelectionWithButtons_SO::FromJson(empty)->listButtons.empty());
  EXPECT_EQ(FichaVerbForms_SO::FromJson(empty)->tipo, TFicha::VERBOS_HORIZONTAL);
  EXPECT_TRUE(Tavol_Robot::RobotLevel_SO::FromJson(empty)->levelDescription.empty());
  EXPECT_EQ(Tavol_User::FacialAnimationsData_SO::FromJson(empty)->triggerNameForSwitchFaceGender, "EsChico");
  EXPECT_TRUE(Tavol_PlayerSelection::BodyToHead_SO::FromJson(empty)->listBodiesWithHeads.empty());
  EXPECT_TRUE(VerbButtonStyles_SO::FromJson(empty)->listButtonStyles.empty());
  EXPECT_TRUE(DefaultUserAsset::FromJson(empty)->value.listDefaultUsers.empty());
  // The capture has been open since the top of the test, so this one line covers all the parses
  // above. An absent field has to be silent; only a field that is present and unusable earns a
  // warning.
  EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Error), 0);
}

// Uses values that differ from the defaults (6 cards instead of 10, 2 jokers instead of 4, blocked
// set), so a field that was skipped while reading cannot pass by luck.
TEST(ContentDefinitions, ReadsEveryFieldOfASlotAndACourse) {
  const json slotDoc =
      json::parse(R"({"id": "slot_pri_ort_01", "numero": 3, "curso": 1, "nombre": "La b y la v",
    "categoria": "GRAMATICA", "subCategoria": "bv", "idSlotRefuerzo": "slot_pri_ort_02", "icono": "textures/vaca",
    "textoAyuda": "Ayuda", "NumFichasAResolver": 6, "idFichasEnEsteSlot": ["f1", "f2"], "numComodines": 2,
    "blocked": true, "listaRegalos": ["item_gorro_mago"]})");
  // No lookup is passed, so the prize named in listaRegalos is not resolved here. Its key is
  // checked through PrizeKeys, which works on the raw document because the prizes have to be
  // loaded before the slot exists.
  const auto slot = Slot_SO::FromJson(slotDoc);
  EXPECT_EQ(slot->id, "slot_pri_ort_01");
  EXPECT_EQ(slot->numero, 3);
  EXPECT_EQ(slot->categoria, CategoriaSlot::GRAMATICA);
  EXPECT_EQ(slot->idSlotRefuerzo, "slot_pri_ort_02");
  EXPECT_EQ(slot->icono.key(), "textures/vaca");
  EXPECT_EQ(slot->NumFichasAResolver, 6);
  EXPECT_EQ(slot->idFichasEnEsteSlot, (std::vector<std::string>{"f1", "f2"}));
  EXPECT_EQ(slot->numComodines, 2);
  EXPECT_TRUE(slot->blocked);
  EXPECT_EQ(Slot_SO::PrizeKeys(slotDoc), std::vector<std::string>{"item_gorro_mago"});

  // Covers both colour forms: eight digits carry the alpha last, six leave it out. The 80 at the
  // end of primaryColor is 128 in decimal, so its alpha is 128 / 255, about 0.502. A null asset
  // reference, as in medalla, reads as an unset key.
  const auto curso = Curso_SO::FromJson(json::parse(R"({"curso": "Tercero",
    "descripcion": [{"language": "Esp", "translatedText": "Tercero de primaria"}], "icono": "ui/mascota_3",
    "medalla": null, "primaryColor": "#FF000080", "secondaryColor": "#00FF00", "idSlotsEnEsteCurso": ["a", "b"]})"));
  EXPECT_EQ(curso->curso, Curso::Tercero);
  ASSERT_EQ(curso->descripcion.size(), 1u);
  EXPECT_EQ(curso->descripcion[0].translatedText, "Tercero de primaria");
  EXPECT_EQ(curso->icono.key(), "ui/mascota_3");
  EXPECT_FALSE(curso->medalla.RuntimeKeyIsValid());
  EXPECT_FLOAT_EQ(curso->primaryColor.r, 1.0f);
  EXPECT_NEAR(curso->primaryColor.a, 128.0f / 255.0f, 1e-4);
  EXPECT_FLOAT_EQ(curso->secondaryColor.g, 1.0f);
}

// Cards are built in two ways here: through FromJsonAnyKind, where tipo picks the class, and
// through the FromJson of a class already known to the caller.
TEST(ContentDefinitions, ReadsTheFourCardKinds) {
  const auto buttons =
      FichaBase_SO::FromJsonAnyKind(json::parse(R"({"tipo": "SELECCION_CON_BOTONES", "id": "f1",
    "idSlot": "s", "regla": "ort_b_v", "enunciado": "¿Cómo se escribe?", "locucionEnunciadoSlot": "narration/0123456789abcdef",
    "imagen": "pictures/vaca", "listButtons": [{"id": "a", "texto": "baca"}, {"id": "b", "texto": "vaca"}],
    "idItemCorrecto": "b"})"));
  // FromJsonAnyKind returns the base type, so the cast is what proves which class was built. It
  // yields null for a card of another class and also for a null card, so the ASSERT below catches
  // both failures.
  const auto* b = dynamic_cast<const FichaSelectionWithButtons_SO*>(buttons.get());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->enunciado, "¿Cómo se escribe?");
  EXPECT_EQ(b->locucionEnunciadoSlot.key(), "narration/0123456789abcdef");
  EXPECT_FALSE(b->locucionPlanteamiento.RuntimeKeyIsValid());
  EXPECT_EQ(b->regla, "ort_b_v");
  ASSERT_EQ(b->listButtons.size(), 2u);
  EXPECT_EQ(b->listButtons[1].texto, "vaca");
  EXPECT_EQ(b->idItemCorrecto, "b");

  const auto images = FichaSelectionWithImages_SO::FromJson(json::parse(R"({"tipo": "SELECCION_CON_IMAGENES",
    "listSeleccionItems": [{"id": "1", "imagen": "pictures/burro", "locucionItem": null, "palabraVisibleInicio": "_urro",
    "palabraVisibleFin": "burro"}], "idItemCorrecto": "1"})"));
  ASSERT_EQ(images->listSeleccionItems.size(), 1u);
  EXPECT_FALSE(images->listSeleccionItems[0].locucionItem.RuntimeKeyIsValid());
  EXPECT_EQ(images->listSeleccionItems[0].palabraVisibleFin, "burro");
  EXPECT_TRUE(images->regla.empty());  // catalogues built before cards named their rule
  // A narration reference that is there but unset still counts as one (its button shows, playing
  // nothing); no reference at all does not.
  EXPECT_TRUE(images->listSeleccionItems[0].hasLocucionItem);
  // This document names no tipo, which is enough when the class is chosen by the caller. The two
  // items differ in whether the locucionItem key is there, and that presence is what sets
  // hasLocucionItem.
  const auto without = FichaSelectionWithImages_SO::FromJson(json::parse(
      R"({"listSeleccionItems": [{"id": "1", "imagen": "pictures/burro"}, {"id": "2", "locucionItem": ""}]})"));
  ASSERT_EQ(without->listSeleccionItems.size(), 2u);
  EXPECT_FALSE(without->listSeleccionItems[0].hasLocucionItem);
  EXPECT_TRUE(without->listSeleccionItems[1].hasLocucionItem);

  // An empty list in the document replaces the two blank buttons, leaving none. That suits a card
  // with botoneraNumerica, which is answered on the numeric keypad.
  const auto test = FichaTest_SO::FromJson(json::parse(R"({"tipo": "TEST_BOTONERA", "botoneraNumerica": true,
    "botones": [], "idRespuestaCorrecta": "3", "textoContenedorResultado": "Pequenyo"})"));
  EXPECT_TRUE(test->botones.empty());
  EXPECT_TRUE(test->botoneraNumerica);
  EXPECT_EQ(test->textoContenedorResultado, FontSizesForFichas::Pequenyo);
  // The list read takes the place of the blank buttons and is not appended to them: one entry in
  // the document gives one button, not three.
  const auto withButtons =
      FichaTest_SO::FromJson(json::parse(R"({"botones": [{"id": "q", "textoRespuesta": "qu",
    "fuente": "FONT_ZORVEL", "colorTextoBoton": "#FFFFFF"}]})"));
  ASSERT_EQ(withButtons->botones.size(), 1u);
  EXPECT_EQ(withButtons->botones[0].fuente, FontsForFichas::FONT_ZORVEL);
  EXPECT_EQ(withButtons->botones[0].colorTextoBoton, engine::Color::White());

  // VERBOS_VERTICAL shares its class with VERBOS_HORIZONTAL, and the constructor sets the
  // horizontal one. Seeing the vertical value afterwards shows that tipo was kept from the
  // document, and both lead to the same controller kind.
  const auto verbs =
      FichaBase_SO::FromJsonAnyKind(json::parse(R"({"tipo": "VERBOS_VERTICAL", "listaOpciones": [
    {"title": "yo", "idBotonCorrecto": 1, "listaBotones": [{"title": "canto", "id": 1}, {"title": "cantas", "id": 2}]}]})"));
  const auto* v = dynamic_cast<const FichaVerbForms_SO*>(verbs.get());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->tipo, TFicha::VERBOS_VERTICAL);
  EXPECT_EQ(ControllerKindFor(v->tipo), FichaControllerKind::VerbForms);
  ASSERT_EQ(v->listaOpciones[0].listaBotones.size(), 2u);
  EXPECT_EQ(v->listaOpciones[0].listaBotones[1].title, "cantas");
}

// For the types with a lookup of their own, the lookup is tested along with the parse. A lookup
// that finds nothing returns null, so callers must check before using the entry.
TEST(ContentDefinitions, ReadsTheOtherDefinitions) {
  const auto level =
      Tavol_Robot::RobotLevel_SO::FromJson(json::parse(R"({"scoreRangeForLevel": [100.0, 249.0],
    "level": "ELEMENTAL", "levelDescription": [{"language": "Esp", "translatedText": "Elemental"}]})"));
  EXPECT_FLOAT_EQ(level->scoreRangeForLevel.x, 100.0f);
  EXPECT_EQ(level->level, Tavol_Robot::RobotLevel::ELEMENTAL);

  const auto faces = Tavol_User::FacialAnimationsData_SO::FromJson(json::parse(R"({"listFaces": [
    {"id": "item_cara_sonriente", "eyesColor": "#3B2F3F", "isMaleFace": true, "listTriggers": ["ChicoGuinyo", "ChicoSilba"]}],
    "triggerNameForSwitchFaceGender": "EsChico"})"));
  // The search goes by the face item's id. Of several entries with the same id the first would be
  // returned, so a later duplicate has no effect.
  const auto* face = faces->GetAnimatedFaceInfoForFaceId("item_cara_sonriente");
  ASSERT_NE(face, nullptr);
  EXPECT_TRUE(face->isMaleFace);
  EXPECT_EQ(face->listTriggers, (std::vector<Tavol_User::TFacialAnimationsTriggerNames>{
                                    Tavol_User::TFacialAnimationsTriggerNames::ChicoGuinyo,
                                    Tavol_User::TFacialAnimationsTriggerNames::ChicoSilba}));
  EXPECT_EQ(faces->GetAnimatedFaceInfoForFaceId("item_cara_pecas"), nullptr);

  const auto heads = Tavol_PlayerSelection::BodyToHead_SO::FromJson(json::parse(
      R"({"listBodiesWithHeads": [{"referenceBody": "avatar/cuerpo_claro", "spriteHeadForBody": "avatar/cabeza_claro"}]})"));
  ASSERT_NE(heads->FindForBody("avatar/cuerpo_claro"), nullptr);
  EXPECT_EQ(heads->FindForBody("avatar/cuerpo_claro")->spriteHeadForBody.key(), "avatar/cabeza_claro");

  const auto styles = VerbButtonStyles_SO::FromJson(json::parse(
      R"({"listButtonStyles": [{"status": "ERROR", "fontColor": "#FF0000", "sprButton": "ui/btn_verbo_error"}]})"));
  ASSERT_NE(styles->GetStyle(TVerbButtonStatus::ERROR), nullptr);
  EXPECT_EQ(styles->GetStyle(TVerbButtonStatus::ERROR)->sprButton.key(), "ui/btn_verbo_error");
  // A status without an entry gives null, not some stand-by style: the document above defines
  // ERROR alone.
  EXPECT_EQ(styles->GetStyle(TVerbButtonStatus::SUCCESS), nullptr);

  // The first user has no idUser and the second gives 7, so the checks below cover an id that is
  // filled in (1) and one that is kept from the document.
  const json usersDoc = json::parse(R"({"listDefaultUsers": [{"userName": "Lucía", "listCostumeItemsEquiped":
    ["item_cuerpo_claro"]}, {"idUser": 7, "userName": "Hugo", "leftHanded": true}],
    "listCostumeItemsAvailablesFromStart": ["item_cuerpo_claro", "item_cara_alegre"]})");
  const auto users = DefaultUserAsset::FromJson(usersDoc);
  ASSERT_EQ(users->value.listDefaultUsers.size(), 2u);
  EXPECT_EQ(users->value.listDefaultUsers[0].idUser, 1);
  EXPECT_EQ(users->value.listDefaultUsers[1].idUser, 7);
  EXPECT_TRUE(users->value.listDefaultUsers[1].leftHanded);
  // item_cuerpo_claro is named twice, as an equipped item and as one available from the start, yet
  // is expected once in the keys, ahead of item_cara_alegre.
  EXPECT_EQ(DefaultUserAsset::ItemKeys(usersDoc),
            (std::vector<std::string>{"item_cuerpo_claro", "item_cara_alegre"}));

  const auto translations =
      TranslationsAsset::FromJson(json::parse(R"({"listTranslations": [{"idLocalizedText":
    "VARIOS_CANCELAR", "translations": [{"language": "Esp", "translatedText": "Cancelar"}]}]})"));
  ASSERT_TRUE(translations);
  // at(0) throws when the text has no translations, which fails the test cleanly; an index with []
  // would read past the end of an empty list.
  EXPECT_EQ(
      translations->value.GetTranslationsForTextId(Tavol_Language::LocalizedTextsDefinitions::VARIOS_CANCELAR)
          .at(0)
          .translatedText,
      "Cancelar");
}

// Follows the three stages at which a document is refused outright: text that is not JSON, JSON
// that is not an object, and an object whose tipo names no kind. Each gives null plus an error
// line, unlike a single bad field, which costs only that field.
TEST(ContentDefinitions, MalformedInputGivesAClearLineAndNoDefinition) {
  const char* types[] = {"Slot_SO", "Curso_SO", "FichaTest_SO"};
  // The text breaks off after the colon, so it fails in the parser before any field is looked at.
  // The type name passed in serves to tag the error line, which is how damaged content can be
  // traced to its definition.
  for (const char* type : types) {
    LogCapture log;
    EXPECT_FALSE(DefinitionReader::ParseText("{\"id\": ", type));
    EXPECT_TRUE(log.Contains(LogLevel::Error,
                             std::string("[") + type + "] ERROR: Definicion mal formada: JSON no valido"));
  }
  LogCapture log;
  EXPECT_FALSE(Slot_SO::FromJson(json::array()));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "[Slot_SO] ERROR: Definicion mal formada: no es un objeto JSON"));
  // An unknown tipo is fatal here because nothing else says which class to build. When the class
  // is already known, a tipo that does not belong to it is replaced with a warning.
  EXPECT_FALSE(FichaBase_SO::FromJsonAnyKind(json::parse(R"({"tipo": "NO_ES_UN_TIPO"})")));
  EXPECT_TRUE(log.Contains(LogLevel::Error,
                           "[FichaBase_SO] ERROR: Definicion mal formada: tipo de ficha desconocido"));
}

// One bad field must not cost the whole definition: the slot is still built, the field keeps its
// default, and a warning names the type, the field and the reason.
TEST(ContentDefinitions, AFieldOfTheWrongKindKeepsItsDefaultWithAWarning) {
  struct Case {
    const char* json;
    const char* warning;
  };
  // Each row spoils a single field. 1e20 is refused as "not an integer" and not as out of range,
  // because JSON written with an exponent is parsed as a floating-point number. MATEMATICAS is of
  // the right kind, a string, but is no name of the enum, so its warning quotes the value.
  const Case cases[] = {
      {R"({"NumFichasAResolver": "diez"})",
       "ATENCION: [Slot_SO] Campo NumFichasAResolver ignorado: no es un entero"},
      {R"({"numComodines": 1e20})", "ATENCION: [Slot_SO] Campo numComodines ignorado: no es un entero"},
      {R"({"categoria": "MATEMATICAS"})",
       "ATENCION: [Slot_SO] Campo categoria ignorado: valor desconocido \"MATEMATICAS\""},
      {R"({"blocked": "yes"})", "ATENCION: [Slot_SO] Campo blocked ignorado: no es un booleano"},
      {R"({"idFichasEnEsteSlot": "f1"})",
       "ATENCION: [Slot_SO] Campo idFichasEnEsteSlot ignorado: no es una lista"},
      {R"({"icono": {"picture": "vaca"}})",
       "ATENCION: [Slot_SO] Campo icono ignorado: no es una clave de asset"},
  };
  // Every row runs through the same expectations, since the defaults are the same whichever field
  // was spoiled. The document streamed after each check tells which row failed.
  for (const Case& c : cases) {
    LogCapture log;
    const auto slot = Slot_SO::FromJson(json::parse(c.json));
    ASSERT_TRUE(slot) << c.json;
    EXPECT_EQ(slot->NumFichasAResolver, 10) << c.json;
    EXPECT_EQ(slot->numComodines, 4) << c.json;
    EXPECT_EQ(slot->categoria, CategoriaSlot::ORTOGRAFIA) << c.json;
    EXPECT_FALSE(slot->blocked) << c.json;
    EXPECT_TRUE(slot->idFichasEnEsteSlot.empty()) << c.json;
    EXPECT_TRUE(log.Contains(LogLevel::Warning, c.warning)) << c.json;
  }
  LogCapture log;
  // A colour has to be written in digits; a colour name is refused and the field stays white.
  const auto curso = Curso_SO::FromJson(json::parse(R"({"primaryColor": "rojo"})"));
  EXPECT_EQ(curso->primaryColor, engine::Color::White());
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "Campo primaryColor ignorado"));
  // VERBOS_VERTICAL is a real kind, but one shown by another controller. Keeping it would send a
  // FichaTest_SO to the verb-form controller, so the class's own kind takes its place.
  const auto ficha = FichaTest_SO::FromJson(json::parse(R"({"tipo": "VERBOS_VERTICAL"})"));
  EXPECT_EQ(ficha->tipo, TFicha::TEST_BOTONERA);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "VERBOS_VERTICAL no corresponde a FichaTest_SO"));
}

TEST(ContentLookups, SlotsSplitByAreaKeepTheirOrderAndCoursesAreFoundByYear) {
  // Builds slots directly, without JSON, filling in just the two fields these checks look at. The
  // explicit return type turns the pointer into one to const, the form the lookups take.
  auto make = [](const char* id, CategoriaSlot categoria) {
    auto slot = std::make_shared<Slot_SO>();
    slot->id = id;
    slot->categoria = categoria;
    return std::shared_ptr<const Slot_SO>(slot);
  };
  // The areas are interleaved on purpose: g1, o1, g2 has to split into g1, g2 and o1, so a split
  // that reversed or regrouped the slots would show.
  const auto byArea =
      SplitSlotsByArea({make("g1", CategoriaSlot::GRAMATICA), make("o1", CategoriaSlot::ORTOGRAFIA),
                        make("g2", CategoriaSlot::GRAMATICA)});
  ASSERT_EQ(byArea.at(Area::GRAMATICA).size(), 2u);
  EXPECT_EQ(byArea.at(Area::GRAMATICA)[0]->id, "g1");
  EXPECT_EQ(byArea.at(Area::GRAMATICA)[1]->id, "g2");
  ASSERT_EQ(byArea.at(Area::ORTOGRAFIA).size(), 1u);
  // at() throws for a missing key, so this also requires an entry for the area when there are no
  // slots at all: callers get an empty list and need no test for the key.
  EXPECT_TRUE(SplitSlotsByArea({}).at(Area::GRAMATICA).empty());

  auto segundo = std::make_shared<Curso_SO>();
  segundo->curso = Curso::Segundo;
  const std::vector<std::shared_ptr<const Curso_SO>> cursos{segundo};
  // Comparing the pointers checks that the very course in the list is returned, not an equal copy.
  // A year without a course gives null.
  EXPECT_EQ(FindCursoInfo(cursos, Curso::Segundo), segundo);
  EXPECT_EQ(FindCursoInfo(cursos, Curso::Quinto), nullptr);
  EXPECT_EQ(ControllerKindFor(TFicha::VERBOS_HORIZONTAL), FichaControllerKind::VerbForms);
  EXPECT_EQ(ControllerKindFor(TFicha::SELECCION_CON_IMAGENES), FichaControllerKind::SelectionWithImages);
}

// Counts of a slot outside what one screen can play are damaged content: read as the defaults, logged.
TEST(DefinitionsParse, SlotCountsOutsideTheirRangesAreReadAsTheDefaults) {
  // The inputs are wider than the int fields they end up in, so a row can hold a number that an
  // int could not.
  struct Case {
    long long fichas;
    long long comodines;
    int expectedFichas;
    int expectedComodines;
  };
  // Taken together the rows fix the ranges, ends included: 1 to 100 cards and 0 to 100 jokers. 100
  // is kept for both, while 101 falls back to 10 and 4. The row of zeros shows the difference
  // between the two: no jokers is a valid choice and stays 0, but a slot with no cards cannot be
  // played and reads as 10.
  for (const Case& c : {Case{100, 100, 100, 100}, Case{101, 101, 10, 4}, Case{2147483647, -1, 10, 4},
                        Case{0, 0, 10, 0}, Case{1, 3, 1, 3}}) {
    SCOPED_TRACE(c.fichas);
    engine::LogCapture log;
    const auto slot =
        Slot_SO::FromJson(json{{"id", "s"}, {"NumFichasAResolver", c.fichas}, {"numComodines", c.comodines}});
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->NumFichasAResolver, c.expectedFichas);
    EXPECT_EQ(slot->numComodines, c.expectedComodines);
    // The error line is expected exactly when a value was changed: {0, 0} reads as 10 and 0, so it
    // is logged, while {1, 3} is not. This works because no out-of-range input equals its own
    // default; a new row must keep to that.
    EXPECT_EQ(log.Contains(engine::LogLevel::Error, "fuera de rango"),
              c.expectedFichas != c.fichas || c.expectedComodines != c.comodines);
  }
}

// A slot's jokers past 32 bits (or past 64, as an unsigned number) are refused like INT_MAX, with a line,
// never read cut to their low bits or wrapped to a negative number; the same holds for every integer field.
TEST(DefinitionsParse, JokersPast32BitsAreRefusedLikeIntMax) {
  // The value is held as json because no single integer type fits all rows: 2^64 - 1 needs an
  // unsigned 64-bit number and -1 a signed one.
  struct Case {
    const char* name;
    json value;
    int expected;
  };
  // The large values are picked for what a careless conversion would make of them. Cut to 32 bits,
  // 2^32 + 5 becomes 5 and 2^40 becomes 0, both acceptable joker counts that would slip through
  // the range check; 2^64 - 1 becomes -1. INT_MAX does fit an int and is refused only for being
  // above 100.
  const std::vector<Case> cases = {
      {"valid", 3, 3},
      {"INT_MAX", 2147483647LL, Slot_SO::kDefaultNumComodines},
      {"INT_MAX + 1", 2147483648LL, Slot_SO::kDefaultNumComodines},
      {"2^32 + 5", 4294967301LL, Slot_SO::kDefaultNumComodines},
      {"2^40", 1099511627776LL, Slot_SO::kDefaultNumComodines},
      {"-1", -1, Slot_SO::kDefaultNumComodines},
      {"2^64 - 1", 18446744073709551615ULL, Slot_SO::kDefaultNumComodines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::LogCapture log;
    // The same number goes into two fields: numComodines, which has a range of its own, and curso,
    // which has none and is limited only by the width of an int.
    const auto slot = Slot_SO::FromJson(json{{"id", "s"}, {"numComodines", c.value}, {"curso", c.value}});
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->numComodines, c.expected);
    // Either level will do, since this check is about the number not being dropped silently. Only
    // the valid row expects 3, so the comparison with 3 stands for "was refused"; it relies on the
    // default number of jokers being something else, now 4.
    EXPECT_EQ(log.Contains(engine::LogLevel::Error, "fuera de rango") ||
                  log.Contains(engine::LogLevel::Warning, "fuera de rango"),
              c.expected != 3);
    // A field without a range of its own reads the number when it fits 32 bits, else its default (0).
    const bool fits = c.value.is_number_integer() &&
                      !(c.value.is_number_unsigned() && c.value.get<unsigned long long>() > 2147483647ULL) &&
                      c.value.get<long long>() >= -2147483648LL && c.value.get<long long>() <= 2147483647LL;
    // INT_MAX and -1 show the difference between the fields: curso keeps them while numComodines
    // falls back to 4. In the condition above, the unsigned test has to come before the signed
    // reads, because 2^64 - 1 read as a long long is -1 and would seem to fit.
    EXPECT_EQ(slot->curso, fits ? static_cast<int>(c.value.get<long long>()) : 0);
  }
}

// Every text of a definition has a length limit in bytes: short ones (ids, names, words, titles, list
// keys) and long ones (statements, help, translations). Just under and exactly at the limit are read; one
// byte over is damaged content: the field reads as its default (a list leaves that element out), with a
// line naming the type and field.
TEST(DefinitionsParse, TextsOverTheirLimitReadAsTheDefaultWithALine) {
  // Builds a text of exactly `size` bytes from a letter that takes two bytes in UTF-8, so that
  // counting characters instead of bytes would let an overlong text through and fail the test. A
  // size of 5 gives two of them and an "a".
  auto textOf = [](std::size_t size) {
    std::string text;
    while (text.size() + 2 <= size) text += "\xC3\xB1";  // ñ
    // An odd size is filled up with a one-byte letter, never half of a two-byte one. A broken
    // sequence would make the dump() in the interface text case throw.
    if (text.size() < size) text += "a";
    return text;
  };
  // `field` is the name expected in the log line, which for nested texts is the inner key: a
  // course description is reported as translatedText, not descripcion.
  struct Case {
    const char* name;
    std::size_t limit;
    const char* field;
    // Reads a definition whose field holds `text`; returns what was read (empty when left out).
    std::function<std::string(const std::string& text)> read;
  };
  const std::size_t kShort = Tavol_Utils::TextLimits::kShortText;
  const std::size_t kLong = Tavol_Utils::TextLimits::kLongText;
  // Each row puts the text at a different depth, from a plain field to a list element to an object
  // within a list, since the limit has to hold wherever a text is read.
  const std::vector<Case> cases = {
      {"slot name", kShort, "nombre",
       [](const std::string& text) {
         return Slot_SO::FromJson(json{{"id", "s"}, {"nombre", text}})->nombre;
       }},
      {"slot help", kLong, "textoAyuda",
       [](const std::string& text) {
         return Slot_SO::FromJson(json{{"id", "s"}, {"textoAyuda", text}})->textoAyuda;
       }},
      {"card statement", kLong, "enunciado",
       [](const std::string& text) {
         return FichaTest_SO::FromJson(json{{"tipo", "TEST_BOTONERA"}, {"id", "f"}, {"enunciado", text}})
             ->enunciado;
       }},
      {"card id", kShort, "id",
       [](const std::string& text) {
         return FichaTest_SO::FromJson(json{{"tipo", "TEST_BOTONERA"}, {"id", text}})->id;
       }},
      {"slot's card list", kShort, "idFichasEnEsteSlot",
       [](const std::string& text) {
         // A valid key goes ahead of the tested one. If the long key is left out the list has one
         // element, not two, and the empty result stands for that; the good neighbour must survive
         // for the text to be found at index 1.
         const auto slot = Slot_SO::FromJson(json{{"id", "s"}, {"idFichasEnEsteSlot", {"f_1", text}}});
         return slot->idFichasEnEsteSlot.size() == 2 ? slot->idFichasEnEsteSlot[1] : std::string();
       }},
      {"course description", kLong, "translatedText",
       [](const std::string& text) {
         // The extra pair of braces makes descripcion a list holding one object. With one pair
         // fewer, the two name and value pairs would become a single object and no list would be
         // read.
         const auto curso = Curso_SO::FromJson(
             json{{"curso", "Primero"}, {"descripcion", {{{"language", "Esp"}, {"translatedText", text}}}}});
         return curso->descripcion.empty() ? std::string() : curso->descripcion[0].translatedText;
       }},
      {"interface text", kLong, "translatedText",
       [](const std::string& text) {
         // This FromJson takes the text of the document and not a parsed one, hence the dump().
         // Its result may be null, so it is tested before the lists inside are reached.
         const auto table = Tavol_Language::Translations_SO::FromJson(json{
             {"listTranslations",
              {{{"idLocalizedText", "VARIOS_SALIR"},
                {"translations",
                 {{{"language", "Esp"}, {"translatedText", text}}}}}}}}.dump());
         return table && !table->listTranslations.empty() && !table->listTranslations[0].translations.empty()
                    ? table->listTranslations[0].translations[0].translatedText
                    : std::string();
       }},
  };
  for (const Case& c : cases) {
    // The limit itself belongs to the accepted sizes: of the three, only limit + 1 may be refused.
    for (const std::size_t size : {c.limit - 1, c.limit, c.limit + 1}) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(size));
      const std::string text = textOf(size);
      // Checks the builder before the reader: with a text of the wrong length, the results at the
      // boundary would mean nothing.
      ASSERT_EQ(text.size(), size);
      LogCapture log;
      const std::string read = c.read(text);
      // An overlong text is dropped whole, never cut to the limit, so the result is either the
      // full input or empty.
      EXPECT_EQ(read, size <= c.limit ? text : std::string());
      EXPECT_EQ(log.Contains(LogLevel::Error, std::string("Texto demasiado largo en ") + c.field),
                size > c.limit);
    }
  }
}

}  // namespace

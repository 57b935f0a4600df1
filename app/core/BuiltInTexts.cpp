/*
 * Supplies a few start-up, saving and viewer notices in three languages from a table compiled into
 * the program, and picks the text to show for an id. A lookup tries the language manager's loaded
 * table first and falls back to the compiled one, so these notices have a text before, during and
 * after the catalogue's load. No result is kept between calls: the language and the loaded table
 * are read afresh, so a later call can give another text for the same id.
 */
#include "app/core/BuiltInTexts.h"

#include "app/core/LanguageManager.h"

namespace Tavol_Language {

const Translations_SO& BuiltInTranslations() {
  using Id = LocalizedTextsDefinitions;
  // Built on the first call and kept until the program ends, so callers may hold the returned
  // reference. Spanish stays first in each row because TextOrBuiltIn falls back to the first item
  // of the list it gets. Five of the messages quote the label of VARIOS_REINTENTAR ("pulsa
  // Reintentar", "press Try again"), so a change to that label in one language has to be repeated
  // in those sentences.
  static const Translations_SO table{{
      {Id::VARIOS_REINTENTAR,
       {{Language::Esp, "Reintentar"}, {Language::Val, "Tornar a provar"}, {Language::Eng, "Try again"}}},
      {Id::VARIOS_NO_SE_PUEDE_EMPEZAR,
       {{Language::Esp, "No se puede empezar"},
        {Language::Val, "No es pot començar"},
        {Language::Eng, "The game cannot start"}}},
      {Id::VARIOS_CONTENIDOS_NO_ENCONTRADOS,
       {{Language::Esp,
         "No se encuentran los contenidos del juego. Comprueba que están instalados y pulsa Reintentar."},
        {Language::Val,
         "No es troben els continguts del joc. Comprova que estan instal·lats i prem Tornar a provar."},
        {Language::Eng,
         "The game's content cannot be found. Check that it is installed and press Try again."}}},
      {Id::VARIOS_CONTENIDOS_DANADOS,
       {{Language::Esp,
         "Los contenidos del juego están dañados o no se pueden leer. Vuelve a instalarlos y pulsa "
         "Reintentar."},
        {Language::Val,
         "Els continguts del joc estan danyats o no es poden llegir. Torna a instal·lar-los i prem Tornar a "
         "provar."},
        {Language::Eng,
         "The game's content is damaged or cannot be read. Install it again and press Try again."}}},
      {Id::VARIOS_CARPETA_DATOS_NO_ESCRIBIBLE,
       {{Language::Esp,
         "No se puede guardar nada en la carpeta de datos del juego. Comprueba que hay espacio libre y "
         "permiso de escritura y pulsa Reintentar."},
        {Language::Val,
         "No es pot guardar res a la carpeta de dades del joc. Comprova que hi ha espai lliure i permís "
         "d'escriptura i prem Tornar a provar."},
        {Language::Eng,
         "Nothing can be saved in the game's data folder. Check that there is free space and permission to "
         "write, and press Try again."}}},
      {Id::VARIOS_NO_SE_PUEDE_GUARDAR,
       {{Language::Esp, "No se puede guardar el progreso"},
        {Language::Val, "No es pot guardar el progrés"},
        {Language::Eng, "Progress cannot be saved"}}},
      {Id::VARIOS_SE_GUARDARA_MAS_TARDE,
       {{Language::Esp, "Se guardará en cuanto sea posible. No cierres el juego."},
        {Language::Val, "Es guardarà tan prompte com siga possible. No tanques el joc."},
        {Language::Eng, "It will be saved as soon as possible. Do not close the game."}}},
      {Id::VARIOS_CONTENIDOS_SIN_CONEXION,
       {{Language::Esp,
         "No se pueden descargar los contenidos del juego. Comprueba la conexión a internet y pulsa "
         "Reintentar."},
        {Language::Val,
         "No es poden descarregar els continguts del joc. Comprova la connexió a internet i prem Tornar a "
         "provar."},
        {Language::Eng,
         "The game's content cannot be downloaded. Check the internet connection and press Try again."}}},
      {Id::VARIOS_CARPETA_DATOS_EN_USO,
       {{Language::Esp,
         "Ya hay otra copia del juego abierta con la misma carpeta de datos. Ciérrala y pulsa Reintentar."},
        {Language::Val,
         "Ja hi ha una altra còpia del joc oberta amb la mateixa carpeta de dades. Tanca-la i prem Tornar a "
         "provar."},
        {Language::Eng,
         "Another copy of the game is already open with the same data folder. Close it and press Try "
         "again."}}},
      {Id::VISOR_FICHAS_NO_DISPONIBLES,
       {{Language::Esp, "¡Vaya! Estas fichas no se pueden abrir ahora. Elige otras."},
        {Language::Val, "Vaja! Aquestes fitxes no es poden obrir ara. Tria'n unes altres."},
        {Language::Eng, "Oops! These cards cannot be opened right now. Choose other ones."}}},
  }};
  return table;
}

std::string TextOrBuiltIn(LocalizedTextsDefinitions id, Language language) {
  if (const LanguageManager* manager = LanguageManager::Instance()) {
    // The manager's language replaces the argument, for the built-in lookup further down as well:
    // a call with Eng while the manager is on Val gives Valencian.
    language = manager->CurrentLanguage();
    for (const LocalizedText& entry : manager->listTranslations) {
      if (entry.idLocalizedText != id) continue;
      for (const TextWithTranslation& translation : entry.translations) {
        // An empty translation counts as missing. The search goes on through later entries with
        // the same id and then to the built-in copy, so a blank row in the loaded table cannot
        // blank out a notice.
        if (translation.language == language && !translation.translatedText.empty()) {
          return translation.translatedText;
        }
      }
    }
  }
  // Other languages of the loaded table are not tried: if it has only Spanish for the id and the
  // current language is Val, the built-in Valencian copy is used.
  const TranslationList list = BuiltInTranslations().GetTranslationsForTextId(id);
  for (const TextWithTranslation& translation : list) {
    if (translation.language == language) return translation.translatedText;
  }
  // With no text in the wanted language the first one stands in; an empty list gives empty text,
  // as front() needs at least one item.
  return list.empty() ? std::string() : list.front().translatedText;
}

}  // namespace Tavol_Language

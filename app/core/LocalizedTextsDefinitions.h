/*
 * Fixes the number of each translatable text and derives the enum from one list, so that a name
 * and its number are written in a single place. The list is a macro that takes another macro, X,
 * and applies it to each pair of name and value; the enum is one such expansion, and the list can
 * be expanded again wherever the names themselves are needed. The functions declared after the
 * enum turn ids into names and names into ids. To add a text, add a pair with an unused number,
 * and the enum picks it up.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Tavol_Language {

// Every text id with its fixed value. The values are stored in authored content, so they never change;
// they are not in name order and leave gaps. COSTUMES_APELLIDOS shares its value with VARIOS_DESCARGANDO:
// the two names denote one text entry.
#define TAVOL_LOCALIZED_TEXTS(X)                                 \
  X(VARIOS_DISFRAZ, 0)                                           \
  X(VARIOS_CONTINUAR, 1)                                         \
  X(VARIOS_SALIR, 11)                                            \
  X(VARIOS_ESCRIBE_AQUI, 12)                                     \
  X(VARIOS_SI, 132)                                              \
  X(VARIOS_NO, 133)                                              \
  X(VARIOS_ACEPTAR, 134)                                         \
  X(VARIOS_CANCELAR, 135)                                        \
  X(VARIOS_ELIMINAR, 142)                                        \
  X(VARIOS_DESCARGANDO, 156)                                     \
  X(VARIOS_ARRANCANDO, 157)                                      \
  X(VARIOS_SINCRONIZANDO, 158)                                   \
  X(VARIOS_EMPEZAMOS, 159)                                       \
  X(VARIOS_POLITICA_PRIVACIDAD, 183)                             \
  X(VARIOS_TERMINOS_USO, 184)                                    \
  X(VARIOS_REINTENTAR, 201)                                      \
  X(VARIOS_NO_SE_PUEDE_EMPEZAR, 202)                             \
  X(VARIOS_CONTENIDOS_NO_ENCONTRADOS, 203)                       \
  X(VARIOS_CONTENIDOS_DANADOS, 204)                              \
  X(VARIOS_CARPETA_DATOS_NO_ESCRIBIBLE, 205)                     \
  X(VARIOS_NO_SE_PUEDE_GUARDAR, 206)                             \
  X(VARIOS_SE_GUARDARA_MAS_TARDE, 207)                           \
  X(VARIOS_CONTENIDOS_SIN_CONEXION, 208)                         \
  X(VARIOS_CARPETA_DATOS_EN_USO, 209)                            \
  X(HOME_ROBOT, 17)                                              \
  X(HOME_CONECTADO, 18)                                          \
  X(HOME_CONECTARSE, 19)                                         \
  X(HOME_DESCONECTARSE, 20)                                      \
  X(HOME_PERFIL, 21)                                             \
  X(HOME_ESCUELA, 22)                                            \
  X(HOME_INICIAR_SESION, 172)                                    \
  X(HOME_SESION, 173)                                            \
  X(HOME_CURSO_PRIMERO, 3)                                       \
  X(HOME_CURSO_SEGUNDO, 4)                                       \
  X(HOME_CURSO_TERCERO, 5)                                       \
  X(HOME_CURSO_CUARTO, 6)                                        \
  X(HOME_CURSO_QUINTO, 7)                                        \
  X(HOME_CURSO_SEXTO, 8)                                         \
  X(VISOR_PREMIO, 2)                                             \
  X(VISOR_INTENTALO_OTRA_VEZ, 16)                                \
  X(VISOR_FICHAS_NO_DISPONIBLES, 220)                            \
  X(VISOR_ROBOT_PUNTOS_GANADOS, 24)                              \
  X(VISOR_ROBOT_PUNTOS_PERDIDOS, 26)                             \
  X(VISOR_ROBOT_PUNTOS, 28)                                      \
  X(VISOR_ROBOT_ANIMO, 29)                                       \
  X(VISOR_ROBOT_PUEDES_MEJORAR, 30)                              \
  X(VISOR_ROBOT_EXCELENTE, 31)                                   \
  X(VISOR_ROBOT_EJERCICIO_EXCELENTE, 32)                         \
  X(VISOR_ROBOT_MUY_BIEN, 33)                                    \
  X(VISOR_ROBOT_VUELVE_PRACTICAR, 34)                            \
  X(VISOR_ROBOT_CURSO, 35)                                       \
  X(VISOR_ROBOT_EJERCICIO, 36)                                   \
  X(VISOR_ROBOTMESSAGES_PERDERAS_PUNTOS, 149)                    \
  X(VISOR_ROBOTMESSAGES_SI_QUIERES_SALIR, 150)                   \
  X(VISOR_ROBOTMESSAGES_SUBES_NIVEL, 151)                        \
  X(VISOR_ROBOTMESSAGES_PREGUNTAS_MAS_COMPLICADAS, 152)          \
  X(ROBOT_TITLE_LINE1_PRE_USERNAME, 37)                          \
  X(ROBOT_TITLE_LINE1_POST_USERNAME, 38)                         \
  X(ROBOT_TITLE_LINE2, 39)                                       \
  X(ROBOT_LEVEL_PRINCIPIANTE, 40)                                \
  X(ROBOT_LEVEL_ELEMENTAL, 41)                                   \
  X(ROBOT_LEVEL_INTERMEDIO, 42)                                  \
  X(ROBOT_LEVEL_AVANZADO, 43)                                    \
  X(ROBOT_LEVEL_SUPERIOR, 44)                                    \
  X(ROBOT_LEVEL_EXCELENTE, 45)                                   \
  X(ROBOT_PUEDES_ENTRENAR, 46)                                   \
  X(ROBOT_NO_PUEDES_ENTRENAR, 47)                                \
  X(ROBOT_BOTTOM_LINE1, 48)                                      \
  X(ROBOT_BOTTOM_LINE2, 49)                                      \
  X(ROBOT_BOTTOM_LINE3, 50)                                      \
  X(COSTUMES_SOY_ZURDO, 51)                                      \
  X(COSTUMES_ESCRIBE_TU_NOMBRE, 52)                              \
  X(COSTUMES_JUGADORES, 53)                                      \
  X(COSTUMES_NOMBRE, 155)                                        \
  X(COSTUMES_APELLIDOS, 156)                                     \
  X(COSTUMES_SOLO_LETRAS, 200)                                   \
  X(REGISTER_EMAIL, 54)                                          \
  X(REGISTER_EMAIL_CONFIRMATION, 55)                             \
  X(REGISTER_PADRES_MADRES, 56)                                  \
  X(REGISTER_PASSWORD, 57)                                       \
  X(REGISTER_PASSWORD_CONFIRMATION, 58)                          \
  X(REGISTER_POLITICA_PRIVACIDAD, 59)                            \
  X(REGISTER_ACEPTO_CONDICIONES, 60)                             \
  X(REGISTER_DISCLAIMER, 62)                                     \
  X(REGISTER_ERROR_EMAIL_NO_COINCIDE, 63)                        \
  X(REGISTER_ERROR_EMAIL_INCORRECTO, 64)                         \
  X(REGISTER_ERROR_PASSWORD_NO_COINCIDE, 65)                     \
  X(REGISTER_ERROR_PASSWORD_LONGITUD, 66)                        \
  X(REGISTER_ERROR_EMAIL_EN_USO, 116)                            \
  X(REGISTER_ERROR_IMPOSIBLE_REGISTRAR, 117)                     \
  X(REGISTER_EXITO, 118)                                         \
  X(SCHOOL_CONECTAR, 68)                                         \
  X(SCHOOL_CODIGO_ALUMNO_EXPLICACION, 69)                        \
  X(SCHOOL_CODIGO_ALUMNO, 70)                                    \
  X(SCHOOL_DESCONECTAR, 71)                                      \
  X(SCHOOL_CERRAR_SESION, 72)                                    \
  X(SCHOOL_NO_CONECTA, 73)                                       \
  X(SCHOOL_ERROR_MENSAJE, 74)                                    \
  X(SCHOOL_VOLVER, 75)                                           \
  X(SCHOOL_ERROR_CODIGO_ALUMNO_LONGITUD, 77)                     \
  X(LOGIN_AREA_PADRES, 100)                                      \
  X(LOGIN_SESION, 174)                                           \
  X(LOGIN_SUBTITULO, 101)                                        \
  X(LOGIN_INICIAR_SESION, 102)                                   \
  X(LOGIN_OLVIDADO_PASSWORD, 103)                                \
  X(LOGIN_NO_TIENES_CUENTA, 104)                                 \
  X(LOGIN_ATENCION_USUARIO, 105)                                 \
  X(LOGIN_REGISTRATE, 106)                                       \
  X(LOGIN_SESION_INICIADA, 110)                                  \
  X(LOGIN_CERRAR_SESION, 111)                                    \
  X(LOGIN_RECUERDA_CERRAR_SESION, 112)                           \
  X(LOGIN_EMAIL, 119)                                            \
  X(LOGIN_PASSWORD, 120)                                         \
  X(LOGIN_ESCRIBE_AQUI, 121)                                     \
  X(LOGIN_ACEPTAR, 122)                                          \
  X(LOGIN_MESSAGE_LOGIN_CORRECTO, 124)                           \
  X(LOGIN_MESSAGE_CONTRASEÑA_INCORRECTA, 125)                    \
  X(LOGIN_MESSAGE_EMAIL_INCORRECTO, 126)                         \
  X(LOGIN_MESSAGE_IMPOSIBLE_LOGIN, 127)                          \
  X(LOGIN_HAS_OLVIDADO_PASSWORD, 177)                            \
  X(LOGIN_ESCRIBE_AQUI_TU_EMAIL, 178)                            \
  X(LOGIN_EMAIL_NO_REGISTRADO, 179)                              \
  X(LOGIN_COMPRUEBA_EMAIL, 180)                                  \
  X(LOGIN_TE_HEMOS_ENVIADO_NUEVA_PASSWORD, 181)                  \
  X(LOGIN_CORREO_NO_DESEADO, 182)                                \
  X(SELECT_PLAYER_MESSAGE_CONFIRMACION_BORRADO_DESCRIPTION, 136) \
  X(SELECT_PLAYER_MESSAGE_CONFIRMACION_BORRADO_TITLE, 153)       \
  X(SLOTS_ORTOGRAFIA, 137)                                       \
  X(SLOTS_GRAMATICA, 138)                                        \
  X(SLOTS_CURSO_NO_COMENZADO, 139)                               \
  X(SLOTS_CURSO_EMPEZADO, 140)                                   \
  X(SLOTS_CURSO_COMPLETADO, 141)                                 \
  X(PARENTAL_TOCA_BARCO, 143)                                    \
  X(PARENTAL_TOCA_SOL, 144)                                      \
  X(PARENTAL_TOCA_GALLINA, 145)                                  \
  X(PARENTAL_CONTROL_PARENTAL, 146)                              \
  X(DOWNLOADS_PUEDES_DESCARGAR, 166)                             \
  X(DOWNLOADS_NECESITAS_ESPACIO_LIBRE, 167)                      \
  X(DOWNLOADS_DESCARGANDO_CONTENIDOS, 168)                       \
  X(DOWNLOADS_DESCARGAR, 169)                                    \
  X(DOWNLOADS_CANCELAR_DESCARGA, 170)

// Turns one pair of the list into one enumerator: X(VARIOS_SALIR, 11) becomes VARIOS_SALIR = 11
// and a comma. The comma belongs here because the list has no separators, and the one left after
// the last pair is legal in an enum. As the value is written out for each name, moving a row
// renumbers nothing; without it VARIOS_SALIR, which follows VARIOS_CONTINUAR (1), would become 2.
// The helper is undefined straight after the enum because macros ignore namespaces and would
// otherwise reach the files that include this header.
#define TAVOL_LOCALIZED_TEXT_ENUMERATOR(name, value) name = value,
// The underlying type is fixed, so any std::int32_t can be cast to this enum with a defined
// result, even a number in a gap such as 10. Code that turns stored numbers into ids therefore
// cannot assume that the result has a name. As a scoped enum it needs an explicit cast to and from
// integers.
enum class LocalizedTextsDefinitions : std::int32_t {
  // Enumerators may share a value, so the two names on 156 compile and compare equal; a switch
  // with a case for both does not compile. A number repeated by mistake gives no error here
  // either, so check a new one against the whole list, where the highest in use is 220. A repeated
  // name is rejected. Do not put a // comment inside the list: the backslashes join its lines
  // before comments are removed, so the comment would swallow the rows after it.
  TAVOL_LOCALIZED_TEXTS(TAVOL_LOCALIZED_TEXT_ENUMERATOR)
};
#undef TAVOL_LOCALIZED_TEXT_ENUMERATOR

// The id's name for log lines. A value shared by two names gives the first one listed above
// (VARIOS_DESCARGANDO for 156); a value no name has gives its number.
std::string LocalizedTextName(LocalizedTextsDefinitions id);
// The id of that name (every name is accepted, both names of a shared value among them); none otherwise.
std::optional<LocalizedTextsDefinitions> LocalizedTextFromName(std::string_view name);

// Pairs the spelling of an id with its value, so that code can walk over the ids, which an enum
// alone does not allow. The name is the unique key, not the id: 156 belongs to two names. A search
// by id that stops at the first hit in list order finds VARIOS_DESCARGANDO, because its row comes
// before COSTUMES_APELLIDOS; swapping those rows would change the name found for 156.
struct LocalizedTextEntry {
  // A view does not own its characters, so the text behind it must outlive the entry: a string
  // literal does, a temporary std::string does not. LOGIN_MESSAGE_CONTRASEÑA_INCORRECTA has a
  // letter outside ASCII, so a search for that name matches only text in the same encoding.
  std::string_view name;
  // There is no default value: an entry declared without an initialiser holds an indeterminate id,
  // while empty braces give 0, which is VARIOS_DISFRAZ, a real text. Zero therefore cannot stand
  // for "no text"; LocalizedTextFromName returns an optional for that case.
  LocalizedTextsDefinitions id;
};
// Every name with its id, in the order listed above.
std::span<const LocalizedTextEntry> AllLocalizedTexts();

}  // namespace Tavol_Language

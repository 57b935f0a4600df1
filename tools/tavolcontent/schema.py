"""Field layouts of every content definition type and the structural check of one definition.

A layout is a list of Field(name, kind, required, default). Kinds:
  "str" (a short text: id, name, word, title), "text" (a long text: statement, sentence, rule, help),
  "int", "bool", "float", "colour", ("enum", names), "floatpair",
  "sprite", "texture", "clip"       references to media (key, {"picture"/"narrate"} or null),
  ("ref", type or tuple of types)   reference to another definition (key),
  ("list", kind), ("record", layout), "translations" (list of TextWithTranslation).
"""

from dataclasses import dataclass
from typing import Any

CURSOS = ["Primero", "Segundo", "Tercero", "Cuarto", "Quinto", "Sexto"]
YEAR_LABELS = [c.upper() for c in CURSOS]
AREAS = ["ORTOGRAFIA", "GRAMATICA"]
TFICHA = ["TEST_BOTONERA", "SELECCION_CON_IMAGENES", "SELECCION_CON_BOTONES", "VERBOS_HORIZONTAL",
          "VERBOS_VERTICAL"]
AVATAR_PARTS = ["Cara", "Cuerpo", "Traje", "Pelo", "Barba", "Gafas", "Gorro", "Extra"]
LANGUAGES = ["Esp", "Val", "Eng"]
ROBOT_LEVELS = ["PRINCIPIANTE", "ELEMENTAL", "INTERMEDIO", "AVANZADO", "SUPERIOR", "EXCELENTE"]
FONTS = ["FONT_ZORVEL", "FONT_NUNITO_BOLD", "FONT_NUNITO_EXTRABOLD", "FONT_KIDS_REGULAR"]
FONT_SIZES = ["Pequenyo", "Grande"]
VERB_STATUS = ["OFFLINE", "SELECTED", "SUCCESS", "ERROR"]
FACE_TRIGGERS = ["ChicoGuinyo", "ChicoBizquea", "ChicoSilba", "ChicaGuinyo", "ChicaBizquea",
                 "ChicaSilba"]

MEDIA_TYPES = {"sprite": ("Sprite",), "texture": ("Texture",), "clip": ("AudioClip",)}
CARD_TYPES = ("FichaSelectionWithButtons_SO", "FichaSelectionWithImages_SO", "FichaTest_SO",
              "FichaVerbForms_SO")
CARD_TIPO = {
    "FichaSelectionWithButtons_SO": ("SELECCION_CON_BOTONES",),
    "FichaSelectionWithImages_SO": ("SELECCION_CON_IMAGENES",),
    "FichaTest_SO": ("TEST_BOTONERA",),
    "FichaVerbForms_SO": ("VERBOS_HORIZONTAL", "VERBOS_VERTICAL"),
}

REQUIRED = object()

# The longest texts, in bytes of UTF-8; the game refuses longer ones when it loads a definition.
MAX_SHORT_TEXT_BYTES = 256
MAX_LONG_TEXT_BYTES = 2048
TEXT_LIMITS = {"str": MAX_SHORT_TEXT_BYTES, "text": MAX_LONG_TEXT_BYTES}


@dataclass(frozen=True)
class Field:
    name: str
    kind: Any
    default: Any = REQUIRED


TWT = [Field("language", ("enum", LANGUAGES)), Field("translatedText", "text")]

BASE_CARD = [
    Field("tipo", ("enum", TFICHA)),
    Field("id", "str"),
    Field("idSlot", ("ref", "Slot_SO")),
    Field("enunciado", "text"),
    Field("locucionEnunciadoSlot", "clip", None),
    Field("textoPlanteamiento", "text", ""),
    Field("locucionPlanteamiento", "clip", None),
    Field("regla", "text"),
]

LAYOUTS = {
    "Curso_SO": [
        Field("curso", ("enum", CURSOS)),
        Field("descripcion", "translations"),
        Field("icono", "sprite"),
        Field("medalla", "sprite", None),
        Field("primaryColor", "colour"),
        Field("secondaryColor", "colour"),
        Field("idSlotsEnEsteCurso", ("list", ("ref", "Slot_SO"))),
    ],
    "Slot_SO": [
        Field("id", "str"),
        Field("numero", "int"),
        Field("curso", "int"),
        Field("nombre", "str"),
        Field("categoria", ("enum", AREAS)),
        Field("subCategoria", "str", ""),
        Field("idSlotRefuerzo", "str", ""),
        Field("icono", "texture", None),
        Field("textoAyuda", "text", ""),
        Field("NumFichasAResolver", "int", 10),
        Field("idFichasEnEsteSlot", ("list", ("ref", CARD_TYPES))),
        Field("numComodines", "int", 4),
        Field("blocked", "bool", False),
        Field("listaRegalos", ("list", ("ref", "AvatarItem_SO")), []),
    ],
    "FichaSelectionWithButtons_SO": BASE_CARD + [
        Field("imagen", "sprite"),
        Field("listButtons", ("list", ("record", [Field("id", "str"), Field("texto", "str")]))),
        Field("idItemCorrecto", "str"),
    ],
    "FichaSelectionWithImages_SO": BASE_CARD + [
        Field("listSeleccionItems", ("list", ("record", [
            Field("id", "str"),
            Field("locucionItem", "clip", None),
            Field("imagen", "sprite"),
            Field("palabraVisibleInicio", "text", ""),
            Field("palabraVisibleFin", "text", ""),
        ]))),
        Field("idItemCorrecto", "str"),
    ],
    "FichaTest_SO": BASE_CARD + [
        Field("textoPlanteamientoFinal", "text", ""),
        Field("imagenCentral", "sprite"),
        Field("palabraClaveInicial", "text", ""),
        Field("palabraClaveFinal", "text", ""),
        Field("botoneraNumerica", "bool", False),
        Field("botones", ("list", ("record", [
            Field("id", "str"),
            Field("textoRespuesta", "str"),
            Field("fuente", ("enum", FONTS), "FONT_NUNITO_BOLD"),
            Field("colorTextoBoton", "colour", "#000000"),
        ])), []),
        Field("textoContenedorResultado", ("enum", FONT_SIZES), "Grande"),
        Field("idRespuestaCorrecta", "str"),
    ],
    "FichaVerbForms_SO": BASE_CARD + [
        Field("listaOpciones", ("list", ("record", [
            Field("title", "str"),
            Field("idBotonCorrecto", "int"),
            Field("listaBotones", ("list", ("record", [Field("title", "str"), Field("id", "int")]))),
        ]))),
    ],
    "AvatarItem_SO": [
        Field("id", "str"),
        Field("disponibleDeInicio", "bool", False),
        Field("categoriaAvatarItem", ("enum", AVATAR_PARTS), "Cuerpo"),
        Field("assetReferenceForImage", "sprite"),
        Field("assetReferenceForButton", "sprite"),
        Field("nombreRegalo", "str"),
        Field("categoriaParaRegalo", ("enum", ["AvatarItem"]), "AvatarItem"),
        Field("assetReferenceForPrize", "sprite", None),
    ],
    "RobotLevel_SO": [
        Field("scoreRangeForLevel", "floatpair"),
        Field("level", ("enum", ROBOT_LEVELS)),
        Field("levelDescription", "translations"),
    ],
    "DefaultUser_SO": [
        Field("listDefaultUsers", ("list", ("record", [
            Field("idUser", "int"),
            Field("userName", "str", ""),
            Field("userSurname", "str", ""),
            Field("leftHanded", "bool", False),
            Field("listCostumeItemsEquiped", ("list", ("ref", "AvatarItem_SO")), []),
        ]))),
        Field("listCostumeItemsAvailablesFromStart", ("list", ("ref", "AvatarItem_SO"))),
    ],
    "FacialAnimationsData_SO": [
        Field("listFaces", ("list", ("record", [
            Field("id", ("ref", "AvatarItem_SO")),
            Field("eyesColor", "colour"),
            Field("isMaleFace", "bool", False),
            Field("listTriggers", ("list", ("enum", FACE_TRIGGERS))),
        ]))),
        Field("triggerNameForSwitchFaceGender", "str", "EsChico"),
    ],
    "BodyToHead_SO": [
        Field("listBodiesWithHeads", ("list", ("record", [
            Field("referenceBody", "sprite"),
            Field("spriteHeadForBody", "sprite"),
        ]))),
    ],
    "VerbButtonStyles_SO": [
        Field("listButtonStyles", ("list", ("record", [
            Field("status", ("enum", VERB_STATUS)),
            Field("fontColor", "colour"),
            Field("sprButton", "sprite"),
        ]))),
    ],
    "Translations_SO": [
        Field("listTranslations", ("list", ("record", [
            Field("idLocalizedText", "str"),
            Field("translations", "translations"),
        ]))),
    ],
}


class Problems:
    """Collects every fault found, each naming the file, the definition and the field."""

    def __init__(self):
        self.items = []
        self.keys = set()  # definitions with a fault

    def add(self, file, key, field, message):
        self.keys.add(key)
        where = f"{file}"
        if key:
            where += f": '{key}'"
        if field:
            where += f": field '{field}'"
        self.items.append(f"{where}: {message}")

    def __bool__(self):
        return bool(self.items)


def is_colour(value):
    if not isinstance(value, str) or not value.startswith("#") or len(value) not in (7, 9):
        return False
    try:
        int(value[1:], 16)
        return True
    except ValueError:
        return False


class Normaliser:
    """Checks a definition's fields against its layout, fills defaults and turns the {"narrate"} and
    {"picture"} placeholders into media keys through the given callbacks.

    media(kind, value, path) returns the key for a media placeholder or plain key (or None)."""

    def __init__(self, problems, file, key, media):
        self.problems = problems
        self.file = file
        self.key = key
        self.media = media
        self.media_refs = []   # (path, key, kind)
        self.def_refs = []     # (path, key, allowed types)

    def fail(self, path, message):
        self.problems.add(self.file, self.key, path, message)

    def record(self, layout, value, path):
        if not isinstance(value, dict):
            self.fail(path or "fields", "must be a JSON object")
            return {}
        known = {f.name for f in layout}
        for name in value:
            if name not in known:
                self.fail(_join(path, name), "unknown field (allowed: " + ", ".join(sorted(known)) + ")")
        out = {}
        for field in layout:
            sub = _join(path, field.name)
            if field.name not in value:
                if field.default is REQUIRED:
                    self.fail(sub, "missing required field")
                    continue
                default = field.default
                out[field.name] = list(default) if isinstance(default, list) else default
                continue
            out[field.name] = self.value(field.kind, value[field.name], sub)
        return out

    def limited(self, value, limit, path):
        size = len(value.encode("utf-8"))
        if size > limit:
            self.fail(path, f"text too long: {size} bytes (at most {limit})")
            return ""
        return value

    def value(self, kind, value, path):
        if isinstance(kind, str) and kind in TEXT_LIMITS:
            if not isinstance(value, str):
                self.fail(path, "must be a string")
                return ""
            return self.limited(value, TEXT_LIMITS[kind], path)
        if kind == "int":
            if isinstance(value, bool) or not isinstance(value, int):
                self.fail(path, "must be an integer")
                return 0
            if not -2**31 <= value < 2**31:
                self.fail(path, "does not fit a 32-bit integer")
            return value
        if kind == "float":
            if isinstance(value, bool) or not isinstance(value, (int, float)):
                self.fail(path, "must be a number")
                return 0.0
            return float(value)
        if kind == "bool":
            if not isinstance(value, bool):
                self.fail(path, "must be true or false")
                return False
            return value
        if kind == "colour":
            if not is_colour(value):
                self.fail(path, "must be a colour \"#RRGGBB\" or \"#RRGGBBAA\"")
                return "#000000"
            return value.upper()
        if kind == "floatpair":
            if (not isinstance(value, list) or len(value) != 2
                    or any(isinstance(v, bool) or not isinstance(v, (int, float)) for v in value)):
                self.fail(path, "must be two numbers [x, y]")
                return [0.0, 0.0]
            return [float(value[0]), float(value[1])]
        if kind == "translations":
            items = self.value(("list", ("record", TWT)), value, path)
            return items
        if isinstance(kind, str) and kind in MEDIA_TYPES:
            if value is None:
                return None
            key = self.media(kind, value, path)
            if key is not None:
                self.media_refs.append((path, key, kind))
            return key
        if isinstance(kind, tuple):
            tag = kind[0]
            if tag == "enum":
                if value not in kind[1]:
                    self.fail(path, f"'{value}' is not one of " + ", ".join(kind[1]))
                    return kind[1][0]
                return value
            if tag == "ref":
                if not isinstance(value, str) or not value:
                    self.fail(path, "must be the key of a definition")
                    return ""
                if len(value.encode("utf-8")) > MAX_SHORT_TEXT_BYTES:
                    return self.limited(value, MAX_SHORT_TEXT_BYTES, path)
                self.def_refs.append((path, value, kind[1] if isinstance(kind[1], tuple) else (kind[1],)))
                return value
            if tag == "list":
                if not isinstance(value, list):
                    self.fail(path, "must be a list")
                    return []
                return [self.value(kind[1], v, f"{path}[{i}]") for i, v in enumerate(value)]
            if tag == "record":
                return self.record(kind[1], value, path)
        raise AssertionError(f"unknown kind {kind!r}")


def _join(path, name):
    return f"{path}.{name}" if path else name

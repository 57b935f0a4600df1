"""Teaching-quality data and checks: the fixed list of rule ids a card practises
(assets/content/rules.json) and what each picture shows (assets/art/pictures/NAME.meta.json)."""

import glob
import json
import os

from .schema import AREAS

RULES_FILE = os.path.join("content", "rules.json")

# Main colour of a picture: a Spanish colour word, masculine singular, or null when mixed.
COLOURS = ("blanco", "negro", "rojo", "azul", "verde", "amarillo", "naranja", "rosa", "morado", "marrón",
           "gris", "dorado", "plateado")


def load_rules(b):
    """{rule id: {"area", "descripcion"}} from assets/content/rules.json, every entry checked."""
    path = os.path.join(b.o.assets, RULES_FILE)
    rel = b.rel(path)
    if not os.path.exists(path):
        b.problems.add(rel, None, None, "missing: the list of rule ids is required")
        return {}
    data = b._json(path, None)
    if not isinstance(data, dict) or not isinstance(data.get("reglas"), dict) or set(data) != {"reglas"}:
        b.problems.add(rel, None, "reglas", "the file must be {\"reglas\": {\"<rule id>\": {...}}}")
        return {}
    rules = {}
    for rule, entry in data["reglas"].items():
        where = f"reglas.{rule}"
        prefix = rule.split("_", 1)[0]
        if prefix not in ("ort", "gra") or not rule.replace("_", "").isalnum() or rule != rule.lower():
            b.problems.add(rel, None, where, "a rule id is ort_... or gra_... in lower case")
            continue
        if not isinstance(entry, dict) or set(entry) != {"area", "descripcion"}:
            b.problems.add(rel, None, where, "needs exactly \"area\" and \"descripcion\"")
            continue
        if entry["area"] not in AREAS or (entry["area"] == "ORTOGRAFIA") != (prefix == "ort"):
            b.problems.add(rel, None, f"{where}.area",
                           "must be ORTOGRAFIA for ort_ ids and GRAMATICA for gra_ ids")
            continue
        if not isinstance(entry["descripcion"], str) or not entry["descripcion"].strip():
            b.problems.add(rel, None, f"{where}.descripcion", "needs a Spanish description")
            continue
        rules[rule] = entry
        b.extra_spelling.append((rel, None, f"{where}.descripcion", entry["descripcion"]))
    return rules


def load_picture_metadata(b):
    """{picture name: {"shows", "colour", "count"}}; every picture needs its sidecar NAME.meta.json."""
    folder = os.path.join(b.o.assets, "art", "pictures")
    meta = {}
    names = set(b.art.pictures())
    for path in sorted(glob.glob(os.path.join(folder, "*.meta.json"))):
        name = os.path.basename(path)[:-len(".meta.json")]
        rel = b.rel(path)
        if name not in names:
            b.problems.add(rel, None, None, f"metadata of a picture that does not exist ({name}.svg)")
            continue
        data = b._json(path, None)
        if data is None:
            continue
        if not isinstance(data, dict) or set(data) != {"shows", "colour", "count"}:
            b.problems.add(rel, None, None, "must be {\"shows\": [...], \"colour\": ..., \"count\": N}")
            continue
        ok = True
        shows = data["shows"]
        if (not isinstance(shows, list) or not shows
                or any(not isinstance(s, str) or not s.strip() or s != s.lower() for s in shows)):
            b.problems.add(rel, None, "shows", "must be a non-empty list of Spanish words in lower case")
            ok = False
        if data["colour"] is not None and data["colour"] not in COLOURS:
            b.problems.add(rel, None, "colour", f"'{data['colour']}' is not one of " + ", ".join(COLOURS)
                           + " (or null when the colours are mixed)")
            ok = False
        count = data["count"]
        if isinstance(count, bool) or not isinstance(count, int) or count < 1:
            b.problems.add(rel, None, "count", "must be a whole number of 1 or more")
            ok = False
        if ok:
            meta[name] = data
            for i, word in enumerate(shows):
                b.extra_spelling.append((rel, None, f"shows[{i}]", word))
    for name in sorted(names - set(meta)):
        if not os.path.exists(os.path.join(folder, name + ".meta.json")):
            b.problems.add(b.rel(os.path.join(folder, name + ".svg")), None, None,
                           f"the picture needs its metadata {name}.meta.json (shows, colour, count)")
    return meta


def check_rule(b, card, area):
    """The card's `regla` must be a known rule id of its slot's area."""
    rule = card.fields.get("regla", "")
    if not rule:
        b.problems.add(card.file, card.key, "fields.regla", "every card needs the id of the rule it practises")
        return
    entry = b.rules.get(rule)
    if entry is None:
        b.problems.add(card.file, card.key, "fields.regla",
                       f"unknown rule id '{rule}' (see {RULES_FILE.replace(os.sep, '/')})")
    elif area and entry["area"] != area:
        b.problems.add(card.file, card.key, "fields.regla",
                       f"rule '{rule}' is {entry['area']} but the card's slot is {area}")


# --- checks of what a card says, shows and reads aloud ----------------------------------------------

import re  # noqa: E402
import unicodedata  # noqa: E402

TOKEN = re.compile(r"[A-Za-zÁÉÍÓÚÜÑáéíóúüñ]+|[0-9]+")
QUOTED = re.compile(r"«([^»]*)»")

# Words that name the category a card asks for: never read aloud (or shown before the answer) with a
# picture item, or the item says its own answer.
CATEGORY_WORDS = {
    "aguda", "agudas", "llana", "llanas", "grave", "graves", "esdrújula", "esdrújulas", "sobresdrújula",
    "sobresdrújulas", "tónica", "átona", "antepenúltima", "penúltima", "última",
    "masculino", "masculina", "masculinos", "masculinas", "femenino", "femenina", "femeninos", "femeninas",
    "singular", "plural", "sustantivo", "sustantivos", "adjetivo", "adjetivos", "verbo", "verbos", "adverbio",
    "adverbios", "artículo", "artículos", "determinante", "pronombre", "preposición", "conjunción",
    "sujeto", "predicado", "pasado", "presente", "futuro", "propio", "propia", "común", "comunes",
    "diptongo", "hiato", "sinónimo", "sinónimos", "antónimo", "antónimos", "contrario", "diminutivo",
    "aumentativo", "compuesta", "compuesto", "animal", "cosa", "lugar", "persona",
}
ARTICLES = {"el", "la", "los", "las", "un", "una", "unos", "unas"}
# Statement words that make the articles part of the question (gender, number, the article itself).
ARTICLE_QUESTIONS = {"artículo", "artículos", "masculino", "masculina", "femenino", "femenina", "singular",
                     "plural", "género", "número"}
SENTENCE_WORDS = {"verbo", "verbos", "frase", "frases", "oración", "oraciones"}
COLOUR_FORMS = {}
for _base, _forms in {
        "blanco": "blanco blanca blancos blancas", "negro": "negro negra negros negras",
        "rojo": "rojo roja rojos rojas", "azul": "azul azules", "verde": "verde verdes",
        "amarillo": "amarillo amarilla amarillos amarillas", "naranja": "naranja naranjas",
        "rosa": "rosa rosas", "morado": "morado morada morados moradas", "marrón": "marrón marrones",
        "gris": "gris grises", "dorado": "dorado dorada dorados doradas",
        "plateado": "plateado plateada plateados plateadas"}.items():
    for _form in _forms.split():
        COLOUR_FORMS[_form] = _base
NUMBER_WORDS = {"un": 1, "una": 1, "dos": 2, "tres": 3, "cuatro": 4, "cinco": 5, "seis": 6, "siete": 7,
                "ocho": 8, "nueve": 9, "diez": 10}
QUALITY_ADJECTIVES = {
    "grande", "grandes", "pequeño", "pequeña", "pequeños", "pequeñas", "alto", "alta", "altos", "altas",
    "bajo", "baja", "bajos", "bajas", "largo", "larga", "largos", "largas", "corto", "corta", "cortos", "cortas",
    "gordo", "gorda", "delgado", "delgada", "rápido", "rápida", "lento", "lenta", "dulce", "dulces", "frío",
    "fría", "caliente", "calientes", "redondo", "redonda", "mojado", "mojada", "seco", "seca", "nuevo", "nueva",
    "viejo", "vieja", "alegre", "triste", "contento", "contenta", "limpio", "limpia", "sucio", "sucia"}
# "Toca lo que es amarillo", "¿Qué dibujo es de color rojo?": the colour is the question.
COLOUR_QUESTION = re.compile(r"\b(?:es|son|color)\s+(" + "|".join(sorted(COLOUR_FORMS)) + r")\b")
CORRECT_SPELLING_CLAIM = re.compile(r"\b(palabras?|nombres?)\b[^.?!]*\bbien escrit[oa]s?\b|cómo se escribe",
                                    re.IGNORECASE)


def _tokens(text):
    return TOKEN.findall(text or "")


def _fold(word):
    return "".join(c for c in unicodedata.normalize("NFD", word.lower()) if unicodedata.category(c) != "Mn")


def _forms(word):
    """The word and its plural forms, accents folded (uvas, peces, ratones)."""
    w = _fold(word)
    out = {w, w + "s", w + "es"}
    if w.endswith("z"):
        out.add(w[:-1] + "ces")
    return out


def _stem(word):
    """An adjective without its gender and number ending: pequeño, pequeñas -> pequeñ."""
    w = word.lower()
    if w.endswith("s") and len(w) > 3:
        w = w[:-1]
    if w[-1:] in ("a", "o", "e") and len(w) > 3:
        w = w[:-1]
    return w


def _narration(b, key):
    asset = b.media.get(key) if key else None
    return asset.text if asset is not None and asset.text else ""


def _picture(b, key):
    if isinstance(key, str) and key.startswith("pictures/"):
        return b.picture_meta.get(key[len("pictures/"):])
    return None


def _picture_name(key):
    return key[len("pictures/"):] if isinstance(key, str) and key.startswith("pictures/") else key


def check_card_quality(b, card, slot):
    """Every check of a card that can be automated; `slot` is its slot (or None)."""
    f = card.fields
    statement = [("fields.enunciado", f["enunciado"]), ("fields.textoPlanteamiento", f["textoPlanteamiento"]),
                 ("fields.locucionEnunciadoSlot", _narration(b, f["locucionEnunciadoSlot"])),
                 ("fields.locucionPlanteamiento", _narration(b, f["locucionPlanteamiento"]))]
    if card.type == "FichaSelectionWithImages_SO":
        _check_picture_items(b, card, statement)
    elif card.type == "FichaSelectionWithButtons_SO":
        right = [(f"fields.listButtons[{i}].texto", x["texto"]) for i, x in enumerate(f["listButtons"])
                 if x["id"] == f["idItemCorrecto"]]
        wrong = [(f"fields.listButtons[{i}].texto", x["texto"]) for i, x in enumerate(f["listButtons"])
                 if x["id"] != f["idItemCorrecto"]]
        _check_picture_texts(b, card, "fields.imagen", f.get("imagen"), statement + right)
        _check_wrong_options_against_picture(b, card, "fields.imagen", f.get("imagen"), wrong, statement)
    elif card.type == "FichaTest_SO":
        texts = statement + [("fields.textoPlanteamientoFinal", f["textoPlanteamientoFinal"]),
                             ("fields.palabraClaveFinal", f["palabraClaveFinal"])]
        wrong = []
        if not f["botoneraNumerica"]:
            for i, x in enumerate(f["botones"]):
                item = (f"fields.botones[{i}].textoRespuesta", x["textoRespuesta"])
                (texts if x["id"] == f["idRespuestaCorrecta"] else wrong).append(item)
        _check_picture_texts(b, card, "fields.imagenCentral", f.get("imagenCentral"), texts)
        _check_wrong_options_against_picture(b, card, "fields.imagenCentral", f.get("imagenCentral"), wrong,
                                             statement + [("fields.palabraClaveInicial", f["palabraClaveInicial"])])
        if f["botoneraNumerica"]:
            _check_counted_picture(b, card, statement)
        else:
            _check_gap_answer_not_told(b, card, statement)


def _check_picture_items(b, card, statement):
    f = card.fields
    question = set()
    statement_words = set()
    for _, text in statement:
        statement_words.update(w.lower() for w in _tokens(text))
        for quoted in QUOTED.findall(text):
            question.update(w.lower() for w in _tokens(quoted))
    # Gender and number of a noun are told by its article; in a whole sentence ("los patos nadan",
    # a card about the verb) the article belongs to the sentence being judged.
    asks_article = ((bool(statement_words & ARTICLE_QUESTIONS) and not statement_words & SENTENCE_WORDS)
                    or bool(question & ARTICLES))
    # Besides quoted words («la», «grande»), an adjective of the statement is what is asked about.
    question |= {w for w in statement_words if w in COLOUR_FORMS or w in QUALITY_ADJECTIVES}
    right = next((it for it in f["listSeleccionItems"] if it["id"] == f["idItemCorrecto"]), None)
    right_meta = _picture(b, right["imagen"]) if right else None
    for i, item in enumerate(f["listSeleccionItems"]):
        base = f"fields.listSeleccionItems[{i}]"
        spoken = [(f"{base}.locucionItem", _narration(b, item["locucionItem"])),
                  (f"{base}.palabraVisibleInicio", item["palabraVisibleInicio"])]
        for path, text in spoken:
            words = [w.lower() for w in _tokens(text)]
            said = [w for w in words if w in CATEGORY_WORDS]
            if said:
                b.problems.add(card.file, card.key, path,
                               f"\"{text}\" says the category asked for ('{said[0]}'), before the child answers")
            if asks_article:
                said = [w for w in words if w in ARTICLES]
                if said:
                    b.problems.add(card.file, card.key, path,
                                   f"\"{text}\" says the article «{said[0]}», which is what the card asks")
            asked = {_stem(w) for w in question - ARTICLES - CATEGORY_WORDS}
            said = [w for w in words if _stem(w) in asked]
            if said:
                b.problems.add(card.file, card.key, path,
                               f"\"{text}\" says '{said[0]}', the word the statement asks about")
        texts = [(f"{base}.palabraVisibleFin", item["palabraVisibleFin"])] + spoken
        _check_picture_texts(b, card, f"{base}.imagen", item["imagen"], texts)
        if right is None or item is right:
            continue
        meta = _picture(b, item["imagen"])
        if item["imagen"] == right["imagen"]:
            b.problems.add(card.file, card.key, f"{base}.imagen",
                           f"a wrong option shows the same picture as the right one ('{_picture_name(item['imagen'])}')")
        elif meta and right_meta and {_fold(s) for s in meta["shows"]} & {_fold(s) for s in right_meta["shows"]}:
            b.problems.add(card.file, card.key, f"{base}.imagen",
                           f"a wrong option shows what the right one shows ('{_picture_name(item['imagen'])}')")
        if meta and meta["colour"] and right_meta:
            for path, text in statement:
                asked = {COLOUR_FORMS[w] for w in COLOUR_QUESTION.findall(text or "")}
                if meta["colour"] in asked:
                    b.problems.add(card.file, card.key, f"{base}.imagen",
                                   f"a wrong option is {meta['colour']} too, the colour {path} asks for")
                    break
    if right is not None and right_meta is not None and right_meta["colour"]:
        for path, text in statement:
            asked = {COLOUR_FORMS[w] for w in COLOUR_QUESTION.findall(text or "")}
            if asked and right_meta["colour"] not in asked:
                b.problems.add(card.file, card.key, path,
                               f"asks for {'/'.join(sorted(asked))} but the right picture "
                               f"('{_picture_name(right['imagen'])}') is {right_meta['colour']}")


def _check_picture_texts(b, card, picture_path, picture_key, texts):
    """Colour and number words that go with the picture's own word must agree with its metadata:
    "uvas verdes" under purple grapes, "tres cerezas" under two."""
    meta = _picture(b, picture_key)
    if meta is None:
        return
    shown = set()
    for word in meta["shows"]:
        shown |= _forms(word)
    for path, text in texts:
        words = _tokens(text)
        folded = [_fold(w) for w in words]
        for i, w in enumerate(folded):
            if w not in shown:
                continue
            # the colour right after the thing ("peras amarillas", "el perro muy negro")
            for j in range(i + 1, min(i + 3, len(words))):
                colour = COLOUR_FORMS.get(words[j])
                if colour is None or _fold(words[j]) in shown:
                    continue
                if meta["colour"] and colour != meta["colour"]:
                    b.problems.add(card.file, card.key, path,
                                   f"says '{words[i]} {words[j]}' but the picture '{_picture_name(picture_key)}' "
                                   f"({picture_path}) is {meta['colour']}")
                break
            # the number right before the thing ("dos cerezas")
            if i > 0 and words[i - 1].lower() in NUMBER_WORDS:
                said = NUMBER_WORDS[words[i - 1].lower()]
                if said != meta["count"]:
                    b.problems.add(card.file, card.key, path,
                                   f"says '{words[i - 1]} {words[i]}' but the picture "
                                   f"'{_picture_name(picture_key)}' ({picture_path}) shows {meta['count']}")


def _check_wrong_options_against_picture(b, card, picture_path, picture_key, wrong, statement):
    """A wrong option must not be what the picture shows (the picture would make it right), unless the
    picture shows the word the statement is about ("¿Cuál es el plural de «casa»?" under a house)."""
    meta = _picture(b, picture_key)
    if meta is None:
        return
    shown = {s.lower() for s in meta["shows"]}
    said = {w.lower() for _, text in statement for w in _tokens(text)}
    for path, text in wrong:
        word = text.strip(" .¿?¡!").lower()
        if word in shown and word not in said:
            b.problems.add(card.file, card.key, path,
                           f"the wrong option '{text}' is what the picture '{_picture_name(picture_key)}' "
                           f"({picture_path}) shows")


def _check_gap_answer_not_told(b, card, statement):
    """A card that asks to fill a gap ("ta_bor") must not show or read the finished word first."""
    f = card.fields
    whole = f["palabraClaveFinal"].strip()
    if not whole or not any(mark in f["palabraClaveInicial"] for mark in ("_", "…")):
        return
    told = re.compile(r"(?<![\wáéíóúüñÁÉÍÓÚÜÑ])" + re.escape(whole) + r"(?![\wáéíóúüñÁÉÍÓÚÜÑ])", re.IGNORECASE)
    for path, text in statement:
        if text and told.search(text):
            b.problems.add(card.file, card.key, path,
                           f"tells the finished word '{whole}' before the child fills the gap")


COUNT_QUESTION = re.compile(r"cuánt[oa]s\s+([a-záéíóúüñ]+)", re.IGNORECASE)


def _check_counted_picture(b, card, statement):
    """"¿Cuántas cerezas hay?" on the keypad: the answer is the number the picture shows."""
    f = card.fields
    meta = _picture(b, f["imagenCentral"])
    if meta is None:
        return
    shown = set()
    for word in meta["shows"]:
        shown |= _forms(word)
    for path, text in statement:
        for noun in COUNT_QUESTION.findall(text or ""):
            if _fold(noun) in shown and f["idRespuestaCorrecta"] != str(meta["count"]):
                b.problems.add(card.file, card.key, "fields.idRespuestaCorrecta",
                               f"{path} asks how many {noun} the picture shows: it shows {meta['count']}, "
                               f"not {f['idRespuestaCorrecta']}")


def check_keypad_spread(b, slot, cards):
    """No digit is the right answer of more than a third of a slot's keypad cards (with fewer than
    three keypad cards, no digit twice): a child must not learn to press one key."""
    keypad = [c for c in cards if c.type == "FichaTest_SO" and c.fields["botoneraNumerica"]]
    counts = {}
    for c in keypad:
        counts.setdefault(c.fields["idRespuestaCorrecta"], []).append(c.key)
    for digit, keys in sorted(counts.items()):
        if len(keys) > 1 and len(keys) * 3 > len(keypad):
            b.problems.add(slot.file, slot.key, "fields.idFichasEnEsteSlot",
                           f"the digit {digit} is the answer of {len(keys)} of the slot's {len(keypad)} keypad "
                           f"cards (" + ", ".join(keys) + "): at most a third")


def real_word_claims(b, slot_area):
    """(card, path, option text) of every wrong option of a card that says "Elige la palabra bien
    escrita": such an option must not be a real word, or the statement is false."""
    for card in b.of_type("FichaSelectionWithButtons_SO", "FichaTest_SO", "FichaVerbForms_SO"):
        if card.key in b.malformed:
            continue
        f = card.fields
        claim = " ".join([f["enunciado"], f["textoPlanteamiento"]])
        if not CORRECT_SPELLING_CLAIM.search(claim):
            continue
        if card.type == "FichaSelectionWithButtons_SO":
            rights = [x["texto"] for x in f["listButtons"] if x["id"] == f["idItemCorrecto"]]
            options = [(f"fields.listButtons[{i}].texto", x["texto"], rights) for i, x in enumerate(f["listButtons"])
                       if x["id"] != f["idItemCorrecto"]]
        elif card.type == "FichaTest_SO":
            if f["botoneraNumerica"]:
                continue
            rights = [x["textoRespuesta"] for x in f["botones"] if x["id"] == f["idRespuestaCorrecta"]]
            options = [(f"fields.botones[{i}].textoRespuesta", x["textoRespuesta"], rights)
                       for i, x in enumerate(f["botones"]) if x["id"] != f["idRespuestaCorrecta"]]
        else:
            options = []
            for i, o in enumerate(f["listaOpciones"]):
                rights = [x["title"] for x in o["listaBotones"] if x["id"] == o["idBotonCorrecto"]]
                options += [(f"fields.listaOpciones[{i}].listaBotones[{j}].title", x["title"], rights)
                            for j, x in enumerate(o["listaBotones"]) if x["id"] != o["idBotonCorrecto"]]
        for path, text, rights in options:
            # A capital-letter card ("ana" for "Ana") is about the capital, not the word.
            if any(text.lower() == r.lower() for r in rights):
                continue
            yield card, path, text


def check_real_word_claims(b, slot_area, checker):
    claims = list(real_word_claims(b, slot_area))
    from .spelling import words_of
    words = set()
    for _, _, text in claims:
        words.update(words_of(text))
    unknown = checker.unknown(words, b.problems)
    if unknown is None:
        return
    for card, path, text in claims:
        ws = words_of(text)
        if ws and not any(w in unknown for w in ws):
            b.problems.add(card.file, card.key, path,
                           f"the wrong option '{text}' is also a real word, so \"bien escrita\" is false: "
                           "say \"Elige la palabra que corresponde\" (or choose a non-word)")

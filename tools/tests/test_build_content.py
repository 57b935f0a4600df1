"""Tests of the content pipeline on small fixture trees built in temporary folders."""

import copy
import json
import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))

from tavolcontent import schema  # noqa: E402
from tavolcontent.builder import BuildError, Options, build  # noqa: E402
from tavolcontent.text_ids import TEXT_IDS  # noqa: E402

SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32"><circle cx="16" cy="16" r="12" fill="{}"/></svg>'
CONTENT = "assets/content/c.json"


def base_definitions():
    return [
        {"type": "Curso_SO", "key": "curso_pri", "labels": ["PRELOAD"], "fields": {
            "curso": "Primero", "descripcion": [{"language": "Esp", "translatedText": "Primer curso"},
                                                {"language": "Val", "translatedText": "Primer curs"},
                                                {"language": "Eng", "translatedText": "Year one"}],
            "icono": {"picture": "vaca"}, "primaryColor": "#FF8800", "secondaryColor": "#FFEEDD",
            "idSlotsEnEsteCurso": ["slot_1"]}},
        {"type": "Slot_SO", "key": "slot_1", "labels": ["FREEMIUM", "PRIMERO"], "fields": {
            "id": "slot_1", "numero": 1, "curso": 1, "nombre": "Las letras", "categoria": "ORTOGRAFIA",
            "icono": {"picture": "gato"}, "NumFichasAResolver": 2, "idFichasEnEsteSlot": ["f_1", "f_2"],
            "listaRegalos": ["item_gorro"]}},
        {"type": "FichaSelectionWithButtons_SO", "key": "f_1", "fields": {
            "tipo": "SELECCION_CON_BOTONES", "id": "f_1", "idSlot": "slot_1", "regla": "ort_b_v",
            "enunciado": "¿Cómo se escribe?", "locucionEnunciadoSlot": {"narrate": "¿Cómo se escribe?"},
            "imagen": {"picture": "vaca"},
            "listButtons": [{"id": "a", "texto": "baka"}, {"id": "b", "texto": "vaca"}],
            "idItemCorrecto": "b"}},
        {"type": "FichaTest_SO", "key": "f_2", "fields": {
            "tipo": "TEST_BOTONERA", "id": "f_2", "idSlot": "slot_1", "regla": "ort_silabas",
            "enunciado": "Cuenta las sílabas.",
            "locucionPlanteamiento": {"narrate": "zapato"},
            "imagenCentral": {"picture": "gato"}, "palabraClaveInicial": "ga_o", "palabraClaveFinal": "gato",
            "botoneraNumerica": True, "idRespuestaCorrecta": "2"}},
        {"type": "AvatarItem_SO", "key": "item_cuerpo", "fields": {
            "id": "item_cuerpo", "disponibleDeInicio": True, "categoriaAvatarItem": "Cuerpo",
            "assetReferenceForImage": "pictures/vaca", "assetReferenceForButton": "pictures/vaca",
            "nombreRegalo": "Cuerpo"}},
        {"type": "AvatarItem_SO", "key": "item_gorro", "fields": {
            "id": "item_gorro", "categoriaAvatarItem": "Gorro", "assetReferenceForImage": "pictures/gato",
            "assetReferenceForButton": "pictures/gato", "nombreRegalo": "Gorro"}},
        {"type": "DefaultUser_SO", "key": "users", "fields": {
            "listDefaultUsers": [{"idUser": 1, "userName": "Ana", "listCostumeItemsEquiped": ["item_cuerpo"]}],
            "listCostumeItemsAvailablesFromStart": ["item_cuerpo"]}},
    ]


def translations():
    return {"texts": {name: {"Esp": "Hola", "Val": "Hola", "Eng": "Hello"} for name in TEXT_IDS
                      if name != "COSTUMES_APELLIDOS"},
            "screens": {"costume": {"COSTUMES_APELLIDOS": {"Esp": "Apellidos", "Val": "Cognoms", "Eng": "Surname"}}}}


RULES = {"reglas": {
    "ort_b_v": {"area": "ORTOGRAFIA", "descripcion": "Palabras con be y con uve."},
    "ort_silabas": {"area": "ORTOGRAFIA", "descripcion": "Las sílabas."},
    "gra_genero": {"area": "GRAMATICA", "descripcion": "El género."}}}
PICTURES = {"vaca": ("#ffffff", {"shows": ["vaca"], "colour": "blanco", "count": 1}),
            "gato": ("#ff9900", {"shows": ["gato"], "colour": "naranja", "count": 1}),
            "uva": ("#8e5cc4", {"shows": ["uvas", "uva"], "colour": "morado", "count": 1}),
            "pera": ("#b8d94c", {"shows": ["pera"], "colour": "verde", "count": 1}),
            "cereza": ("#d7263d", {"shows": ["cerezas", "cereza"], "colour": "rojo", "count": 2}),
            "fresa": ("#e8303f", {"shows": ["fresa"], "colour": "rojo", "count": 1}),
            "flor": ("#f78fa7", {"shows": ["flor"], "colour": "rosa", "count": 1}),
            "girasol": ("#ffd23f", {"shows": ["girasol", "flor"], "colour": "amarillo", "count": 1})}


class Fixture:
    def __init__(self, definitions=None, texts=None, rules=None, pictures=None):
        self.root = tempfile.mkdtemp(prefix="tavol-content-")
        self.assets = os.path.join(self.root, "assets")
        for name, (colour, meta) in (pictures or PICTURES).items():
            if colour is not None:  # None: a sidecar without its picture
                self.write(f"art/pictures/{name}.svg", SVG.format(colour))
            if meta is not None:
                self.write(f"art/pictures/{name}.meta.json", json.dumps(meta, ensure_ascii=False))
        self.write("content/rules.json", json.dumps(rules if rules is not None else RULES, ensure_ascii=False))
        self.write("texts/translations.json", json.dumps(texts if texts is not None else translations()))
        self.write("content/c.json", json.dumps({"definitions": definitions or base_definitions()},
                                                ensure_ascii=False))

    def write(self, rel, text):
        path = os.path.join(self.assets, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)

    def options(self, **kw):
        return Options(assets=self.assets, out=os.path.join(self.root, "out"),
                       cache=os.path.join(self.root, "cache"), jobs=4, **kw)

    def close(self):
        shutil.rmtree(self.root, ignore_errors=True)


def find(defs, key):
    return next(d for d in defs if d["key"] == key)


def mutate(fn):
    defs = base_definitions()
    fn(defs)
    return defs


BROKEN = [
    # (name, mutation of the definitions, (expected pieces of one message))
    ("duplicate key", lambda d: d.append(copy.deepcopy(find(d, "f_1"))), ("'f_1'", "field 'key'", "duplicate key")),
    ("unresolved reference", lambda d: find(d, "slot_1")["fields"].update(listaRegalos=["item_nada"]),
     ("'slot_1'", "fields.listaRegalos[0]", "'item_nada' does not resolve")),
    ("reference of the wrong type", lambda d: find(d, "slot_1")["fields"].update(listaRegalos=["f_1"]),
     ("fields.listaRegalos[0]", "is a FichaSelectionWithButtons_SO; expected a AvatarItem_SO")),
    ("media reference of the wrong type", lambda d: find(d, "f_1")["fields"].update(imagen="narration/x"),
     ("'f_1'", "fields.imagen", "expected a Sprite")),
    ("right answer not among the buttons", lambda d: find(d, "f_1")["fields"].update(idItemCorrecto="B"),
     ("'f_1'", "fields.idItemCorrecto", "not among the buttons' ids")),
    ("numeric answer of two digits", lambda d: find(d, "f_2")["fields"].update(idRespuestaCorrecta="12"),
     ("'f_2'", "fields.idRespuestaCorrecta", "one digit")),
    ("slot not listed by its course", lambda d: find(d, "curso_pri")["fields"].update(idSlotsEnEsteCurso=[]),
     ("'slot_1'", "fields.curso", "not listed by any course")),
    ("slot without its school-year label", lambda d: find(d, "slot_1").update(labels=["FREEMIUM"]),
     ("'slot_1'", "field 'labels'", "PRIMERO")),
    ("slot with the wrong school-year label", lambda d: find(d, "slot_1").update(labels=["FREEMIUM", "SEGUNDO"]),
     ("'slot_1'", "field 'labels'", "PRIMERO")),
    ("slot with both groups", lambda d: find(d, "slot_1").update(labels=["FREEMIUM", "PREMIUM", "PRIMERO"]),
     ("'slot_1'", "field 'labels'", "exactly one of FREEMIUM, PREMIUM")),
    ("blocked slot that is FREEMIUM", lambda d: find(d, "slot_1")["fields"].update(blocked=True),
     ("'slot_1'", "field 'labels'", "blocked slot must be PREMIUM")),
    ("prize owned from the start", lambda d: find(d, "slot_1")["fields"].update(listaRegalos=["item_cuerpo"]),
     ("fields.listaRegalos[0]", "owned from the start")),
    ("prize that is not a costume item", lambda d: find(d, "slot_1")["fields"].update(listaRegalos=["users"]),
     ("fields.listaRegalos[0]", "is a DefaultUser_SO")),
    ("more cards to solve than cards", lambda d: find(d, "slot_1")["fields"].update(NumFichasAResolver=3),
     ("'slot_1'", "fields.NumFichasAResolver", "outside 1..2")),
    ("no card to solve", lambda d: find(d, "slot_1")["fields"].update(NumFichasAResolver=0),
     ("fields.NumFichasAResolver", "outside 1..2")),
    ("unknown picture", lambda d: find(d, "f_1")["fields"].update(imagen={"picture": "dragon"}),
     ("'f_1'", "fields.imagen", "unknown picture 'dragon'")),
    ("missing required field", lambda d: find(d, "f_1")["fields"].pop("imagen"),
     ("'f_1'", "fields.imagen", "missing required field")),
    ("misspelt field name", lambda d: find(d, "f_1")["fields"].update(idItemCorecto="b"),
     ("'f_1'", "fields.idItemCorecto", "unknown field")),
    ("card type and tipo disagree", lambda d: find(d, "f_1")["fields"].update(tipo="TEST_BOTONERA"),
     ("'f_1'", "fields.tipo", "does not match")),
    ("card not listed by its slot", lambda d: find(d, "slot_1")["fields"].update(idFichasEnEsteSlot=["f_1"],
                                                                                 NumFichasAResolver=1),
     ("'f_2'", "fields.idSlot", "not listed by any slot")),
    ("misspelled right answer", lambda d: find(d, "f_1")["fields"].update(
        listButtons=[{"id": "a", "texto": "baca"}, {"id": "b", "texto": "vacca"}]),
     ("'f_1'", "fields.listButtons[1].texto", "misspelled", "'vacca'")),
    ("misspelled statement", lambda d: find(d, "f_2")["fields"].update(enunciado="Cuenta las sílavas."),
     ("'f_2'", "fields.enunciado", "'sílavas'")),
    ("misspelled final word", lambda d: find(d, "f_2")["fields"].update(palabraClaveFinal="gatto"),
     ("'f_2'", "fields.palabraClaveFinal", "'gatto'")),
    ("misspelled word split into syllables", lambda d: find(d, "f_2")["fields"].update(palabraClaveFinal="ga-tto"),
     ("'f_2'", "fields.palabraClaveFinal", "'gatto'")),
    ("key that is not a path component", lambda d: find(d, "users").update(key="../users"),
     ("'../users'", "field 'key'", "invalid key")),
    ("course description without Valencian",
     lambda d: find(d, "curso_pri")["fields"]["descripcion"].pop(1),
     ("'curso_pri'", "fields.descripcion", "needs a Valencian (Val) text")),
    ("course description with an empty English text",
     lambda d: find(d, "curso_pri")["fields"]["descripcion"][2].update(translatedText=" "),
     ("'curso_pri'", "fields.descripcion", "needs an English (Eng) text")),
    ("card without its rule", lambda d: find(d, "f_1")["fields"].pop("regla"),
     ("'f_1'", "fields.regla", "missing required field")),
    ("card with an empty rule", lambda d: find(d, "f_1")["fields"].update(regla=""),
     ("'f_1'", "fields.regla", "needs the id of the rule")),
    ("card with an unknown rule", lambda d: find(d, "f_1")["fields"].update(regla="ort_bv"),
     ("'f_1'", "fields.regla", "unknown rule id 'ort_bv'")),
    ("card with a rule of the other area", lambda d: find(d, "f_1")["fields"].update(regla="gra_genero"),
     ("'f_1'", "fields.regla", "is GRAMATICA but the card's slot is ORTOGRAFIA")),
    ("equipped item not owned from the start", lambda d: find(d, "users")["fields"]["listDefaultUsers"][0].update(
        listCostumeItemsEquiped=["item_gorro"]),
     ("'users'", "listCostumeItemsEquiped[0]", "not an item owned from the start")),
]


class BrokenSourcesTest(unittest.TestCase):
    def test_each_fault_is_refused_naming_file_and_field(self):
        for name, fn, pieces in BROKEN:
            with self.subTest(name):
                fixture = Fixture(mutate(fn))
                try:
                    with self.assertRaises(BuildError) as caught:
                        build(fixture.options(validate_only=True))
                    matching = [p for p in caught.exception.problems if all(x in p for x in pieces)]
                    self.assertTrue(matching, f"no message with {pieces} in:\n" + "\n".join(caught.exception.problems))
                    self.assertTrue(all(p.startswith(CONTENT) for p in matching))
                finally:
                    fixture.close()

    def test_missing_text_of_any_language_is_refused(self):
        cases = [("texts", "VARIOS_SALIR", "Esp", "Spanish"), ("texts", "VARIOS_SALIR", "Val", "Valencian"),
                 ("texts", "HOME_ROBOT", "Eng", "English"),
                 ("screens.costume", "COSTUMES_APELLIDOS", "Val", "Valencian")]
        for where, name, lang, language in cases:
            with self.subTest(f"{name} {lang}"):
                texts = translations()
                table = texts["texts"] if where == "texts" else texts["screens"]["costume"]
                table[name][lang] = "  " if lang == "Eng" else ""
                fixture = Fixture(texts=texts)
                try:
                    with self.assertRaises(BuildError) as caught:
                        build(fixture.options(validate_only=True))
                    self.assertIn(f"assets/texts/translations.json: field '{where}.{name}.{lang}': "
                                  f"missing {language} text", caught.exception.problems)
                finally:
                    fixture.close()

    def test_malformed_json_is_refused_with_its_file(self):
        fixture = Fixture()
        try:
            fixture.write("content/c.json", "{\"definitions\": [")
            with self.assertRaises(BuildError) as caught:
                build(fixture.options(validate_only=True))
            self.assertTrue(any(p.startswith(CONTENT + ": cannot read JSON") for p in caught.exception.problems))
        finally:
            fixture.close()

    def test_command_line_exits_non_zero_on_refusal(self):
        import subprocess
        fixture = Fixture(mutate(lambda d: find(d, "f_1")["fields"].update(idItemCorrecto="z")))
        try:
            script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "build_content.py")
            result = subprocess.run([sys.executable, script, "--assets", fixture.assets, "--validate-only"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertIn("field 'fields.idItemCorrecto'", result.stderr)
        finally:
            fixture.close()


class TextLengthLimitsTest(unittest.TestCase):
    """Each kind of text just under, exactly at and just over its limit in bytes (two-byte letters count
    twice); only the one over is refused, naming the file, definition and field."""

    def problems_for(self, definitions=None, texts=None):
        fixture = Fixture(definitions, texts)
        try:
            build(fixture.options(validate_only=True))
            return []
        except BuildError as error:
            return error.problems
        finally:
            fixture.close()

    def test_just_under_exactly_and_over_each_limit(self):
        short, long_ = schema.MAX_SHORT_TEXT_BYTES, schema.MAX_LONG_TEXT_BYTES

        def slot_name(text):
            return mutate(lambda d: find(d, "slot_1")["fields"].update(nombre=text)), "fields.nombre"

        def slot_help(text):
            return mutate(lambda d: find(d, "slot_1")["fields"].update(textoAyuda=text)), "fields.textoAyuda"

        def course_description(text):
            return (mutate(lambda d: find(d, "curso_pri")["fields"]["descripcion"][0].update(translatedText=text)),
                    "fields.descripcion[0].translatedText")

        for name, make, limit in [("short text", slot_name, short), ("long text", slot_help, long_),
                                  ("translation", course_description, long_)]:
            for size in (limit - 1, limit, limit + 1):
                with self.subTest(f"{name} {size} bytes"):
                    text = "ñ" * (size // 2) + "a" * (size % 2)
                    self.assertEqual(len(text.encode("utf-8")), size)
                    definitions, field = make(text)
                    refused = [p for p in self.problems_for(definitions) if "text too long" in p]
                    if size <= limit:
                        self.assertEqual(refused, [])
                    else:
                        self.assertTrue(any(field in p and f"{size} bytes (at most {limit})" in p for p in refused),
                                        "\n".join(refused))

    def test_interface_texts_have_the_long_limit(self):
        for size, refused in ((schema.MAX_LONG_TEXT_BYTES, False), (schema.MAX_LONG_TEXT_BYTES + 1, True)):
            with self.subTest(size):
                texts = translations()
                texts["texts"]["VARIOS_SALIR"]["Val"] = "a" * size
                found = [p for p in self.problems_for(texts=texts) if "text too long" in p]
                self.assertEqual(bool(found), refused, found)
                if refused:
                    self.assertIn("texts.VARIOS_SALIR.Val", found[0])


def item(id_, picture, narration, before="", after=""):
    return {"id": id_, "imagen": {"picture": picture}, "locucionItem": {"narrate": narration},
            "palabraVisibleInicio": before, "palabraVisibleFin": after or narration}


def images_card(key, statement, items, right="1", plan="", rule="ort_b_v"):
    fields = {"tipo": "SELECCION_CON_IMAGENES", "id": key, "idSlot": "slot_1", "regla": rule,
              "enunciado": statement, "locucionEnunciadoSlot": {"narrate": statement},
              "listSeleccionItems": items, "idItemCorrecto": right}
    if plan:
        fields["textoPlanteamiento"] = plan
    return {"type": "FichaSelectionWithImages_SO", "key": key, "fields": fields}


def buttons_card(key, statement, picture, options, right, plan=""):
    return {"type": "FichaSelectionWithButtons_SO", "key": key, "fields": {
        "tipo": "SELECCION_CON_BOTONES", "id": key, "idSlot": "slot_1", "regla": "ort_b_v",
        "enunciado": statement, "textoPlanteamiento": plan, "imagen": {"picture": picture},
        "listButtons": [{"id": str(i + 1), "texto": t} for i, t in enumerate(options)],
        "idItemCorrecto": right}}


def keypad_card(key, statement, picture, answer):
    return {"type": "FichaTest_SO", "key": key, "fields": {
        "tipo": "TEST_BOTONERA", "id": key, "idSlot": "slot_1", "regla": "ort_silabas", "enunciado": statement,
        "imagenCentral": {"picture": picture}, "botoneraNumerica": True, "idRespuestaCorrecta": answer}}


def with_cards(*cards):
    """The base definitions with `cards` added to slot_1."""
    def fn(defs):
        for card in cards:
            defs.append(card)
            find(defs, "slot_1")["fields"]["idFichasEnEsteSlot"].append(card["key"])
    return fn


FRUIT = [item("1", "pera", "pera"), item("2", "cereza", "cerezas"), item("3", "uva", "uvas")]
QUALITY_FAULTS = [
    # (name, mutation of the definitions, (expected pieces of one message)); one fault each
    ("picture item reads its category aloud",
     with_cards(images_card("f_3", "Toca la palabra aguda.", [item("1", "pera", "pera, llana"),
                                                               item("2", "gato", "gato")], right="2")),
     ("'f_3'", "fields.listSeleccionItems[0].locucionItem", "says the category asked for ('llana')")),
    ("picture item reads the article that is the question",
     with_cards(images_card("f_3", "Toca el dibujo que va con «la».", [item("1", "pera", "la pera"),
                                                                      item("2", "gato", "gato")])),
     ("'f_3'", "fields.listSeleccionItems[0].locucionItem", "says the article «la»")),
    ("picture item shows the article before the answer",
     with_cards(images_card("f_3", "¿Qué palabra es femenina?", [item("1", "pera", "pera", before="la pera"),
                                                                 item("2", "gato", "gato")])),
     ("'f_3'", "fields.listSeleccionItems[0].palabraVisibleInicio", "says the article «la»")),
    ("picture item reads the adjective that is the question",
     with_cards(images_card("f_3", "Toca lo que es pequeño.", [item("1", "uva", "una uva pequeña"),
                                                               item("2", "vaca", "vaca")])),
     ("'f_3'", "fields.listSeleccionItems[0].locucionItem", "says 'pequeña'")),
    ("colour word against the picture",
     with_cards(buttons_card("f_3", "¿Qué son?", "uva", ["unas uvas verdes", "unas peras"], "1")),
     ("'f_3'", "fields.listButtons[0].texto", "'uvas verdes'", "is morado")),
    ("colour word of a picture item against its picture",
     with_cards(images_card("f_3", "Toca la fruta.", [item("1", "pera", "pera", after="una pera amarilla"),
                                                      item("2", "gato", "gato")])),
     ("'f_3'", "fields.listSeleccionItems[0].palabraVisibleFin", "'pera amarilla'", "is verde")),
    ("number word against the picture",
     with_cards(buttons_card("f_3", "Mira el dibujo: tres cerezas.", "cereza", ["cerezas", "ceresas"], "1")),
     ("'f_3'", "fields.enunciado", "'tres cerezas'", "shows 2")),
    ("keypad count against the picture",
     with_cards(keypad_card("f_3", "¿Cuántas cerezas hay?", "cereza", "3")),
     ("'f_3'", "fields.idRespuestaCorrecta", "shows 2, not 3")),
    ("statement colour the right picture lacks",
     with_cards(images_card("f_3", "Toca lo que es rojo.", FRUIT, right="1")),
     ("'f_3'", "fields.enunciado", "asks for rojo", "('pera') is verde")),
    ("wrong picture item of the colour asked",
     with_cards(images_card("f_3", "Toca lo que es rojo.", [item("1", "cereza", "cerezas"),
                                                            item("2", "fresa", "fresa")])),
     ("'f_3'", "fields.listSeleccionItems[1].imagen", "is rojo too")),
    ("wrong picture item with the right item's picture",
     with_cards(images_card("f_3", "Toca la fruta.", [item("1", "pera", "pera"), item("2", "pera", "pera")])),
     ("'f_3'", "fields.listSeleccionItems[1].imagen", "same picture as the right one")),
    ("wrong picture item showing what the right one shows",
     with_cards(images_card("f_3", "Toca el dibujo.", [item("1", "flor", "flor"), item("2", "girasol", "girasol")])),
     ("'f_3'", "fields.listSeleccionItems[1].imagen", "shows what the right one shows ('girasol')")),
    ("wrong button that the picture shows",
     with_cards(buttons_card("f_3", "¿Qué fruta es roja?", "pera", ["pera", "fresa"], "2")),
     ("'f_3'", "fields.listButtons[0].texto", "the wrong option 'pera' is what the picture 'pera'")),
    ("claim of correct spelling with a real word as a wrong option",
     lambda d: find(d, "f_1")["fields"].update(enunciado="Elige la palabra bien escrita.", listButtons=[
         {"id": "a", "texto": "baca"}, {"id": "b", "texto": "vaca"}]),
     ("'f_1'", "fields.listButtons[0].texto", "'baca' is also a real word")),
    ("gap card that tells the finished word",
     lambda d: find(d, "f_2")["fields"].update(botoneraNumerica=False, idRespuestaCorrecta="t", botones=[
         {"id": "t", "textoRespuesta": "t"}, {"id": "d", "textoRespuesta": "d"}],
         locucionPlanteamiento={"narrate": "Completa: gato."}),
     ("'f_2'", "fields.locucionPlanteamiento", "tells the finished word 'gato'")),
    ("one digit right on two of three keypad cards",
     with_cards(keypad_card("f_3", "¿Cuántas sílabas tiene «pera»?", "pera", "2"),
                keypad_card("f_4", "¿Cuántas sílabas tiene «uva»?", "uva", "3")),
     ("'slot_1'", "fields.idFichasEnEsteSlot", "the digit 2 is the answer of 2 of the slot's 3 keypad cards")),
    ("one digit right on both keypad cards",
     with_cards(keypad_card("f_3", "¿Cuántas sílabas tiene «pera»?", "pera", "2")),
     ("'slot_1'", "the digit 2 is the answer of 2 of the slot's 2 keypad cards")),
]
# Cases that look close to a fault and must pass.
QUALITY_PASSES = [
    ("the picture shows the word the statement is about",
     with_cards(buttons_card("f_3", "¿Cuál es el plural de «pera»?", "pera", ["peras", "pera"], "1"))),
    ("articles inside the sentences of a verb card",
     with_cards(images_card("f_3", "Toca la frase con el verbo en plural.",
                            [item("1", "uva", "las uvas caen"), item("2", "gato", "el gato salta")]))),
    ("the colour the picture has",
     with_cards(buttons_card("f_3", "¿Qué son?", "uva", ["unas uvas moradas", "unas peras"], "1"),
                images_card("f_4", "Toca lo que es rojo.", [item("1", "fresa", "fresa"), item("2", "pera", "pera")]))),
    ("the number the picture shows", with_cards(
        buttons_card("f_3", "Mira: dos cerezas.", "cereza", ["cerezas", "ceresas"], "1"),
        keypad_card("f_4", "¿Cuántas cerezas hay?", "cereza", "2"),
        keypad_card("f_5", "¿Cuántas sílabas tiene «mariposa»?", "uva", "4"),
        keypad_card("f_6", "¿Cuántas sílabas tiene «pera»?", "pera", "3"),
        keypad_card("f_7", "¿Cuántas sílabas tiene «sol»?", "gato", "1"),
        keypad_card("f_8", "¿Cuántas sílabas tiene «zapato»?", "gato", "3"))),  # 2 of 6: a third
    ("a statement that claims nothing false",
     lambda d: find(d, "f_1")["fields"].update(enunciado="Elige la palabra que corresponde.", listButtons=[
         {"id": "a", "texto": "baca"}, {"id": "b", "texto": "vaca"}])),
    ("keypad answers spread over the digits", with_cards(
        keypad_card("f_3", "¿Cuántas sílabas tiene «pera»?", "pera", "3"),
        keypad_card("f_4", "¿Cuántas sílabas tiene «mariposa»?", "uva", "4"))),
]


class QualityChecksTest(unittest.TestCase):
    def test_each_fault_is_refused_naming_file_card_and_field(self):
        for name, fn, pieces in QUALITY_FAULTS:
            with self.subTest(name):
                fixture = Fixture(mutate(fn))
                try:
                    with self.assertRaises(BuildError) as caught:
                        build(fixture.options(validate_only=True))
                    matching = [p for p in caught.exception.problems if all(x in p for x in pieces)]
                    self.assertTrue(matching, f"no message with {pieces} in:\n" + "\n".join(caught.exception.problems))
                    self.assertTrue(all(p.startswith(CONTENT) for p in caught.exception.problems),
                                    caught.exception.problems)
                finally:
                    fixture.close()

    def test_close_cases_pass(self):
        for name, fn in QUALITY_PASSES:
            with self.subTest(name):
                fixture = Fixture(mutate(fn))
                try:
                    build(fixture.options(validate_only=True))
                finally:
                    fixture.close()


BROKEN_DATA = [
    # (name, Fixture arguments, (expected pieces of one message)); one fault each
    ("picture without metadata",
     {"pictures": {"vaca": PICTURES["vaca"], "gato": ("#ff9900", None)}},
     ("assets/art/pictures/gato.svg", "needs its metadata gato.meta.json")),
    ("metadata of no picture",
     {"pictures": {**PICTURES, "dragon": (None, {"shows": ["dragón"], "colour": "verde", "count": 1})}},
     ("assets/art/pictures/dragon.meta.json", "picture that does not exist")),
    ("unknown colour word",
     {"pictures": {**PICTURES, "gato": ("#ff9900", {"shows": ["gato"], "colour": "anaranjado", "count": 1})}},
     ("assets/art/pictures/gato.meta.json", "field 'colour'", "'anaranjado' is not one of")),
    ("count of zero",
     {"pictures": {**PICTURES, "gato": ("#ff9900", {"shows": ["gato"], "colour": "naranja", "count": 0})}},
     ("assets/art/pictures/gato.meta.json", "field 'count'")),
    ("nothing shown",
     {"pictures": {**PICTURES, "gato": ("#ff9900", {"shows": [], "colour": "naranja", "count": 1})}},
     ("assets/art/pictures/gato.meta.json", "field 'shows'")),
    ("metadata field missing",
     {"pictures": {**PICTURES, "gato": ("#ff9900", {"shows": ["gato"], "count": 1})}},
     ("assets/art/pictures/gato.meta.json", "must be {\"shows\"")),
    ("misspelled word shown",
     {"pictures": {**PICTURES, "gato": ("#ff9900", {"shows": ["gatto"], "colour": "naranja", "count": 1})}},
     ("assets/art/pictures/gato.meta.json", "field 'shows[0]'", "'gatto'")),
    ("rule of a spelling area with a grammar id",
     {"rules": {"reglas": {**RULES["reglas"], "gra_x": {"area": "ORTOGRAFIA", "descripcion": "Algo."}}}},
     ("assets/content/rules.json", "field 'reglas.gra_x.area'")),
    ("rule without a description",
     {"rules": {"reglas": {**RULES["reglas"], "ort_x": {"area": "ORTOGRAFIA", "descripcion": ""}}}},
     ("assets/content/rules.json", "field 'reglas.ort_x.descripcion'")),
    ("rules file of the wrong shape", {"rules": {"ort_b_v": "be"}},
     ("assets/content/rules.json", "must be {\"reglas\"")),
]


class BrokenDataTest(unittest.TestCase):
    def test_each_fault_is_refused_naming_file_and_field(self):
        for name, kwargs, pieces in BROKEN_DATA:
            with self.subTest(name):
                fixture = Fixture(**kwargs)
                try:
                    with self.assertRaises(BuildError) as caught:
                        build(fixture.options(validate_only=True))
                    matching = [p for p in caught.exception.problems if all(x in p for x in pieces)]
                    self.assertTrue(matching, f"no message with {pieces} in:\n" + "\n".join(caught.exception.problems))
                finally:
                    fixture.close()


class SpellingTest(unittest.TestCase):
    def test_wrong_option_of_a_spelling_card_is_exempt(self):
        fixture = Fixture()  # f_1 has the deliberate wrong option "baka"
        try:
            build(fixture.options(validate_only=True))
        finally:
            fixture.close()

    def test_word_split_into_syllables_is_checked_whole(self):
        fixture = Fixture(mutate(lambda d: find(d, "f_2")["fields"].update(palabraClaveFinal="ga-to")))
        try:
            build(fixture.options(validate_only=True))
        finally:
            fixture.close()

    def test_wrong_option_of_a_grammar_card_is_checked(self):
        fixture = Fixture(mutate(lambda d: find(d, "slot_1")["fields"].update(categoria="GRAMATICA")))
        try:
            with self.assertRaises(BuildError) as caught:
                build(fixture.options(validate_only=True))
            self.assertTrue(any("fields.listButtons[0].texto" in p and "'baka'" in p
                                for p in caught.exception.problems), caught.exception.problems)
        finally:
            fixture.close()


    def test_letters_that_fill_a_gap_are_not_words(self):
        def gap_card(answers, start="ta_bor"):
            return lambda d: find(d, "f_2")["fields"].update(
                botoneraNumerica=False, palabraClaveInicial=start, palabraClaveFinal="tambor",
                botones=[{"id": str(i), "textoRespuesta": t} for i, t in enumerate(answers)], idRespuestaCorrecta="0")
        cases = [("one letter", gap_card(["m", "n"]), None),
                 ("a letter group of three", gap_card(["mbo", "nbo"]), None),
                 ("a word shown to mend on a spelling card", gap_card(["m", "n"], start="tanbor_"), None),
                 ("more than three letters", gap_card(["mbor", "nbor"]), "'mbor'"),
                 ("no gap to fill", gap_card(["m", "n"], start="tambor"), "'m'")]
        for name, fn, flagged in cases:
            with self.subTest(name):
                fixture = Fixture(mutate(fn))
                try:
                    if flagged is None:
                        build(fixture.options(validate_only=True))
                    else:
                        with self.assertRaises(BuildError) as caught:
                            build(fixture.options(validate_only=True))
                        self.assertTrue(any("fields.botones[0].textoRespuesta" in p and flagged in p
                                            for p in caught.exception.problems), caught.exception.problems)
                finally:
                    fixture.close()


class BuildOutputTest(unittest.TestCase):
    def setUp(self):
        self.fixture = Fixture()
        self.calls = os.path.join(self.fixture.root, "espeak-calls")
        fake = os.path.join(self.fixture.root, "espeak")
        with open(fake, "w") as f:
            f.write(f"#!/bin/sh\necho x >> '{self.calls}'\nexec espeak-ng \"$@\"\n")
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IEXEC)
        self.tools = {"espeak": fake}

    def tearDown(self):
        self.fixture.close()

    def espeak_calls(self):
        if not os.path.exists(self.calls):
            return 0
        with open(self.calls) as f:
            return len(f.read().split())

    def test_catalogue_manifest_lists_every_file_with_size_hash_and_labels(self):
        build(self.fixture.options(tools=self.tools))
        out = self.fixture.options().out
        with open(os.path.join(out, "manifest.json")) as f:
            manifest = json.load(f)
        self.assertEqual(manifest["formatVersion"], 1)
        by_key = {a["key"]: a for a in manifest["assets"]}
        import hashlib
        for entry in manifest["assets"]:
            with open(os.path.join(out, entry["file"]), "rb") as f:
                data = f.read()
            self.assertEqual(entry["size"], len(data), entry["key"])
            self.assertEqual(entry["sha256"], hashlib.sha256(data).hexdigest(), entry["key"])
        self.assertEqual(by_key["slot_1"]["labels"], ["FREEMIUM", "PRIMERO"])
        self.assertEqual(by_key["f_1"]["labels"], ["FREEMIUM"])
        self.assertEqual(by_key["curso_pri"]["labels"], ["PRELOAD"])
        # the picture used by a PRELOAD course and a FREEMIUM card is PRELOAD
        self.assertEqual(by_key["pictures/vaca"]["labels"], ["PRELOAD"])
        self.assertEqual(by_key["textures/gato"]["type"], "Texture")
        with open(os.path.join(out, by_key["f_1"]["file"]), encoding="utf-8") as f:
            card = json.load(f)
        self.assertEqual(card["imagen"], "pictures/vaca")
        self.assertEqual(by_key[card["locucionEnunciadoSlot"]]["type"], "AudioClip")
        self.assertIsNone(card["locucionPlanteamiento"])
        self.assertEqual(card["textoPlanteamiento"], "")
        with open(os.path.join(out, by_key["translations/costume"]["file"]), encoding="utf-8") as f:
            costume = json.load(f)["listTranslations"]
        self.assertIn({"idLocalizedText": "COSTUMES_APELLIDOS",
                       "translations": [{"language": "Esp", "translatedText": "Apellidos"},
                                        {"language": "Val", "translatedText": "Cognoms"},
                                        {"language": "Eng", "translatedText": "Surname"}]}, costume)
        self.assertFalse(any(e["idLocalizedText"] == "VARIOS_DESCARGANDO" for e in costume))

    def test_rebuild_with_nothing_changed_does_no_narration_work(self):
        first = build(self.fixture.options(tools=self.tools))
        self.assertEqual(self.espeak_calls(), 2)
        self.assertEqual(first["narration_generated"], 2)
        second = build(self.fixture.options(tools=self.tools))
        self.assertEqual(self.espeak_calls(), 2)
        self.assertEqual(second["narration_generated"], 0)
        self.assertEqual(second["pictures_rendered"], 0)
        self.assertEqual(second["narration_cached"], 2)

    def test_changed_text_narrates_only_that_text_and_drops_the_old_clip(self):
        build(self.fixture.options(tools=self.tools))
        defs = mutate(lambda d: find(d, "f_2")["fields"].update(locucionPlanteamiento={"narrate": "gato"}))
        self.fixture.write("content/c.json", json.dumps({"definitions": defs}, ensure_ascii=False))
        stats = build(self.fixture.options(tools=self.tools))
        self.assertEqual(self.espeak_calls(), 3)
        self.assertEqual(stats["narration_generated"], 1)
        out = self.fixture.options().out
        with open(os.path.join(out, "manifest.json")) as f:
            files = {a["file"] for a in json.load(f)["assets"]}
        on_disk = {os.path.relpath(os.path.join(r, n), out).replace(os.sep, "/")
                   for r, _, ns in os.walk(out) for n in ns} - {"manifest.json"}
        self.assertEqual(files, on_disk)


if __name__ == "__main__":
    unittest.main()

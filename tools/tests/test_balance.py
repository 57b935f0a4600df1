"""Tests of the checks that keep a child from answering without reading: the right answer's position,
the keypad digits of a year, verb rows in one position, cards that repeat another; and of the tool that
rebalances the sources."""

import copy
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from rebalance_answers import rebalance  # noqa: E402
from tavolcontent.balance import answer_positions, position_limit  # noqa: E402
from tavolcontent.builder import BuildError, build  # noqa: E402
from tavolcontent.curriculum import curriculum_markdown  # noqa: E402
from test_build_content import CONTENT, Fixture, buttons_card, find, keypad_card, mutate, with_cards  # noqa: E402

# (right word, its picture, a misspelling) for three-button cards that differ from each other
WORDS = [("vaca", "vaca", "baka"), ("gato", "gato", "gatto"), ("pera", "pera", "perra"), ("uvas", "uva", "ubas"),
         ("flor", "flor", "flof"), ("fresa", "fresa", "frresa"), ("girasol", "girasol", "jirasol")]


def three_button_cards(positions):
    """One three-button card per entry, its right answer at that position (0, 1 or 2)."""
    cards = []
    for i, pos in enumerate(positions):
        word, picture, wrong = WORDS[i]
        options = [wrong, wrong + "e", wrong + "o"]
        options.insert(pos, word)
        options.pop()
        cards.append(buttons_card(f"f_b{i}", "Toca la palabra.", picture, options, str(pos + 1)))
    return cards


def verb_card(key, rights, word):
    """A verb-form card of len(rights) rows of two words; row i's right word at position rights[i]."""
    rows = []
    for i, pos in enumerate(rights):
        words = [f"{word}{i}x", word] if pos == 1 else [word, f"{word}{i}x"]
        rows.append({"title": f"fila {i + 1}", "idBotonCorrecto": pos + 1,
                     "listaBotones": [{"title": w, "id": j + 1} for j, w in enumerate(words)]})
    return {"type": "FichaVerbForms_SO", "key": key, "fields": {
        "tipo": "VERBOS_HORIZONTAL", "id": key, "idSlot": "slot_1", "regla": "ort_b_v",
        "enunciado": "Toca la palabra de cada fila.", "listaOpciones": rows}}


SYLLABLE_WORDS = ["casa", "perro", "mesa", "silla", "libro", "lápiz", "luna", "rana", "pato", "pelota", "tomate",
                  "zapato", "conejo", "caballo", "mariposa", "ballena", "tortuga", "caracol", "ventana", "bicicleta",
                  "helado", "manzana"]


def keypad_year(digits):
    """Keypad cards added to the fixture's year (which already has f_2, answered 2), one per digit."""
    return [keypad_card(f"f_k{i}", f"¿Cuántas sílabas tiene «{SYLLABLE_WORDS[i]}»?", "gato", str(d))
            for i, d in enumerate(digits)]


# With f_2 (answered 2), 20 keypad cards in the year: at most 4 per digit.
EVERY_DIGIT = [0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9]
THREE_ON_FIVE = [0, 0, 1, 1, 2, 3, 3, 3, 3, 3, 4, 5, 6, 7, 7, 8, 8, 9, 9]
THREE_ON_FOUR = [0, 0, 1, 1, 2, 3, 3, 3, 3, 4, 5, 5, 6, 7, 7, 8, 8, 9, 9]
NO_NINE = [0, 0, 0, 1, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8]


BALANCE_FAULTS = [
    # (name, mutation of the definitions, (expected pieces of one message)); one fault each
    ("right answer first on four of seven three-button cards",
     with_cards(*three_button_cards([0, 0, 0, 0, 1, 1, 2])),
     ("'f_b0'", "field 'answers'", "the 1st of 3 options in 4 of the 7 answers", "at most 3")),
    ("right answer last on every three-button card",
     with_cards(*three_button_cards([2, 2, 2])),
     ("'f_b0'", "the 3rd of 3 options in 3 of the 3 answers", "at most 1")),
    ("two of three verb-form cards with every row's answer in one position",
     with_cards(verb_card("f_v1", [0, 0, 0], "vaca"), verb_card("f_v2", [1, 1, 1], "gato"),
                verb_card("f_v3", [0, 1, 0], "pera")),
     ("'slot_1'", "fields.idFichasEnEsteSlot", "2 of the slot's 3 verb-form cards", "f_v1, f_v2")),
    ("one keypad digit on more than a fifth of the year's cards",
     with_cards(*keypad_year(THREE_ON_FIVE)),
     ("fields.idRespuestaCorrecta", "3 is the keypad answer of 5 of the 20 keypad cards of primero", "at most 4")),
    ("a digit no keypad card of the year is answered with",
     with_cards(*keypad_year(NO_NINE)),
     ("fields.idRespuestaCorrecta", "no keypad card of primero is answered with 9")),
    ("a card that repeats another",
     lambda d: with_cards(dict(copy.deepcopy(find(d, "f_1")), key="f_9"))(d) or
     find(d, "f_9")["fields"].update(id="f_9"),
     ("'f_9'", "fields.enunciado", "repeats card 'f_1'")),
    ("a card that repeats another with its options in another order",
     lambda d: with_cards(dict(copy.deepcopy(find(d, "f_1")), key="f_9"))(d) or
     find(d, "f_9")["fields"].update(id="f_9", listButtons=[{"id": "b", "texto": "vaca"},
                                                            {"id": "a", "texto": "baka"}]),
     ("'f_9'", "repeats card 'f_1'")),
]
BALANCE_PASSES = [
    ("right answer first on three of seven three-button cards (the nearest even spread)",
     with_cards(*three_button_cards([0, 0, 0, 1, 1, 2, 2]))),
    ("one of three verb-form cards with every row's answer in one position (a third)",
     with_cards(verb_card("f_v1", [0, 0, 0], "vaca"), verb_card("f_v2", [1, 0, 1], "gato"),
                verb_card("f_v3", [1, 1, 0], "pera"))),
    ("every digit, none above a fifth of the year's keypad cards",
     with_cards(*keypad_year(EVERY_DIGIT))),
    ("one digit on exactly a fifth of the year's keypad cards",
     with_cards(*keypad_year(THREE_ON_FOUR))),
    ("a card with the same statement and other answers",
     lambda d: with_cards(dict(copy.deepcopy(find(d, "f_1")), key="f_9"))(d) or
     find(d, "f_9")["fields"].update(id="f_9", imagen={"picture": "gato"},
                                     listButtons=[{"id": "a", "texto": "gato"}, {"id": "b", "texto": "gatto"}],
                                     idItemCorrecto="a")),
]


class BalanceChecksTest(unittest.TestCase):
    def test_each_fault_is_refused_naming_file_and_field(self):
        for name, fn, pieces in BALANCE_FAULTS:
            with self.subTest(name):
                fixture = Fixture(mutate(fn))
                try:
                    with self.assertRaises(BuildError) as caught:
                        build(fixture.options(validate_only=True))
                    problems = caught.exception.problems
                    matching = [p for p in problems if all(x in p for x in pieces)]
                    self.assertTrue(matching, f"no message with {pieces} in:\n" + "\n".join(problems))
                    self.assertTrue(all(p.startswith(CONTENT) for p in problems), problems)
                finally:
                    fixture.close()

    def test_close_cases_pass(self):
        for name, fn in BALANCE_PASSES:
            with self.subTest(name):
                fixture = Fixture(mutate(fn))
                try:
                    build(fixture.options(validate_only=True))
                finally:
                    fixture.close()

    def test_limit_is_an_even_share_plus_ten_points_or_the_nearest_even_spread(self):
        for total, n, limit in [(10, 2, 6), (11, 2, 6), (30, 3, 13), (29, 3, 12), (7, 3, 3), (4, 3, 2), (1, 3, 1)]:
            with self.subTest(total=total, n=n):
                self.assertEqual(position_limit(total, n), limit)


class CurriculumTest(unittest.TestCase):
    def test_every_rule_of_a_year_and_area_with_its_units_and_card_counts(self):
        fixture = Fixture(mutate(with_cards(*three_button_cards([0, 1, 2]))))
        try:
            text = curriculum_markdown(fixture.assets)
        finally:
            fixture.close()
        self.assertIn("## Primero", text)
        self.assertIn("### Ortografía (5 cards)", text)
        self.assertIn("| `ort_b_v` | Palabras con be y con uve. | 1. Las letras (`slot_1`, 4) | 4 |", text)
        self.assertIn("| `ort_silabas` | Las sílabas. | 1. Las letras (`slot_1`, 1) | 1 |", text)
        self.assertNotIn("Gramática", text)


def raw_card(kind, texts, right, key, year=1, area="ORTOGRAFIA"):
    if kind == "buttons":
        fields = {"listButtons": [{"id": str(i), "texto": t} for i, t in enumerate(texts)],
                  "idItemCorrecto": str(right)}
        card_type = "FichaSelectionWithButtons_SO"
    else:
        fields = {"listaOpciones": [{"title": f"fila {r}", "idBotonCorrecto": right + r,
                                     "listaBotones": [{"title": t, "id": i + r} for i, t in enumerate(texts)]}
                                    for r in range(3)]}
        card_type = "FichaVerbForms_SO"
    return key, {"type": card_type, "fields": fields, "year": year, "area": area}


class RebalanceToolTest(unittest.TestCase):
    def test_positions_even_scales_kept_and_a_second_run_changes_nothing(self):
        cards = dict([raw_card("buttons", ["vaca", "baka", "waka"], 0, f"f_{i:02}") for i in range(9)]
                     + [raw_card("buttons", ["no", "sí"], 1, f"f_s{i}") for i in range(3)]
                     + [raw_card("verbs", ["canto", "cantas"], 0, f"f_v{i}") for i in range(3)])
        changed = rebalance(cards)
        self.assertTrue(changed)
        positions = [answer_positions(c["type"], c["fields"])[0][1] for k, c in cards.items() if k.startswith("f_0")]
        self.assertEqual(sorted(positions.count(p) for p in range(3)), [3, 3, 3])
        for k in ("f_s0", "f_s1", "f_s2"):  # a fixed scale keeps its order: sí before no, the answer moves with it
            buttons = cards[k]["fields"]["listButtons"]
            self.assertEqual([b["texto"] for b in buttons], ["sí", "no"])
            right = cards[k]["fields"]["idItemCorrecto"]
            self.assertEqual(next(b["texto"] for b in buttons if b["id"] == right), "sí")
        for k in ("f_v0", "f_v1", "f_v2"):
            rows = answer_positions(cards[k]["type"], cards[k]["fields"])
            self.assertGreater(len({i for _, i in rows}), 1, k)
        before = copy.deepcopy(cards)
        self.assertEqual(rebalance(cards), set())
        self.assertEqual(cards, before)


if __name__ == "__main__":
    unittest.main()

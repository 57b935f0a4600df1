"""Checks that a child cannot answer without reading: where the right answer sits, which keypad digits
are answered, and cards that repeat another card. Shared by the pipeline (on its normalised
definitions) and by tools/content_stats.py (on the raw sources): a card is its type and its fields."""

import glob
import json
import math
import os

YEARS = {1: "primero", 2: "segundo", 3: "tercero", 4: "cuarto", 5: "quinto", 6: "sexto"}
# A position may be the right one this many points above an even share (1/n of the answers).
POSITION_MARGIN = 0.10
# At most this share of a unit's verb-form cards (of two rows or more) may have every row's answer
# in one position.
VERB_SAME_POSITION_SHARE = 1 / 3
# No keypad digit is the answer of more than this share of a year's keypad cards.
KEYPAD_DIGIT_SHARE = 0.20
# A year's keypad answers are measured from this many keypad cards: then no digit may pass the share
# above and every digit 0..9 must be an answer at least once.
KEYPAD_ALL_DIGITS_FROM = 20


def _index(items, key, right):
    for i, item in enumerate(items):
        if item.get(key) == right:
            return i
    return None


def answer_positions(card_type, fields):
    """[(number of options, index of the right one)] of a card: one entry, or one per verb row."""
    f = fields
    if card_type == "FichaSelectionWithButtons_SO":
        spots = [(f.get("listButtons", []), "id", f.get("idItemCorrecto"))]
    elif card_type == "FichaSelectionWithImages_SO":
        spots = [(f.get("listSeleccionItems", []), "id", f.get("idItemCorrecto"))]
    elif card_type == "FichaTest_SO":
        if f.get("botoneraNumerica"):
            return []
        spots = [(f.get("botones", []), "id", f.get("idRespuestaCorrecta"))]
    elif card_type == "FichaVerbForms_SO":
        spots = [(o.get("listaBotones", []), "id", o.get("idBotonCorrecto")) for o in f.get("listaOpciones", [])]
    else:
        return []
    out = []
    for items, key, right in spots:
        i = _index(items, key, right)
        if i is not None and len(items) >= 2:
            out.append((len(items), i))
    return out


def position_limit(total, n):
    """Most answers (of `total`, among n positions) one position may take: an even share plus the
    margin, or the nearest even spread where an exact share is impossible (3 of 7 in 3 positions)."""
    return max(math.ceil(total / n), math.floor(total * (1 / n + POSITION_MARGIN) + 1e-9))


def verb_rows_one_position(card_type, fields):
    """True when a verb-form card of two rows or more has every row's answer in one position."""
    if card_type != "FichaVerbForms_SO":
        return False
    spots = answer_positions(card_type, fields)
    return len(spots) >= 2 and len({i for _, i in spots}) == 1


def keypad_limit(total):
    return max(1, math.floor(total * KEYPAD_DIGIT_SHARE + 1e-9))


def _norm(text):
    return " ".join(str(text or "").split()).lower()


def _picture(ref):
    if isinstance(ref, dict):
        return ref.get("picture", "")
    return str(ref or "").rsplit("/", 1)[-1]


def card_signature(card_type, fields):
    """What a child sees and answers: the statement, the problem texts and the answers (options as a
    set, so a reordered copy is the same card). Two cards with one signature are one card twice."""
    f = fields
    head = (card_type, _norm(f.get("enunciado")), _norm(f.get("textoPlanteamiento")))
    if card_type == "FichaSelectionWithButtons_SO":
        right = [_norm(x.get("texto")) for x in f.get("listButtons", []) if x.get("id") == f.get("idItemCorrecto")]
        body = (frozenset(_norm(x.get("texto")) for x in f.get("listButtons", [])), tuple(right))
    elif card_type == "FichaSelectionWithImages_SO":
        items = f.get("listSeleccionItems", [])
        def item(x):
            return _picture(x.get("imagen"))
        body = (frozenset(item(x) for x in items),
                tuple(item(x) for x in items if x.get("id") == f.get("idItemCorrecto")))
    elif card_type == "FichaTest_SO":
        if f.get("botoneraNumerica"):
            answers = (str(f.get("idRespuestaCorrecta")),)
        else:
            answers = (frozenset(_norm(x.get("textoRespuesta")) for x in f.get("botones", [])),
                       tuple(_norm(x.get("textoRespuesta")) for x in f.get("botones", [])
                             if x.get("id") == f.get("idRespuestaCorrecta")))
        body = (_norm(f.get("palabraClaveInicial")), answers)
    elif card_type == "FichaVerbForms_SO":
        rows = []
        for o in f.get("listaOpciones", []):
            rows.append((_norm(o.get("title")), frozenset(_norm(x.get("title")) for x in o.get("listaBotones", [])),
                         tuple(_norm(x.get("title")) for x in o.get("listaBotones", [])
                               if x.get("id") == o.get("idBotonCorrecto"))))
        body = (frozenset(rows),)
    else:
        return None
    return head + body


CARD_TYPES = ("FichaSelectionWithButtons_SO", "FichaSelectionWithImages_SO", "FichaTest_SO", "FichaVerbForms_SO")


def load_cards(assets):
    """(slots, cards) from the raw sources: {key: {"type", "fields", "file", "year", "area", "slot"}}."""
    slots, cards = {}, {}
    for path in sorted(glob.glob(os.path.join(assets, "content", "**", "*.json"), recursive=True)):
        with open(path, encoding="utf-8") as fh:
            data = json.load(fh)
        if not isinstance(data, dict):
            continue
        for d in data.get("definitions", []):
            if d.get("type") == "Slot_SO":
                slots[d["key"]] = d["fields"]
            elif d.get("type") in CARD_TYPES:
                cards[d["key"]] = {"type": d["type"], "fields": d["fields"], "file": path}
    for key, slot in slots.items():
        for card_key in slot.get("idFichasEnEsteSlot", []):
            if card_key in cards:
                cards[card_key].update(year=slot.get("curso"), area=slot.get("categoria"), slot=key)
    return slots, cards


# --- the pipeline's checks (b: the builder; cards carry .type, .fields, .key, .file) ---------------

ORDINALS = {0: "1st", 1: "2nd", 2: "3rd"}


def _nth(i):
    return ORDINALS.get(i, f"{i + 1}th")


def _examples(keys, limit=6):
    keys = sorted(keys)
    return ", ".join(keys[:limit]) + (f" and {len(keys) - limit} more" if len(keys) > limit else "")


def check_balance(b, owner_of):
    """owner_of: {card key: its slot}. Checks every card the pipeline loaded."""
    from .schema import CARD_TYPES as TYPES
    cards = [c for c in b.of_type(*TYPES) if c.key not in b.malformed and c.key in owner_of]
    _check_positions(b, cards, owner_of)
    _check_keypad_years(b, cards, owner_of)
    _check_verb_rows(b, owner_of)
    _check_repeats(b, cards, owner_of)


def _check_positions(b, cards, owner_of):
    groups = {}
    for card in cards:
        slot = owner_of[card.key]
        for n, i in answer_positions(card.type, card.fields):
            group = groups.setdefault((card.type, slot.fields["curso"], slot.fields["categoria"], n), {})
            group.setdefault(i, []).append(card)
    for (kind, year, area, n), by_pos in sorted(groups.items()):
        total = sum(len(v) for v in by_pos.values())
        limit = position_limit(total, n)
        for i, at in sorted(by_pos.items()):
            if len(at) > limit:
                first = min(at, key=lambda c: c.key)
                b.problems.add(first.file, first.key, "answers",
                               f"the right answer is the {_nth(i)} of {n} options in {len(at)} of the "
                               f"{total} answers of {kind} cards of {YEARS.get(year, year)} {area} (at most "
                               f"{limit}: an even share plus {round(POSITION_MARGIN * 100)} points); move it "
                               f"elsewhere in some of " + _examples({c.key for c in at}))


def _check_keypad_years(b, cards, owner_of):
    years = {}
    for card in cards:
        if card.type == "FichaTest_SO" and card.fields["botoneraNumerica"]:
            years.setdefault(owner_of[card.key].fields["curso"], []).append(card)
    for year, keypad in sorted(years.items()):
        by_digit = {}
        for c in keypad:
            by_digit.setdefault(c.fields["idRespuestaCorrecta"], []).append(c)
        if len(keypad) < KEYPAD_ALL_DIGITS_FROM:
            continue  # too few to spread over ten digits: the slot's own check still applies
        first = min(keypad, key=lambda c: c.key)
        limit = keypad_limit(len(keypad))
        for digit, at in sorted(by_digit.items()):
            if len(at) > limit:
                b.problems.add(at[0].file, min(c.key for c in at), "fields.idRespuestaCorrecta",
                               f"{digit} is the keypad answer of {len(at)} of the {len(keypad)} keypad cards of "
                               f"{YEARS.get(year, year)} (at most {limit}, {round(KEYPAD_DIGIT_SHARE * 100)} %): "
                               + _examples({c.key for c in at}))
        missing = [str(d) for d in range(10) if str(d) not in by_digit]
        if missing:
            b.problems.add(first.file, first.key, "fields.idRespuestaCorrecta",
                           f"no keypad card of {YEARS.get(year, year)} is answered with "
                           + ", ".join(missing) + f" ({len(keypad)} keypad cards: every digit 0..9 is "
                           "needed, or a child learns which keys never count)")


def _check_verb_rows(b, owner_of):
    for slot in b.of_type("Slot_SO"):
        verbs = [b.defs[k] for k in slot.fields["idFichasEnEsteSlot"] if k in b.defs
                 and b.defs[k].type == "FichaVerbForms_SO" and k not in b.malformed]
        same = [c.key for c in verbs if verb_rows_one_position(c.type, c.fields)]
        if verbs and len(same) > len(verbs) * VERB_SAME_POSITION_SHARE:
            b.problems.add(slot.file, slot.key, "fields.idFichasEnEsteSlot",
                           f"{len(same)} of the slot's {len(verbs)} verb-form cards put every row's answer in "
                           "one position (at most a third): " + _examples(same))


def _check_repeats(b, cards, owner_of):
    """The later year's copy is the one refused."""
    seen = {}
    for card in sorted(cards, key=lambda c: (owner_of[c.key].fields["curso"], c.key)):
        sig = card_signature(card.type, card.fields)
        other = seen.get(sig)
        if other is None:
            seen[sig] = card
            continue
        b.problems.add(card.file, card.key, "fields.enunciado",
                       f"repeats card '{other.key}' ({other.file}): same statement, text and answers; "
                       "write a new card")

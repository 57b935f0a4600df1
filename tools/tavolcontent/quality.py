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

#!/usr/bin/env python3
"""Moves right answers among the options of the authored cards so that no position is right more
often than the others (per card kind, year, area and number of options), and no verb-form card has
every row's answer in one position. Deterministic: the same sources give the same result, which is
committed and reviewed as ordinary source.

Options that name a fixed scale (sí/no, aguda/llana/esdrújula, singular/plural, pasado/presente/futuro,
...) keep that order on every card, so the child always finds them in the same place; the others are
free. The right answer moves by swapping it with the option at its new place (the least-used position
of its group; a tie keeps it where it is).

    python3 tools/rebalance_answers.py [--assets assets] [--check]
"""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavolcontent.balance import load_cards  # noqa: E402

# Scales whose order carries meaning; options drawn from one keep this order.
SCALES = [
    ["sí", "no"],
    ["aguda", "llana", "esdrújula", "sobresdrújula"],
    ["agudas", "llanas", "esdrújulas"],
    ["singular", "plural"],
    ["masculino", "femenino"],
    ["pasado", "presente", "futuro"],
    ["presente", "futuro", "condicional"],
    ["primera", "segunda", "tercera"],
    ["regular", "irregular"],
    ["activa", "pasiva"],
    ["simple", "derivada", "compuesta"],
    ["directo", "indirecto", "circunstancial"],
    ["indicativo", "subjuntivo", "imperativo"],
    ["persona", "animal", "cosa"],
    ["nominal", "verbal"],
    ["diptongo", "hiato"],
    ["lugar", "tiempo", "modo"],
    ["personal", "posesivo", "demostrativo"],
    ["abreviatura", "sigla"],
]


def scale_of(texts):
    low = [t.strip().lower() for t in texts]
    for scale in SCALES:
        if len(set(low)) == len(low) and set(low) <= set(scale):
            return scale
    if all(t.isdigit() for t in low):
        return sorted(low, key=int)
    return None


def spots(card):
    """[(items, text key or None, right id)] of the card's option lists."""
    f, t = card["fields"], card["type"]
    if t == "FichaSelectionWithButtons_SO":
        return [(f["listButtons"], "texto", f["idItemCorrecto"])]
    if t == "FichaSelectionWithImages_SO":
        return [(f["listSeleccionItems"], None, f["idItemCorrecto"])]
    if t == "FichaTest_SO" and not f.get("botoneraNumerica"):
        return [(f["botones"], "textoRespuesta", f["idRespuestaCorrecta"])]
    if t == "FichaVerbForms_SO":
        return [(o["listaBotones"], "title", o["idBotonCorrecto"]) for o in f["listaOpciones"]]
    return []


def index_of(items, right):
    return next(i for i, x in enumerate(items) if x["id"] == right)


def rebalance(cards):
    """Reorders the option lists in place; returns the keys of the cards changed."""
    changed = set()
    counts = {}
    free = []  # (group, card key, spot index)
    for key in sorted(cards):
        card = cards[key]
        for s, (items, text, right) in enumerate(spots(card)):
            if len(items) < 2:
                continue
            group = (card["type"], card.get("year"), card.get("area"), len(items))
            tally = counts.setdefault(group, [0] * len(items))
            scale = scale_of([x[text] for x in items]) if text else None
            if scale is not None:
                ordered = sorted(items, key=lambda x: scale.index(x[text].strip().lower()))
                if ordered != items:
                    items[:] = ordered
                    changed.add(key)
                tally[index_of(items, right)] += 1
            else:
                free.append((group, key, s))
    for group, key, s in free:
        card = cards[key]
        items, _, right = spots(card)[s]
        tally = counts[group]
        here = index_of(items, right)
        order = sorted(range(len(items)), key=lambda i: (tally[i], i != here, i))
        target = order[0]
        # the last row of a verb-form card must not repeat the position of every earlier row
        if card["type"] == "FichaVerbForms_SO":
            rows = [r for r in spots(card) if len(r[0]) >= 2]
            if len(rows) >= 2 and s == len(spots(card)) - 1:
                earlier = {index_of(r[0], r[2]) for r in rows[:-1]}
                if earlier == {target}:
                    target = next(i for i in order if i != target)
        if target != here:
            items[here], items[target] = items[target], items[here]
            changed.add(key)
        tally[target] += 1
    return changed


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--assets", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
    ap.add_argument("--check", action="store_true", help="only say how many cards would change")
    a = ap.parse_args()
    _, cards = load_cards(a.assets)
    changed = rebalance(cards)
    print(f"{len(changed)} cards reordered")
    if a.check:
        return
    files = {cards[k]["file"] for k in changed}
    for path in sorted(files):
        with open(path, encoding="utf-8") as fh:
            data = json.load(fh)
        for d in data["definitions"]:
            if d.get("key") in changed:
                d["fields"] = cards[d["key"]]["fields"]
        with open(path, "w", encoding="utf-8") as fh:
            fh.write(json.dumps(data, indent=1, ensure_ascii=False) + "\n")


if __name__ == "__main__":
    main()

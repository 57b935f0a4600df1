"""docs/CURRICULUM.md: per school year and area, every rule the cards practise (their `regla`), with
the units (slots) that practise it and how many cards each has."""

import json
import os

from .balance import YEARS, load_cards
from .quality import RULES_FILE

AREA_NAMES = {"ORTOGRAFIA": "Ortografía", "GRAMATICA": "Gramática"}
HEADER = """# Tavol curriculum

Written by the content pipeline from the cards' rule ids (`regla`) and assets/content/rules.json; do not
edit it by hand. Rewrite it with
`python3 tools/build_content.py --validate-only --curriculum docs/CURRICULUM.md`; the test
`content_curriculum_current` fails while it is out of date.

Per school year and area: each rule, its description, the units (slots) that practise it with their
number of cards of that rule, and the total.
"""


def _cell(text):
    return str(text).replace("|", "\\|").replace("\n", " ")


def curriculum_markdown(assets):
    slots, cards = load_cards(assets)
    with open(os.path.join(assets, RULES_FILE), encoding="utf-8") as fh:
        rules = json.load(fh)["reglas"]
    table = {}  # (year, area) -> rule -> slot -> count
    for card in cards.values():
        if card.get("slot") is None:
            continue
        slot = slots[card["slot"]]
        per_rule = table.setdefault((slot.get("curso"), slot.get("categoria")), {})
        per_slot = per_rule.setdefault(card["fields"].get("regla", ""), {})
        per_slot[card["slot"]] = per_slot.get(card["slot"], 0) + 1
    out = [HEADER]
    for year in sorted(y for y in {y for y, _ in table} if y in YEARS):
        out.append(f"## {YEARS[year].capitalize()}\n")
        for area in ("ORTOGRAFIA", "GRAMATICA"):
            per_rule = table.get((year, area))
            if not per_rule:
                continue
            total = sum(sum(v.values()) for v in per_rule.values())
            out.append(f"### {AREA_NAMES[area]} ({total} cards)\n")
            out.append("| rule | description | units (cards) | cards |")
            out.append("|---|---|---|---|")
            for rule in sorted(per_rule, key=lambda r: (min(slots[s].get("numero", 0) for s in per_rule[r]), r)):
                units = ", ".join(
                    f"{slots[s].get('numero')}. {_cell(slots[s].get('nombre', ''))} (`{s}`, {n})"
                    for s, n in sorted(per_rule[rule].items(), key=lambda x: (slots[x[0]].get("numero", 0), x[0])))
                description = rules.get(rule, {}).get("descripcion", "(unknown rule)")
                out.append(f"| `{rule}` | {_cell(description)} | {units} | {sum(per_rule[rule].values())} |")
            out.append("")
    return "\n".join(out).rstrip("\n") + "\n"

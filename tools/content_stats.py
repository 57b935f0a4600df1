#!/usr/bin/env python3
"""Tables a reviewer reads before trusting the cards: where the right answer sits per card kind, year
and area; which keypad digits are answered per year; verb-form cards with every row's answer in one
position; cards that repeat another card.

    python3 tools/content_stats.py [--assets assets]
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavolcontent.balance import (YEARS, answer_positions, card_signature, load_cards,  # noqa: E402
                                  position_limit, verb_rows_one_position)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--assets", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
    ap.add_argument("--groups", action="store_true",
                    help="also list every kind, year, area and option count with its busiest position")
    a = ap.parse_args()
    slots, cards = load_cards(a.assets)
    print("Right answer's position (share of cards), by kind and number of options")
    groups = {}
    for card in cards.values():
        for n, pos in answer_positions(card["type"], card["fields"]):
            groups.setdefault((card["type"], n), []).append(pos)
    for (kind, n), positions in sorted(groups.items()):
        shares = " ".join(f"{p + 1}:{100 * positions.count(p) / len(positions):4.0f}%" for p in range(n))
        print(f"  {kind:32} {n} options  {len(positions):5} answers  {shares}")
    by_group = {}
    for card in cards.values():
        for n, pos in answer_positions(card["type"], card["fields"]):
            by_group.setdefault((card["type"], card.get("year"), card.get("area"), n), []).append(pos)
    over = 0
    for (kind, year, area, n), positions in sorted(by_group.items(), key=lambda x: str(x[0])):
        top = max(range(n), key=positions.count)
        limit = position_limit(len(positions), n)
        over += positions.count(top) > limit
        if a.groups:
            print(f"  {kind:32} {YEARS.get(year, year):8} {area:10} {n} options: position {top + 1} right in "
                  f"{positions.count(top)} of {len(positions)} (at most {limit})")
    print(f"Groups (kind, year, area, options) with a position above the limit: {over} of {len(by_group)}")
    print("\nKeypad answers by year (count of each digit, largest share)")
    for year in range(1, 7):
        digits = [c["fields"]["idRespuestaCorrecta"] for c in cards.values()
                  if c["year"] == year and c["type"] == "FichaTest_SO" and c["fields"].get("botoneraNumerica")]
        if not digits:
            continue
        counts = [digits.count(str(d)) for d in range(10)]
        print(f"  {YEARS[year]:8} {len(digits):3} cards  " + " ".join(f"{d}:{n:<3}" for d, n in enumerate(counts))
              + f" max {100 * max(counts) / len(digits):.0f}%")
    one = [k for k, c in cards.items() if verb_rows_one_position(c["type"], c["fields"])]
    verbs = sum(1 for c in cards.values() if c["type"] == "FichaVerbForms_SO")
    print(f"\nVerb-form cards with every row's answer in one position: {len(one)} of {verbs}")
    seen = {}
    dups = []
    for key, c in sorted(cards.items()):
        sig = card_signature(c["type"], c["fields"])
        if sig in seen:
            dups.append((seen[sig], key))
        else:
            seen[sig] = key
    print(f"Cards repeating another card: {len(dups)}")
    for a_key, b_key in dups:
        print(f"  {a_key} = {b_key}")


if __name__ == "__main__":
    main()

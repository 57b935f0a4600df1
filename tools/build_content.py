#!/usr/bin/env python3
"""Builds the Tavol content catalogue from the authored sources under assets/.

  python3 tools/build_content.py --assets assets --out build/catalogue --cache build/content-cache
Exits with status 1 and one line per fault (file, definition, field) when the sources are refused."""

import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tavolcontent.builder import ArtLibrary, BuildError, Options, build  # noqa: E402
from tavolcontent.curriculum import curriculum_markdown  # noqa: E402


def main(argv=None):
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--assets", default=os.path.join(here, "..", "assets"))
    parser.add_argument("--out", help="catalogue folder to write")
    parser.add_argument("--cache", help="cache folder for narration, pictures and sounds")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    parser.add_argument("--contact-sheet", metavar="DIR", help="also write one review PNG per slot")
    parser.add_argument("--validate-only", action="store_true", help="check the sources, write nothing")
    parser.add_argument("--list-pictures", action="store_true", help="print the art library names")
    parser.add_argument("--stamp", help="file touched after a successful build")
    parser.add_argument("--stats-json", help="write the run's figures to this file")
    parser.add_argument("--curriculum", metavar="FILE",
                        help="after a successful check, write the rules per year and area (docs/CURRICULUM.md)")
    parser.add_argument("--check-curriculum", metavar="FILE",
                        help="after a successful check, fail when FILE is not what --curriculum would write")
    args = parser.parse_args(argv)

    if args.list_pictures:
        print("\n".join(ArtLibrary(args.assets).pictures()))
        return 0
    if not args.validate_only and (not args.out or not args.cache):
        parser.error("--out and --cache are required unless --validate-only")
    options = Options(assets=args.assets, out=args.out, cache=args.cache, jobs=args.jobs,
                      contact_sheet=args.contact_sheet, validate_only=args.validate_only)
    try:
        stats = build(options)
    except BuildError as exc:
        print(f"build_content: the content was refused ({len(exc.problems)} problem(s)):", file=sys.stderr)
        for line in exc.problems:
            print("  " + line, file=sys.stderr)
        return 1
    print("build_content: " + ", ".join(f"{k}={v}" for k, v in stats.items()))
    if args.curriculum or args.check_curriculum:
        text = curriculum_markdown(args.assets)
        if args.curriculum:
            with open(args.curriculum, "w", encoding="utf-8") as f:
                f.write(text)
        if args.check_curriculum:
            try:
                with open(args.check_curriculum, encoding="utf-8") as f:
                    current = f.read()
            except OSError as exc:
                current = None
                print(f"build_content: cannot read {args.check_curriculum}: {exc.strerror}", file=sys.stderr)
            if current != text:
                print(f"build_content: {args.check_curriculum} is out of date; rewrite it with "
                      f"--validate-only --curriculum {args.check_curriculum}", file=sys.stderr)
                return 1
    if args.stats_json:
        with open(args.stats_json, "w", encoding="utf-8") as f:
            json.dump(stats, f, indent=1)
    if args.stamp:
        os.makedirs(os.path.dirname(os.path.abspath(args.stamp)), exist_ok=True)
        with open(args.stamp, "w", encoding="utf-8") as f:
            f.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Time of the content validator (--validate-only) on the same assets, two pipelines in one run: BASE
(a tools/ folder, e.g. an older commit's) and this tree's; prints the medians and their ratio.

    git archive <commit> tools | tar -x -C /tmp/base
    python3 bench/content_validate_bench.py --base-tools /tmp/base/tools [--assets assets] [--runs 7]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def once(tools, assets):
    start = time.perf_counter()
    subprocess.run([sys.executable, os.path.join(tools, "build_content.py"), "--assets", assets, "--validate-only"],
                   check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--base-tools", required=True)
    ap.add_argument("--assets", default=os.path.join(HERE, "..", "assets"))
    ap.add_argument("--runs", type=int, default=7)
    a = ap.parse_args()
    ours = os.path.join(HERE, "..", "tools")
    base_times, our_times = [], []
    for _ in range(a.runs):  # alternate so that both sides see the same machine load
        base_times.append(once(a.base_tools, a.assets))
        our_times.append(once(ours, a.assets))
    base, mine = statistics.median(base_times), statistics.median(our_times)
    print(f"validate-only, median of {a.runs}: base {base:.3f} s, this tree {mine:.3f} s, ratio {mine / base:.2f}")


if __name__ == "__main__":
    main()

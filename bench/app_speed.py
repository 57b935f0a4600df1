#!/usr/bin/env python3
"""Start-up and idle CPU of the real tavol, headless, on a fresh data folder each run.

  python3 bench/app_speed.py [--build build] [--runs 5] [--compare OTHER_BUILD]

Prints medians, both sides of each comparison from the same run:
  * start-up with --time fast to the let's-start status, against tavol_empty_sdl (an SDL program that
    opens the offscreen frame, opens a font and draws one text), as a ratio; and the same beyond the
    fixed waits: less what the start screen's frames of its fixed 1 s wait cost in that run (measured as
    the 60 frames of a 1 s wait right after the status);
  * start-up in real time to that status beyond the screen's fixed 1 s wait;
  * CPU (share of one core, all threads) while the start screen shows only its pulsing mascot (the
    1.5 s after the let's-start status), read from the child's /proc counters: headless, and in an
    offscreen window (SDL's offscreen video driver, whose renderer claims vsync without waiting);
each for the program as it is and with TAVOL_BENCH_BASELINE=1 (as it used to be: the sound device
opened before the first frame, every present with vsync trusted to pace its frame, pictures decoded on the
main thread, the start-up managers' content not loaded ahead, the manifest read again by the catalogue).
With --compare the second side is instead the tavol of another build folder (an earlier commit, say), run
interleaved with this one.
"""
import argparse
import os
import statistics
import subprocess
import tempfile
import time

STATUS = 'wait-text TxtStatus "Empezamos..." 30\n'
FIXED_WAIT = 1.0  # the start screen's first status is shown this long before the managers start
TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User + system CPU of the process (all its threads, also those that ended)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def run_tavol(args, env_extra, script_text, marks):
    """Runs tavol; returns (wall seconds, cpu seconds, {mark: (seconds since start, cpu seconds)})."""
    with tempfile.TemporaryDirectory(prefix="tavol-bench-") as tmp:
        script = os.path.join(tmp, "run.script")
        log = os.path.join(tmp, "run.log")
        with open(script, "w") as f:
            f.write(script_text)
        env_extra = dict(env_extra)
        program = env_extra.pop("TAVOL_BENCH_PROGRAM", args.tavol)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", **env_extra)
        env.pop("SDL_AUDIODRIVER", None)  # the real start-up looks for a sound device
        cmd = [program] + ([] if args.window else ["--headless"]) + ["--size", "1280x800", "--data-dir", os.path.join(tmp, "data"),
               "--script", script, "--log-file", log] + (["--time", "fast"] if args.fast else [])
        start = time.perf_counter()
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen = {}
        while marks and len(seen) < len(marks) and proc.poll() is None:
            try:
                with open(log) as f:
                    text = f.read()
            except FileNotFoundError:
                text = ""
            for mark in marks:
                if mark not in seen and mark in text:
                    try:
                        seen[mark] = (time.perf_counter() - start, cpu_seconds(proc.pid))
                    except (FileNotFoundError, ProcessLookupError):
                        pass
            time.sleep(0.002)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        if status != 0:
            raise SystemExit(f"tavol failed ({status}): {' '.join(cmd)}")
        return wall, usage.ru_utime + usage.ru_stime, seen


def run_empty(args, window):
    start = time.perf_counter()
    env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
    proc = subprocess.Popen([args.empty, args.font] + (["--window"] if window else []), env=env,
                            stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    if status != 0:
        raise SystemExit("tavol_empty_sdl failed")
    return time.perf_counter() - start, usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--compare", help="build folder whose tavol is the second side instead of the baseline")
    args = parser.parse_args()
    args.tavol = os.path.join(args.build, "app", "tavol")
    args.empty = os.path.join(args.build, "bench", "tavol_empty_sdl")
    args.font = os.path.join(args.build, "catalogue", "media", "fonts", "andika-regular.ttf")
    sides = {"now": {}, "baseline": {"TAVOL_BENCH_BASELINE": "1"}}
    if args.compare:
        sides = {"now": {}, "compared": {"TAVOL_BENCH_PROGRAM": os.path.join(args.compare, "app", "tavol")}}
    results = {name: {"fast": [], "fast_cpu": [], "beyond": [], "real": [], "idle": [], "window": []}
               for name in sides}
    empty = []
    empty_window = []
    for _ in range(args.runs):
        empty.append(run_empty(args, False)[0])
        empty_window.append(run_empty(args, True)[0])
        for name, env in sides.items():
            args.fast = True
            args.window = False
            wall, cpu, _ = run_tavol(args, env, STATUS + "quit\n", [])
            results[name]["fast"].append(wall)
            results[name]["fast_cpu"].append(cpu)
            _, _, seen = run_tavol(args, env, STATUS + "wait 1.0\nquit\n",
                                   ["[Script] 2: wait", "[Script] 3: quit"])
            shown = seen["[Script] 2: wait"][0]
            second = seen["[Script] 3: quit"][0] - shown
            results[name]["beyond"].append(shown - second * FIXED_WAIT)
            args.fast = False
            _, _, seen = run_tavol(args, env, STATUS + "wait 1.3\nquit\n",
                                   ["[Script] 2: wait", "[Script] 3: quit"])
            shown, cpu_at_status = seen["[Script] 2: wait"]
            ended, cpu_at_end = seen["[Script] 3: quit"]
            results[name]["real"].append(shown - FIXED_WAIT)
            results[name]["idle"].append((cpu_at_end - cpu_at_status) / (ended - shown))
            args.window = True
            _, _, seen = run_tavol(args, env, STATUS + "wait 1.3\nquit\n",
                                   ["[Script] 2: wait", "[Script] 3: quit"])
            shown, cpu_at_status = seen["[Script] 2: wait"]
            ended, cpu_at_end = seen["[Script] 3: quit"]
            results[name]["window"].append((cpu_at_end - cpu_at_status) / (ended - shown))
    med = statistics.median
    e = med(empty)
    ew = med(empty_window)
    print(f"empty SDL program, one text: {e * 1000:.1f} ms in an offscreen frame,"
          f" {ew * 1000:.1f} ms in an offscreen window")
    for name in sides:
        r = results[name]
        print(f"[{name}]")
        print(f"  start-up --time fast to let's-start: {med(r['fast']) * 1000:.0f} ms wall,"
              f" {med(r['fast_cpu']) * 1000:.0f} ms CPU; ratio to the empty program {med(r['fast']) / e:.1f}x"
              f" (frame), {med(r['fast']) / ew:.1f}x (window)")
        print(f"  the same beyond the fixed wait's frames: {med(r['beyond']) * 1000:.0f} ms; ratio to the empty"
              f" program {med(r['beyond']) / e:.1f}x (frame), {med(r['beyond']) / ew:.1f}x (window)")
        print(f"  start-up real time beyond the fixed {FIXED_WAIT:.0f} s wait: {med(r['real']) * 1000:.0f} ms")
        print(f"  CPU on the start screen (pulsing mascot), headless: {med(r['idle']) * 100:.1f} % of a core,"
              f" offscreen window: {med(r['window']) * 100:.1f} %")
    if os.environ.get("APP_SPEED_RAW"):
        print(results, empty)
    other = list(sides)[1]
    a, b = results["now"], results[other]
    print(f"ratio now / {other}: fast start-up {med(a['fast']) / med(b['fast']):.2f},"
          f" beyond the fixed wait {med(a['beyond']) / med(b['beyond']):.2f},"
          f" real start-up beyond the wait {med(a['real']) / med(b['real']):.2f},"
          f" start-screen CPU headless {med(a['idle']) / max(1e-9, med(b['idle'])):.2f},"
          f" in a window {med(a['window']) / max(1e-9, med(b['window'])):.2f}")


if __name__ == "__main__":
    main()

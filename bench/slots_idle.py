#!/usr/bin/env python3
"""The CPU the real program spends on the still slot selection, and paging it, with few and many units.

The bundled catalogue is copied with `extra` more spelling slots in the first course (copies of its first);
tavol runs headless in real time (60 frames a second), opens the course and waits on the screen; the CPU
between two script lines over their wall time is the share of a core. Both sides in one run, interleaved:
this build as it is and with TAVOL_BENCH_BASELINE=1 (the renderer asking every object's ancestors for its
clip and alpha, as it used to). Prints medians and the ratios.

  cmake --build build && python3 bench/slots_idle.py [--runs 5] [--extra 0,192]
"""
import argparse
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import tempfile
import time

SCRIPT = """wait-home 40
tap Home/SafeArea/Cursos/BtnCurso1
wait-scene SlotSelection 20
wait-slots
wait 1.0
wait {idle}
tap SlotSelection/SafeArea/Footer/BtnNext
wait {page}
quit
"""


def copy_with_extra_slots(source, target, course_key, slot_key, extra):
    shutil.copytree(source, target)
    with open(os.path.join(target, "manifest.json")) as f:
        manifest = json.load(f)
    entries = {entry["key"]: entry for entry in manifest["assets"]}

    def write(entry, document):
        body = json.dumps(document, indent=1, ensure_ascii=False).encode()
        path = os.path.join(target, entry["file"])
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(body)
        entry["size"] = len(body)
        entry["sha256"] = hashlib.sha256(body).hexdigest()

    slot_entry = entries[slot_key]
    with open(os.path.join(target, slot_entry["file"])) as f:
        slot = json.load(f)
    course_entry = entries[course_key]
    with open(os.path.join(target, course_entry["file"])) as f:
        course = json.load(f)
    prefix = slot_key[:slot_key.rfind("_")]
    numero = sum(1 for key in course["idSlotsEnEsteCurso"] if key.startswith(prefix))
    for n in range(1, extra + 1):
        key = f"{slot_key}_extra_{n}"
        copy = dict(slot, id=key, numero=numero + n, nombre=f"Repaso {numero + n}")
        entry = dict(slot_entry, key=key, file=f"defs/Slot_SO/{key}.json")
        write(entry, copy)
        manifest["assets"].append(entry)
        course["idSlotsEnEsteCurso"].append(key)
    write(course_entry, course)
    with open(os.path.join(target, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1, ensure_ascii=False)
    return len(course["idSlotsEnEsteCurso"])


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run(tavol, catalogue, env_extra, idle, page):
    marks = ["[Script] 6: wait", "[Script] 7: tap", "[Script] 8: wait", "[Script] 9: quit"]
    with tempfile.TemporaryDirectory(prefix="tavol-slots-") as tmp:
        script = os.path.join(tmp, "run.script")
        log = os.path.join(tmp, "run.log")
        with open(script, "w") as f:
            f.write(SCRIPT.format(idle=idle, page=page))
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", **env_extra)
        cmd = [tavol, "--headless", "--size", "1280x800", "--data-dir", os.path.join(tmp, "data"),
               "--content", catalogue, "--script", script, "--log-file", log]
        proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seen = {}
        while len(seen) < len(marks) and proc.poll() is None:
            try:
                with open(log) as f:
                    text = f.read()
            except FileNotFoundError:
                text = ""
            for mark in marks:
                if mark not in seen and mark in text:
                    try:
                        seen[mark] = (time.perf_counter(), cpu_seconds(proc.pid))
                    except (FileNotFoundError, ProcessLookupError):
                        pass
            time.sleep(0.002)
        _, status, _ = os.wait4(proc.pid, 0)
        if status != 0 or len(seen) < len(marks):
            raise SystemExit(f"tavol failed ({status}): {' '.join(cmd)}")
        share = lambda a, b: (seen[b][1] - seen[a][1]) / (seen[b][0] - seen[a][0])
        return share(marks[0], marks[1]), share(marks[2], marks[3])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--extra", default="0,192", help="extra slots, comma-separated")
    parser.add_argument("--idle", type=float, default=3.0, help="seconds of the still screen measured")
    args = parser.parse_args()
    tavol = os.path.join(args.build, "app", "tavol")
    source = os.path.join(args.build, "catalogue")
    sides = {"now": {}, "baseline": {"TAVOL_BENCH_BASELINE": "1"}}
    with tempfile.TemporaryDirectory(prefix="tavol-slots-cat-") as tmp:
        for extra in [int(x) for x in args.extra.split(",")]:
            catalogue = os.path.join(tmp, f"extra{extra}")
            units = copy_with_extra_slots(source, catalogue, "curso_pri", "slot_pri_ort_01", extra)
            results = {name: {"idle": [], "page": []} for name in sides}
            for _ in range(args.runs):
                for name, env in sides.items():
                    idle, page = run(tavol, catalogue, env, args.idle, 1.0)
                    results[name]["idle"].append(idle)
                    results[name]["page"].append(page)
            med = statistics.median
            now_idle, old_idle = med(results["now"]["idle"]), med(results["baseline"]["idle"])
            now_page, old_page = med(results["now"]["page"]), med(results["baseline"]["page"])
            print(f"{units} units: still screen {now_idle * 100:.1f} % of a core (before {old_idle * 100:.1f} %,"
                  f" {old_idle / now_idle:.2f}x); the second after a page button {now_page * 100:.1f} %"
                  f" (before {old_page * 100:.1f} %, {old_page / now_page:.2f}x); medians of {args.runs},"
                  f" load {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()

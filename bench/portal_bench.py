#!/usr/bin/env python3
"""The teacher's class page for a class of 30 with a school year of play, against the status probe.

Seeds one school of 30 students: each plays every unit of the first year (stars spread from few to all) and
two robot sessions a week for 36 weeks, each naming the units it failed. Then a signed-in teacher asks for
the class page and the status probe ("/") alternately, N times each on one kept-alive connection. The times
are the server's own (the "ms" of each request's log line), so the client's side does not count. Prints p50
and p99 of both, their ratio, and the page's weight in bytes. Measured, never asserted.

    bench/portal_bench.py [build-dir] [requests]
"""
import http.client
import json
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

build = sys.argv[1] if len(sys.argv) > 1 else "build"
requests = int(sys.argv[2]) if len(sys.argv) > 2 else 300
server = os.path.join(build, "backend", "tavol-server")
catalogue = os.path.join(build, "catalogue")
if not os.access(server, os.X_OK) or not os.path.isfile(os.path.join(catalogue, "manifest.json")):
    sys.exit("build %s and the catalogue first" % server)

units = []
with open(os.path.join(catalogue, "manifest.json"), encoding="utf-8") as f:
    for asset in json.load(f)["assets"]:
        if asset.get("type") == "Slot_SO":
            with open(os.path.join(catalogue, asset["file"]), encoding="utf-8") as d:
                slot = json.load(d)
            if slot["curso"] == 1:
                units.append(slot)

work = tempfile.mkdtemp()
log_path = os.path.join(work, "log")
proc = subprocess.Popen([server, "--port", "0", "--data-dir", os.path.join(work, "data"), "--content", catalogue,
                         "--create-project", "bench", "--threads", "4"],
                        stdout=subprocess.PIPE, stderr=open(log_path, "w"), text=True)
try:
    url = None
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline and not url:
        line = proc.stdout.readline()
        if line.startswith("listening on "):
            url = urllib.parse.urlparse(line.split()[-1])
    if not url:
        sys.exit("server did not start")

    def admin(*args, stdin=""):
        return subprocess.run([server, "admin", "--data-dir", os.path.join(work, "data"), *args], input=stdin,
                              capture_output=True, text=True, check=True).stdout

    school = admin("create-school", "bench", "CEIP Banco").strip()
    admin("create-teacher", school, "Pilar", "pilar@example.org", stdin="clave-profe\n")
    names = ["Alumno%02d Apellido%02d" % (i, i) for i in range(30)]
    students = [line.split("\t")[1] for line in admin("create-students", school, *names).splitlines()]

    conn = http.client.HTTPConnection(url.hostname, url.port)

    def post(path, fields, headers=None):
        body = urllib.parse.urlencode(fields)
        h = {"Content-Type": "application/x-www-form-urlencoded"}
        h.update(headers or {})
        conn.request("POST", path, body, h)
        r = conn.getresponse()
        data = r.read()
        return r, data

    rng = random.Random(7)
    start = time.monotonic()
    writes = 0
    for sid in students:
        for week in range(36):
            day = 1 + (week * 7) % 28
            month = 9 + week // 4
            year, month = (2025, month) if month <= 12 else (2026, month - 12)
            for session in range(2):
                date = "%02d/%02d/%d %02d:%02d:00" % (month, day, year, 9 + session, rng.randrange(60))
                failed = rng.sample(units, rng.randrange(3))
                post("/fenda/saveBotData", {"studentId": sid, "proyectId": "bench", "robPoints": str(week * 30),
                                            "success": str(rng.randrange(10)),
                                            "slotIdFailed": "[" + ",".join(u["id"] for u in failed) + "]",
                                            "lastUpdate": date})
                writes += 1
        for i, unit in enumerate(units):
            date = "%02d/%02d/2026 10:%02d:00" % (1 + i % 6, 1 + i % 28, i % 60)
            post("/fenda/saveProgress", {"studentId": sid, "proyectId": "bench", "robPoints": "900",
                                         "success": str(rng.randrange(unit["NumFichasAResolver"] + 1)),
                                         "slotId": unit["id"], "course": "1", "comodines": "2",
                                         "lastUpdate": date})
            writes += 1
    seeded = time.monotonic() - start

    r, _ = post("/web/profesorado/entrar", {"email": "pilar@example.org", "password": "clave-profe"})
    cookie = r.getheader("Set-Cookie").split(";")[0]
    size = 0
    for _ in range(requests):
        conn.request("GET", "/web/profesorado", headers={"Cookie": cookie})
        r = conn.getresponse()
        page = r.read()
        assert r.status == 200 and b"Alumno29" in page
        size = len(page)
        style = len(re.search(rb"<style>.*?</style>", page, re.S).group(0))
        conn.request("GET", "/")
        conn.getresponse().read()
    conn.close()
finally:
    proc.terminate()
    proc.wait()

times = {"/web/profesorado": [], "/": []}
with open(log_path, encoding="utf-8") as f:
    for line in f:
        if not line.startswith("{"):
            continue
        entry = json.loads(line)
        if entry.get("method") == "GET" and entry.get("path") in times:
            times[entry["path"]].append(entry["ms"])


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(round(p / 100 * (len(values) - 1))))]


page, probe = times["/web/profesorado"], times["/"]
print("seeded %d writes for 30 students and %d units in %.1f s" % (writes, len(units), seeded))
print("%-22s %8s %10s %10s" % ("", "requests", "p50 ms", "p99 ms"))
print("%-22s %8d %10.2f %10.2f" % ("class page (30)", len(page), pct(page, 50), pct(page, 99)))
print("%-22s %8d %10.2f %10.2f" % ("status probe", len(probe), pct(probe, 50), pct(probe, 99)))
print("ratio p50 %.1f, p99 %.1f" % (pct(page, 50) / max(pct(probe, 50), 0.01),
                                    pct(page, 99) / max(pct(probe, 99), 0.01)))
print("class page weight: %d bytes (%d of them the inline style)" % (size, style))

#!/usr/bin/env python3
"""Two tavol-server binaries side by side under hostile and numerous clients, in one run.

  bench/server_hostile.py --before PATH --after PATH [--slow 100] [--idle 1000] [--many 10000]

For each binary, on a fresh server each time (so the peak memory belongs to one phase):
  1. the status probe's p50/p99 while `--slow` connections drip one header line a second (a dripper the
     server closes opens again, the way an attacker would);
  2. the probe's p50/p99 while `--idle` keep-alive connections are open, each after one request;
  3. the peak RSS (VmHWM) after answering a request for 700 overlapping ranges of a 1,112,729-byte file,
     and the bytes that answer carried;
  4. the peak RSS while `--many` idle connections are open, how many of them the server holds (its open
     sockets) and the probe's time then.
A probe that gets no answer within 5 s counts as 5 s. Measured, never asserted: the figures and the ratio
(after / before) are printed.
"""
import argparse
import os
import resource
import selectors
import socket
import statistics
import subprocess
import threading
from concurrent.futures import ThreadPoolExecutor
import tempfile
import time

PROBE_LIMIT = 5.0
BIG_SIZE = 1112729


def raise_descriptor_limit():
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < hard:
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


def make_content(folder):
    os.makedirs(os.path.join(folder, "media"), exist_ok=True)
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        f.write('{"formatVersion": 1, "assets": []}\n')
    with open(os.path.join(folder, "media", "big.bin"), "wb") as f:
        f.write(bytes(i % 251 for i in range(BIG_SIZE)))


class Server:
    def __init__(self, binary, work, name):
        self.data = os.path.join(work, name)
        os.makedirs(self.data, exist_ok=True)
        out = open(os.path.join(self.data, "out"), "w")
        self.process = subprocess.Popen(
            [binary, "--port", "0", "--data-dir", self.data, "--content", os.path.join(work, "content"),
             "--create-project", "bench"], stdout=out, stderr=subprocess.DEVNULL)
        self.port = None
        for _ in range(200):
            text = open(os.path.join(self.data, "out")).read()
            if "listening on" in text:
                self.port = int(text.split("listening on http://")[1].split(":")[1].split("/")[0])
                break
            time.sleep(0.05)
        if self.port is None:
            raise SystemExit(f"{binary} did not start")

    def hwm_kib(self):
        with open(f"/proc/{self.process.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
        return 0

    def sockets(self):
        count = 0
        for fd in os.listdir(f"/proc/{self.process.pid}/fd"):
            try:
                if os.readlink(f"/proc/{self.process.pid}/fd/{fd}").startswith("socket:"):
                    count += 1
            except OSError:
                pass
        return count

    def stop(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def read_answer(sock, deadline):
    """Reads one answer with a Content-Length body, counting the body without keeping it; its status and
    body length, or (None, bytes so far)."""
    head = b""
    status, length, got = None, None, 0
    buffer = bytearray(1 << 20)
    while time.monotonic() < deadline:
        sock.settimeout(max(0.01, deadline - time.monotonic()))
        try:
            n = sock.recv_into(buffer)
        except (socket.timeout, OSError):
            break
        if n == 0:
            break
        if length is None:
            head += bytes(buffer[:n])
            top, sep, rest = head.partition(b"\r\n\r\n")
            if not sep:
                continue
            status, length = int(top.split()[1]), 0
            for line in top.split(b"\r\n")[1:]:
                name, _, value = line.partition(b":")
                if name.strip().lower() == b"content-length":
                    length = int(value)
            got = len(rest)
        else:
            got += n
        if got >= length:
            return status, got
    return None, got


def probe(port):
    start = time.monotonic()
    try:
        s = socket.create_connection(("127.0.0.1", port), timeout=PROBE_LIMIT)
        s.sendall(b"GET / HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n")
        status, _ = read_answer(s, start + PROBE_LIMIT)
        s.close()
        if status != 200:
            return PROBE_LIMIT
    except OSError:
        return PROBE_LIMIT
    return min(PROBE_LIMIT, time.monotonic() - start)


def probes(port, count=20, parallel=5):
    """`count` probes, `parallel` at a time (so that unanswered ones do not make the run long)."""
    with ThreadPoolExecutor(parallel) as pool:
        return list(pool.map(lambda _: probe(port), range(count)))


def percentiles(times):
    times = sorted(times)
    p50 = statistics.median(times)
    p99 = times[min(len(times) - 1, int(round(0.99 * (len(times) - 1))))]
    return p50, p99


def open_nonblocking(port, count, deadline):
    """Opens up to `count` connections before `deadline`; the connected sockets."""
    sel = selectors.DefaultSelector()
    pending = 0
    made = []
    started = 0
    while (started < count or pending) and time.monotonic() < deadline:
        while started < count and pending < 500:
            s = socket.socket()
            s.setblocking(False)
            try:
                s.connect_ex(("127.0.0.1", port))
            except OSError:
                s.close()
                started += 1
                continue
            sel.register(s, selectors.EVENT_WRITE)
            pending += 1
            started += 1
        for key, _ in sel.select(timeout=0.2):
            s = key.fileobj
            sel.unregister(s)
            pending -= 1
            if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                made.append(s)
            else:
                s.close()
    for key in list(sel.get_map().values()):
        key.fileobj.close()
    return made


def phase_slow(server, count):
    """Drippers: one header line a second; one closed by the server is opened again."""
    def new():
        s = socket.create_connection(("127.0.0.1", server.port), timeout=2)
        s.setblocking(False)
        s.send(b"GET / HTTP/1.1\r\nHost: bench\r\n")
        return s

    drippers = [new() for _ in range(count)]
    done = threading.Event()

    def drip():
        while not done.wait(1.0):
            for i, s in enumerate(drippers):
                try:
                    s.send(b"X-Drip: 1\r\n")
                except OSError:
                    s.close()
                    try:
                        drippers[i] = new()
                    except OSError:
                        pass

    dripper = threading.Thread(target=drip)
    dripper.start()
    time.sleep(1.5)  # every dripper has started its head
    times = probes(server.port)
    done.set()
    dripper.join()
    for s in drippers:
        s.close()
    return percentiles(times)


def phase_idle(server, count):
    conns = open_nonblocking(server.port, count, time.monotonic() + 20)
    for s in conns:
        try:
            s.send(b"GET / HTTP/1.1\r\nHost: bench\r\n\r\n")
        except OSError:
            pass
    time.sleep(0.5)  # the answers the server gives go out
    times = probes(server.port)
    for s in conns:
        s.close()
    return percentiles(times)


def phase_ranges(server):
    ranges = ",".join(["0-%d" % (BIG_SIZE - 1)] * 700)
    s = socket.create_connection(("127.0.0.1", server.port), timeout=30)
    s.sendall(f"GET /content/media/big.bin HTTP/1.1\r\nHost: bench\r\nRange: bytes={ranges}\r\n"
              "Connection: close\r\n\r\n".encode())
    status, length = read_answer(s, time.monotonic() + 60)
    s.close()
    return status, length, server.hwm_kib()


def phase_many(server, count):
    conns = open_nonblocking(server.port, count, time.monotonic() + 60)
    time.sleep(1.0)
    held = server.sockets() - 1  # less the listening socket
    p = probe(server.port)
    hwm = server.hwm_kib()
    for s in conns:
        s.close()
    return len(conns), held, p, hwm


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--before", required=True)
    parser.add_argument("--after", required=True)
    parser.add_argument("--slow", type=int, default=100)
    parser.add_argument("--idle", type=int, default=1000)
    parser.add_argument("--many", type=int, default=10000)
    args = parser.parse_args()
    raise_descriptor_limit()
    results = {}
    with tempfile.TemporaryDirectory() as work:
        make_content(os.path.join(work, "content"))
        for side, binary in (("before", args.before), ("after", args.after)):
            r = {}
            server = Server(binary, work, side + "1")
            r["slow"] = phase_slow(server, args.slow)
            server.stop()
            server = Server(binary, work, side + "2")
            r["idle"] = phase_idle(server, args.idle)
            server.stop()
            server = Server(binary, work, side + "3")
            r["ranges"] = phase_ranges(server)
            server.stop()
            server = Server(binary, work, side + "4")
            r["many"] = phase_many(server, args.many)
            server.stop()
            results[side] = r

    def row(name, b, a, unit="", fmt="{:.3f}"):
        ratio = (a / b) if b else float("nan")
        print(f"{name:<48} {fmt.format(b) + unit:>14} {fmt.format(a) + unit:>14} {ratio:>9.3f}")

    b, a = results["before"], results["after"]
    print(f"{'':<48} {'before':>14} {'after':>14} {'after/bef':>9}")
    row(f"probe p50 with {args.slow} dripping connections (s)", b["slow"][0], a["slow"][0])
    row(f"probe p99 with {args.slow} dripping connections (s)", b["slow"][1], a["slow"][1])
    row(f"probe p50 with {args.idle} idle keep-alive conns (s)", b["idle"][0], a["idle"][0])
    row(f"probe p99 with {args.idle} idle keep-alive conns (s)", b["idle"][1], a["idle"][1])
    print(f"{'700-range request: status':<48} {str(b['ranges'][0]):>14} {str(a['ranges'][0]):>14}")
    row("700-range request: body bytes", b["ranges"][1], a["ranges"][1], fmt="{:.0f}")
    row("700-range request: peak RSS (MiB)", b["ranges"][2] / 1024, a["ranges"][2] / 1024, fmt="{:.1f}")
    row(f"{args.many} idle connections: connected", b["many"][0], a["many"][0], fmt="{:.0f}")
    row(f"{args.many} idle connections: held by the server", b["many"][1], a["many"][1], fmt="{:.0f}")
    row(f"{args.many} idle connections: probe (s)", b["many"][2], a["many"][2])
    row(f"{args.many} idle connections: peak RSS (MiB)", b["many"][3] / 1024, a["many"][3] / 1024, fmt="{:.1f}")
    held = a["many"][1] >= args.many
    print(f"after held all {args.many} connections: {'yes' if held else 'no'}")


if __name__ == "__main__":
    main()

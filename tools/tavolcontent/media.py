"""Generated media: narration (espeak-ng), pictures (rsvg-convert) and sound effects (sox), each cached
by a hash of everything that decides its bytes, produced in parallel."""

import hashlib
import os
import shutil
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

# Bump when the way a kind of media is produced changes, so cached files are not reused.
NARRATION_RECIPE = "espeak-ng es s135 p50 22050 ogg v1"
PICTURE_RECIPE = "rsvg-convert png v1"
SOUND_RECIPE = "sox synth v1"


def sha256_bytes(data):
    return hashlib.sha256(data).hexdigest()


def narration_key(text):
    return "narration/" + sha256_bytes(text.encode("utf-8"))[:16]


class Job:
    """One media file to produce: `cache_name` inside the cache folder, made by `produce(tmp_path)`."""

    def __init__(self, kind, cache_name, produce, ext):
        self.kind = kind
        self.cache_name = cache_name
        self.produce = produce
        self.ext = ext


class MediaFactory:
    def __init__(self, cache_dir, jobs, tools=None):
        self.cache_dir = cache_dir
        self.jobs = max(1, jobs)
        tools = tools or {}
        self.espeak = tools.get("espeak", "espeak-ng")
        self.rsvg = tools.get("rsvg", "rsvg-convert")
        self.sox = tools.get("sox", "sox")
        self.stats = {"narration_generated": 0, "narration_cached": 0, "pictures_rendered": 0,
                      "pictures_cached": 0, "sounds_generated": 0, "sounds_cached": 0}

    # --- job builders -------------------------------------------------------------------------
    def narration_job(self, text):
        digest = sha256_bytes((NARRATION_RECIPE + "\n" + text).encode("utf-8"))

        def produce(out):
            wav = out + ".wav"
            _run([self.espeak, "-v", "es", "-s", "135", "-p", "50", "-w", wav, "--", text])
            _run([self.sox, wav, "-r", "22050", "-c", "1", "-C", "3", out + ".ogg"])
            os.replace(out + ".ogg", out)
            os.remove(wav)

        return Job("narration", f"narration/{digest}.ogg", produce, "ogg")

    def picture_job(self, svg_bytes):
        digest = sha256_bytes(PICTURE_RECIPE.encode() + b"\n" + svg_bytes)

        def produce(out):
            src = out + ".svg"
            with open(src, "wb") as f:
                f.write(svg_bytes)
            _run([self.rsvg, "-f", "png", "-o", out, src])
            os.remove(src)

        return Job("picture", f"png/{digest}.png", produce, "png")

    def sound_job(self, recipe):
        """recipe: {"wave": "sine", "notes": [[freq or 0 for silence, seconds], ...], "gain": dB,
        "format": "wav"|"ogg"}"""
        fmt = recipe.get("format", "wav")
        text = repr(sorted(recipe.items()))
        digest = sha256_bytes((SOUND_RECIPE + "\n" + text).encode())

        def produce(out):
            args = [self.sox, "-n", "-r", "22050", "-c", "1", "-b", "16", f"{out}.{fmt}"]
            wave = recipe.get("wave", "sine")
            for i, (freq, dur) in enumerate(recipe["notes"]):
                if i:
                    args.append(":")
                if freq:
                    fade = min(0.02, dur / 4)
                    args += ["synth", str(dur), wave, str(freq), "fade", "q", str(fade), str(dur),
                             str(min(dur / 2, 0.08))]
                else:
                    args += ["synth", str(dur), "sine", "0", "vol", "0"]
                args += ["gain", str(recipe.get("gain", -8))]
            _run(args)
            os.replace(f"{out}.{fmt}", out)

        return Job("sound", f"sounds/{digest}.{fmt}", produce, fmt)

    # --- running ------------------------------------------------------------------------------
    def path(self, job):
        return os.path.join(self.cache_dir, job.cache_name)

    def run_all(self, jobs):
        """Produces every job missing from the cache, in parallel. Returns {cache_name: path}."""
        unique = {}
        for job in jobs:
            unique.setdefault(job.cache_name, job)
        todo = []
        for job in unique.values():
            if os.path.exists(self.path(job)):
                self.stats[_stat(job.kind, cached=True)] += 1
            else:
                todo.append(job)
        errors = []

        def work(job):
            final = self.path(job)
            os.makedirs(os.path.dirname(final), exist_ok=True)
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(final), suffix=".part")
            os.close(fd)
            try:
                job.produce(tmp)
                os.replace(tmp, final)
            except Exception as exc:  # reported below, one line per failed job
                errors.append(f"{job.kind} {job.cache_name}: {exc}")
            finally:
                for leftover in (tmp, tmp + ".wav", tmp + ".ogg", tmp + ".svg"):
                    if os.path.exists(leftover):
                        os.remove(leftover)

        if todo:
            with ThreadPoolExecutor(max_workers=self.jobs) as pool:
                list(pool.map(work, todo))
        for job in todo:
            self.stats[_stat(job.kind, cached=False)] += 1
        if errors:
            raise MediaError("\n".join(sorted(errors)))
        return {name: self.path(job) for name, job in unique.items()}


class MediaError(Exception):
    pass


def _stat(kind, cached):
    base = {"narration": "narration", "picture": "pictures", "sound": "sounds"}[kind]
    if cached:
        return f"{base}_cached"
    return {"narration": "narration_generated", "picture": "pictures_rendered",
            "sound": "sounds_generated"}[kind]


def _run(args):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        raise MediaError(f"'{args[0]}' failed ({result.returncode}): "
                         + result.stderr.decode("utf-8", "replace").strip()[:300])


def copy_if_changed(src, dst):
    if os.path.exists(dst) and os.path.getsize(dst) == os.path.getsize(src):
        with open(src, "rb") as a, open(dst, "rb") as b:
            if a.read() == b.read():
                return
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    shutil.copyfile(src, dst)

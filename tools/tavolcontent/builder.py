"""Turns the authored sources under assets/ into the built catalogue (manifest.json + files)."""

import glob
import hashlib
import json
import os
import re
import time
from dataclasses import dataclass, field

from . import quality, schema
from .media import MediaFactory, MediaError, copy_if_changed, narration_key
from .schema import CARD_TIPO, CARD_TYPES, LAYOUTS, YEAR_LABELS, Normaliser, Problems
from .spelling import SpellChecker, find_dictionary
from .text_ids import TEXT_IDS

KEY_RE = re.compile(r"^[a-z0-9_][a-z0-9_./-]*$")
GROUP_LABELS = ("FREEMIUM", "PREMIUM")
KNOWN_LABELS = ("PRELOAD",) + GROUP_LABELS + tuple(YEAR_LABELS)
FORMAT_VERSION = 1


class BuildError(Exception):
    """The sources were refused; `problems` lists every fault, one line each."""

    def __init__(self, problems):
        super().__init__("\n".join(problems))
        self.problems = problems


@dataclass
class Definition:
    type: str
    key: str
    labels: list
    fields: dict
    file: str
    media_refs: list = field(default_factory=list)
    def_refs: list = field(default_factory=list)


@dataclass
class MediaAsset:
    key: str
    type: str
    ext: str
    labels: set = field(default_factory=set)
    svg: str = None         # pictures: path of the SVG
    text: str = None        # narration: the text
    recipe: dict = None     # sounds: the sox recipe
    source: str = None      # fonts: the file copied as is
    border: list = None
    fixed: bool = False     # True for assets that are always built with PRELOAD


@dataclass
class Options:
    assets: str
    out: str = None
    cache: str = None
    jobs: int = os.cpu_count() or 4
    contact_sheet: str = None
    validate_only: bool = False
    tools: dict = None
    quiet: bool = False


class ArtLibrary:
    """Index of the SVG art: pictures/NAME.svg is {"picture": "NAME"} (key pictures/NAME), ui/NAME.svg
    is "ui/NAME" and avatar/NAME.svg is "avatar/NAME" (keys ui/NAME, avatar/NAME)."""

    def __init__(self, assets):
        self.root = os.path.join(assets, "art")
        self.names = {}
        for sub in ("pictures", "ui", "avatar"):
            for path in sorted(glob.glob(os.path.join(self.root, sub, "*.svg"))):
                stem = os.path.splitext(os.path.basename(path))[0]
                name = stem if sub == "pictures" else f"{sub}/{stem}"
                self.names[name] = path
        borders = os.path.join(self.root, "ui", "borders.json")
        self.borders = {}
        if os.path.exists(borders):
            with open(borders, encoding="utf-8") as f:
                self.borders = json.load(f)

    def sprite_key(self, name):
        return "pictures/" + name if "/" not in name else name

    def pictures(self):
        return sorted(n for n in self.names if "/" not in n)


class Builder:
    def __init__(self, options):
        self.o = options
        self.problems = Problems()
        self.defs = {}
        self.media = {}
        self.art = ArtLibrary(options.assets)
        self.rel = lambda p: os.path.relpath(p, os.path.dirname(os.path.abspath(options.assets)))
        self.stats = {}
        self.rules = {}
        self.picture_meta = {}
        self.extra_spelling = []  # (file, key, field, text) checked with the cards' texts

    # ------------------------------------------------------------------------------------------
    def run(self):
        start = time.monotonic()
        self.add_fixed_media()
        self.rules = quality.load_rules(self)
        self.picture_meta = quality.load_picture_metadata(self)
        self.load_sources()
        self.load_translations()
        self.resolve_references()
        self.malformed = set(self.problems.keys)
        self.check_relations()
        self.assign_labels()
        self.check_spelling()
        if self.problems:
            raise BuildError(self.problems.items)
        self.stats["assets"] = len(self.defs) + len(self.media)
        if self.o.validate_only:
            self.stats["seconds"] = round(time.monotonic() - start, 3)
            return self.stats
        factory = MediaFactory(self.o.cache, self.o.jobs, self.o.tools)
        try:
            produced = self.produce_media(factory)
        except MediaError as exc:
            raise BuildError([f"media generation failed: {line}" for line in str(exc).splitlines()])
        self.write_catalogue(produced)
        if self.o.contact_sheet:
            from .contact_sheet import write_contact_sheets
            write_contact_sheets(self, produced, factory)
        self.stats.update(factory.stats)
        self.stats["seconds"] = round(time.monotonic() - start, 3)
        return self.stats

    # --- sources ------------------------------------------------------------------------------
    def add_fixed_media(self):
        for name, path in self.art.names.items():
            if "/" in name:
                self.add_media(MediaAsset(name, "Sprite", "png", {"PRELOAD"}, svg=path, fixed=True,
                                          border=self.art.borders.get(name)))
        sounds = os.path.join(self.o.assets, "sounds", "sounds.json")
        if os.path.exists(sounds):
            for key, recipe in self._json(sounds, {}).items():
                if not isinstance(recipe, dict) or not isinstance(recipe.get("notes"), list):
                    self.problems.add(self.rel(sounds), key, "notes", "a sound needs a list of notes")
                    continue
                self.add_media(MediaAsset(key, "AudioClip", recipe.get("format", "wav"), {"PRELOAD"},
                                          recipe=recipe, fixed=True), self.rel(sounds))
        fonts = os.path.join(self.o.assets, "fonts", "fonts.json")
        if os.path.exists(fonts):
            for key, source in self._json(fonts, {}).items():
                if not os.path.exists(source):
                    self.problems.add(self.rel(fonts), key, None, f"font file '{source}' not found")
                    continue
                self.add_media(MediaAsset(key, "Font", "ttf", {"PRELOAD"}, source=source, fixed=True),
                               self.rel(fonts))

    def add_media(self, asset, file="assets/art"):
        if not KEY_RE.match(asset.key) or ".." in asset.key:
            self.problems.add(file, asset.key, "key", "invalid key (allowed: a-z 0-9 _ . / -)")
        if asset.key in self.media or asset.key in self.defs:
            self.problems.add(file, asset.key, "key", "duplicate key")
            return
        self.media[asset.key] = asset

    def _json(self, path, default):
        try:
            with open(path, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError) as exc:
            self.problems.add(self.rel(path), None, None, f"cannot read JSON: {exc}")
            return default

    def load_sources(self):
        files = sorted(glob.glob(os.path.join(self.o.assets, "content", "**", "*.json"), recursive=True))
        rules = os.path.normpath(os.path.join(self.o.assets, quality.RULES_FILE))
        for path in files:
            if os.path.normpath(path) == rules:
                continue
            rel = self.rel(path)
            data = self._json(path, None)
            if data is None:
                continue
            if not isinstance(data, dict) or not isinstance(data.get("definitions"), list):
                self.problems.add(rel, None, "definitions", "the file must be {\"definitions\": [...]}")
                continue
            for index, entry in enumerate(data["definitions"]):
                self.load_definition(rel, index, entry)

    def load_definition(self, rel, index, entry):
        where = f"definitions[{index}]"
        if not isinstance(entry, dict):
            self.problems.add(rel, None, where, "must be a JSON object")
            return
        for name in entry:
            if name not in ("type", "key", "labels", "fields"):
                self.problems.add(rel, entry.get("key"), name, "unknown entry (type, key, labels, fields)")
        dtype, key = entry.get("type"), entry.get("key")
        if not isinstance(key, str) or not key:
            self.problems.add(rel, None, f"{where}.key", "missing key")
            return
        if dtype not in LAYOUTS:
            self.problems.add(rel, key, "type", f"unknown type '{dtype}' (known: "
                              + ", ".join(sorted(LAYOUTS)) + ")")
            return
        if not KEY_RE.match(key) or ".." in key:
            self.problems.add(rel, key, "key", "invalid key (allowed: a-z 0-9 _ . / -, no '..')")
            return
        if key in self.defs or key in self.media:
            other = self.defs[key].file if key in self.defs else "generated media"
            self.problems.add(rel, key, "key", f"duplicate key (also in {other})")
            return
        labels = entry.get("labels")
        if labels is None:
            labels = [] if dtype in CARD_TYPES else (None if dtype == "Slot_SO" else ["PRELOAD"])
        if labels is None or not isinstance(labels, list) or any(l not in KNOWN_LABELS for l in labels):
            self.problems.add(rel, key, "labels", "labels must be a list of "
                              + ", ".join(KNOWN_LABELS))
            labels = []
        norm = Normaliser(self.problems, rel, key, self.media_placeholder)
        fields = norm.record(LAYOUTS[dtype], entry.get("fields"), "fields")
        self.defs[key] = Definition(dtype, key, list(labels), fields, rel, norm.media_refs,
                                    norm.def_refs)

    def media_placeholder(self, kind, value, path):
        """Key for a media reference: a plain key, {"narrate": text} or {"picture": name}."""
        if isinstance(value, str):
            for prefix, mtype in (("pictures/", "Sprite"), ("textures/", "Texture")):
                name = value[len(prefix):]
                if value.startswith(prefix) and value not in self.media and name in self.art.names:
                    self.media[value] = MediaAsset(value, mtype, "png", svg=self.art.names[name])
            return value
        if isinstance(value, dict) and set(value) == {"narrate"} and kind == "clip":
            text = value["narrate"]
            if not isinstance(text, str) or not text.strip():
                return "!narrate: the text to narrate must be a non-empty string"
            if len(text.encode("utf-8")) > schema.MAX_LONG_TEXT_BYTES:
                return (f"!narrate: text too long: {len(text.encode('utf-8'))} bytes "
                        f"(at most {schema.MAX_LONG_TEXT_BYTES})")
            text = " ".join(text.split())
            key = narration_key(text)
            if key not in self.media:
                self.media[key] = MediaAsset(key, "AudioClip", "ogg", text=text)
            return key
        if isinstance(value, dict) and set(value) == {"picture"} and kind in ("sprite", "texture"):
            name = value["picture"]
            if not isinstance(name, str) or name not in self.art.names:
                return f"!picture: unknown picture '{name}' (see --list-pictures)"
            base = self.art.sprite_key(name)
            if kind == "sprite":
                if base not in self.media:
                    self.media[base] = MediaAsset(base, "Sprite", "png", svg=self.art.names[name])
                return base
            key = "textures/" + name
            if key not in self.media:
                self.media[key] = MediaAsset(key, "Texture", "png", svg=self.art.names[name])
            return key
        expected = {"clip": "{\"narrate\": text}", "sprite": "{\"picture\": name}",
                    "texture": "{\"picture\": name}"}[kind]
        return f"!must be an asset key, null or {expected}"

    def load_translations(self):
        path = os.path.join(self.o.assets, "texts", "translations.json")
        rel = self.rel(path)
        if not os.path.exists(path):
            self.problems.add(rel, None, None, "missing: the interface texts are required")
            return
        data = self._json(path, {})
        texts = data.get("texts", {}) if isinstance(data, dict) else {}
        screens = data.get("screens", {}) if isinstance(data, dict) else {}
        by_value = {}
        for name, value in TEXT_IDS.items():
            by_value.setdefault(value, []).append(name)
        for name in texts:
            if name not in TEXT_IDS:
                self.problems.add(rel, None, f"texts.{name}", "unknown text id")
        for name, value in TEXT_IDS.items():
            entry = texts.get(name)
            if entry is None and any(n in texts for n in by_value[value]):
                continue  # another name of the same text entry carries it
            self._check_languages(rel, f"texts.{name}", entry)
        self.extra_texts = []
        global_list = self._translation_list(texts, rel, "texts")
        self.add_generated_def("Translations_SO", "translations/global", {"listTranslations": global_list}, rel)
        if not isinstance(screens, dict):
            self.problems.add(rel, None, "screens", "must be an object of screen name to texts")
            return
        for screen, overrides in sorted(screens.items()):
            if not re.match(r"^[a-z0-9_]+$", screen) or not isinstance(overrides, dict):
                self.problems.add(rel, None, f"screens.{screen}", "invalid screen set")
                continue
            for name in overrides:
                if name not in TEXT_IDS:
                    self.problems.add(rel, None, f"screens.{screen}.{name}", "unknown text id")
                else:
                    self._check_languages(rel, f"screens.{screen}.{name}", overrides[name])
            merged = {n: e for n, e in texts.items()
                      if not any(TEXT_IDS.get(o) == TEXT_IDS.get(n) for o in overrides)}
            merged.update(overrides)
            self.add_generated_def("Translations_SO", f"translations/{screen}",
                                   {"listTranslations": self._translation_list(merged, rel, f"screens.{screen}")}, rel)

    LANGUAGE_NAMES = {"Esp": "Spanish", "Val": "Valencian", "Eng": "English"}

    def _check_languages(self, rel, path, entry):
        """Every interface text is needed in the three languages."""
        for lang, language in self.LANGUAGE_NAMES.items():
            if not isinstance(entry, dict) or not isinstance(entry.get(lang), str) or not entry[lang].strip():
                self.problems.add(rel, None, f"{path}.{lang}", f"missing {language} text")
            elif len(entry[lang].encode("utf-8")) > schema.MAX_LONG_TEXT_BYTES:
                self.problems.add(rel, None, f"{path}.{lang}",
                                  f"text too long: {len(entry[lang].encode('utf-8'))} bytes "
                                  f"(at most {schema.MAX_LONG_TEXT_BYTES})")

    def _translation_list(self, texts, rel, path):
        out = []
        for name in sorted(texts, key=lambda n: (TEXT_IDS.get(n, 10**6), n)):
            if name not in TEXT_IDS or not isinstance(texts[name], dict):
                continue
            translations = []
            for lang in schema.LANGUAGES:
                text = texts[name].get(lang, "")
                if isinstance(text, str) and text:
                    translations.append({"language": lang, "translatedText": text})
                    if lang == "Esp":
                        self.extra_texts.append((rel, f"{path}.{name}.Esp", text))
            out.append({"idLocalizedText": name, "translations": translations})
        return out

    def add_generated_def(self, dtype, key, fields, rel):
        if key in self.defs:
            self.problems.add(rel, key, "key", "duplicate key")
            return
        self.defs[key] = Definition(dtype, key, ["PRELOAD"], fields, rel)

    # --- references and relations -------------------------------------------------------------
    def resolve_references(self):
        for d in self.defs.values():
            for path, key, kind in d.media_refs:
                if key.startswith("!"):
                    self.problems.add(d.file, d.key, path, key[1:])
                    continue
                asset = self.media.get(key)
                wanted = schema.MEDIA_TYPES[kind]
                if asset is None:
                    what = "a definition" if key in self.defs else "nothing"
                    self.problems.add(d.file, d.key, path, f"reference '{key}' resolves to {what}; "
                                      f"expected a {'/'.join(wanted)}")
                elif asset.type not in wanted:
                    self.problems.add(d.file, d.key, path, f"reference '{key}' is a {asset.type}; "
                                      f"expected a {'/'.join(wanted)}")
            for path, key, wanted in d.def_refs:
                target = self.defs.get(key)
                if target is None:
                    self.problems.add(d.file, d.key, path, f"reference '{key}' does not resolve "
                                      f"(expected a {'/'.join(wanted)})")
                elif target.type not in wanted:
                    self.problems.add(d.file, d.key, path, f"reference '{key}' is a {target.type}; "
                                      f"expected a {'/'.join(wanted)}")

    def of_type(self, *types):
        return [d for d in self.defs.values() if d.type in types]

    def check_relations(self):
        from .relations import check_relations
        check_relations(self)

    def assign_labels(self):
        # Cards take their slot's group; media take PRELOAD > FREEMIUM > PREMIUM from their users.
        for slot in self.of_type("Slot_SO"):
            group = [l for l in slot.labels if l in GROUP_LABELS]
            for card_key in slot.fields["idFichasEnEsteSlot"]:
                card = self.defs.get(card_key)
                if card is not None and card.type in CARD_TYPES and group and not card.labels:
                    card.labels = list(group)
        for d in self.defs.values():
            for _, key, _ in d.media_refs:
                asset = self.media.get(key)
                if asset is not None and not asset.fixed:
                    asset.labels.update(l for l in d.labels if l in ("PRELOAD",) + GROUP_LABELS)
        for asset in self.media.values():
            if asset.fixed:
                continue
            for label in ("PRELOAD", "FREEMIUM", "PREMIUM"):
                if label in asset.labels:
                    asset.labels = {label}
                    break
            else:
                asset.labels = {"PREMIUM"}

    def check_spelling(self):
        extra_path = os.path.join(self.o.assets, "texts", "extra-words.txt")
        extra = []
        if os.path.exists(extra_path):
            with open(extra_path, encoding="utf-8") as f:
                extra = [line for line in f.read().splitlines() if not line.startswith("#")]
        dictionary = find_dictionary("es_ES")
        if dictionary is None:
            self.problems.add("hunspell", None, None, "the es_ES dictionary is not installed (hunspell-es)")
            return
        checker = SpellChecker(extra, dictionary, (self.o.tools or {}).get("hunspell", "hunspell"))
        from .relations import spelling_entries
        for file, key, path, text in spelling_entries(self):
            checker.add(file, key, path, text)
        for rel, path, text in getattr(self, "extra_texts", []):
            checker.add(rel, None, path, text)
        for file, key, path, text in self.extra_spelling:
            checker.add(file, key, path, text)
        checker.check(self.problems)
        slot_area = {c: s.fields["categoria"] for s in self.of_type("Slot_SO") for c in s.fields["idFichasEnEsteSlot"]}
        quality.check_real_word_claims(self, slot_area, checker)

    # --- output -------------------------------------------------------------------------------
    def produce_media(self, factory):
        jobs = {}
        for asset in self.media.values():
            if asset.text is not None:
                jobs[asset.key] = factory.narration_job(asset.text)
            elif asset.svg is not None:
                with open(asset.svg, "rb") as f:
                    jobs[asset.key] = factory.picture_job(f.read())
            elif asset.recipe is not None:
                jobs[asset.key] = factory.sound_job(asset.recipe)
        paths = factory.run_all(list(jobs.values()))
        produced = {key: paths[job.cache_name] for key, job in jobs.items()}
        for asset in self.media.values():
            if asset.source is not None:
                produced[asset.key] = asset.source
        return produced

    def write_catalogue(self, produced):
        out = self.o.out
        os.makedirs(out, exist_ok=True)
        entries, written = [], set()
        for d in sorted(self.defs.values(), key=lambda d: d.key):
            rel = f"defs/{d.type}/{d.key}.json"
            data = (json.dumps(d.fields, ensure_ascii=False, indent=1, sort_keys=False) + "\n").encode("utf-8")
            target = os.path.join(out, rel)
            if not (os.path.exists(target) and _read(target) == data):
                os.makedirs(os.path.dirname(target), exist_ok=True)
                with open(target, "wb") as f:
                    f.write(data)
            written.add(rel)
            entries.append(self._entry(d.key, d.type, d.labels, rel, data))
        for asset in sorted(self.media.values(), key=lambda a: a.key):
            rel = f"media/{asset.key}.{asset.ext}"
            copy_if_changed(produced[asset.key], os.path.join(out, rel))
            written.add(rel)
            with open(os.path.join(out, rel), "rb") as f:
                data = f.read()
            entry = self._entry(asset.key, asset.type, sorted(asset.labels), rel, data)
            if asset.border:
                entry["border"] = asset.border
            entries.append(entry)
        manifest = {"formatVersion": FORMAT_VERSION, "assets": entries}
        with open(os.path.join(out, "manifest.json.part"), "w", encoding="utf-8") as f:
            json.dump(manifest, f, ensure_ascii=False, indent=1)
        os.replace(os.path.join(out, "manifest.json.part"), os.path.join(out, "manifest.json"))
        written.add("manifest.json")
        # Remove what an earlier build left and this one no longer has.
        for root, _, files in os.walk(out):
            for name in files:
                rel = os.path.relpath(os.path.join(root, name), out).replace(os.sep, "/")
                if rel not in written:
                    os.remove(os.path.join(root, name))
        self.stats["catalogue_bytes"] = sum(e["size"] for e in entries)

    @staticmethod
    def _entry(key, dtype, labels, rel, data):
        order = {l: i for i, l in enumerate(KNOWN_LABELS)}
        return {"key": key, "type": dtype, "labels": sorted(labels, key=lambda l: order.get(l, 99)),
                "file": rel, "size": len(data), "sha256": hashlib.sha256(data).hexdigest()}


def _read(path):
    with open(path, "rb") as f:
        return f.read()


def build(options):
    return Builder(options).run()

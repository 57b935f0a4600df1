"""Spelling check of authored texts with hunspell's Spanish dictionary, in one hunspell run."""

import os
import re
import subprocess

WORD = re.compile(r"[A-Za-zÁÉÍÓÚÜÑáéíóúüñ0-9_…?¿¡!'’-]+")
GAP_MARKS = ("_", "…", "?")
LETTERS = re.compile(r"[A-Za-zÁÉÍÓÚÜÑáéíóúüñ]+")
# A word split into its syllables ("ma-ri-po-sa", "le-ón"): the whole word is what is checked.
SYLLABLES = re.compile(r"[A-Za-zÁÉÍÓÚÜÑáéíóúüñ]+(?:-[A-Za-zÁÉÍÓÚÜÑáéíóúüñ]+)+")


def find_dictionary(preferred="es_ES"):
    for folder in ("/usr/share/hunspell", "/usr/share/myspell", "/usr/share/myspell/dicts"):
        if os.path.exists(os.path.join(folder, preferred + ".dic")):
            return preferred
    return None


QUOTED = re.compile(r"«([^»]*)»")
LETTER_GROUP_MAX = 3


def _letter_group(quoted):
    """A letter or letter group shown as such («rr», «gue», «-aba», «-ción»), not a word."""
    core = quoted.strip()
    return core.startswith("-") or core.endswith("-") or len(core) <= LETTER_GROUP_MAX


def words_of(text):
    """The words of a text that are checked: a token holding a gap mark ("va_a", "?aca") is skipped,
    as are numbers and letter groups in quotation marks («rr», «-aba»); a word split into syllables
    ("ma-ri-po-sa") is checked whole; punctuation around a word is dropped."""
    out = []
    text = QUOTED.sub(lambda m: " " if _letter_group(m.group(1)) else " " + m.group(1) + " ", text)
    for token in WORD.findall(text):
        core = token.strip("¿?¡!'’-")
        if any(mark in core for mark in GAP_MARKS):
            continue
        if token.startswith("?") or token.endswith("_"):
            continue
        if SYLLABLES.fullmatch(core):
            out.append(core.replace("-", ""))
            continue
        for piece in LETTERS.findall(core):
            out.append(piece)
    return out


class SpellChecker:
    def __init__(self, extra_words=(), dictionary="es_ES", hunspell="hunspell"):
        self.extra = {w.strip().lower() for w in extra_words if w.strip()}
        self.dictionary = dictionary
        self.hunspell = hunspell
        self.entries = []  # (file, key, field, text)

    def add(self, file, key, field, text):
        if text:
            self.entries.append((file, key, field, text))

    def unknown(self, words, problems):
        """The words of `words` the dictionary (with the extra words) does not know; None when the
        check could not run (the fault is added to `problems`)."""
        words = sorted(w for w in set(words) if w.lower() not in self.extra)
        if not words:
            return set()
        result = subprocess.run([self.hunspell, "-d", self.dictionary, "-l"],
                                input="\n".join(words).encode("utf-8"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            problems.add("hunspell", None, None,
                         "the spelling check could not run: " + result.stderr.decode()[:200])
            return None
        return set(result.stdout.decode("utf-8").split())

    def check(self, problems):
        words = set()
        for entry in self.entries:
            words.update(words_of(entry[3]))
        words = sorted(w for w in words if w.lower() not in self.extra)
        if not words:
            return
        result = subprocess.run([self.hunspell, "-d", self.dictionary, "-l"],
                                input="\n".join(words).encode("utf-8"),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if result.returncode != 0:
            problems.add("hunspell", None, None,
                         "the spelling check could not run: " + result.stderr.decode()[:200])
            return
        bad = set(result.stdout.decode("utf-8").split())
        if not bad:
            return
        for file, key, field, text in self.entries:
            wrong = [w for w in words_of(text) if w in bad]
            if wrong:
                problems.add(file, key, field,
                             "misspelled word(s) " + ", ".join(f"'{w}'" for w in dict.fromkeys(wrong))
                             + f" in \"{text}\"")

"""Review sheets: one PNG per slot with every card's texts and pictures, right answers marked."""

import base64
import os
import subprocess

from .schema import CARD_TYPES

CARD_W, CARD_H, COLS = 460, 330, 4


def _esc(text):
    return (str(text).replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;"))


def _text(x, y, text, size=15, weight="normal", fill="#3b2f3f", max_chars=56):
    text = str(text)
    if len(text) > max_chars:
        text = text[:max_chars - 1] + "…"
    return (f'<text x="{x}" y="{y}" font-family="Andika, sans-serif" font-size="{size}" '
            f'font-weight="{weight}" fill="{fill}">{_esc(text)}</text>')


def _image(produced, key, x, y, size):
    path = produced.get(key) if key else None
    if not path or not os.path.exists(path):
        return f'<rect x="{x}" y="{y}" width="{size}" height="{size}" fill="#eee" stroke="#c00"/>'
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    return f'<image x="{x}" y="{y}" width="{size}" height="{size}" href="data:image/png;base64,{data}"/>'


def _options(builder, card):
    f = card.fields
    if card.type == "FichaSelectionWithButtons_SO":
        return [(b["texto"], b["id"] == f["idItemCorrecto"], None) for b in f["listButtons"]]
    if card.type == "FichaSelectionWithImages_SO":
        return [(f"{i['palabraVisibleInicio']} → {i['palabraVisibleFin']}"
                 + (f" (voz: {_spoken(builder, i['locucionItem'])})" if i["locucionItem"] else ""),
                 i["id"] == f["idItemCorrecto"], i["imagen"])
                for i in f["listSeleccionItems"]]
    if card.type == "FichaTest_SO":
        if f["botoneraNumerica"]:
            return [(f"teclado: {f['idRespuestaCorrecta']}", True, None)]
        return [(b["textoRespuesta"], b["id"] == f["idRespuestaCorrecta"], None) for b in f["botones"]]
    out = []
    for o in f["listaOpciones"]:
        words = " / ".join(("[" + b["title"] + "]") if b["id"] == o["idBotonCorrecto"] else b["title"]
                           for b in o["listaBotones"])
        out.append((f"{o['title']}: {words}", False, None))
    return out


def _spoken(builder, key):
    """The text a narration clip reads, for the reviewer to check what is said aloud."""
    asset = builder.media.get(key) if key else None
    return asset.text if asset is not None and asset.text else ""


def _card_svg(builder, card, produced, x, y):
    f = card.fields
    out = [f'<g transform="translate({x},{y})">',
           f'<rect x="4" y="4" width="{CARD_W - 8}" height="{CARD_H - 8}" rx="14" fill="#fffdf6" stroke="#9aa3ad" stroke-width="2"/>',
           _text(16, 28, f"{card.key}  ({f['tipo']})", 13, "bold", "#5b6b7b"),
           _text(16, 52, f["enunciado"], 17, "bold")]
    if f["textoPlanteamiento"]:
        out.append(_text(16, 74, f["textoPlanteamiento"], 15))
    spoken = [_spoken(builder, f.get(n)) for n in ("locucionEnunciadoSlot", "locucionPlanteamiento")]
    spoken = [t for t in spoken if t]
    out.append(_text(16, 94, ("voz: " + " | ".join(spoken)) if spoken else "sin narración", 12, fill="#7a7f87",
                     max_chars=70))
    main = f.get("imagen") or f.get("imagenCentral")
    if main:
        out.append(_image(produced, main, 16, 104, 120))
    if card.type == "FichaTest_SO":
        out.append(_text(150, 124, f"clave: {f['palabraClaveInicial']} → {f['palabraClaveFinal']}", 15, "bold"))
        if f["textoPlanteamientoFinal"]:
            out.append(_text(150, 144, f"final: {f['textoPlanteamientoFinal']}", 13))
    left = 150 if main else 16
    row = 0
    for text, right, picture in _options(builder, card):
        oy = 160 + row * 26 if main else 112 + row * 26
        if picture:
            out.append(_image(produced, picture, left + (row % 4) * 70, 110, 64))
        mark = "✔ " if right else "• "
        colour = "#2e6b1e" if right else "#3b2f3f"
        out.append(_text(left, oy if not picture else 196 + row * 22, mark + text, 14,
                         "bold" if right else "normal", colour, 40 if left > 16 else 60))
        row += 1
    out.append("</g>")
    return "".join(out)


def write_contact_sheets(builder, produced, factory):
    """One PNG per slot in the contact-sheet folder, named after the slot key."""
    folder = builder.o.contact_sheet
    os.makedirs(folder, exist_ok=True)
    for slot in sorted(builder.of_type("Slot_SO"), key=lambda d: d.key):
        cards = [builder.defs[k] for k in slot.fields["idFichasEnEsteSlot"]
                 if k in builder.defs and builder.defs[k].type in CARD_TYPES]
        rows = max(1, (len(cards) + COLS - 1) // COLS)
        width, height = COLS * CARD_W + 20, rows * CARD_H + 90
        f = slot.fields
        head = (f'<rect width="{width}" height="{height}" fill="#f4f6f8"/>'
                + _text(16, 36, f"{slot.key} — {f['nombre']}", 26, "bold", max_chars=120)
                + _text(16, 64, f"curso {f['curso']} · {f['categoria']} · {'/'.join(slot.labels)} · resolver "
                        f"{f['NumFichasAResolver']} de {len(cards)} · comodines {f['numComodines']} · premios: "
                        + (", ".join(f["listaRegalos"]) or "ninguno"), 15, max_chars=160))
        body = "".join(_card_svg(builder, c, produced, 10 + (i % COLS) * CARD_W, 80 + (i // COLS) * CARD_H)
                       for i, c in enumerate(cards))
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}">{head}{body}</svg>')
        svg_path = os.path.join(folder, f"{slot.key}.svg")
        with open(svg_path, "w", encoding="utf-8") as out:
            out.write(svg)
        subprocess.run([factory.rsvg, "-f", "png", "-o", os.path.join(folder, f"{slot.key}.png"), svg_path],
                       check=True)
        os.remove(svg_path)

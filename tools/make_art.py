#!/usr/bin/env python3
"""Writes the generated sources under assets/: the SVG art library (pictures, interface, avatar), the
base definitions (costume items, default players, robot levels, avatar data, verb button styles), the
sound recipes and the font list. Deterministic: running it twice gives the same files."""

import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from art.interface import SKINS, avatar_item_art, build_ui, face_rig_art, head_art  # noqa: E402
from art.pictures import build_all  # noqa: E402
from content_lists import AVATAR_ITEMS  # noqa: E402


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.exists(path) and open(path, encoding="utf-8").read() == text:
        return
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def three(esp, val, eng):
    """A text in the three interface languages."""
    return [{"language": "Esp", "translatedText": esp}, {"language": "Val", "translatedText": val},
            {"language": "Eng", "translatedText": eng}]


def definitions(assets):
    defs = []
    for item_id, part, from_start, name in AVATAR_ITEMS:
        defs.append({"type": "AvatarItem_SO", "key": item_id, "labels": ["PRELOAD"], "fields": {
            "id": item_id, "disponibleDeInicio": from_start, "categoriaAvatarItem": part,
            "assetReferenceForImage": f"avatar/{item_id[5:]}", "assetReferenceForButton": f"avatar/{item_id[5:]}_boton",
            "nombreRegalo": name, "categoriaParaRegalo": "AvatarItem", "assetReferenceForPrize": f"avatar/{item_id[5:]}_boton"}})
    from_start = [i for i, _, s, _ in AVATAR_ITEMS if s]
    users = [("Lucía", "", False, ["item_cuerpo_claro", "item_cara_alegre", "item_pelo_largo_moreno", "item_traje_vestido_rojo"]),
             ("Hugo", "", False, ["item_cuerpo_moreno", "item_cara_sonriente", "item_pelo_corto_castano", "item_traje_camiseta_azul"]),
             ("Valeria", "", True, ["item_cuerpo_oscuro", "item_cara_sonriente", "item_pelo_rizado_rubio", "item_traje_camiseta_azul"])]
    defs.append({"type": "DefaultUser_SO", "key": "default_users", "labels": ["PRELOAD"], "fields": {
        "listDefaultUsers": [{"idUser": i + 1, "userName": n, "userSurname": s, "leftHanded": lh, "listCostumeItemsEquiped": items}
                             for i, (n, s, lh, items) in enumerate(users)],
        "listCostumeItemsAvailablesFromStart": from_start}})
    names = [("Principiante", "Principiant", "Beginner"), ("Elemental", "Elemental", "Elementary"),
             ("Intermedio", "Intermedi", "Intermediate"), ("Avanzado", "Avançat", "Advanced"),
             ("Superior", "Superior", "Expert"), ("Excelente", "Excel·lent", "Excellent")]
    levels = ["PRINCIPIANTE", "ELEMENTAL", "INTERMEDIO", "AVANZADO", "SUPERIOR", "EXCELENTE"]
    starts = [0, 100, 250, 450, 700, 950]
    ends = [99, 249, 449, 699, 949, 1200]
    for i in range(6):
        defs.append({"type": "RobotLevel_SO", "key": f"robot_level_{i + 1}", "labels": ["PRELOAD"], "fields": {
            "scoreRangeForLevel": [starts[i], ends[i]], "level": levels[i], "levelDescription": three(*names[i])}})
    defs.append({"type": "FacialAnimationsData_SO", "key": "facial_animations", "labels": ["PRELOAD"], "fields": {
        "listFaces": [
            {"id": "item_cara_sonriente", "eyesColor": "#3B2F3F", "isMaleFace": True, "listTriggers": ["ChicoGuinyo", "ChicoBizquea", "ChicoSilba"]},
            {"id": "item_cara_alegre", "eyesColor": "#3B2F3F", "isMaleFace": False, "listTriggers": ["ChicaGuinyo", "ChicaBizquea", "ChicaSilba"]},
            {"id": "item_cara_pecas", "eyesColor": "#5A3522", "isMaleFace": False, "listTriggers": ["ChicaGuinyo", "ChicaSilba"]}],
        "triggerNameForSwitchFaceGender": "EsChico"}})
    defs.append({"type": "BodyToHead_SO", "key": "body_to_head", "labels": ["PRELOAD"], "fields": {
        "listBodiesWithHeads": [{"referenceBody": f"avatar/cuerpo_{s}", "spriteHeadForBody": f"avatar/cabeza_{s}"} for s in SKINS]}})
    defs.append({"type": "VerbButtonStyles_SO", "key": "verb_button_styles", "labels": ["PRELOAD"], "fields": {
        "listButtonStyles": [{"status": "OFFLINE", "fontColor": "#3B2F3F", "sprButton": "ui/btn_verbo_offline"},
                             {"status": "SELECTED", "fontColor": "#1F3F7A", "sprButton": "ui/btn_verbo_selected"},
                             {"status": "SUCCESS", "fontColor": "#2E6B1E", "sprButton": "ui/btn_verbo_success"},
                             {"status": "ERROR", "fontColor": "#9A1F1A", "sprButton": "ui/btn_verbo_error"}]}})
    return defs


SOUNDS = {
    "sounds/acierto": {"wave": "sine", "notes": [[523, 0.1], [659, 0.1], [784, 0.1], [1047, 0.25]], "gain": -8},
    "sounds/error": {"wave": "triangle", "notes": [[330, 0.15], [262, 0.3]], "gain": -8},
    "sounds/click": {"wave": "sine", "notes": [[880, 0.04]], "gain": -10},
    "sounds/click_keypad": {"wave": "sine", "notes": [[660, 0.05]], "gain": -10},
    "sounds/acierto_corto": {"wave": "sine", "notes": [[784, 0.08], [1047, 0.14]], "gain": -8},
    "sounds/info_robot_session": {"wave": "square", "notes": [[440, 0.08], [0, 0.04], [660, 0.08], [0, 0.04], [880, 0.16]], "gain": -16},
    "sounds/pop": {"wave": "sine", "notes": [[1200, 0.03], [600, 0.05]], "gain": -10},
    "music/home": {"wave": "triangle", "format": "ogg", "gain": -14, "notes": [
        [523, 0.3], [659, 0.3], [784, 0.3], [659, 0.3], [698, 0.3], [880, 0.3], [784, 0.6],
        [659, 0.3], [587, 0.3], [523, 0.3], [587, 0.3], [659, 0.3], [587, 0.3], [523, 0.6],
        [392, 0.3], [523, 0.3], [659, 0.3], [523, 0.3], [587, 0.3], [698, 0.3], [659, 0.6],
        [587, 0.3], [494, 0.3], [392, 0.3], [494, 0.3], [523, 0.9], [0, 0.3]]},
}

FONTS = {"fonts/andika-regular": "/usr/share/fonts/truetype/andika/Andika-Regular.ttf",
         "fonts/andika-bold": "/usr/share/fonts/truetype/andika/Andika-Bold.ttf"}


def main():
    assets = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets")
    for name, text in build_all().items():
        write(os.path.join(assets, "art", "pictures", f"{name}.svg"), text)
    borders = {}
    for name, (text, border) in build_ui().items():
        write(os.path.join(assets, "art", "ui", f"{name}.svg"), text)
        if border:
            borders[f"ui/{name}"] = border
    write(os.path.join(assets, "art", "ui", "borders.json"), json.dumps(borders, indent=1, sort_keys=True) + "\n")
    for item_id, *_ in AVATAR_ITEMS:
        image, thumb = avatar_item_art(item_id)
        write(os.path.join(assets, "art", "avatar", f"{item_id[5:]}.svg"), image)
        write(os.path.join(assets, "art", "avatar", f"{item_id[5:]}_boton.svg"), thumb)
    for skin in SKINS:
        write(os.path.join(assets, "art", "avatar", f"cabeza_{skin}.svg"), head_art(skin))
    for name, text in face_rig_art().items():
        write(os.path.join(assets, "art", "avatar", f"{name}.svg"), text)
    write(os.path.join(assets, "content", "base", "base.json"),
          json.dumps({"definitions": definitions(assets)}, ensure_ascii=False, indent=1) + "\n")
    write(os.path.join(assets, "sounds", "sounds.json"), json.dumps(SOUNDS, indent=1) + "\n")
    write(os.path.join(assets, "fonts", "fonts.json"), json.dumps(FONTS, indent=1) + "\n")


if __name__ == "__main__":
    main()

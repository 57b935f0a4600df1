"""Checks that span definitions (course → slots → cards → prizes, players, levels, avatar data) and the
list of texts that go through the spelling check."""

from .balance import check_balance
from .quality import check_card_quality, check_keypad_spread, check_rule
from .schema import CARD_TIPO, CARD_TYPES, CURSOS, VERB_STATUS, YEAR_LABELS

GROUP_LABELS = ("FREEMIUM", "PREMIUM")
TOP_OF_ROBOT_SCALE = 1200.0


LANGUAGE_NAMES = {"Esp": "Spanish", "Val": "Valencian", "Eng": "English"}


def check_three_languages(p, d, path, translations):
    """Texts a screen shows from a definition (a course's description, a robot level's name) are needed
    in every interface language, or the screen shows nothing in that language."""
    for lang, language in LANGUAGE_NAMES.items():
        if not any(t["language"] == lang and t["translatedText"].strip() for t in translations):
            article = "an" if language[0] in "AEIOU" else "a"
            p.add(d.file, d.key, path, f"needs {article} {language} ({lang}) text")


def check_relations(b):
    p, defs = b.problems, b.defs
    for d in defs.values():
        if "id" in d.fields and d.type in ("Slot_SO", "AvatarItem_SO") + CARD_TYPES:
            if d.fields["id"] != d.key:
                p.add(d.file, d.key, "fields.id", f"must equal the key ('{d.fields['id']}' != '{d.key}')")

    # Courses list slots; every slot is listed by exactly one course of its school year.
    listed_by = {}
    seen_curso = {}
    for course in b.of_type("Curso_SO"):
        f = course.fields
        if f["curso"] in seen_curso:
            p.add(course.file, course.key, "fields.curso",
                  f"course '{f['curso']}' is also defined by '{seen_curso[f['curso']]}'")
        seen_curso[f["curso"]] = course.key
        check_three_languages(p, course, "fields.descripcion", f["descripcion"])
        for i, slot_key in enumerate(f["idSlotsEnEsteCurso"]):
            listed_by.setdefault(slot_key, []).append((course, i))

    card_owner = {}
    for slot in b.of_type("Slot_SO"):
        f, file, key = slot.fields, slot.file, slot.key
        owners = listed_by.get(key, [])
        if not owners:
            p.add(file, key, "fields.curso", "the slot is not listed by any course (Curso_SO.idSlotsEnEsteCurso)")
        elif len(owners) > 1:
            p.add(file, key, "fields.curso", "the slot is listed more than once: "
                  + ", ".join(f"'{c.key}'" for c, _ in owners))
        if not 1 <= f["curso"] <= 6:
            p.add(file, key, "fields.curso", f"must be 1..6, not {f['curso']}")
        else:
            for course, i in owners:
                if course.fields["curso"] != CURSOS[f["curso"] - 1]:
                    p.add(file, key, "fields.curso",
                          f"is {f['curso']} but the slot is listed by course '{course.key}' "
                          f"({course.fields['curso']})")
            year = YEAR_LABELS[f["curso"] - 1]
            years = [l for l in slot.labels if l in YEAR_LABELS]
            if years != [year]:
                p.add(file, key, "labels", f"needs exactly the school-year label {year} (has "
                      + (", ".join(years) or "none") + ")")
        groups = [l for l in slot.labels if l in GROUP_LABELS]
        if len(groups) != 1:
            p.add(file, key, "labels", "needs exactly one of FREEMIUM, PREMIUM")
        elif f["blocked"] and groups[0] != "PREMIUM":
            p.add(file, key, "labels", "a blocked slot must be PREMIUM")
        elif not f["blocked"] and groups[0] != "FREEMIUM":
            p.add(file, key, "labels", "a slot that is not blocked must be FREEMIUM")
        if "PRELOAD" in slot.labels:
            p.add(file, key, "labels", "a slot is not PRELOAD content")
        if f["numero"] < 1:
            p.add(file, key, "fields.numero", "must be 1 or more")
        cards = f["idFichasEnEsteSlot"]
        if not cards:
            p.add(file, key, "fields.idFichasEnEsteSlot", "a slot needs at least one card")
        if len(set(cards)) != len(cards):
            p.add(file, key, "fields.idFichasEnEsteSlot", "lists a card twice")
        if not 1 <= f["NumFichasAResolver"] <= len(cards):
            p.add(file, key, "fields.NumFichasAResolver",
                  f"{f['NumFichasAResolver']} is outside 1..{len(cards)} (the slot's card count)")
        if f["numComodines"] < 0:
            p.add(file, key, "fields.numComodines", "must not be negative")
        ref = f["idSlotRefuerzo"]
        if ref and (ref not in defs or defs[ref].type != "Slot_SO"):
            p.add(file, key, "fields.idSlotRefuerzo", f"'{ref}' is not a slot")
        for i, prize in enumerate(f["listaRegalos"]):
            item = defs.get(prize)
            if item is not None and item.type == "AvatarItem_SO" and item.fields["disponibleDeInicio"]:
                p.add(file, key, f"fields.listaRegalos[{i}]",
                      f"'{prize}' is owned from the start and cannot be a prize")
        if len(f["listaRegalos"]) > max(1, f["NumFichasAResolver"]):
            p.add(file, key, "fields.listaRegalos", "more prizes than stars (NumFichasAResolver)")
        for i, card_key in enumerate(cards):
            card_owner.setdefault(card_key, []).append(slot)

    for card in b.of_type(*CARD_TYPES):
        owners = card_owner.get(card.key, [])
        check_card(b, card, owners)
        check_rule(b, card, owners[0].fields["categoria"] if len(owners) == 1 else None)
        if card.key not in b.malformed:  # incomplete fields: the structural fault is reported
            check_card_quality(b, card, owners[0] if len(owners) == 1 else None)
    for slot in b.of_type("Slot_SO"):
        check_keypad_spread(b, slot, [defs[k] for k in slot.fields["idFichasEnEsteSlot"]
                                      if k in defs and defs[k].type in CARD_TYPES])

    check_balance(b, {k: v[0] for k, v in card_owner.items() if len(v) == 1})

    check_players(b)
    check_robot_levels(b)
    check_avatar_data(b)


def check_card(b, card, owners):
    p, f, file, key = b.problems, card.fields, card.file, card.key
    if f["tipo"] not in CARD_TIPO[card.type]:
        p.add(file, key, "fields.tipo", f"'{f['tipo']}' does not match {card.type} (expected "
              + " or ".join(CARD_TIPO[card.type]) + ")")
    if not owners:
        p.add(file, key, "fields.idSlot", "the card is not listed by any slot (Slot_SO.idFichasEnEsteSlot)")
    elif len(owners) > 1:
        p.add(file, key, "fields.idSlot", "the card is listed by several slots: "
              + ", ".join(f"'{s.key}'" for s in owners))
    elif f["idSlot"] != owners[0].key:
        p.add(file, key, "fields.idSlot", f"is '{f['idSlot']}' but the card is listed by '{owners[0].key}'")
    if owners:
        group = [l for l in owners[0].labels if l in GROUP_LABELS]
        if card.labels and card.labels != group:
            p.add(file, key, "labels", f"must be {group} like its slot '{owners[0].key}' (or be left out)")
    if not f["enunciado"].strip():
        p.add(file, key, "fields.enunciado", "the statement must not be empty")

    def ids_unique(items, path, id_name="id"):
        ids = [it[id_name] for it in items]
        for i, v in enumerate(ids):
            if ids.index(v) != i:
                p.add(file, key, f"{path}[{i}].{id_name}", f"duplicate id '{v}'")
        return ids

    if card.type == "FichaSelectionWithButtons_SO":
        ids = ids_unique(f["listButtons"], "fields.listButtons")
        if len(ids) < 2:
            p.add(file, key, "fields.listButtons", "needs at least two buttons")
        if f["idItemCorrecto"] not in ids:
            p.add(file, key, "fields.idItemCorrecto",
                  f"right answer '{f['idItemCorrecto']}' is not among the buttons' ids " + repr(ids))
    elif card.type == "FichaSelectionWithImages_SO":
        ids = ids_unique(f["listSeleccionItems"], "fields.listSeleccionItems")
        if len(ids) < 2:
            p.add(file, key, "fields.listSeleccionItems", "needs at least two items")
        if f["idItemCorrecto"] not in ids:
            p.add(file, key, "fields.idItemCorrecto",
                  f"right answer '{f['idItemCorrecto']}' is not among the items' ids " + repr(ids))
    elif card.type == "FichaTest_SO":
        answer = f["idRespuestaCorrecta"]
        if f["botoneraNumerica"]:
            if not (len(answer) == 1 and answer.isdigit()):
                p.add(file, key, "fields.idRespuestaCorrecta",
                      f"with the numeric keypad the right answer must be one digit, not '{answer}'")
        else:
            ids = ids_unique(f["botones"], "fields.botones")
            if len(ids) < 2:
                p.add(file, key, "fields.botones", "needs at least two answer buttons")
            if answer not in ids:
                p.add(file, key, "fields.idRespuestaCorrecta",
                      f"right answer '{answer}' is not among the answer ids " + repr(ids))
    elif card.type == "FichaVerbForms_SO":
        if not f["listaOpciones"]:
            p.add(file, key, "fields.listaOpciones", "needs at least one option")
        for i, option in enumerate(f["listaOpciones"]):
            path = f"fields.listaOpciones[{i}]"
            ids = ids_unique(option["listaBotones"], f"{path}.listaBotones")
            if len(ids) < 2:
                p.add(file, key, f"{path}.listaBotones", "needs at least two buttons")
            if option["idBotonCorrecto"] not in ids:
                p.add(file, key, f"{path}.idBotonCorrecto",
                      f"right answer {option['idBotonCorrecto']} is not among the buttons' ids {ids}")


def check_players(b):
    p, defs = b.problems, b.defs
    users = b.of_type("DefaultUser_SO")
    from_start_items = {d.key for d in b.of_type("AvatarItem_SO") if d.fields["disponibleDeInicio"]}
    for d in users:
        f = d.fields
        if not f["listDefaultUsers"]:
            p.add(d.file, d.key, "fields.listDefaultUsers", "needs at least one default player")
        listed = set(f["listCostumeItemsAvailablesFromStart"])
        for i, item in enumerate(f["listCostumeItemsAvailablesFromStart"]):
            if item in defs and defs[item].type == "AvatarItem_SO" and not defs[item].fields["disponibleDeInicio"]:
                p.add(d.file, d.key, f"fields.listCostumeItemsAvailablesFromStart[{i}]",
                      f"'{item}' is not marked disponibleDeInicio")
        for missing in sorted(from_start_items - listed):
            p.add(d.file, d.key, "fields.listCostumeItemsAvailablesFromStart",
                  f"'{missing}' is marked disponibleDeInicio but not listed")
        for i, u in enumerate(f["listDefaultUsers"]):
            path = f"fields.listDefaultUsers[{i}]"
            if u["idUser"] != i + 1:
                p.add(d.file, d.key, f"{path}.idUser", f"must be its 1-based position {i + 1}")
            parts = set()
            for j, item in enumerate(u["listCostumeItemsEquiped"]):
                if item not in listed:
                    p.add(d.file, d.key, f"{path}.listCostumeItemsEquiped[{j}]",
                          f"'{item}' is not an item owned from the start")
                if item in defs and defs[item].type == "AvatarItem_SO":
                    part = defs[item].fields["categoriaAvatarItem"]
                    if part in parts:
                        p.add(d.file, d.key, f"{path}.listCostumeItemsEquiped[{j}]",
                              f"a second item for the avatar part {part}")
                    parts.add(part)


def check_robot_levels(b):
    p = b.problems
    levels = sorted(b.of_type("RobotLevel_SO"), key=lambda d: d.fields["scoreRangeForLevel"][0])
    if not levels:
        return
    names = [d.fields["level"] for d in levels]
    expected = ["PRINCIPIANTE", "ELEMENTAL", "INTERMEDIO", "AVANZADO", "SUPERIOR", "EXCELENTE"]
    if names != expected:
        p.add(levels[0].file, None, "fields.level",
              "the six robot levels must go up with their score ranges: " + ", ".join(names))
    if levels[0].fields["scoreRangeForLevel"][0] != 0:
        p.add(levels[0].file, levels[0].key, "fields.scoreRangeForLevel", "the first level must start at 0")
    if levels[-1].fields["scoreRangeForLevel"][1] != TOP_OF_ROBOT_SCALE:
        p.add(levels[-1].file, levels[-1].key, "fields.scoreRangeForLevel",
              f"the last level must end at {TOP_OF_ROBOT_SCALE:g}")
    for a, c in zip(levels, levels[1:]):
        if c.fields["scoreRangeForLevel"][0] != a.fields["scoreRangeForLevel"][1] + 1:
            p.add(c.file, c.key, "fields.scoreRangeForLevel",
                  f"must start right after '{a.key}' ends ({a.fields['scoreRangeForLevel'][1]:g})")
    for d in levels:
        check_three_languages(p, d, "fields.levelDescription", d.fields["levelDescription"])


def check_avatar_data(b):
    p, defs = b.problems, b.defs
    for d in b.of_type("FacialAnimationsData_SO"):
        for i, face in enumerate(d.fields["listFaces"]):
            item = defs.get(face["id"])
            if item is not None and item.type == "AvatarItem_SO" and item.fields["categoriaAvatarItem"] != "Cara":
                p.add(d.file, d.key, f"fields.listFaces[{i}].id", f"'{face['id']}' is not a face (Cara) item")
            if not face["listTriggers"]:
                p.add(d.file, d.key, f"fields.listFaces[{i}].listTriggers", "an animated face needs a trigger")
    bodies = {d.fields["assetReferenceForImage"]: d.key for d in b.of_type("AvatarItem_SO")
              if d.fields["categoriaAvatarItem"] == "Cuerpo"}
    for d in b.of_type("BodyToHead_SO"):
        entries = d.fields["listBodiesWithHeads"]
        if not entries:
            p.add(d.file, d.key, "fields.listBodiesWithHeads", "must not be empty")
        covered = set()
        for i, e in enumerate(entries):
            if e["referenceBody"] not in bodies:
                p.add(d.file, d.key, f"fields.listBodiesWithHeads[{i}].referenceBody",
                      f"'{e['referenceBody']}' is not the picture of a body (Cuerpo) item")
            covered.add(e["referenceBody"])
        for picture, item in sorted(bodies.items()):
            if picture not in covered:
                p.add(d.file, d.key, "fields.listBodiesWithHeads", f"no head for the body item '{item}'")
    for d in b.of_type("VerbButtonStyles_SO"):
        statuses = [s["status"] for s in d.fields["listButtonStyles"]]
        for status in VERB_STATUS:
            if statuses.count(status) != 1:
                p.add(d.file, d.key, "fields.listButtonStyles", f"needs exactly one style for {status}")


FRAGMENT_MAX = 3


def has_gap(text):
    return any(mark in text for mark in ("_", "…"))


def is_fragment(text):
    """A letter, a letter group or a syllable that fills a gap ("m", "rr", "qu", "na", "L")."""
    core = text.strip()
    return 0 < len(core) <= FRAGMENT_MAX and core.isalpha()


def spelling_entries(b):
    """(file, key, field, text) of every text that must be spelled correctly. Wrong options of a
    spelling (ORTOGRAFIA) card are left out, as are the letters or syllables offered to fill a gap;
    every other option is checked."""
    slot_area = {}
    for slot in b.of_type("Slot_SO"):
        f = slot.fields
        yield slot.file, slot.key, "fields.nombre", f["nombre"]
        yield slot.file, slot.key, "fields.textoAyuda", f["textoAyuda"]
        for card in f["idFichasEnEsteSlot"]:
            slot_area[card] = f["categoria"]
    for course in b.of_type("Curso_SO"):
        for i, t in enumerate(course.fields["descripcion"]):
            if t["language"] == "Esp":
                yield course.file, course.key, f"fields.descripcion[{i}].translatedText", t["translatedText"]
    for item in b.of_type("AvatarItem_SO"):
        yield item.file, item.key, "fields.nombreRegalo", item.fields["nombreRegalo"]
    for level in b.of_type("RobotLevel_SO"):
        for i, t in enumerate(level.fields["levelDescription"]):
            if t["language"] == "Esp":
                yield level.file, level.key, f"fields.levelDescription[{i}].translatedText", t["translatedText"]
    for card in b.of_type(*CARD_TYPES):
        f, file, key = card.fields, card.file, card.key
        spelling = slot_area.get(card.key) == "ORTOGRAFIA"
        yield file, key, "fields.enunciado", f["enunciado"]
        yield file, key, "fields.textoPlanteamiento", f["textoPlanteamiento"]
        if card.type == "FichaSelectionWithButtons_SO":
            for i, btn in enumerate(f["listButtons"]):
                if btn["id"] == f["idItemCorrecto"] or not spelling:
                    yield file, key, f"fields.listButtons[{i}].texto", btn["texto"]
        elif card.type == "FichaSelectionWithImages_SO":
            for i, item in enumerate(f["listSeleccionItems"]):
                if item["id"] == f["idItemCorrecto"] or not spelling:
                    base = f"fields.listSeleccionItems[{i}]"
                    yield file, key, f"{base}.palabraVisibleInicio", item["palabraVisibleInicio"]
                    yield file, key, f"{base}.palabraVisibleFin", item["palabraVisibleFin"]
        elif card.type == "FichaTest_SO":
            yield file, key, "fields.textoPlanteamientoFinal", f["textoPlanteamientoFinal"]
            if not spelling:  # a spelling card may show the word to mend ("elsol"); its final word is checked
                yield file, key, "fields.palabraClaveInicial", f["palabraClaveInicial"]
            yield file, key, "fields.palabraClaveFinal", f["palabraClaveFinal"]
            gap = has_gap(f["palabraClaveInicial"])
            for i, btn in enumerate(f["botones"]):
                if gap and is_fragment(btn["textoRespuesta"]):
                    continue  # the piece that fills the gap; the whole word is palabraClaveFinal
                if btn["id"] == f["idRespuestaCorrecta"] or not spelling:
                    yield file, key, f"fields.botones[{i}].textoRespuesta", btn["textoRespuesta"]
        elif card.type == "FichaVerbForms_SO":
            for i, option in enumerate(f["listaOpciones"]):
                yield file, key, f"fields.listaOpciones[{i}].title", option["title"]
                gap = has_gap(option["title"])
                for j, btn in enumerate(option["listaBotones"]):
                    if gap and is_fragment(btn["title"]):
                        continue
                    if btn["id"] == option["idBotonCorrecto"] or not spelling:
                        yield file, key, f"fields.listaOpciones[{i}].listaBotones[{j}].title", btn["title"]

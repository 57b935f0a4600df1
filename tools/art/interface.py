"""Interface art (backgrounds, buttons, panels, stars, bird, prize box, marks, robot, mascots, padlock,
veil, dots, spinner, progress bar) and the layered avatar, in the picture library's style."""

from .draw import C, E, R, P, L, G, T, poly, star_points, svg

K = "#3b2f3f"
W = "#ffffff"
BLUE, BLUE_D = "#5b8fd6", "#3f6fb5"
GREEN, GREEN_D = "#6cc04a", "#4e9a33"
ORANGE, ORANGE_D = "#ffb02e", "#d98a12"
RED, RED_D = "#e8403a", "#b92b26"
GREY, GREY_D = "#c9d1d9", "#9aa3ad"
COURSE_COLOURS = ["#ff8c42", "#6cc04a", "#5b8fd6", "#b36ad9", "#e8403a", "#2ab7a9"]


def button(w, h, col, dark, pressed, rx=None, icon=""):
    rx = h / 2 if rx is None else rx
    off = 6 if pressed else 0
    body = R(3, 3 + 8, w - 6, h - 14, rx, dark, stroke=None)
    body += R(3, 3 + off, w - 6, h - 14, rx, col, stroke=K, sw=4)
    body += R(14, 10 + off, w - 28, (h - 14) * 0.28, rx * 0.5, W, stroke=None, opacity=0.3)
    return svg(w, h, body + G(icon, f"translate(0,{off})"))


def background(top, bottom, extra=""):
    defs = (f'<linearGradient id="g" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="{top}"/>'
            f'<stop offset="1" stop-color="{bottom}"/></linearGradient>')
    hills = P("M0,620 q256,-80 512,0 t512,0 l0,148 l-1024,0z", "#8fd16a", stroke=None) + \
        P("M0,680 q256,-60 512,0 t512,0 l0,88 l-1024,0z", "#6cc04a", stroke=None)
    clouds = "".join(G(C(0, 0, 30, W, stroke=None) + C(36, -10, 40, W, stroke=None) + C(76, 0, 30, W, stroke=None),
                       f"translate({x},{y})", opacity=0.8) for x, y in [(90, 120), (600, 80), (840, 200)])
    return svg(1024, 768, R(0, 0, 1024, 768, 0, "url(#g)", stroke=None) + clouds + hills + extra, defs)


def star(fill, stroke=K, inner=None, mark=""):
    body = poly(star_points(64, 68, 58, 26), fill, stroke=stroke, sw=5)
    if inner:
        body += poly(star_points(64, 68, 40, 18), inner, stroke=None)
    return svg(128, 128, body + mark)


def bird(flying):
    body = E(64, 72, 36, 28, "#7bc3f0") + C(92, 52, 20, "#7bc3f0") + C(98, 48, 5, K, stroke=None) + \
        poly([(110, 52), (126, 58), (110, 62)], ORANGE) + E(60, 82, 18, 12, W, stroke=None, opacity=0.5)
    if flying:
        body = P("M50,64 q-30,-60 -44,-30 q20,20 44,40z", "#5aa8de") + body + P("M66,62 q10,-50 34,-40 q-14,24 -34,40z", "#5aa8de")
    else:
        body += P("M40,70 q20,20 40,4", "#5aa8de") + L(56, 100, 52, 114, stroke=ORANGE, sw=4) + L(72, 100, 76, 114, stroke=ORANGE, sw=4)
    return svg(128, 128, body)


def robot(level, grey=False):
    col = [GREY, "#7bc3f0", GREEN, ORANGE, "#b36ad9", RED][level - 1]
    if grey:
        col = "#b8bcc2"
    eye = "#bfe6ff" if grey else "#fff6a0"
    body = R(60, 120, 136, 110, 20, col) + R(84, 140, 88, 50, 10, W, opacity=0.7)
    body += "".join(C(100 + i * 28, 165, 8, [RED, ORANGE, GREEN][i] if not grey else GREY_D) for i in range(min(3, level)))
    body += R(70, 40, 116, 84, 24, col) + C(104, 80, 16, eye) + C(152, 80, 16, eye) + C(104, 80, 6, K) + C(152, 80, 6, K)
    body += L(128, 40, 128, 16, sw=6) + C(128, 14, 10, ORANGE if not grey else GREY_D)
    body += R(30, 130, 30, 70, 14, col) + R(196, 130, 30, 70, 14, col) + R(80, 226, 32, 24, 8, col) + R(144, 226, 32, 24, 8, col)
    if level >= 4:
        body += poly([(92, 40), (100, 14), (112, 32), (128, 8), (144, 32), (156, 14), (164, 40)], "#ffd23f" if not grey else GREY)
    if level >= 6:
        body += poly(star_points(128, 165, 22, 10), "#ffd23f" if not grey else GREY)
    body += P("M108,104 q20,12 40,0", "none", sw=5)
    return svg(256, 256, body, ) if not grey else svg(256, 256, G(body, opacity=0.75))


def mascot(i):
    col = COURSE_COLOURS[i]
    face = C(128, 140, 86, col) + E(128, 168, 50, 36, W, opacity=0.85) + C(96, 120, 18, W) + C(160, 120, 18, W) + \
        C(98, 122, 9, K, stroke=None) + C(162, 122, 9, K, stroke=None) + P("M108,170 q20,20 40,0", "none", sw=5)
    ears = [C(64, 70, 28, col) + C(192, 70, 28, col),
            poly([(60, 100), (70, 30), (110, 70)], col) + poly([(196, 100), (186, 30), (146, 70)], col),
            E(84, 50, 16, 44, col) + E(172, 50, 16, 44, col),
            L(100, 60, 84, 20, sw=6) + L(156, 60, 172, 20, sw=6) + C(84, 20, 10, "#ffd23f") + C(172, 20, 10, "#ffd23f"),
            P("M80,70 q48,-70 96,0", col),
            poly(star_points(128, 50, 34, 16), "#ffd23f")][i]
    num = C(210, 210, 32, W) + T(210, 224, str(i + 1), 40)
    return svg(256, 256, ears + face + num)


def padlock():
    return svg(128, 128, P("M40,60 l0,-16 a24,24 0 0,1 48,0 l0,16", "none", stroke=GREY_D, sw=12) +
               P("M40,60 l0,-16 a24,24 0 0,1 48,0 l0,16", "none", sw=4) + R(26, 56, 76, 60, 12, ORANGE) +
               C(64, 82, 8, K) + R(61, 84, 6, 18, 3, K, stroke=None))


def panel(w, h, fill=W, border=BLUE):
    return svg(w, h, R(4, 8, w - 8, h - 12, 28, "#000", stroke=None, opacity=0.15) +
               R(4, 4, w - 8, h - 12, 28, fill, stroke=border, sw=6))


def spinner():
    return svg(128, 128, "".join(C(64 + 44 * dx, 64 + 44 * dy, 6 + i * 1.2, BLUE, stroke=None, opacity=0.3 + i * 0.09)
                                 for i, (dx, dy) in enumerate([(0, -1), (0.7, -0.7), (1, 0), (0.7, 0.7), (0, 1), (-0.7, 0.7), (-1, 0), (-0.7, -0.7)])))


def tick(col=GREEN):
    return C(64, 64, 56, col) + P("M36,66 l18,18 l38,-40", "none", stroke=W, sw=12)


def cross(col=RED):
    return C(64, 64, 56, col) + P("M42,42 l44,44 M86,42 l-44,44", "none", stroke=W, sw=12)


def icon_speaker(off=False):
    body = P("M26,50 l20,0 l26,-22 l0,72 l-26,-22 l-20,0z", W, sw=4)
    body += (P("M86,46 l24,36 M110,46 l-24,36", "none", stroke=W, sw=8) if off else
             P("M86,44 q14,20 0,40 M98,32 q26,32 0,64", "none", stroke=W, sw=7))
    return body


def build_ui():
    """{name: (svg, border or None)} of the interface art."""
    out = {}
    out["fondo_home"] = (background("#8fd3ff", "#e6f7ff"), None)
    out["fondo_slots"] = (background("#ffd9a0", "#fff3dd"), None)
    out["fondo_visor"] = (background("#bfe6ff", "#f4fbff"), None)
    out["fondo_robot"] = (background("#d9c2f0", "#f6efff"), None)
    out["fondo_login"] = (background("#c6f0c0", "#f2fff0"), None)
    for name, (col, dark, w, h) in {"btn_primario": (GREEN, GREEN_D, 320, 96), "btn_secundario": (BLUE, BLUE_D, 320, 96),
                                    "btn_peligro": (RED, RED_D, 320, 96), "btn_slot": (W, GREY_D, 200, 200),
                                    "btn_respuesta": (W, GREY_D, 240, 96), "btn_tecla": ("#fff6e6", ORANGE_D, 96, 96),
                                    "btn_jugador_seleccionado": ("#fff6a0", ORANGE_D, 220, 260),
                                    "btn_jugador": (W, GREY_D, 220, 260)}.items():
        rx = 24 if w <= 260 and h > 100 or name.startswith("btn_tecla") or name == "btn_slot" else None
        out[name + "_up"] = (button(w, h, col, dark, False, rx), [40, 30, 40, 40])
        out[name + "_down"] = (button(w, h, col, dark, True, rx), [40, 30, 40, 40])
    icons = {"check": P("M30,66 l22,22 l46,-46", "none", stroke=W, sw=14),
             "atras": P("M80,30 l-36,34 l36,34", "none", stroke=W, sw=14),
             "ayuda": T(64, 90, "?", 72, fill=W), "narracion": icon_speaker(),
             "sonido_on": icon_speaker(), "sonido_off": icon_speaker(True),
             "cerrar": P("M40,40 l48,48 M88,40 l-48,48", "none", stroke=W, sw=14),
             "inicio": P("M30,66 l34,-32 l34,32 M40,58 l0,36 l48,0 l0,-36", "none", stroke=W, sw=12),
             "eliminar": P("M40,44 l48,0 l-6,56 l-36,0z M34,40 l60,0 M54,30 l20,0", "none", stroke=W, sw=8)}
    for name, icon in icons.items():
        col, dark = (GREEN, GREEN_D) if name == "check" else (RED, RED_D) if name in ("cerrar", "eliminar") else (BLUE, BLUE_D)
        out[f"btn_{name}_up"] = (button(128, 128, col, dark, False, 40, icon), None)
        out[f"btn_{name}_down"] = (button(128, 128, col, dark, True, 40, icon), None)
    verb = {"offline": (W, GREY_D), "selected": ("#bfe6ff", BLUE_D), "success": ("#c6f0c0", GREEN_D), "error": ("#ffc9c2", RED_D)}
    for status, (col, dark) in verb.items():
        out[f"btn_verbo_{status}"] = (button(240, 88, col, dark, False, 24), [32, 28, 32, 36])
    out["panel"] = (panel(256, 256), [48, 48, 48, 48])
    out["panel_mensaje"] = (panel(512, 320, W, ORANGE), [56, 56, 56, 56])
    out["panel_ficha"] = (panel(256, 256, "#fffdf6", GREY_D), [48, 48, 48, 48])
    out["caja_resultado"] = (svg(256, 128, R(4, 4, 248, 116, 24, "#def2f2", stroke=K, sw=4)), [32, 32, 32, 32])
    out["cursor_resultado"] = (svg(16, 96, R(2, 2, 12, 92, 6, "#7ddeeb", stroke=None)), None)
    out["seleccion_marco"] = (svg(256, 256, R(6, 6, 244, 244, 32, "none", stroke=ORANGE, sw=12)), [48, 48, 48, 48])
    out["estrella_encendida"] = (star("#ffd23f", inner="#ffe88a"), None)
    out["estrella_apagada"] = (star("#e6e9ee", stroke=GREY_D), None)
    out["estrella_fallada"] = (star("#c9a9a6", stroke=K, mark=P("M46,50 l36,36 M82,50 l-36,36", "none", stroke=RED, sw=8)), None)
    out["pajaro_reposo"] = (bird(False), None)
    out["pajaro_volando"] = (bird(True), None)
    out["caja_premio"] = (svg(128, 128, R(18, 52, 92, 66, 6, "#b36ad9") + R(10, 36, 108, 22, 6, "#cf94ee") + R(56, 36, 16, 82, 2, "#ffd23f") +
                              P("M64,36 q-34,-34 -34,-10 q0,10 34,10 q34,0 34,-10 q0,-24 -34,10z", "#ffd23f") + T(64, 102, "?", 36, fill=W)), None)
    out["marca_acierto"] = (svg(128, 128, tick()), None)
    out["marca_error"] = (svg(128, 128, cross()), None)
    for level in range(1, 7):
        out[f"robot_{level}"] = (robot(level), None)
        out[f"robot_{level}_gris"] = (robot(level, True), None)
    for i in range(6):
        out[f"mascota_{i + 1}"] = (mascot(i), None)
    out["medalla"] = (svg(128, 128, poly([(40, 10), (64, 50), (88, 10)], RED) + C(64, 80, 40, "#ffd23f") + poly(star_points(64, 80, 24, 11), "#ffe88a", stroke=None)), None)
    out["candado"] = (padlock(), None)
    out["velo"] = (svg(64, 64, R(0, 0, 64, 64, 0, "#3b2f3f", stroke=None, opacity=0.45)), [8, 8, 8, 8])
    out["punto_activo"] = (svg(32, 32, C(16, 16, 11, BLUE, sw=3)), None)
    out["punto_inactivo"] = (svg(32, 32, C(16, 16, 9, GREY, stroke=None)), None)
    out["spinner"] = (spinner(), None)
    out["barra_fondo"] = (svg(128, 32, R(2, 2, 124, 28, 14, "#e6e9ee", stroke=K, sw=3)), [16, 14, 16, 14])
    out["barra_relleno"] = (svg(128, 32, R(4, 4, 120, 24, 12, W, stroke=None) + R(10, 7, 108, 6, 3, W, stroke=None, opacity=0.5)), [14, 12, 14, 12])
    # Area tabs and course buttons of the slot screen, course buttons of the home screen.
    out["btn_area_on"] = (button(300, 96, ORANGE, ORANGE_D, False, 30), [40, 30, 40, 40])
    out["btn_area_off"] = (button(300, 96, W, GREY_D, False, 30), [40, 30, 40, 40])
    out["btn_curso_on"] = (button(96, 96, BLUE, BLUE_D, False, 30), None)
    out["btn_curso_off"] = (button(96, 96, W, GREY_D, False, 30), None)
    for i, col in enumerate(COURSE_COLOURS):
        out[f"btn_curso_home_{i + 1}"] = (button(240, 240, col, K, False, 48), [60, 60, 60, 60])
    arrow_next = P("M50,30 l36,34 l-36,34", "none", stroke=W, sw=14)
    arrow_prev = P("M80,30 l-36,34 l36,34", "none", stroke=W, sw=14)
    out["btn_siguiente_up"] = (button(128, 128, ORANGE, ORANGE_D, False, 64, arrow_next), None)
    out["btn_anterior_up"] = (button(128, 128, ORANGE, ORANGE_D, False, 64, arrow_prev), None)
    out["icono_repaso"] = (svg(96, 96, C(48, 48, 40, RED) + P("M30,50 a18,18 0 1,1 6,14 M28,66 l8,-2 l-2,-8", "none", stroke=W, sw=7)), None)
    out["btn_robot"] = (button(280, 280, "#d9c2f0", "#9a7fc0", False, 56), [60, 60, 60, 60])
    out["btn_escuela_conectar"] = (button(280, 96, GREEN, GREEN_D, False, 30), [40, 30, 40, 40])
    out["btn_escuela_desconectar"] = (button(280, 96, RED, RED_D, False, 30), [40, 30, 40, 40])
    out["contador"] = (svg(128, 64, R(3, 3, 122, 58, 29, ORANGE, stroke=K, sw=4)), [30, 30, 30, 30])
    out["campo_texto"] = (svg(256, 96, R(3, 3, 250, 90, 20, W, stroke=K, sw=4)), [30, 30, 30, 30])
    out["icono_escuela"] = (svg(128, 128, R(24, 50, 80, 60, 4, "#ffd9a0") + poly([(16, 54), (64, 18), (112, 54)], RED) + R(54, 78, 20, 32, 3, "#8b5a3c")), None)
    out["check_on"] = (svg(96, 96, R(8, 8, 80, 80, 18, GREEN) + P("M26,50 l16,16 l30,-34", "none", stroke=W, sw=10)), None)
    out["check_off"] = (svg(96, 96, R(8, 8, 80, 80, 18, W)), None)
    out["icono_eliminar"] = (svg(64, 64, C(32, 32, 26, RED) + P("M20,20 l24,24 M44,20 l-24,24", "none", stroke=W, sw=7)), None)
    # The costume screen: its category tabs (chosen and not), the "none" button of the categories that may
    # stay empty, and the eyes on the button to the players.
    out["pestanya_on"] = (svg(160, 120, R(4, 4, 152, 112, 28, "#fff6a0", stroke=ORANGE_D, sw=6)), [36, 36, 36, 36])
    out["pestanya_off"] = (svg(160, 120, R(4, 4, 152, 112, 28, W, stroke=GREY_D, sw=4)), [36, 36, 36, 36])
    out["btn_ninguno"] = (svg(128, 128, R(4, 4, 120, 120, 24, W, stroke=GREY_D, sw=4) + C(64, 64, 34, "none", stroke=RED, sw=10) +
                                P("M40,88 l48,-48", "none", stroke=RED, sw=10)), None)
    out["ojos"] = (svg(128, 64, E(40, 32, 22, 26, W, sw=5) + E(88, 32, 22, 26, W, sw=5) + C(46, 36, 10, K, stroke=None) +
                         C(94, 36, 10, K, stroke=None)), None)
    out["icono_jugar"] = (svg(96, 96, poly([(30, 16), (82, 48), (30, 80)], W)), None)
    out["logo"] = (svg(512, 200, R(8, 8, 496, 184, 60, ORANGE) + T(256, 134, "Tavol", 110, fill=W) +
                       poly(star_points(448, 48, 30, 13), "#ffd23f")), None)
    # Account screens: the envelope of the forgotten password, the key of the change of password, the family
    # of the signed-in account and the data-protection notice of the registration, one per language.
    out["icono_sobre"] = (svg(128, 128, R(14, 30, 100, 72, 10, "#fff6e6") + P("M16,34 l48,38 l48,-38", "none", sw=5) +
                              C(100, 34, 16, RED) + T(100, 42, "!", 22, fill=W)), None)
    out["icono_llave"] = (svg(128, 128, C(44, 64, 26, "#ffd23f") + C(44, 64, 10, BLUE_D) +
                              P("M70,58 l44,0 l0,12 l-10,0 l0,12 l-10,0 l0,-12 l-24,0z", "#ffd23f")), None)
    out["icono_familia"] = (svg(128, 128, C(42, 40, 16, ORANGE) + R(22, 58, 40, 50, 16, ORANGE) + C(88, 40, 16, BLUE) +
                                R(68, 58, 40, 50, 16, BLUE) + C(64, 74, 11, GREEN) + R(50, 86, 28, 32, 12, GREEN)), None)
    for lang, line in (("esp", "Protección de datos"), ("val", "Protecció de dades")):
        shield = P("M30,12 l26,10 l0,22 q0,22 -26,34 q-26,-12 -26,-34 l0,-22z", GREEN) + P("M18,44 l9,9 l17,-19", "none", stroke=W, sw=6)
        out[f"proteccion_datos_{lang}"] = (svg(400, 90, R(3, 3, 394, 84, 20, W, stroke=GREEN_D, sw=4) + G(shield, "translate(10,0)") +
                                           T(236, 56, line, 30)), None)
    return out


# ------------------------------------------------------------------------------ avatar
SKINS = {"claro": "#f6d2b8", "moreno": "#d9a273", "oscuro": "#8d5a3b"}
AV_W, AV_H = 400, 520


def av_body(skin):
    s = SKINS[skin]
    return (R(150, 250, 100, 150, 40, s) + R(110, 270, 40, 120, 20, s) + R(250, 270, 40, 120, 20, s) +
            R(156, 380, 36, 120, 16, s) + R(208, 380, 36, 120, 16, s) + R(150, 300, 100, 100, 30, "#f0f0f0") +
            R(186, 220, 28, 40, 8, s) + C(200, 150, 92, s) + E(108, 160, 14, 22, s) + E(292, 160, 14, 22, s))


def av_head(skin):
    s = SKINS[skin]
    return C(200, 150, 92, s) + E(108, 160, 14, 22, s) + E(292, 160, 14, 22, s)


def av_face(kind):
    eyes = C(166, 150, 12, K, stroke=None) + C(234, 150, 12, K, stroke=None) + C(170, 146, 4, W, stroke=None) + C(238, 146, 4, W, stroke=None)
    cheeks = C(146, 186, 12, "#f78fa7", stroke=None, opacity=0.5) + C(254, 186, 12, "#f78fa7", stroke=None, opacity=0.5)
    mouth = {"sonriente": P("M172,190 q28,28 56,0", "none", sw=6),
             "alegre": P("M172,186 q28,40 56,0z", "#b92b26", sw=5) + L(166, 132, 150, 124, sw=4) + L(234, 132, 250, 124, sw=4),
             "guinyo": P("M176,194 q24,18 48,-4", "none", sw=6),
             "sorpresa": E(200, 198, 14, 18, "#b92b26", sw=5),
             "pecas": P("M172,190 q28,28 56,0", "none", sw=6) + "".join(C(x, y, 3, "#a0522d", stroke=None) for x, y in [(150, 176), (162, 184), (146, 190), (250, 176), (238, 184), (254, 190)])}[kind]
    if kind == "guinyo":
        eyes = C(166, 150, 12, K, stroke=None) + C(170, 146, 4, W, stroke=None) + P("M222,152 q12,-10 24,0", "none", sw=6)
    return eyes + cheeks + mouth + P("M196,166 q4,8 8,0", "none", sw=4)


def face_rig_art():
    """{name: svg} of the animated face's layers on the avatar canvas: the face without eyes or mouth, the
    smile, the whistling mouth, the girl's eyelashes, and each eye (white, tinted with the face's eye colour
    at run time) with its highlight."""
    out = {"cara_animada_base": C(146, 186, 12, "#f78fa7", stroke=None, opacity=0.5) +
           C(254, 186, 12, "#f78fa7", stroke=None, opacity=0.5) + P("M196,166 q4,8 8,0", "none", sw=4),
           "cara_animada_boca": P("M172,190 q28,28 56,0", "none", sw=6),
           "cara_animada_silbido": E(200, 196, 9, 11, "#b92b26", sw=5) + P("M244,176 l0,-30 l14,-4", "none", sw=4) +
           C(238, 178, 7, K, stroke=None),
           "cara_animada_pestanas": L(152, 140, 144, 132, sw=4) + L(158, 137, 154, 128, sw=4) +
           L(248, 140, 256, 132, sw=4) + L(242, 137, 246, 128, sw=4),
           "cara_animada_ojo_izquierdo": C(166, 150, 12, W, stroke=None),
           "cara_animada_ojo_derecho": C(234, 150, 12, W, stroke=None),
           "cara_animada_brillo_izquierdo": C(170, 146, 4, W, stroke=None),
           "cara_animada_brillo_derecho": C(238, 146, 4, W, stroke=None)}
    return {name: svg(AV_W, AV_H, body) for name, body in out.items()}


def av_hair(kind):
    col = {"corto_castano": "#7a4b2a", "largo_moreno": "#3b2a20", "rizado_rubio": "#f2c94c", "coletas_pelirrojo": "#d9622b",
           "punk_verde": "#4caf50", "mono_negro": "#222"}[kind]
    if kind == "corto_castano":
        return P("M108,140 q0,-90 92,-90 q92,0 92,90 q-30,-40 -92,-44 q-62,4 -92,44z", col)
    if kind == "largo_moreno":
        return P("M104,150 q0,-100 96,-100 q96,0 96,100 l10,140 l-40,0 l-10,-150 q-56,-40 -112,0 l-10,150 l-40,0z", col)
    if kind == "rizado_rubio":
        return "".join(C(200 + 92 * dx, 130 + 80 * dy, 30, col) for dx, dy in [(-1, 0.2), (-0.85, -0.4), (-0.45, -0.85), (0, -1), (0.45, -0.85), (0.85, -0.4), (1, 0.2)])
    if kind == "coletas_pelirrojo":
        return E(86, 190, 26, 50, col) + E(314, 190, 26, 50, col) + P("M108,140 q0,-90 92,-90 q92,0 92,90 q-46,-30 -92,-30 q-46,0 -92,30z", col)
    if kind == "punk_verde":
        return poly([(150, 80), (170, 10), (190, 70), (210, 4), (226, 70), (250, 16), (252, 84)], col)
    return C(200, 40, 34, col) + P("M108,140 q0,-90 92,-90 q92,0 92,90 q-46,-34 -92,-34 q-46,0 -92,34z", col)


def av_beard(kind):
    if kind == "pirata":
        return P("M120,170 q10,110 80,110 q70,0 80,-110 q-20,40 -80,40 q-60,0 -80,-40z", "#3b2a20")
    return P("M160,180 q20,-16 40,0 q20,-16 40,0 q-10,20 -40,6 q-30,14 -40,-6z", "#3b2a20")


def av_glasses(kind):
    if kind == "redondas":
        return C(166, 150, 30, "#bfe6ff", opacity=0.7) + C(234, 150, 30, "#bfe6ff", opacity=0.7) + L(196, 150, 204, 150, sw=6) + L(136, 146, 110, 140, sw=6) + L(264, 146, 290, 140, sw=6)
    if kind == "sol":
        return R(130, 130, 64, 40, 16, "#222") + R(206, 130, 64, 40, 16, "#222") + L(194, 142, 206, 142, sw=6) + L(130, 140, 108, 136, sw=6) + L(270, 140, 292, 136, sw=6)
    return poly(star_points(166, 150, 36, 16), "#f78fa7", opacity=0.9) + poly(star_points(234, 150, 36, 16), "#f78fa7", opacity=0.9) + L(196, 150, 204, 150, sw=6)


def av_hat(kind):
    if kind == "pirata":
        return P("M90,90 q110,-120 220,0 q-110,-30 -220,0z", "#222") + C(200, 62, 14, W)
    if kind == "corona":
        return poly([(130, 80), (130, 20), (164, 50), (200, 10), (236, 50), (270, 20), (270, 80)], "#ffd23f") + C(200, 60, 8, RED)
    if kind == "mago":
        return poly([(120, 84), (200, -20), (280, 84)], "#5b4bc4") + E(200, 84, 96, 18, "#5b4bc4") + poly(star_points(200, 44, 16, 7), "#ffd23f")
    if kind == "gorra_roja":
        return P("M110,100 q0,-70 90,-70 q90,0 90,70z", RED) + P("M250,96 l80,0 q10,10 0,16 l-80,0z", RED_D)
    return E(200, 80, 140, 24, "#b5793f") + P("M134,80 q0,-70 66,-70 q66,0 66,70z", "#b5793f") + R(134, 60, 132, 14, 4, "#5a3522")


def av_outfit(kind):
    cols = {"camiseta_azul": (BLUE, "#3b4a6b", "#222"), "vestido_rojo": (RED, None, "#b92b26"),
            "pirata": ("#fff6e6", "#3b2a20", "#222"), "astronauta": ("#eef2f6", "#eef2f6", "#9aa3ad"),
            "superheroe": ("#5b4bc4", "#5b4bc4", RED), "futbol": ("#ffd23f", "#3f6fb5", "#222"),
            "princesa": ("#f7a6c8", None, "#f7a6c8"), "chef": (W, "#3b3b3b", "#222")}[kind]
    top, legs, shoes = cols
    out = ""
    if legs:
        out += R(152, 370, 44, 110, 12, legs) + R(204, 370, 44, 110, 12, legs)
    out += R(150, 480, 48, 26, 12, shoes) + R(202, 480, 48, 26, 12, shoes)
    if kind in ("vestido_rojo", "princesa"):
        out += P("M150,256 l100,0 l40,190 l-180,0z", top) + R(106, 266, 44, 60, 18, top) + R(250, 266, 44, 60, 18, top)
    else:
        out += R(144, 250, 112, 140, 30, top) + R(104, 266, 48, 80, 20, top) + R(248, 266, 48, 80, 20, top)
    extra = {"pirata": L(150, 260, 250, 380, stroke=RED, sw=14), "astronauta": R(176, 290, 48, 34, 8, "#8fd3ff"),
             "superheroe": poly(star_points(200, 316, 30, 13), "#ffd23f") + P("M144,260 l-40,220 l50,-40z", RED),
             "futbol": T(200, 340, "10", 48, fill="#3f6fb5"), "princesa": poly(star_points(200, 290, 14, 6), "#ffd23f"),
             "chef": "".join(C(200, y, 6, K) for y in (290, 320, 350)), "camiseta_azul": poly(star_points(200, 316, 22, 10), W),
             "vestido_rojo": C(200, 290, 8, W)}.get(kind, "")
    return out + extra


def av_extra(kind):
    if kind == "perrito":
        return G(C(0, 0, 40, "#c98b54") + E(-34, 4, 14, 26, "#7a4b2a") + E(34, 4, 14, 26, "#7a4b2a") + C(-14, -6, 6, K) + C(14, -6, 6, K) + E(0, 14, 10, 7, K), "translate(330,440)")
    return L(300, 460, 350, 360, stroke="#5a3522", sw=10) + poly(star_points(352, 352, 26, 11), "#ffd23f")


def avatar_item_art(item_id):
    """(image svg, thumbnail svg) of one costume item, drawn on the shared avatar canvas."""
    part, _, rest = item_id[len("item_"):].partition("_")
    if part == "cuerpo":
        layer = av_body(rest)
        crop = (60, 40, 280, 470)
    elif part == "cara":
        layer = av_face(rest)
        crop = (110, 90, 180, 150)
    elif part == "pelo":
        layer = av_hair(rest)
        crop = (60, 0, 280, 320)
    elif part in ("barba", "bigote"):
        layer = av_beard("pirata" if part == "barba" else "chef")
        crop = (110, 140, 180, 160)
    elif part == "gafas":
        layer = av_glasses(rest)
        crop = (100, 100, 200, 100)
    elif part == "gorro":
        layer = av_hat(rest)
        crop = (50, -30, 300, 150)
    elif part == "traje":
        layer = av_outfit(rest)
        crop = (60, 240, 280, 280)
    else:
        layer = av_extra(rest)
        crop = (260, 320, 130, 170)
    image = svg(AV_W, AV_H, layer)
    x, y, w, h = crop
    side = max(w, h)
    x -= (side - w) / 2
    y -= (side - h) / 2
    ghost = G(av_head("claro"), opacity=0.25) if part in ("cara", "pelo", "barba", "bigote", "gafas", "gorro") else ""
    thumb = svg(128, 128, R(4, 4, 120, 120, 24, "#fff6e6", stroke="#e3d5bd", sw=4) +
                f'<svg x="10" y="10" width="108" height="108" viewBox="{x:.0f} {y:.0f} {side:.0f} {side:.0f}">{ghost}{layer}</svg>')
    return image, thumb


def head_art(skin):
    return svg(256, 256, f'<svg x="0" y="0" width="256" height="256" viewBox="96 46 208 208">{av_head(skin)}</svg>')

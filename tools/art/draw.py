"""Tiny SVG drawing helpers: every shape gets the house outline unless told otherwise."""

import math

OUTLINE = "#3b2f3f"


def _style(fill, stroke, sw, opacity):
    out = f' fill="{fill}"'
    if stroke:
        out += f' stroke="{stroke}" stroke-width="{sw}" stroke-linejoin="round" stroke-linecap="round"'
    if opacity is not None:
        out += f' opacity="{opacity}"'
    return out


def _n(v):
    return f"{v:.1f}".rstrip("0").rstrip(".") if isinstance(v, float) else str(v)


def C(cx, cy, r, fill, stroke=OUTLINE, sw=6, opacity=None):
    return f'<circle cx="{_n(cx)}" cy="{_n(cy)}" r="{_n(r)}"{_style(fill, stroke, sw, opacity)}/>'


def E(cx, cy, rx, ry, fill, stroke=OUTLINE, sw=6, opacity=None):
    return f'<ellipse cx="{_n(cx)}" cy="{_n(cy)}" rx="{_n(rx)}" ry="{_n(ry)}"{_style(fill, stroke, sw, opacity)}/>'


def R(x, y, w, h, rx, fill, stroke=OUTLINE, sw=6, opacity=None):
    return (f'<rect x="{_n(x)}" y="{_n(y)}" width="{_n(w)}" height="{_n(h)}" rx="{_n(rx)}"'
            f'{_style(fill, stroke, sw, opacity)}/>')


def P(d, fill, stroke=OUTLINE, sw=6, opacity=None):
    return f'<path d="{d}"{_style(fill, stroke, sw, opacity)}/>'


def L(x1, y1, x2, y2, stroke=OUTLINE, sw=6):
    return (f'<line x1="{_n(x1)}" y1="{_n(y1)}" x2="{_n(x2)}" y2="{_n(y2)}" stroke="{stroke}" '
            f'stroke-width="{sw}" stroke-linecap="round"/>')


def poly(points, fill, stroke=OUTLINE, sw=6, opacity=None):
    pts = " ".join(f"{_n(x)},{_n(y)}" for x, y in points)
    return f'<polygon points="{pts}"{_style(fill, stroke, sw, opacity)}/>'


def G(body, transform="", opacity=None):
    attrs = f' transform="{transform}"' if transform else ""
    if opacity is not None:
        attrs += f' opacity="{opacity}"'
    return f"<g{attrs}>{body}</g>"


def T(x, y, text, size, fill=OUTLINE, anchor="middle", weight="bold", family="Andika, sans-serif"):
    esc = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return (f'<text x="{_n(x)}" y="{_n(y)}" font-family="{family}" font-size="{size}" font-weight="{weight}" '
            f'fill="{fill}" text-anchor="{anchor}">{esc}</text>')


def star_points(cx, cy, r_out, r_in, n=5, rot=-90):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180 / n)
        pts.append((round(cx + r * math.cos(a), 1), round(cy + r * math.sin(a), 1)))
    return pts


def svg(w, h, body, defs=""):
    d = f"<defs>{defs}</defs>" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f"{d}{body}</svg>\n")

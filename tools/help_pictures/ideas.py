#!/usr/bin/python3
"""Idea pictures of the introduction screen's help pages: one SVG per page
(help_<n>_<p>.svg, and help_<n>_<p>_en.svg for the games whose pictures show words), drawn in the
app's flat style. Words are drawn as glyph outlines of WenQuanYi Micro Hei, so the pictures need
no font at run time. A built game's screenshots (help_pictures) replace its idea pictures.

    ideas.py OUT_DIR [--skip N,N,...]     (N: game numbers to leave alone)

Needs fontTools (Debian package python3-fonttools).
"""
import math
import os
import sys

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTCollection

FONT_FILE = '/usr/share/fonts/truetype/wqy/wqy-microhei.ttc'
SIZE = 720

# Palette (docs/visual-style.md) and game colours.
BG = '#F4F6FB'
CARD = '#FFFFFF'
TEXT = '#2B2F3A'
SECONDARY = '#7A8194'
PRIMARY = '#4C7DF0'
DIVIDER = '#E3E7F0'
GOOD = '#3BC48D'
BAD = '#FC696A'
RED, BLUE, GREEN, YELLOW, ORANGE, PURPLE, GREY = '#F0524F', '#4A7BEA', '#3BB273', '#F5C342', '#F5892B', '#9B6CE8', '#B8BFCC'

_font = TTCollection(FONT_FILE).fonts[0]
_cmap = _font.getBestCmap()
_glyphs = _font.getGlyphSet()
_em = _font['head'].unitsPerEm


def text(x, y, s, size, fill=TEXT, anchor='middle'):
    """Glyph outlines of `s`, `size` units high, vertically centred on y."""
    scale = size / _em
    width = sum(_glyphs[_cmap.get(ord(ch), '.notdef')].width for ch in s) * scale
    left = x - width / 2 if anchor == 'middle' else (x - width if anchor == 'end' else x)
    baseline = y + size * 0.36
    parts = []
    pen_x = left
    for ch in s:
        name = _cmap.get(ord(ch), '.notdef')
        glyph = _glyphs[name]
        pen = SVGPathPen(_glyphs)
        glyph.draw(TransformPen(pen, (scale, 0, 0, -scale, pen_x, baseline)))
        commands = pen.getCommands()
        if commands:
            parts.append(commands)
        pen_x += glyph.width * scale
    return f'<path d="{" ".join(parts)}" fill="{fill}"/>' if parts else ''


def rr(x, y, w, h, r, fill, extra=''):
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" fill="{fill}" {extra}/>'


def card(x, y, w, h, fill=CARD, r=24, outline=None, width=6):
    stroke = f'stroke="{outline}" stroke-width="{width}"' if outline else ''
    return rr(x, y + 6, w, h, r, '#1B2440', 'opacity="0.08"') + rr(x, y, w, h, r, fill, stroke)


def circle(cx, cy, r, fill, extra=''):
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}" {extra}/>'


def line(points, color, width=8, dash=None, extra=''):
    d = 'M' + ' L'.join(f'{px} {py}' for px, py in points)
    dashes = f'stroke-dasharray="{dash}"' if dash else ''
    return (f'<path d="{d}" fill="none" stroke="{color}" stroke-width="{width}" stroke-linecap="round" '
            f'stroke-linejoin="round" {dashes} {extra}/>')


def arrow_shape(cx, cy, s, angle, fill, outline=None):
    """A fat arrow pointing up (angle 0), right (90), down (180) or left (270)."""
    d = (f'M0 {-s} L{s * 0.95} {-s * 0.02} L{s * 0.4} {-s * 0.02} L{s * 0.4} {s * 0.9} L{-s * 0.4} {s * 0.9} '
         f'L{-s * 0.4} {-s * 0.02} L{-s * 0.95} {-s * 0.02} Z')
    stroke = f'stroke="{outline}" stroke-width="{max(3, s * 0.08):.1f}" stroke-linejoin="round"' if outline else ''
    return f'<path transform="translate({cx} {cy}) rotate({angle})" d="{d}" fill="{fill}" {stroke}/>'


def swipe(x1, y1, x2, y2, color=PRIMARY):
    """A finger's swipe: a trail with an arrow head."""
    ang = math.atan2(y2 - y1, x2 - x1)
    hx = [x2 - 28 * math.cos(ang - 0.6), x2 - 28 * math.cos(ang + 0.6)]
    hy = [y2 - 28 * math.sin(ang - 0.6), y2 - 28 * math.sin(ang + 0.6)]
    return (line([(x1, y1), (x2, y2)], color, 10, dash='2 22') +
            line([(hx[0], hy[0]), (x2, y2), (hx[1], hy[1])], color, 10) + tap(x1, y1, small=True))


def tap(x, y, small=False):
    """A touch: a soft ring around a finger dot."""
    r = 26 if small else 36
    return (circle(x, y, r + 12, PRIMARY, 'opacity="0.16"') + circle(x, y, r, 'none', f'stroke="{PRIMARY}" stroke-width="6" opacity="0.55"') +
            circle(x, y, r * 0.45, PRIMARY, f'stroke="{CARD}" stroke-width="5"'))


def check(x, y, r=30):
    return circle(x, y, r, GOOD, f'stroke="{CARD}" stroke-width="5"') + line(
        [(x - r * 0.45, y + r * 0.02), (x - r * 0.1, y + r * 0.36), (x + r * 0.48, y - r * 0.34)], CARD, r * 0.22)


def cross(x, y, r=30):
    k = r * 0.36
    return (circle(x, y, r, BAD, f'stroke="{CARD}" stroke-width="5"') + line([(x - k, y - k), (x + k, y + k)], CARD, r * 0.22) +
            line([(x + k, y - k), (x - k, y + k)], CARD, r * 0.22))


def badge(x, y, n, fill=PRIMARY):
    return circle(x, y, 24, fill, f'stroke="{CARD}" stroke-width="4"') + text(x, y, str(n), 28, CARD)


def button(x, y, w, h, label, primary=True, size=34):
    if primary:
        return rr(x, y + 5, w, h, h / 2, '#1B2440', 'opacity="0.10"') + rr(x, y, w, h, h / 2, PRIMARY) + text(x + w / 2, y + h / 2, label, size, CARD)
    return rr(x, y, w, h, h / 2, CARD, f'stroke="{PRIMARY}" stroke-width="5"') + text(x + w / 2, y + h / 2, label, size, PRIMARY)


def start_button(x, y, w=300, h=96):
    """The start button of a memorising phase, as a play sign (the pictures stay free of words)."""
    cx, cy = x + w / 2, y + h / 2
    return (rr(x, y + 5, w, h, h / 2, '#1B2440', 'opacity="0.10"') + rr(x, y, w, h, h / 2, PRIMARY) +
            f'<path d="M{cx - 14} {cy - 22} L{cx + 22} {cy} L{cx - 14} {cy + 22} Z" fill="{CARD}" stroke="{CARD}" '
            f'stroke-width="8" stroke-linejoin="round"/>')


def shape(kind, cx, cy, r, fill):
    if kind == 'circle':
        return circle(cx, cy, r, fill)
    if kind == 'square':
        return rr(cx - r * 0.9, cy - r * 0.9, r * 1.8, r * 1.8, r * 0.25, fill)
    if kind == 'triangle':
        return f'<path d="M{cx} {cy - r} L{cx + r * 1.05} {cy + r * 0.8} L{cx - r * 1.05} {cy + r * 0.8} Z" fill="{fill}" stroke="{fill}" stroke-width="{r * 0.2}" stroke-linejoin="round"/>'
    if kind == 'star':
        pts = []
        for k in range(10):
            a = -math.pi / 2 + k * math.pi / 5
            rad = r if k % 2 == 0 else r * 0.45
            pts.append(f'{cx + rad * math.cos(a):.1f},{cy + rad * math.sin(a):.1f}')
        return f'<polygon points="{" ".join(pts)}" fill="{fill}" stroke="{fill}" stroke-width="{r * 0.12}" stroke-linejoin="round"/>'
    if kind == 'heart':
        return (f'<path d="M{cx} {cy + r * 0.9} C{cx - r * 1.6} {cy - r * 0.1} {cx - r * 0.8} {cy - r * 1.3} {cx} {cy - r * 0.45} '
                f'C{cx + r * 0.8} {cy - r * 1.3} {cx + r * 1.6} {cy - r * 0.1} {cx} {cy + r * 0.9} Z" fill="{fill}"/>')
    if kind == 'diamond':
        return f'<path d="M{cx} {cy - r} L{cx + r} {cy} L{cx} {cy + r} L{cx - r} {cy} Z" fill="{fill}" stroke="{fill}" stroke-width="{r * 0.15}" stroke-linejoin="round"/>'
    raise ValueError(kind)


def candy(cx, cy, r, fill, stripe='#FFFFFF'):
    return (f'<path d="M{cx - r * 0.9} {cy} L{cx - r * 1.7} {cy - r * 0.6} L{cx - r * 1.7} {cy + r * 0.6} Z" fill="{fill}" stroke="{fill}" stroke-width="6" stroke-linejoin="round"/>'
            f'<path d="M{cx + r * 0.9} {cy} L{cx + r * 1.7} {cy - r * 0.6} L{cx + r * 1.7} {cy + r * 0.6} Z" fill="{fill}" stroke="{fill}" stroke-width="6" stroke-linejoin="round"/>'
            + circle(cx, cy, r, fill) + line([(cx - r * 0.4, cy - r * 0.5), (cx + r * 0.3, cy + r * 0.55)], stripe, r * 0.2, extra='opacity="0.6"'))


def cookie(cx, cy, r, fill, chips='#7A4B2A'):
    dots = ''.join(circle(cx + r * dx, cy + r * dy, r * 0.12, chips) for dx, dy in ((-0.4, -0.2), (0.3, 0.3), (0.25, -0.4), (-0.2, 0.45)))
    return circle(cx, cy + 5, r, '#1B2440', 'opacity="0.08"') + circle(cx, cy, r, fill) + dots


def bubble(cx, cy, r, label, size=40, ring=PRIMARY):
    return (circle(cx, cy, r, CARD, f'stroke="{ring}" stroke-width="5" opacity="0.95"') +
            circle(cx - r * 0.45, cy - r * 0.45, r * 0.14, ring, 'opacity="0.25"') + text(cx, cy, label, size))


def svg(body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">\n'
            f'  <rect width="{SIZE}" height="{SIZE}" rx="40" fill="{BG}"/>\n  ' + '\n  '.join(b for b in body if b) + '\n</svg>\n')


# [SECTION] the pictures, by game number and page

def grid_cells(cols, rows, x0, y0, size, gap):
    return [(x0 + c * (size + gap), y0 + r * (size + gap)) for r in range(rows) for c in range(cols)]


def g1(page, en):
    colour = BLUE if page == 1 else ORANGE
    end = (560, 620) if page == 1 else (160, 620)
    return [card(150, 90, 420, 420), arrow_shape(360, 300, 140, 90, colour, '#00000030'), swipe(360, 620, *end), check(610, 150)]


def g2(page, en):
    words = ['RED', 'BLUE', 'GREEN', 'RED'] if en else ['紅', '藍', '綠', '紅']
    fills = [RED, BLUE, GREEN, YELLOW]
    body = []
    for i, (x, y) in enumerate(grid_cells(2, 2, 110, 90, 240, 40)):
        body.append(card(x, y, 240, 240, fills[i], r=32))
        body.append(text(x + 120, y + 120, words[i], 62 if en else 110, CARD))
    body += [tap(600, 590, small=True), check(640, 390)]
    return body


def g3(page, en):
    body = [card(260, 50, 200, 200), shape('circle', 360, 150, 62, BLUE), line([(120, 300), (600, 300)], DIVIDER, 6)]
    options = [('triangle', RED), ('circle', BLUE), ('square', GREEN)] if page == 1 else [('triangle', BLUE), ('circle', RED), ('square', YELLOW)]
    pick = 1 if page == 1 else 2
    for i, (kind, fill) in enumerate(options):
        x = 60 + i * 210
        body.append(card(x, 360, 180, 180, outline=GOOD if i == pick else None))
        body.append(shape(kind, x + 90, 450, 56, fill))
    body += [tap(60 + pick * 210 + 90, 600), check(60 + pick * 210 + 170, 370)]
    return body


def g4(page, en):
    return [rr(40, 40, 640, 520, 32, '#DDEEFF'), line([(360, 60), (360, 540)], CARD, 6, dash='14 18'),
            f'<path d="M220 120 C252 120 268 162 268 188 C268 218 246 236 220 236 C194 236 172 218 172 188 C172 162 188 120 220 120 Z" fill="#FFF6E0" stroke="#E8C98A" stroke-width="6"/>',
            circle(500, 250, 54, '#98A2B3'), circle(480, 232, 12, CARD, 'opacity="0.5"'),
            f'<path d="M120 430 L320 430 L296 520 Q292 530 280 530 L160 530 Q148 530 144 520 Z" fill="#E9A95B" stroke="#B8782F" stroke-width="6"/>',
            line([(220, 270), (220, 400)], PRIMARY, 8, dash='2 18'), check(320, 150),
            card(60, 600, 280, 90, outline=PRIMARY), card(380, 600, 280, 90, outline=PRIMARY),
            line([(180, 660), (200, 640), (220, 660)], PRIMARY, 8), line([(500, 660), (520, 640), (540, 660)], PRIMARY, 8), tap(200, 645, small=True)]


def order_cards(order):
    body = []
    cells = grid_cells(3, 3, 120, 80, 140, 30)
    lit = {2: 1, 3: 2, 7: 3}
    for i, (x, y) in enumerate(cells):
        body.append(card(x, y, 140, 140, YELLOW if i in lit else CARD, r=22))
        if i in lit:
            n = lit[i] if order == 'forward' else 4 - lit[i]
            body.append(badge(x + 122, y + 18, n))
    first = [k for k, v in lit.items() if (v == 1) == (order == 'forward')][0]
    x, y = cells[first]
    body.append(tap(x + 70, y + 80))
    return body


def g5(page, en):
    return order_cards('forward')


def g6(page, en):
    return order_cards('reverse')


def g7(page, en):
    fills = [RED, GREEN, BLUE, YELLOW, PURPLE, ORANGE]
    cells = grid_cells(3, 2, 105, 140, 150, 30)
    body = []
    if page == 1:
        for i, (x, y) in enumerate(cells):
            body.append(card(x, y, 150, 150, fills[i], r=24))
        body.append(start_button(210, 560))
        return body
    body += [card(150, 40, 420, 80, r=40)] + [circle(250 + k * 110, 80, 26, c) for k, c in enumerate([BLUE, RED, GREEN])]
    for i, (x, y) in enumerate(cells):
        body.append(card(x, y, 150, 150, GREY, r=24))
    x, y = cells[2]
    body += [badge(x + 130, y + 20, 1), tap(x + 75, y + 85)]
    return body


def g8(page, en):
    kinds = ['star', 'heart', 'circle', 'diamond', 'heart', 'star', 'diamond', 'circle']
    colours = {'star': YELLOW, 'heart': RED, 'circle': BLUE, 'diamond': GREEN}
    cells = grid_cells(4, 2, 60, 140, 135, 20)
    body = []
    for i, (x, y) in enumerate(cells):
        face_up = page == 1 or i in (0, 5)
        body.append(card(x, y, 135, 135, CARD if face_up else PRIMARY, r=22, outline=GOOD if page == 2 and i in (0, 5) else None))
        if face_up:
            body.append(shape(kinds[i], x + 67, y + 67, 40, colours[kinds[i]]))
        else:
            body.append(circle(x + 67, y + 67, 22, CARD, 'opacity="0.3"'))
    if page == 1:
        body.append(start_button(210, 560))
    else:
        x, y = cells[5]
        body += [tap(x + 67, y + 95), check(620, 130)]
    return body


def g9(page, en):
    return [card(70, 130, 240, 280), text(190, 270, '9', 170, GREY), arrow_shape(360, 270, 36, 90, SECONDARY),
            card(410, 130, 240, 280), text(530, 270, '6', 170, TEXT),
            button(70, 520, 260, 110, '<', True, 70), button(390, 520, 260, 110, '≥', False, 70), tap(290, 615, small=True), check(320, 520)]


def g10(page, en):
    body = [card(40, 120, 640, 200)]
    for i, item in enumerate(['8', '?', '2', '=', '4']):
        x = 110 + i * 125
        if item == '?':
            body.append(rr(x - 50, 170, 100, 100, 20, '#E9EFFD', f'stroke="{PRIMARY}" stroke-width="5" stroke-dasharray="12 10"'))
        body.append(text(x, 220, item, 90, PRIMARY if item == '?' else TEXT))
    for i, op in enumerate(['＋', '－', '×', '÷']):
        x = 60 + i * 155
        body.append(card(x, 420, 135, 135, outline=GOOD if op == '÷' else None))
        body.append(text(x + 67, 487, op, 80, TEXT))
    body += [tap(60 + 3 * 155 + 112, 545, small=True), check(650, 410)]
    return body


def g11(page, en):
    colours = [BLUE, BLUE, RED, BLUE, YELLOW, BLUE, RED, BLUE, BLUE, RED, BLUE, YELLOW, BLUE, BLUE, RED, BLUE]
    body = [card(130, 70, 460, 460, r=28)]
    for i, (x, y) in enumerate(grid_cells(4, 4, 160, 100, 95, 8)):
        body.append(rr(x, y, 95, 95, 14, colours[i]))
    body += [tap(160 + 95 + 8 + 47, 100 + 47 + 103), check(600, 90)]
    body.append(rr(210, 580, 300, 70, 35, CARD) + circle(260, 615, 18, BLUE) + circle(320, 615, 18, BLUE) + circle(380, 615, 18, BLUE) + circle(440, 615, 18, RED))
    return body


def arrow_board(hidden, exit_page):
    """A 4 x 4 board whose path enters at the left of row 1 and leaves at the bottom of column 3."""
    body = [card(150, 90, 420, 420, r=28)]
    cells = grid_cells(4, 4, 170, 110, 92, 8)
    arrows = {4: 90, 6: 180, 14: None, 1: 270, 11: 0}  # cell: angle (None: on the path, no arrow)
    decoys = {1, 11}
    for i, (x, y) in enumerate(cells):
        body.append(rr(x, y, 92, 92, 14, '#EEF2FB'))
        angle = arrows.get(i)
        if angle is not None and not hidden:
            body.append(arrow_shape(x + 46, y + 46, 30, angle, SECONDARY if i in decoys else PRIMARY))
    # entry marker at the left of row 1
    body.append(arrow_shape(130, 110 + 100 + 46, 26, 90, GOOD))
    if hidden:
        body.append(circle(170 + 46, 210 + 46, 14, GOOD))
    if exit_page:
        path = [(216, 256), (416, 256), (416, 556)]
        body.append(line(path, PRIMARY, 10, dash='4 20', extra='opacity="0.8"'))
        for k, gx in enumerate([216, 316, 416, 516]):
            body.append(rr(gx - 36, 540, 72, 40, 14, GOOD if gx == 416 else CARD, f'stroke="{DIVIDER}" stroke-width="4"'))
        body += [tap(416, 600, small=True), check(620, 120)]
    return body


def g12(page, en):
    return arrow_board(False, page == 2)


def g13(page, en):
    if page == 1:
        return arrow_board(False, False) + [start_button(210, 590)]
    return arrow_board(True, True)


def g14(page, en):
    digits = ['3', '8', '5', '1', '7', '9', '4', '7', '2']
    body = []
    for i, (x, y) in enumerate(grid_cells(3, 3, 120, 80, 140, 30)):
        same = digits[i] == '7'
        body.append(card(x, y, 140, 140, outline=GOOD if same else None))
        body.append(text(x + 70, y + 70, digits[i], 90, TEXT))
    body += [tap(290 + 118, 250 + 118, small=True), tap(290 + 118, 420 + 118, small=True)]
    return body


def g15(page, en):
    if page == 1:
        return [candy(200, 220, 52, RED), candy(480, 180, 52, BLUE), candy(340, 400, 52, GREEN),
                start_button(210, 570)]
    if page == 2:
        return [candy(170, 160, 44, RED), candy(450, 140, 44, '#F59A98'), candy(300, 330, 44, GREEN), candy(560, 320, 44, YELLOW),
                candy(180, 500, 44, BLUE), candy(470, 520, 44, '#9DB8F5')]
    return [candy(170, 160, 44, RED), candy(450, 140, 44, '#F59A98'), candy(300, 330, 44, GREEN), candy(560, 320, 44, YELLOW),
            candy(180, 500, 44, BLUE), candy(470, 520, 44, '#9DB8F5'), check(230, 110), check(360, 280), check(240, 450),
            cross(510, 90), tap(470, 560, small=True)]


def g16(page, en):
    body = [rr(110, 50, 500, 240, 30, '#C9864A'), rr(125, 62, 470, 214, 24, '#E0A064')]
    dough = [(0, 0), (2, 1)]
    for c, r in dough:
        body.append(circle(195 + c * 110, 115 + r * 110, 40, '#FFF1D6', 'stroke="#E6C48F" stroke-width="5"'))
    body.append(line([(640, 120), (670, 250), (640, 380)], PRIMARY, 10))
    body.append(line([(618, 362), (640, 380), (664, 360)], PRIMARY, 10))
    body.append(rr(110, 400, 500, 240, 120, CARD, f'stroke="{DIVIDER}" stroke-width="6"'))
    for c in range(4):
        for r in range(2):
            body.append(circle(195 + c * 110, 465 + r * 110, 40, '#F4F6FB', f'stroke="{DIVIDER}" stroke-width="4"'))
    # the tray flips upside down: the top row lands on the bottom row, left and right stay
    for c, r in dough:
        body.append(circle(195 + c * 110, 465 + (1 - r) * 110, 40, '#FFF1D6', f'stroke="{GOOD}" stroke-width="6"'))
    body.append(tap(195, 575, small=True))
    return body


def g17(page, en):
    before, now = ('happy', 'glad') if en else ('快樂', '高興')
    labels = ['Same', 'Unrelated', 'Opposite'] if en else ['相同', '無關', '相反']
    body = [card(60, 90, 260, 140), text(190, 160, before, 64 if en else 72, GREY), arrow_shape(360, 160, 30, 90, SECONDARY),
            card(400, 90, 260, 140), text(530, 160, now, 64 if en else 72, TEXT)]
    for i, label in enumerate(labels):
        body.append(button(40 + i * 220, 420, 200, 100, label, i == 0, 34 if en else 40))
    body += [tap(222, 508, small=True), check(230, 420)]
    return body


def g18(page, en):
    sentence = ['The circle is', 'left of the square'] if en else ['圓形在', '方形的左邊']
    labels = ['True', 'False'] if en else ['對', '錯']
    body = [card(60, 50, 600, 260), shape('circle', 240, 180, 70, RED), shape('square', 480, 180, 70, BLUE),
            text(360, 360, sentence[0], 46), text(360, 420, sentence[1], 46),
            button(80, 520, 250, 110, labels[0], True, 44), button(390, 520, 250, 110, labels[1], False, 44), tap(305, 615, small=True), check(330, 520)]
    return body


def flanker(count):
    body = [card(60, 110, 600, 240, r=30)]
    step = 520 / count
    for i in range(count):
        x = 60 + 40 + step * (i + 0.5)
        middle = i == count // 2
        body.append(arrow_shape(x, 230, 48 if count == 3 else 36, 90 if middle else 270, PRIMARY if middle else GREY))
    body += [rr(70, 470, 260, 130, 30, CARD, f'stroke="{DIVIDER}" stroke-width="5"'), arrow_shape(200, 535, 36, 270, SECONDARY),
             rr(390, 470, 260, 130, 30, CARD, f'stroke="{GOOD}" stroke-width="6"'), arrow_shape(520, 535, 36, 90, PRIMARY),
             tap(615, 585, small=True), check(640, 470)]
    return body


def g19(page, en):
    return flanker(3)


def g20(page, en):
    if page == 1:
        body = [cookie(360, 220, 120, '#E8B04A')]
        for i, c in enumerate([RED, '#E8B04A', GREEN, BLUE]):
            body.append(circle(150 + i * 140, 530, 52, c, f'stroke="{CARD}" stroke-width="8"'))
        body += [tap(320, 572, small=True), check(340, 480)]
        return body
    body = []
    for i, (x, y) in enumerate(grid_cells(3, 2, 110, 120, 150, 40)):
        body.append(cookie(x + 75, y + 75, 70, GREY if i != 4 else '#E8B04A', '#8A92A3' if i != 4 else '#7A4B2A'))
    body += [tap(425, 440, small=True), check(440, 320)]
    return body


def g21(page, en):
    key, words = ('醫生', ['醫院', '汽車', '蘋果']) if page == 1 else ('醫院', ['醫生', '老師', '香蕉'])
    return [card(210, 40, 300, 120), text(360, 100, key, 64), bubble(160, 420, 95, words[1]), bubble(360, 300, 100, words[0], ring=GOOD),
            bubble(560, 470, 95, words[2]), line([(360, 650), (360, 560)], PRIMARY, 6, dash='2 18', extra='opacity="0.5"'), tap(435, 375, small=True), check(450, 220)]


def g22(page, en):
    body = [card(60, 40, 600, 150), rr(100, 80, 440, 22, 11, DIVIDER), rr(100, 125, 320, 22, 11, DIVIDER)]
    placed = ['一', '石'] if page == 1 else ['一', '石', '三']
    for i in range(4):
        x = 100 + i * 135
        body.append(card(x, 240, 115, 115, CARD if i < len(placed) else '#EEF2FB', r=18, outline=PRIMARY if i == len(placed) else None, width=4))
        if i < len(placed):
            body.append(text(x + 57, 297, placed[i], 70, BAD if page == 2 and i == 2 else TEXT))
    options = ['二', '鳥', '三', '花'] if page == 1 else ['二', '鳥', '', '花']
    for i, ch in enumerate(options):
        x = 100 + i * 135
        body.append(card(x, 430, 115, 115, r=18))
        if ch:
            body.append(text(x + 57, 487, ch, 70))
    if page == 1:
        body += [tap(200, 532, small=True), check(220, 440)]
    else:
        body += [tap(100 + 2 * 135 + 100, 342, small=True), button(470, 590, 190, 84, 'HINT' if en else '提示', False, 38)]
    return body


def g23(page, en):
    return flanker(5)


def g24(page, en):
    body = [card(160, 60, 400, 220), text(360, 170, '紅', 150, BLUE)]
    for i, c in enumerate([BLUE, RED, GREEN, YELLOW]):
        x = 50 + i * 160
        body.append(card(x, 400, 140, 140, c, r=26, outline=GOOD if c == RED else None))
    body += [tap(330, 522, small=True), check(340, 400)]
    return body


def g25(page, en):
    return order_cards('forward')


def g26(page, en):
    return order_cards('reverse')


GAMES = {n: globals()[f'g{n}'] for n in range(1, 27)}
PAGES = [2, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 1, 3, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1]
WORDED = {2, 17, 18}  # game numbers whose pictures show words: a picture per language


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else 'assets/Sprites/help'
    skip = set()
    if '--skip' in sys.argv:
        skip = {int(n) for n in sys.argv[sys.argv.index('--skip') + 1].split(',') if n}
    os.makedirs(out, exist_ok=True)
    for n in range(1, 27):
        if n in skip:
            continue
        for p in range(1, PAGES[n - 1] + 1):
            for en in ([False, True] if n in WORDED else [False]):
                name = f'help_{n}_{p}' + ('_en' if en else '')
                with open(os.path.join(out, name + '.svg'), 'w') as f:
                    f.write(svg(GAMES[n](p, en)))
                print(os.path.join(out, name + '.svg'))


if __name__ == '__main__':
    main()

"""The fight's sprites: the hero with a parasol and in a swimsuit, the puzzle panel, the health
bars, the round clock, the field's cells and cursor and the pattern dot (the monsters are in
monsters.py)."""
import math

from artlib import blank, put, rect, line, disc, stamp, outline, write_sprite, to_rows
from explore import hero_part
from fonts import G3


def scale2(rows):
    out = []
    for r in rows:
        wide = ''.join(c * 2 for c in r)
        out += [wide, wide]
    return out


def canopy(g, cx, top, half, height, phase, colours=('r', 'w')):
    """A striped parasol canopy: a half ellipse whose stripes turn with phase."""
    base = top + height
    for y in range(top, base + 1):
        for x in range(cx - half - 1, cx + half + 2):
            dx, dy = (x - cx) / float(half), (y - base) / float(height)
            d = dx * dx + dy * dy
            if d <= 1.0:
                a = math.atan2(-(y - base) + 0.01, x - cx)
                wedge = int(a / math.pi * 8 + phase / 4.0) % 2
                g[y][x] = colours[wedge]
    # scalloped rim
    for x in range(cx - half, cx + half + 1):
        if (x - cx) % 6 in (2, 3):
            put(g, x, base + 1, g[base][x])


def hero_combat(swim, frame):
    g = blank(64, 56)
    bob = 1 if frame in (1, 2) else 0
    body = scale2(hero_part('right', 0, swim))   # 48 x 48, feet on the last row
    if not swim:
        # the parasol over the shoulder: its pole behind the head, so drawn before the body
        line(g, 30, 44 + bob, 20, 10 + bob, 'k')
        line(g, 31, 44 + bob, 21, 10 + bob, 'k')
    stamp(g, 8, 8 + bob, body)
    if not swim:
        canopy(g, 20, 1 + bob, 19, 9, frame)
        disc(g, 20, 1 + bob, 1.2, 'k')
    else:
        # a swim ring round the waist: its back half behind the body, its stripes turning
        cx, cy = 31.5, 44 + bob
        for y in range(34, 56):
            for x in range(10, 54):
                dx, dy = x - cx, y - cy
                outer = (dx / 15.0) ** 2 + (dy / 5.5) ** 2 <= 1.0
                inner = (dx / 9.0) ** 2 + (dy / 2.2) ** 2 <= 1.0
                if not outer or inner or (dy < 0 and g[y][x] != '.'):
                    continue
                seg = int((math.atan2(dy * 2.7, dx) / math.pi * 4 + frame * 0.5)) % 2
                g[y][x] = 'b' if seg else 'w'
        # a splash at the feet
        for k in range(4):
            x = 12 + k * 12 + frame * 2
            put(g, x % 60 + 2, 53, 'b'); put(g, x % 60 + 3, 52, 'b'); put(g, x % 60 + 4, 53, 'b')
    outline(g, 'k')
    return g


def combat_frame():
    g = blank(48, 88)
    # the field's square: a double line around cells 4..43
    rect(g, 1, 1, 46, 46, 'k', fill=False)
    rect(g, 2, 2, 45, 45, 'b', fill=False)
    rect(g, 3, 3, 44, 44, 'k', fill=False)
    # The field itself is opaque: the monster and the hero step behind the panel during the
    # puzzle, and any of their pixels showing between the cells would read as filled cells.
    rect(g, 4, 4, 43, 43, 'w')
    for i in range(1, 5):     # faint cell corners
        for j in range(1, 5):
            put(g, 4 + 8 * i - 1, 4 + 8 * j - 1, 'b')

    def box(x0, y0, x1, y1, label):
        rect(g, x0, y0, x1, y1, 'k', fill=False)
        rect(g, x0 + 1, y0 + 1, x1 - 1, y1 - 1, 'w')
        rect(g, x0 + 1, y0 + 1, x1 - 1, y0 + 7, 'b')
        x = x0 + 2
        for ch in label:
            stamp(g, x, y0 + 2, [r.replace('#', 'w') for r in G3[ch]])
            x += 4

    box(2, 47, 21, 73, 'NEXT')    # dots at 5..18, 57..70
    box(26, 55, 45, 81, 'HOLD')   # dots at 29..42, 65..78
    return g


def combat_hp(n):
    g = blank(8, 40)
    rect(g, 0, 0, 7, 39, 'k', fill=False)
    for i in range(10):
        y1 = 38 - 4 * i
        y0 = y1 - 2
        if i < n:
            rect(g, 2, y0, 5, y1, 'r')
            put(g, 2, y0, 'w')
        else:
            rect(g, 2, y0, 5, y1, 'b', fill=False)
    return g


def clock(frame):
    g = blank(24, 24)
    if frame == 0:
        disc(g, 11.5, 11.5, 11.5, 'k')
        disc(g, 11.5, 11.5, 10, 'w')
        for k in range(12):
            a = 2 * math.pi * k / 12
            r = 8.5 if k % 3 else 7.5
            for rr in (r, 9):
                put(g, int(round(11.5 + rr * math.sin(a))), int(round(11.5 - rr * math.cos(a))), 'r' if k % 3 == 0 else 'b')
        rect(g, 11, 11, 12, 12, 'k')
    else:
        rect(g, 11, 3, 12, 12, 'k')
        rect(g, 10, 4, 13, 5, 'r')
        put(g, 11, 2, 'r'); put(g, 12, 2, 'r')
    return g


def combat_brick(frame):
    g = blank(8, 8)
    rect(g, 1, 1, 6, 6, 'w', fill=(frame == 0))
    return g


def combat_cursor(frame):
    g = blank(8, 8)
    c = 'b' if frame == 0 else 'r'
    rect(g, 0, 0, 7, 7, c, fill=False)
    for x, y in ((0, 0), (7, 0), (0, 7), (7, 7)):   # heavier corners
        put(g, x + (1 if x == 0 else -1), y, 'k'); put(g, x, y + (1 if y == 0 else -1), 'k')
    return g


def main():
    write_sprite('spr_hero_paras', 14, (64, 56), (32, 56), [hero_combat(False, f) for f in range(4)],
                 ['the hero under a parasol'] * 4)
    write_sprite('spr_hero_swim', 15, (64, 56), (32, 56), [hero_combat(True, f) for f in range(4)],
                 ['the hero in a swimsuit with a swim ring'] * 4)
    write_sprite('spr_combat_hp', 17, (8, 40), (0, 0), [combat_hp(n) for n in range(11)],
                 ['%d of 10 lit' % n for n in range(11)])
    write_sprite('spr_combat_clock', 18, (24, 24), (12, 12), [clock(0), clock(1)], ['face', 'hand, pointing up'])
    write_sprite('spr_combat_brick', 19, (8, 8), (0, 0), [combat_brick(0), combat_brick(1)], ['filled', 'hollow'])
    write_sprite('spr_combat_cursor', 20, (8, 8), (0, 0), [combat_cursor(0), combat_cursor(1)], ['blue', 'red'])
    write_sprite('spr_combat_frame', 21, (48, 88), (0, 0), [combat_frame()], ['field square, NEXT and HOLD boxes'])
    write_sprite('spr_combat_mbrick', 22, (2, 2), (0, 0), [['ww', 'ww']])


if __name__ == '__main__':
    main()

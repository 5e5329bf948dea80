"""The screens: the title and ending pictures, the treasure screen, the twelve treasures, the
menu cursor and the palette swatch."""
import math

from artlib import blank, put, rect, line, disc, stamp, outline, write_sprite, to_rows
from fonts import G5

W = H = 128


def big_text(grid, cx, y, s, scale, fill, edge='k', shadow=None):
    """Text of the 5 x 7 design scaled up, centred on cx, with an outline and an optional shadow."""
    adv = 6 * scale
    x0 = cx - (len(s) * adv - scale) // 2
    layer = blank(W, H)
    for i, ch in enumerate(s):
        g = G5.get(ch)
        if not g:
            continue
        for j, row in enumerate(g):
            for k, c in enumerate(row):
                if c == '#':
                    rect(layer, x0 + i * adv + k * scale, y + j * scale, x0 + i * adv + k * scale + scale - 1,
                         y + j * scale + scale - 1, fill)
    if shadow:
        for yy in range(H):
            for xx in range(W):
                if layer[yy][xx] != '.':
                    put(grid, xx + 1, yy + 2, shadow)
    outline(layer, edge)
    for yy in range(H):
        for xx in range(W):
            if layer[yy][xx] != '.':
                grid[yy][xx] = layer[yy][xx]


def stars(grid, seed, box=(0, 0, W - 1, H - 1), count=40):
    x0, y0, x1, y1 = box
    v = seed
    for _ in range(count):
        v = (v * 1103515245 + 12345) & 0x7FFFFFFF
        x = x0 + (v >> 8) % (x1 - x0 + 1)
        v = (v * 1103515245 + 12345) & 0x7FFFFFFF
        y = y0 + (v >> 8) % (y1 - y0 + 1)
        put(grid, x, y, 'w' if v % 3 else 'b')


def mountains(grid, base, peaks, c='b', snow='w'):
    for px, ph, pw in peaks:
        for y in range(base - ph, base + 1):
            half = (y - (base - ph)) * pw // ph
            for x in range(px - half, px + half + 1):
                put(grid, x, y, c)
            if y - (base - ph) < ph // 4:
                for x in range(px - half, px + half + 1):
                    put(grid, x, y, snow)


def lake(grid, top, bottom):
    rect(grid, 0, top, W - 1, bottom, 'b')
    for y in range(top + 2, bottom, 3):
        for x in range((y * 7) % 11, W, 13):
            rect(grid, x, y, x + 3, y, 'w')


def panel(grid, x0, y0, x1, y1, edge='b'):
    """A light panel that menu text (black and red) reads on."""
    rect(grid, x0 - 2, y0 - 2, x1 + 2, y1 + 2, 'k')
    rect(grid, x0 - 1, y0 - 1, x1 + 1, y1 + 1, edge)
    rect(grid, x0, y0, x1, y1, 'w')


def figure(grid, x, y, scale=1, colour='k'):
    """A small standing hero silhouette, feet at (x, y)."""
    pic = ['..kkkk..', '.kkkkkk.', '.kkkkkk.', '.kkkkkk.', '..kkkk..', '.kkkkkk.', 'kkkkkkkk', 'k.kkkk.k',
           '..kkkk..', '..k..k..', '..k..k..', '.kk..kk.']
    for j, row in enumerate(pic):
        for i, c in enumerate(row):
            if c == 'k':
                rect(grid, x - 4 * scale + i * scale, y - 12 * scale + j * scale,
                     x - 4 * scale + i * scale + scale - 1, y - 12 * scale + j * scale + scale - 1, colour)


def title_scene(logo_y):
    g = blank(W, H, 'k')
    stars(g, 7, (0, 0, W - 1, 100), 40)
    mountains(g, 110, [(14, 14, 16), (44, 18, 20), (84, 16, 18), (116, 13, 14)])
    lake(g, 111, 127)
    disc(g, 112, 60, 5, 'w')         # the moon
    disc(g, 114, 58, 4, 'k')
    big_text(g, 64, logo_y, 'TARN', 3, 'r', 'k', shadow='b')
    big_text(g, 64, logo_y + 25, 'WHISTLE', 2, 'w', 'k', shadow='b')
    return g


def frame_title():
    g = title_scene(54)
    panel(g, 4, 16, 124, 47)
    return g


def frame_options(warning):
    g = blank(W, H, 'k')
    stars(g, 11, (0, 0, W - 1, 70), 30)
    big_text(g, 64, 6, 'TARN', 3, 'r', 'k', shadow='b')
    big_text(g, 64, 31, 'WHISTLE', 2, 'w', 'k', shadow='b')
    mountains(g, 66, [(14, 12, 14), (112, 14, 16)])
    panel(g, 4, 76, 124, 123, 'r' if warning else 'b')
    if warning:  # hazard stripes above the question
        for x in range(0, W, 8):
            rect(g, x, 64, x + 3, 69, 'r')
        big_text(g, 64, 50, '!', 1, 'r', 'k')
    return g


def frame_repeat():
    # Backdrop of the REPEAT list and the monster pages: a framed stage for the portrait at the
    # top, the name and subtitle rows below, all light so black, red and blue text reads.
    g = blank(W, H, 'w')
    for y in range(H):
        for x in range(W):
            if (x + y) % 4 == 0 and (y < 2 or y > H - 3 or x < 2 or x > W - 3):
                g[y][x] = 'b'
    rect(g, 0, 0, W - 1, H - 1, 'b', fill=False)
    # The stage's posts either side of both portrait places (x 28-99), stopping above the list
    # rows, the name and the subtitle (y 68 on), which read on plain white.
    for x in (26, 101):
        rect(g, x, 0, x, 63, 'b')
    for x in (27, 100):
        rect(g, x, 0, x, 63, 'k')
    for x in range(4, 24, 4):                  # curtains either side
        rect(g, x, 0, x + 1, 60 - x, 'r')
        rect(g, W - 1 - x - 1, 0, W - 1 - x, 60 - x, 'r')
    return g


def frame_ending(n):
    g = blank(W, H, 'k')
    if n == 0:    # sunrise over the mountains, the hero on the ridge
        for y in range(H):          # the sky brightens toward the horizon, dithered bands
            for x in range(W):
                band = y // 12
                c = 'b' if band < 3 else ('r' if band < 6 else 'w')
                if band in (2, 5) and (x + y) % 2:
                    c = 'r' if band == 2 else 'w'
                g[y][x] = c
        disc(g, 64, 92, 20, 'w')
        disc(g, 64, 92, 21, 'r', ring=True)
        mountains(g, 127, [(16, 40, 34), (112, 46, 36)], 'k', 'k')
        rect(g, 0, 100, W - 1, H - 1, 'k')
        for x in range(30, 98):      # the ridge the hero stands on
            for y in range(96 + abs(x - 64) // 6, 101):
                put(g, x, y, 'k')
        figure(g, 64, 97, 2, 'k')
    elif n == 1:  # walking home down a long road, trees along it, the house at its end
        stars(g, 3, (0, 0, W - 1, 50), 30)
        rect(g, 0, 60, W - 1, H - 1, 'b')
        for y in range(60, H):
            half = (y - 60) * 44 // 67 + 1
            for x in range(64 - half, 64 + half + 1):
                put(g, x, y, 'w')
            put(g, 64 - half - 1, y, 'k'); put(g, 64 + half + 1, y, 'k')
        y, step = 64, 2
        while y < H:                              # centre dashes, longer toward us
            rect(g, 64, y, 64, min(y + step, H - 1), 'k')
            y += step * 2
            step += 1
        for k, (d, side) in enumerate(((6, -1), (14, 1), (26, -1), (42, 1), (62, -1))):
            ty = 60 + d                           # trees, larger toward us
            size = 1 + d // 12
            tx = 64 + side * ((ty - 60) * 44 // 67 + 6 + size * 2)
            rect(g, tx, ty - size * 2, tx, ty, 'k')
            disc(g, tx, ty - size * 3, size + 1, 'r')
            disc(g, tx, ty - size * 3, size + 1, 'k', ring=True)
        rect(g, 58, 52, 70, 60, 'w')              # the house on the horizon
        for i in range(7):
            rect(g, 57 + i, 52 - i, 71 - i, 52 - i, 'r')
        rect(g, 63, 56, 65, 60, 'k')
        figure(g, 60, 116, 2, 'k')
    elif n == 2:  # the beach: sun, waves and a parasol
        rect(g, 0, 0, W - 1, 79, 'b')
        disc(g, 98, 24, 12, 'w')
        rect(g, 0, 58, W - 1, 58, 'w')            # the horizon
        for y in range(62, 80, 4):
            for x in range(0, W, 8):
                rect(g, x + (y // 4) % 2 * 4, y, x + (y // 4) % 2 * 4 + 3, y + 1, 'w')
        rect(g, 0, 80, W - 1, H - 1, 'w')
        for x in range(0, W, 6):
            put(g, x + 2, 96 + x % 5, 'r')
        for y in range(52, 71):                   # the parasol: striped canopy on a pole
            for x in range(14, 75):
                dx, dy = (x - 44) / 30.0, (y - 70) / 18.0
                if dx * dx + dy * dy <= 1.0 and y <= 70:
                    wedge = int((math.atan2(-(y - 70) + 0.01, x - 44) / math.pi) * 6)
                    g[y][x] = 'r' if wedge % 2 else 'w'
                elif dx * dx + dy * dy <= 1.12 and y <= 70:
                    g[y][x] = 'k'
        for y in range(70, 111):
            put(g, 44, y, 'k'); put(g, 45, y, 'k')
        figure(g, 76, 112, 2, 'k')
    elif n == 3:  # the open chest of every treasure
        for k in range(16):
            a = math.pi * 2 * k / 16
            line(g, 64, 60, int(64 + 90 * math.cos(a)), int(60 + 90 * math.sin(a)), 'b' if k % 2 else 'k')
        rect(g, 30, 72, 97, 112, 'r')
        rect(g, 30, 72, 97, 112, 'k', fill=False)
        rect(g, 30, 84, 97, 86, 'b')
        rect(g, 58, 80, 69, 92, 'w')
        rect(g, 62, 84, 65, 88, 'k')
        for i, (x, y) in enumerate(((40, 64), (54, 60), (68, 58), (84, 64), (48, 68), (76, 68))):
            disc(g, x, y, 5, 'w' if i % 2 else 'm')
            disc(g, x, y, 5, 'k', ring=True)
        rect(g, 28, 50, 99, 52, 'r')               # the lid thrown back
        rect(g, 32, 42, 95, 50, 'r')
        rect(g, 32, 42, 95, 52, 'k', fill=False)
    else:         # night again: the lake, the moon and a small fire
        stars(g, 23, (0, 0, W - 1, 80), 60)
        disc(g, 30, 26, 10, 'w')
        mountains(g, 90, [(90, 30, 34), (40, 20, 30)])
        lake(g, 91, 127)
        for k in range(5):
            line(g, 64, 100, 58 + 3 * k, 108, 'r')
        disc(g, 64, 97, 3, 'w')
        figure(g, 80, 108, 1, 'k')
    return g


# ---------------------------------------------------------------------------------------------
# The treasure screen: an iris opens on a great chest (0-7), the chest waits (8), its lid rises
# with light spilling out (9-13), and it stands open under rays where the treasure rests (14).


def chest_scene(lid, rays):
    g = blank(W, H, 'k')
    if rays:
        for k in range(24):
            a = math.pi * 2 * k / 24
            if k % 2 == 0:
                continue
            for r in range(20, 20 + rays):
                put(g, int(64 + r * math.cos(a)), int(32 + r * math.sin(a)), 'b')
    rect(g, 0, 112, W - 1, H - 1, 'b')            # the floor
    for x in range(0, W, 16):
        rect(g, x, 112, x, H - 1, 'k')
    # the body
    rect(g, 32, 80, 95, 111, 'r')
    rect(g, 32, 80, 95, 111, 'k', fill=False)
    for x in (40, 86):
        rect(g, x, 80, x + 1, 111, 'b')
    rect(g, 58, 82, 69, 95, 'w')                   # the lock
    rect(g, 58, 82, 69, 95, 'k', fill=False)
    rect(g, 63, 86, 64, 91, 'k')
    if lid < 0:                                    # open: the lid thrown back, light pouring out
        disc(g, 64, 32, 18, 'b', ring=True)
        rect(g, 34, 52, 93, 79, 'w')
        for x in range(34, 94, 6):
            line(g, x, 66, 64 + (x - 64) * 2, 52, 'b')
        rect(g, 32, 48, 95, 55, 'r')
        rect(g, 32, 48, 95, 55, 'k', fill=False)
        rect(g, 34, 64, 93, 66, 'k')
        for x in (40, 86):
            rect(g, x, 49, x + 1, 54, 'b')
        return g
    if lid > 0:                                    # light from the gap
        rect(g, 34, 80 - lid, 93, 79, 'w')
    # the lid, raised by `lid` pixels
    top = 64 - lid
    rect(g, 32, top, 95, top + 15, 'r')
    rect(g, 36, top - 4, 91, top, 'r')
    rect(g, 32, top, 95, top + 15, 'k', fill=False)
    line(g, 36, top - 4, 91, top - 4, 'k')
    line(g, 32, top, 36, top - 4, 'k')
    line(g, 95, top, 91, top - 4, 'k')
    for x in (40, 86):
        rect(g, x, top - 3, x + 1, top + 14, 'b')
    return g


def treasure_frames():
    frames = []
    full = chest_scene(0, 0)
    for i in range(8):
        r = 8 + i * 9
        g = blank(W, H, 'k')
        for y in range(H):
            for x in range(W):
                if (x - 64) ** 2 + (y - 72) ** 2 <= r * r:
                    g[y][x] = full[y][x]
        disc(g, 64, 72, r, 'w', ring=True)
        frames.append(g)
    frames.append(full)
    for i in range(5):
        frames.append(chest_scene(3 + 4 * i, 4 + 6 * i))
    frames.append(chest_scene(-1, 44))
    return frames


# ---------------------------------------------------------------------------------------------
# The twelve treasures, 32 x 32, drawn about the centre, each with a black outline.

def finish(g):
    outline(g, 'k')
    return g


def t_crown():
    g = blank(32, 32)
    rect(g, 6, 14, 25, 23, 'r')
    for x in (6, 15, 25):
        line(g, x, 14, x, 6, 'r')
    for i in range(5):
        line(g, 6 + i, 14 - i, 6 + i, 14, 'r'); line(g, 25 - i, 14 - i, 25 - i, 14, 'r')
        line(g, 13 + i // 2, 14 - i, 18 - i // 2, 14 - i, 'r')
    rect(g, 6, 20, 25, 21, 'w')
    for x in (9, 15, 22):
        rect(g, x, 16, x + 1, 17, 'b')
    for x in (6, 15, 25):
        disc(g, x + 0.5, 5.5, 1.6, 'w')
    return finish(g)


def t_key():
    g = blank(32, 32)
    disc(g, 9.5, 15.5, 6, 'w'); disc(g, 9.5, 15.5, 2.5, '.')
    rect(g, 14, 14, 27, 17, 'w')
    rect(g, 22, 18, 23, 22, 'w'); rect(g, 26, 18, 27, 21, 'w')
    put(g, 8, 13, 'b')
    return finish(g)


def t_sword():
    g = blank(32, 32)
    for i in range(17):
        rect(g, 9 + i, 22 - i, 10 + i, 23 - i, 'w')
    for i in range(8):
        put(g, 4 + i, 17 + i, 'b'); put(g, 5 + i, 17 + i, 'b')
    line(g, 3, 28, 8, 23, 'r'); line(g, 4, 28, 9, 23, 'r'); line(g, 3, 27, 8, 22, 'r')
    disc(g, 2.5, 29.5, 1.5, 'b')
    return finish(g)


def t_shield():
    g = blank(32, 32)
    for y in range(5, 28):
        half = 11 if y < 16 else int(11 * math.cos((y - 16) / 12.5 * math.pi / 2))
        for x in range(16 - half, 16 + half):
            put(g, x, y, 'b')
    rect(g, 14, 6, 17, 26, 'w'); rect(g, 6, 12, 25, 15, 'w')
    disc(g, 15.5, 13.5, 3, 'r')
    return finish(g)


def t_gem():
    g = blank(32, 32)
    for y in range(8, 14):
        half = 6 + (y - 8)
        for x in range(16 - half, 16 + half):
            put(g, x, y, 'b' if (x + y) % 5 else 'w')
    for y in range(14, 27):
        half = 12 - (y - 14)
        for x in range(16 - half, 16 + half):
            put(g, x, y, 'b')
    line(g, 4, 13, 27, 13, 'w')
    line(g, 11, 8, 15, 26, 'w'); line(g, 20, 8, 16, 26, 'w')
    rect(g, 12, 9, 13, 10, 'w')
    return finish(g)


def t_ring():
    g = blank(32, 32)
    disc(g, 15.5, 19.5, 9, 'w'); disc(g, 15.5, 19.5, 6, '.')
    for y in range(3, 11):
        half = 4 - abs(y - 7) // 1 if y >= 7 else 4
        for x in range(16 - half, 16 + half):
            put(g, x, y, 'r')
    rect(g, 13, 10, 18, 11, 'w')
    put(g, 14, 5, 'w')
    return finish(g)


def t_potion():
    g = blank(32, 32)
    disc(g, 15.5, 20.5, 9, 'w')
    for y in range(20, 30):
        for x in range(32):
            if g[y][x] == 'w' and y > 19:
                g[y][x] = 'r'
    rect(g, 13, 6, 18, 12, 'w')
    rect(g, 12, 3, 19, 5, 'b')
    rect(g, 10, 16, 11, 18, 'b')
    put(g, 17, 24, 'w'); put(g, 12, 26, 'w')
    return finish(g)


def t_book():
    g = blank(32, 32)
    rect(g, 6, 5, 25, 27, 'r')
    rect(g, 8, 7, 25, 25, 'w')
    rect(g, 6, 5, 9, 27, 'b')
    rect(g, 12, 10, 22, 12, 'r')
    for y in (15, 18, 21):
        rect(g, 12, y, 22, y, 'k')
    return finish(g)


def t_whistle():
    g = blank(32, 32)
    disc(g, 18.5, 18.5, 7, 'w')
    rect(g, 4, 12, 18, 17, 'w')
    rect(g, 14, 12, 17, 13, '.')
    disc(g, 18.5, 18.5, 3, 'b')
    disc(g, 6.5, 25.5, 3, 'r', ring=True)
    line(g, 8, 22, 12, 18, 'r')
    for k in range(3):
        line(g, 22 + 2 * k, 10 - k, 24 + 2 * k, 6 - k, 'b')
    return finish(g)


def t_lantern():
    g = blank(32, 32)
    rect(g, 10, 9, 21, 25, 'b')
    rect(g, 12, 11, 19, 23, 'w')
    disc(g, 15.5, 18, 2.5, 'r')
    rect(g, 8, 7, 23, 8, 'b'); rect(g, 8, 26, 23, 27, 'b')
    disc(g, 15.5, 4.5, 3, 'b', ring=True)
    return finish(g)


def t_compass():
    g = blank(32, 32)
    disc(g, 15.5, 16.5, 12, 'b')
    disc(g, 15.5, 16.5, 9.5, 'w')
    for i in range(7):
        rect(g, 15 - i // 3, 8 + i, 16 + i // 3, 8 + i, 'r')
        rect(g, 15 - i // 3, 25 - i, 16 + i // 3, 25 - i, 'k')
    rect(g, 14, 2, 17, 4, 'b')
    return finish(g)


def t_star():
    g = blank(32, 32)
    pts = []
    for k in range(10):
        a = -math.pi / 2 + k * math.pi / 5
        r = 13 if k % 2 == 0 else 5.5
        pts.append((15.5 + r * math.cos(a), 16.5 + r * math.sin(a)))
    for y in range(32):
        for x in range(32):
            inside = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y + 0.5) != (yj > y + 0.5) and x + 0.5 < (xj - xi) * (y + 0.5 - yi) / (yj - yi) + xi:
                    inside = not inside
                j = i
            if inside:
                g[y][x] = 'r'
    disc(g, 15.5, 16.5, 3, 'w')
    return finish(g)


def t_unknown():
    g = blank(32, 32)
    for k in range(24):
        if k % 2 == 0:
            a = 2 * math.pi * k / 24
            for r in (12, 13):
                put(g, int(round(15.5 + r * math.cos(a))), int(round(15.5 + r * math.sin(a))), 'b')
    q = ['.###.', '#...#', '....#', '...#.', '..#..', '.....', '..#..']
    for j, row in enumerate(q):
        for i, c in enumerate(row):
            if c == '#':
                rect(g, 11 + 2 * i, 8 + 2 * j, 12 + 2 * i, 9 + 2 * j, 'w')
    return finish(g)


TREASURES = [('the crown', t_crown), ('the key', t_key), ('the sword', t_sword), ('the shield', t_shield),
             ('the gem', t_gem), ('the ring', t_ring), ('the potion', t_potion), ('the book', t_book),
             ('the whistle', t_whistle), ('the lantern', t_lantern), ('the compass', t_compass),
             ('the star', t_star), ('not found yet', t_unknown)]


def cursor_menu():
    arrow = ['k....', 'wk...', 'wwk..', 'wwwk.', 'wwk..', 'wk...', 'k....']
    frames = []
    for dx in (0, 1, 2, 2, 1, 0):
        g = blank(8, 8)
        stamp(g, dx, 0, arrow)
        frames.append(g)
    return frames


def palette_swatch():
    g = blank(16, 16)
    rect(g, 1, 0, 14, 15, 'w')
    rect(g, 0, 1, 15, 14, 'w')
    return g


def main():
    title = [frame_title(), frame_options(False), frame_options(True), frame_repeat()]
    title += [frame_ending(n) for n in range(5)]
    write_sprite('spr_title', 5, (W, H), (0, 0), title,
                 ['title, menu panel at y 16-47', 'options, panel at y 76-123', 'reset question, panel at y 76-123',
                  'REPEAT list and monster pages', 'ending: sunrise', 'ending: the road home', 'ending: the beach',
                  'ending: the treasures', 'ending: night by the lake'])
    write_sprite('spr_treasure_screen', 1, (W, H), (0, 0), treasure_frames(),
                 ['opening'] * 8 + ['waiting'] + ['reveal'] * 5 + ['open'])
    write_sprite('spr_treasures', 13, (32, 32), (16, 16), [f() for _, f in TREASURES], [n for n, _ in TREASURES])
    write_sprite('spr_cursor_menu', 12, (8, 8), (0, 0), cursor_menu())
    write_sprite('spr_palette', 10, (16, 16), (8, 8), [palette_swatch()], ['the swatch, tinted by the palette'])


if __name__ == '__main__':
    main()

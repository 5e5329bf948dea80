"""The twenty monsters of spr_monsters: per monster a figure of four 24 x 24 animation parts in the
frame's top-left 48 x 48 and a 72 x 64 portrait at (56, 0). Each monster is drawn once, in the
portrait's coordinates, and rendered at full size for the portrait and at a third for the figure
parts. The rest of each frame stays empty: the fighting data (monsters.data) is stamped there when
the art is converted."""
import math

from artlib import blank, put, outline, stamp, write_sprite
from fonts import G3

FIG = 0.32   # the figure's scale against the portrait


class Canvas:
    """A grid with a transform from the portrait's coordinates (72 x 64) to its pixels."""

    def __init__(self, w, h, s, ox, oy, t):
        self.g = blank(w, h)
        self.w, self.h, self.s, self.ox, self.oy, self.t = w, h, s, ox, oy, t
        self.big = s > 0.5

    def X(self, x):
        return self.ox + x * self.s

    def Y(self, y):
        return self.oy + y * self.s

    def _box(self, x0, y0, x1, y1):
        return (max(0, int(math.floor(min(x0, x1))) - 1), max(0, int(math.floor(min(y0, y1))) - 1),
                min(self.w - 1, int(math.ceil(max(x0, x1))) + 1), min(self.h - 1, int(math.ceil(max(y0, y1))) + 1))

    def dot(self, x, y, c):
        put(self.g, int(math.floor(self.X(x))), int(math.floor(self.Y(y))), c)

    def ell(self, cx, cy, rx, ry, c):
        X, Y, RX, RY = self.X(cx), self.Y(cy), rx * self.s, ry * self.s
        if RX < 0.6 and RY < 0.6:
            return self.dot(cx, cy, c)
        RX, RY = max(RX, 0.5), max(RY, 0.5)
        if RX < 3 and RY < 3:   # small: snapped to half pixels so that it comes out even
            X, Y, RX, RY = round(X * 2) / 2.0, round(Y * 2) / 2.0, max(0.5, round(RX * 2) / 2.0), max(0.5, round(RY * 2) / 2.0)
        a, b, e, f = self._box(X - RX, Y - RY, X + RX, Y + RY)
        for py in range(b, f + 1):
            for px in range(a, e + 1):
                dx, dy = (px + 0.5 - X) / RX, (py + 0.5 - Y) / RY
                if dx * dx + dy * dy <= 1.0:
                    self.g[py][px] = c

    def poly(self, pts, c):
        P = [(self.X(x), self.Y(y)) for x, y in pts]
        a, b, e, f = self._box(min(p[0] for p in P), min(p[1] for p in P), max(p[0] for p in P), max(p[1] for p in P))
        for py in range(b, f + 1):
            yc = py + 0.5
            xs = []
            for i in range(len(P)):
                (x0, y0), (x1, y1) = P[i], P[(i + 1) % len(P)]
                if (y0 <= yc < y1) or (y1 <= yc < y0):
                    xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for k in range(0, len(xs) - 1, 2):
                for px in range(a, e + 1):
                    if xs[k] <= px + 0.5 < xs[k + 1]:
                        self.g[py][px] = c

    def rect(self, x0, y0, x1, y1, c):
        self.poly([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], c)

    def seg(self, x0, y0, x1, y1, w, c):
        X0, Y0, X1, Y1 = self.X(x0), self.Y(y0), self.X(x1), self.Y(y1)
        hw = max(w * self.s / 2.0, 0.5)
        a, b, e, f = self._box(min(X0, X1) - hw, min(Y0, Y1) - hw, max(X0, X1) + hw, max(Y0, Y1) + hw)
        dx, dy = X1 - X0, Y1 - Y0
        L = dx * dx + dy * dy
        for py in range(b, f + 1):
            for px in range(a, e + 1):
                qx, qy = px + 0.5, py + 0.5
                u = 0.0 if L == 0 else max(0.0, min(1.0, ((qx - X0) * dx + (qy - Y0) * dy) / L))
                ex, ey = qx - (X0 + u * dx), qy - (Y0 + u * dy)
                if ex * ex + ey * ey <= hw * hw:
                    self.g[py][px] = c

    def path(self, pts, w, c):
        for p, q in zip(pts, pts[1:]):
            self.seg(p[0], p[1], q[0], q[1], w, c)

    def text(self, x, y, s, c):
        """3 x 5 letters, portrait only, at a pixel position."""
        if not self.big:
            return
        px = int(self.X(x))
        for ch in s:
            stamp(self.g, px, int(self.Y(y)), [r.replace('#', c) for r in G3[ch]])
            px += 4

    def speckle(self, inside, colours, seed):
        """Sprinkles colours over the pixels of colour `inside`, the same way every time."""
        for py in range(self.h):
            for px in range(self.w):
                if self.g[py][px] == inside:
                    hsh = (px * 73856093 ^ py * 19349663 ^ seed * 83492791) & 0xFFFF
                    k = hsh % 9
                    if k < len(colours):
                        self.g[py][px] = colours[k]


def eyes(c, x0, x1, y, r, look=(0, 0)):
    for x in (x0, x1):
        c.ell(x, y, r, r * 1.15, 'w')
        c.ell(x + look[0], y + look[1], r * 0.5, r * 0.6, 'k')


# ---------------------------------------------------------------------------------------------
# The monsters, each drawn in the portrait's 72 x 64 space; t is the animation step (0 in the
# portrait), the figure parts run 0..3.

def ghost(c, t):
    sway = [0, 1.5, 0, -1.5][t]
    bottom = 58
    c.poly([(60, 30), (70, 40 + sway), (68, 44 + sway), (58, 40)], 'b')   # floating arms
    c.poly([(12, 30), (2, 40 - sway), (4, 44 - sway), (14, 40)], 'w')
    # a sheet: its shaded side first, the lit part over it
    for colour, right in (('b', 0), ('w', 5 if c.big else 0)):
        c.ell(36 - right / 2.0, 28, 24 - right / 2.0, 22 - right / 4.0, colour)
        c.rect(12, 28, 60 - right, bottom - 4, colour)
        for k in range(5):   # the wavy hem
            if 16.8 + k * 9.6 + sway < 60 - right:
                c.ell(16.8 + k * 9.6 + sway, bottom - 4, 4.9, 5, colour)
    c.ell(27, 26, 4.5, 7, 'k')
    c.ell(45, 26, 4.5, 7, 'k')
    if c.big:
        c.ell(26, 23, 1.5, 2, 'w'); c.ell(44, 23, 1.5, 2, 'w')
    c.ell(36, 41, 4, 5 + (t % 2), 'k')


def spider(c, t):
    lift = [0, 2, 0, -2][t]
    for k, (kx, ky, fx, fy) in enumerate([(16, 10, 3, 58), (8, 22, 1, 60), (6, 34, 8, 62), (12, 44, 16, 62)]):
        d = lift if k % 2 else -lift
        c.path([(30, 34), (kx, ky + d), (fx, fy)], 3, 'k')
        c.path([(42, 34), (72 - kx, ky - d), (72 - fx, fy)], 3, 'k')
    c.ell(36, 46, 14, 11, 'r')                    # abdomen
    if c.big:
        c.ell(36, 50, 6, 4, 'w')
        c.ell(30, 42, 3, 2, 'w')
    c.ell(36, 28, 13, 11, 'k')                    # head
    eyes(c, 30, 42, 27, 4.5, look=(0, 1))
    if c.big:
        for x in (30, 42):   # eyelashes
            c.seg(x - 4, 22, x - 6, 19, 1, 'k'); c.seg(x, 21.5, x, 18, 1, 'k'); c.seg(x + 4, 22, x + 6, 19, 1, 'k')
        c.ell(24, 33, 2.5, 1.5, 'r'); c.ell(48, 33, 2.5, 1.5, 'r')    # blush
        c.seg(33, 35, 36, 37, 1, 'w'); c.seg(36, 37, 39, 35, 1, 'w')
    c.poly([(36, 16), (26, 9), (26, 21)], 'r')    # a bow
    c.poly([(36, 16), (46, 9), (46, 21)], 'r')
    c.ell(36, 16, 2.5, 2.5, 'w' if c.big else 'r')


def bedbug(c, t):
    step = [0, 1.5, 0, -1.5][t]
    for k, y in enumerate((38, 46, 54)):          # six legs
        d = step if k % 2 else -step
        c.path([(20, y), (8, y + 4 + d), (5, y + 9 + d)], 3, 'k')
        c.path([(52, y), (64, y + 4 - d), (67, y + 9 - d)], 3, 'k')
    c.ell(36, 46, 20, 15, 'r')                    # flat round body
    if c.big:
        c.seg(36, 34, 36, 60, 1, 'k')
        c.ell(28, 44, 4, 6, 'w')
        for k in range(3):
            c.seg(20 + k, 50 + 3 * k, 52 - k, 50 + 3 * k, 1, 'k')
    c.ell(36, 27, 13, 10, 'r')                    # head
    c.path([(30, 18), (24, 10), (18, 9)], 2, 'k')  # antennae
    c.path([(42, 18), (48, 10), (54, 9)], 2, 'k')
    # a striped nightcap with its tip drooping over one side
    c.poly([(23, 22), (49, 22), (40, 6), (58, 12), (60, 20), (56, 20), (44, 14)], 'b')
    if c.big:
        c.seg(25, 21, 47, 21, 3, 'w')
        c.seg(38, 12, 44, 16, 1.5, 'w')
    c.ell(59, 21, 3.5, 3.5, 'w')
    # woeful eyes: drooping brows, a tear
    c.ell(31, 29, 3, 3.5, 'w'); c.ell(41, 29, 3, 3.5, 'w')
    c.ell(31, 30.5, 1.5, 2, 'k'); c.ell(41, 30.5, 1.5, 2, 'k')
    c.seg(26, 27, 33, 23, 1.5, 'k'); c.seg(46, 27, 39, 23, 1.5, 'k')
    c.ell(29, 35, 1.5, 2.5, 'b')
    if c.big:
        c.seg(32, 36, 36, 34, 1, 'k'); c.seg(36, 34, 40, 36, 1, 'k')


def gamedev(c, t):
    wave = [0, -3, 0, -1][t]
    # a hoodie: shoulders and body
    c.poly([(12, 64), (16, 44), (28, 38), (44, 38), (56, 44), (60, 64)], 'b')
    if c.big:
        c.seg(36, 44, 36, 64, 1, 'k')
        c.seg(31, 40, 31, 52, 1, 'w'); c.seg(41, 40, 41, 52, 1, 'w')   # hood strings
    # one arm raised high, holding a game pad up in triumph
    c.path([(56, 46), (64, 34), (62, 20 + wave)], 6, 'b')
    c.rect(54, 12 + wave, 70, 20 + wave, 'k')
    c.ell(55, 16 + wave, 3, 4, 'k'); c.ell(69, 16 + wave, 3, 4, 'k')
    if c.big:
        c.dot(57, 15 + wave, 'r'); c.dot(66, 15 + wave, 'w'); c.dot(68, 17 + wave, 'w')
    # head, hair, a crown
    c.ell(36, 28, 12, 13, 'w')
    c.poly([(24, 24), (26, 16), (36, 13), (46, 16), (48, 24), (44, 19), (30, 19)], 'k')
    c.poly([(26, 15), (26, 4), (31, 9), (36, 2), (41, 9), (46, 4), (46, 15)], 'r')
    if c.big:
        c.dot(36, 9, 'w'); c.dot(30, 12, 'w'); c.dot(42, 12, 'w')
    # smug glasses and grin
    c.rect(27, 25, 34, 30, 'k'); c.rect(38, 25, 45, 30, 'k'); c.seg(34, 26, 38, 26, 1, 'k')
    if c.big:
        c.rect(29, 26, 33, 28, 'b'); c.rect(40, 26, 44, 28, 'b')
        c.poly([(29, 34), (43, 33), (40, 37), (32, 37)], 'k')
        c.seg(31, 34, 41, 34, 1, 'w')
    else:
        c.seg(31, 35, 41, 34, 2, 'k')


def ballot(c, t):
    hop = [0, -1.5, 0, 0][t]
    c.seg(24, 54, 22, 62, 4, 'k'); c.seg(48, 54, 50, 62, 4, 'k')   # little legs
    c.rect(10, 26 + hop, 62, 56 + hop, 'b')        # the ballot box
    c.rect(10, 20 + hop, 62, 27 + hop, 'w')        # its lid
    c.rect(22, 22 + hop, 50, 25 + hop, 'k')        # the slot
    # a crumpled slip stuffed in crooked, its mark in the wrong box
    c.poly([(26, 24 + hop), (30, 2 + hop), (50, 6 + hop), (44, 24 + hop)], 'w')
    if c.big:
        c.rect(33, 8, 37, 12, 'k'); c.rect(34, 9, 36, 11, 'w')
        c.rect(32, 15, 36, 19, 'k'); c.rect(33, 16, 35, 18, 'w')
        c.seg(40, 9, 46, 10, 1, 'b'); c.seg(39, 16, 44, 17, 1, 'b')
        c.seg(30, 14, 34, 20, 1.5, 'r'); c.seg(34, 20, 44, 4, 1.5, 'r')   # the careless tick
        c.text(25, 44, 'VOTE', 'w')
    else:
        c.seg(32, 14, 42, 6, 2, 'r')
    # blank eyes and an open mouth: thoughtless
    c.ell(24, 36 + hop, 4, 4, 'w'); c.ell(48, 36 + hop, 4, 4, 'w')
    c.ell(24, 36 + hop, 1, 1, 'k'); c.ell(48, 36 + hop, 1, 1, 'k')
    c.ell(36, (40 if c.big else 44) + hop, 3, 2.5, 'k')


def skull(c, t):
    nod = [0, 1, 0, 1][t]
    # a stooped skeleton leaning on a cane: spine, ribs, pelvis
    c.path([(58, 20), (60, 64)], 3, 'k')
    c.path([(58, 20), (54, 15), (49, 17)], 3, 'k')
    c.path([(30, 40), (34, 50), (34, 60)], 3, 'w')
    for k in range(4):
        y = 44 + 4 * k
        w = 11 - k
        c.path([(33, y), (33 - w, y + 1), (33 - w - 1, y + 4)], 2, 'w')
        c.path([(33, y), (33 + w, y + 1), (33 + w + 1, y + 4)], 2, 'w')
    c.ell(34, 61, 9, 4, 'w')
    c.path([(26, 62), (24, 64)], 3, 'w'); c.path([(42, 62), (44, 64)], 3, 'w')
    c.path([(40, 44), (50, 38), (56, 22)], 3, 'w')    # arm to the cane
    c.ell(56, 21, 3, 3, 'w')
    # the skull, bowed a little
    c.ell(30, 22 + nod, 18, 17, 'w')
    c.rect(20, 32 + nod, 40, 42 + nod, 'w')
    c.ell(23, 22 + nod, 5, 6, 'k'); c.ell(37, 22 + nod, 5, 6, 'k')
    c.poly([(30, 28 + nod), (27, 34 + nod), (33, 34 + nod)], 'k')
    if c.big:
        for x in range(22, 40, 3):
            c.seg(x, 37 + nod, x, 42 + nod, 1, 'k')
        c.seg(21, 37 + nod, 39, 37 + nod, 1, 'k')
        c.path([(38, 6), (34, 11), (37, 14)], 1, 'k')     # a crack
        c.ell(23, 23 + nod, 1.5, 1.5, 'b'); c.ell(37, 23 + nod, 1.5, 1.5, 'b')
    else:
        c.seg(22, 38 + nod, 38, 38 + nod, 2, 'k')


def scarecrow(c, t):
    flap = [0, 1.5, 0, -1.5][t]
    c.rect(33, 30, 39, 64, 'k')                     # the pole
    c.poly([(2, 30 + flap), (70, 30 - flap), (70, 38 - flap), (2, 38 + flap)], 'r')   # the arms' sleeves
    if c.big:
        c.seg(20, 30, 20, 38, 1, 'k'); c.seg(52, 30, 52, 38, 1, 'k')  # patches
        c.rect(10, 31, 15, 36, 'b'); c.rect(55, 31, 60, 36, 'b')
    for k in range(3):                              # straw at the cuffs
        c.seg(2, 34 + flap, -3, 28 + 6 * k + flap, 2, 'w')
        c.seg(70, 34 - flap, 75, 28 + 6 * k - flap, 2, 'w')
    c.poly([(22, 30), (50, 30), (54, 52), (18, 52)], 'r')     # the shirt
    if c.big:
        c.rect(30, 40, 37, 46, 'b')
        c.seg(36, 30, 36, 52, 1, 'k')
        for k in range(4):
            c.seg(22 + 8 * k, 52, 20 + 8 * k, 57, 2, 'w')
    # a sack head with button eyes and a stitched mouth
    c.ell(36, 20, 12, 12, 'w')
    c.ell(31, 18, 2.5, 2.5, 'k'); c.ell(41, 18, 2.5, 2.5, 'k')
    c.seg(29, 26, 43, 26, 1.5, 'k')
    if c.big:
        for x in range(30, 44, 3):
            c.seg(x, 24, x, 28, 1, 'k')
        c.dot(31, 17, 'w'); c.dot(41, 17, 'w')
        c.seg(24, 30, 48, 30, 2, 'k')   # the string at the neck
    # a wide straw hat
    c.poly([(10, 12), (62, 12), (58, 8), (14, 8)], 'b')
    c.poly([(24, 9), (26, -2), (46, -2), (48, 9)], 'b')
    if c.big:
        c.seg(25, 5, 47, 5, 2, 'r')


def exhaust(c, t):
    drift = [0, 1, 2, 1][t]
    puffs = [(20, 44, 12), (36, 40, 14), (54, 44, 12), (28, 30, 10), (46, 28, 11), (62, 52, 7), (18, 54, 7),
             (36, 54, 12)]
    for x, y, r in puffs:
        c.ell(x + (drift if y < 40 else 0), y, r, r * 0.85, 'b')
    c.speckle('b', 'w', 7 + t)     # static fizzing over the smoke
    # sleepy eyes and a yawn
    for x in (30, 46):
        c.ell(x, 40, 5, 3, 'w')
        c.rect(x - 5.5, 36, x + 5.5, 40, 'k')
        if c.big:
            c.ell(x, 41, 1.5, 1.5, 'k')
    c.ell(38, 50, 3, 3.5, 'k')
    # the tail pipe it came out of, and the Zs
    c.rect(0, 54, 9, 62, 'k')
    c.rect(8, 52, 12, 64, 'k')
    if c.big:
        c.rect(0, 56, 8, 60, 'w')
        c.rect(9, 54, 11, 62, 'b')
    c.text(52, 6 + drift, 'Z', 'k')
    c.text(60, 0 + drift, 'Z', 'k')
    if not c.big:
        c.path([(54, 6), (62, 6), (54, 14), (62, 14)], 3, 'k')


def banknote(c, t):
    grab = [0, 2, 0, -1][t]
    # grabbing hands held up at both sides, fingers curled
    for sx in (-1, 1):
        bx = 36 + sx * 30
        c.path([(36 + sx * 20, 36), (bx, 22 - grab)], 5, 'w')
        c.ell(bx, 16 - grab, 5, 5.5, 'w')
        for k in range(3):
            c.seg(bx - 3 + 3 * k, 13 - grab, bx - 4 + 3 * k + sx, 5 - grab + abs(k - 1) * 2, 2.5, 'w')
        c.seg(bx - sx * 5, 18 - grab, bx - sx * 8, 14 - grab, 2.5, 'w')    # the thumb
    # the note itself, a little crumpled at the corners
    c.poly([(14, 20), (58, 16), (60, 50), (16, 54)], 'b')
    c.poly([(17, 23), (55, 20), (57, 47), (19, 51)], 'w')
    c.poly([(20, 26), (52, 23), (54, 44), (22, 48)], 'b')
    c.poly([(58, 16), (52, 17), (58, 23)], 'w')
    c.ell(37, 35, 9, 9, 'w')
    # the face in the medallion: greedy eyes and a grin
    c.ell(33, 33, 2, 2.5, 'k'); c.ell(41, 33, 2, 2.5, 'k')
    c.seg(31, 39, 43, 39, 1.5, 'k')
    if c.big:
        c.seg(30, 29, 35, 31, 1, 'k'); c.seg(44, 29, 39, 31, 1, 'k')
        c.text(22, 27, '5', 'k'); c.text(48, 38, '5', 'k')
        c.seg(33, 39, 33, 41, 1, 'k'); c.seg(41, 39, 41, 41, 1, 'k')
        c.seg(20, 58, 16, 64, 3, 'k'); c.seg(52, 56, 56, 64, 3, 'k')
    else:
        c.seg(22, 54, 20, 64, 3, 'k'); c.seg(50, 52, 52, 64, 3, 'k')


def present(c, t):
    lid = [0, 4, 7, 4][t]
    c.rect(12, 30, 60, 62, 'r')                     # the box
    c.rect(32, 30, 40, 62, 'w')                     # the ribbon
    if c.big:
        c.rect(12, 30, 60, 33, 'k')
        for x, y in ((18, 38), (50, 40), (20, 54), (48, 56)):
            c.ell(x, y, 2, 2, 'w')
    # a spring rising out with a grinning face on it, lifting the lid
    top = 30 - lid
    c.ell(36, top - 2, 14, 8 + lid / 3.0, 'k')      # the dark gap with teeth
    c.ell(29, top - 3, 3, 3, 'w'); c.ell(43, top - 3, 3, 3, 'w')
    c.ell(29, top - 2, 1.2, 1.2, 'r'); c.ell(43, top - 2, 1.2, 1.2, 'r')
    if c.big:
        c.poly([(28, top + 2), (44, top + 2), (36, top + 6)], 'w')
    c.rect(8, top - 20, 64, top - 10, 'r')          # the lid, lifted
    c.rect(32, top - 20, 40, top - 10, 'w')
    c.ell(27, top - 25, 8, 5, 'w'); c.ell(45, top - 25, 8, 5, 'w')   # the bow
    c.ell(36, top - 22, 3, 3, 'w')
    if c.big:
        c.ell(27, top - 25, 4, 2, 'r'); c.ell(45, top - 25, 4, 2, 'r')


def mouth(c, t):
    open_ = [0, 3, 5, 3][t]
    c.seg(16, 50, 12, 64, 4, 'k'); c.seg(56, 50, 60, 64, 4, 'k')
    c.ell(36, 31, 35, 21 + open_ / 2.0, 'r')           # the lips
    c.ell(36, 31, 29, 12 + open_, 'k')                 # the gaping mouth
    n = 7 if c.big else 4
    for k in range(n):                                  # sharp teeth, top and bottom
        x = 14 + k * (44.0 / (n - 1))
        c.poly([(x - 3, 20 - open_ / 2.0), (x + 3, 20 - open_ / 2.0), (x, 28)], 'w')
        if k not in (0, n - 1):
            c.poly([(x - 3, 42 + open_), (x + 3, 42 + open_), (x, 35 + open_)], 'w')
    # the tongue lolls out over the lower lip, down past the chin
    lick = [0, 1, 2, 1][t]
    tongue = [(38, 36 + open_), (34, 50), (31 - lick, 60)]
    c.path(tongue, 12, 'k')
    c.path(tongue, 9, 'r')
    if c.big:
        c.seg(35, 44, 32, 56, 1, 'k')
    # angry eyes above
    c.ell(22, 6, 6, 5, 'w'); c.ell(50, 6, 6, 5, 'w')
    c.ell(23, 7, 2, 2.5, 'k'); c.ell(49, 7, 2, 2.5, 'k')
    c.seg(14, 0, 28, 5, 2, 'k'); c.seg(58, 0, 44, 5, 2, 'k')


def jigsaw(c, t):
    squeeze = [0, 1, 0, -1][t]
    # a jigsaw piece with knobs out and sockets in, cinched tight by a belt
    c.rect(12 - squeeze, 14, 60 + squeeze, 60, 'b')
    c.ell(36, 10, 8, 7, 'b')                     # knob on top
    c.ell(64 + squeeze, 37, 7, 8, 'b')           # knob on the right
    c.ell(8 - squeeze, 37, 7, 8, '.')            # socket on the left
    c.ell(36, 63, 8, 7, '.')                     # socket below
    c.rect(10, 40, 62, 46, 'k')                  # the belt, pulled tight
    c.rect(32, 39, 40, 47, 'w')
    c.rect(34, 41, 38, 45, 'k')
    if c.big:
        c.rect(14, 16, 20, 40, 'w')              # a shine
    # stiff, uncomfortable face
    c.ell(28, 28, 4, 4, 'w'); c.ell(44, 28, 4, 4, 'w')
    c.ell(28, 28, 1.5, 1.5, 'k'); c.ell(44, 28, 1.5, 1.5, 'k')
    c.seg(30, 36, 42, 36, 1.5, 'k')
    if c.big:
        c.ell(54, 20, 1.5, 3, 'w')              # a bead of sweat
        for k in range(3):
            c.seg(17 + 14 * k, 51, 21 + 14 * k, 55, 1, 'k')


def apple(c, t):
    wig = [0, 2, 0, -2][t]
    # an apple: two lobes, a dent at the stem, a limp leaf
    c.ell(27, 40, 19, 21, 'r')
    c.ell(45, 40, 19, 21, 'r')
    c.ell(36, 18, 6, 4, '.')
    c.seg(36, 22, 39, 8, 3, 'k')
    c.poly([(39, 12), (48, 6), (56, 10), (48, 15)], 'b')
    # brown rot and a shine
    c.ell(22, 50, 7, 5, 'k'); c.ell(46, 56, 4, 2.5, 'k'); c.ell(16, 34, 3, 3, 'k')
    if c.big:
        c.ell(22, 50, 4, 2, 'b'); c.ell(18, 28, 2, 4, 'w')
    # sad, overlooked: heavy-lidded eyes and a frown
    if c.big:
        c.ell(30, 38, 3.5, 2.5, 'w'); c.ell(44, 38, 3.5, 2.5, 'w')
        c.rect(26, 35, 48, 37.5, 'r')
        c.seg(26, 37.5, 34, 37.5, 1.5, 'k'); c.seg(40, 37.5, 48, 37.5, 1.5, 'k')
        c.dot(30, 39, 'k'); c.dot(44, 39, 'k')
        c.path([(31, 49), (37, 46), (43, 49)], 1.5, 'k')
    else:
        c.dot(30, 38, 'k'); c.dot(44, 38, 'k')
        c.seg(32, 48, 42, 48, 1, 'k')
    # a worm out of its hole, looking round
    c.ell(56, 30, 4, 4, 'k')
    c.path([(56, 30), (62, 24 + wig / 2.0), (64 + wig, 16)], 6, 'w')
    c.ell(64 + wig, 14, 5, 5, 'w')
    c.ell(65 + wig, 13, 1, 1.2, 'k')
    if c.big:
        c.seg(59, 28, 62, 26, 1, 'r'); c.seg(61, 22, 65, 21, 1, 'r')
    # flies buzzing round it
    for k, (x, y) in enumerate([(10, 8), (20, 4), (6, 60)]):
        c.ell(x + (t if k == 0 else 0), y, 1.5, 1.5, 'k')
        if c.big:
            c.ell(x - 2, y - 2, 1.5, 1, 'b'); c.ell(x + 2, y - 2, 1.5, 1, 'b')


def alarm(c, t):
    shake = [-2, 2, -2, 2][t] if not c.big else 0
    c.seg(22, 52, 14, 63, 4, 'k'); c.seg(50, 52, 58, 63, 4, 'k')     # legs
    # two bells and the hammer
    c.ell(14 + shake, 12, 10, 9, 'r'); c.ell(58 + shake, 12, 10, 9, 'r')
    c.rect(30 + shake, 2, 42 + shake, 6, 'k')
    c.seg(36 + shake, 6, 36 + shake, 10, 2, 'k')
    c.ell(36 + shake, 36, 24, 24, 'k')
    c.ell(36 + shake, 36, 20, 20, 'w')
    for k in range(12):
        a = 2 * math.pi * k / 12
        c.ell(36 + shake + 17 * math.sin(a), 36 - 17 * math.cos(a), 1, 1, 'k')
    # hands at odd angles, panicked eyes and a screaming mouth
    if c.big:
        c.seg(36, 36, 44, 22, 2, 'k'); c.seg(36, 36, 50, 40, 2, 'k')
    c.ell(29 + shake, 31, 4, 5, 'w'); c.ell(43 + shake, 31, 4, 5, 'w')
    if not c.big:
        c.ell(29 + shake, 31, 4, 5, 'k')
    if c.big:
        c.ell(29, 31, 4.5, 5.5, 'k'); c.ell(43, 31, 4.5, 5.5, 'k')
        c.ell(29, 31, 3.5, 4.5, 'w'); c.ell(43, 31, 3.5, 4.5, 'w')
        c.ell(29, 32, 1, 1, 'k'); c.ell(43, 32, 1, 1, 'k')
        c.ell(36, 45, 5, 4, 'r'); c.ell(36, 45, 3, 2, 'k')
        # motion lines and sweat
        for x in (4, 68):
            c.seg(x, 30, x, 44, 1, 'k')
        c.ell(60, 30, 1.5, 3, 'b'); c.ell(12, 34, 1.5, 3, 'b')
    else:
        c.ell(36 + shake, 46, 4, 3, 'k')


def angler(c, t):
    glow = [0, 1, 2, 1][t]
    # a dark fish: body, tail and fins
    c.poly([(60, 38), (72, 24), (72, 54)], 'k')
    c.ell(34, 40, 28, 20, 'b')
    c.poly([(30, 20), (44, 14), (48, 24)], 'k')
    c.ell(12, 44, 12, 10, 'k')                           # the gaping jaw
    for k in range(4):
        c.poly([(4 + 5 * k, 35), (8 + 5 * k, 35), (6 + 5 * k, 42)], 'w')
        c.poly([(4 + 5 * k, 53), (8 + 5 * k, 53), (6 + 5 * k, 47)], 'w')
    c.ell(26, 34, 4, 4, 'w'); c.ell(26, 34, 1.5, 1.5, 'k')
    if c.big:
        c.seg(42, 32, 50, 44, 1, 'k'); c.seg(46, 30, 54, 42, 1, 'k')
    # the lure on its stalk: a pretty smiling mask
    c.path([(30, 22), (28, 6), (40, 2), (50, 6), (54, 10)], 2, 'k')
    c.ell(56, 14 + glow / 2.0, 8, 9, 'w')
    if c.big:
        c.seg(51, 12, 54, 11, 1, 'k'); c.seg(58, 11, 61, 12, 1, 'k')
        c.dot(52, 9, 'k'); c.dot(60, 9, 'k')
        c.ell(56, 18, 2.5, 1.5, 'r')
        c.ell(51, 16, 1.5, 1, 'r'); c.ell(61, 16, 1.5, 1, 'r')
    else:
        c.dot(56, 18, 'r')


def hornet(c, t):
    buzz = [0, -3, 0, 3][t]
    # wings up behind the thorax
    c.ell(38, 14 + buzz, 7, 13, 'b'); c.ell(48, 16 - buzz, 6, 11, 'b')
    if c.big:
        c.seg(38, 4, 38, 24, 1, 'w'); c.seg(48, 8, 48, 24, 1, 'w')
    # legs, thin and jointed
    for k, x in enumerate((26, 32, 38)):
        c.path([(x, 36), (x - 4 + 2 * k, 48), (x - 2 + 2 * k, 62)], 2, 'k')
    # a long abdomen in segments, banded, ending in the sting
    for k, (x, y, rx, ry) in enumerate([(64, 54, 5, 5), (58, 50, 8, 7), (51, 45, 9, 8), (44, 40, 8, 7)]):
        c.ell(x, y, rx, ry, 'w' if k % 2 else 'k')
    c.poly([(66, 56), (72, 64), (63, 58)], 'k')
    c.ell(32, 33, 8, 7, 'k')                          # thorax, on a thin waist
    # a long head with heavy sleepy eyes, antennae
    c.ell(18, 30, 10, 12, 'w')
    c.ell(14, 28, 5, 7, 'k')
    c.rect(8, 20, 20, 28, 'w')                         # a heavy lid over the eye
    c.seg(8, 28, 20, 28, 2, 'k')
    if c.big:
        c.ell(12, 31, 1.5, 1.5, 'w')
        c.seg(9, 25, 19, 26, 1, 'k')
    c.seg(14, 40, 20, 39, 1.5, 'k')                    # a tired little frown
    c.path([(16, 19), (10, 8), (4, 6)], 2, 'k'); c.path([(22, 19), (24, 8), (30, 4)], 2, 'k')


def bumble(c, t):
    flail = [0, 6, 0, -6][t]
    c.ell(18, 14 - flail / 3.0, 10, 8, 'b'); c.ell(54, 14 + flail / 3.0, 10, 8, 'b')   # little wings
    if c.big:
        c.seg(12, 14, 22, 12, 1, 'w'); c.seg(60, 14, 50, 12, 1, 'w')
    # a fat round fuzzy body, its face in the top band, black stripes below
    c.ell(36, 40, 24, 22, 'w')
    for y in (46, 56):
        c.rect(12, y - 3.5, 60, y + 3.5, 'k')
    c.poly([(32, 61), (40, 61), (36, 66)], 'k')
    # swinging fists
    c.path([(14, 38), (4, 30 + flail)], 3, 'k'); c.ell(4, 30 + flail, 4, 4, 'r')
    c.path([(58, 38), (68, 30 - flail)], 3, 'k'); c.ell(68, 30 - flail, 4, 4, 'r')
    # cross eyebrows, gritted teeth, antennae
    c.ell(28, 28, 4, 4, 'w'); c.ell(44, 28, 4, 4, 'w')
    c.ell(29, 29, 1.5, 1.5, 'k'); c.ell(43, 29, 1.5, 1.5, 'k')
    c.seg(22, 21, 32, 25, 2, 'k'); c.seg(50, 21, 40, 25, 2, 'k')
    c.path([(30, 19), (26, 8), (22, 4)], 1.5, 'k'); c.path([(42, 19), (46, 8), (50, 4)], 1.5, 'k')
    c.ell(22, 4, 2, 2, 'k'); c.ell(50, 4, 2, 2, 'k')
    if c.big:
        c.rect(30, 34, 42, 38, 'k'); c.rect(31, 35, 41, 37, 'w')
        c.seg(34, 35, 34, 37, 1, 'k'); c.seg(38, 35, 38, 37, 1, 'k')
        c.ell(21, 34, 2.5, 1.5, 'r'); c.ell(51, 34, 2.5, 1.5, 'r')
    else:
        c.seg(32, 36, 40, 36, 1, 'k')


def tower(c, t):
    blink = t == 2
    sway = [0, 1, 0, -1][t]
    # blocks stacked crooked into a tower, a crane still at work beside it
    c.rect(4, 50, 50, 64, 'r')
    c.rect(10, 38, 42, 50, 'b')
    c.rect(16, 30, 36, 38, 'r')
    if c.big:
        for x in range(4, 50, 12):
            c.seg(x, 50, x, 64, 1, 'k')
        c.seg(4, 57, 50, 57, 1, 'k')
        c.seg(26, 38, 26, 50, 1, 'k')
        c.seg(16, 34, 36, 34, 1, 'k')
    c.rect(58, 14, 63, 64, 'k')                       # the crane's mast
    if c.big:
        for y in range(18, 62, 6):
            c.seg(59, y, 62, y + 5, 1, 'w')
    c.rect(44, 10, 72, 14, 'k')                       # its jib
    c.seg(48, 14, 48 + sway, 30, 1, 'k')              # the cable and a block on the hook
    c.rect(43 + sway, 30, 53 + sway, 37, 'b')
    # the great eye on top, watching
    c.ell(26, 16, 18, 13, 'w')
    if blink and not c.big:
        c.seg(10, 16, 42, 16, 2, 'k')
    else:
        c.ell(28, 16, 8, 9, 'b')
        c.ell(28, 16, 4, 5, 'k')
        if c.big:
            c.ell(25, 13, 1.5, 1.5, 'w')
    if c.big:
        for k in range(5):
            c.seg(12 + k * 7, 3, 10 + k * 8, 0, 1, 'k')


def fish(c, t):
    kick = [0, 3, 0, -3][t]
    # a round fish inside a striped swim ring, splashing
    c.poly([(58, 34), (72, 24 + kick), (72, 46 + kick)], 'b')
    c.ell(34, 34, 26, 20, 'b')
    c.poly([(30, 16), (44, 6), (46, 18)], 'b')
    if c.big:
        c.ell(30, 40, 16, 8, 'w')
        for k in range(4):
            c.ell(26 + 7 * k, 28, 2.5, 2, 'w')
    c.ell(20, 30, 6, 6, 'w'); c.ell(20, 30, 3, 3.5, 'k')
    if c.big:
        c.ell(19, 29, 1, 1, 'w')
        c.seg(10, 40, 16, 42, 1.5, 'k')
    # the ring round its middle
    for k in range(8):
        a0 = math.pi * k / 8
        x0, y0 = 34 + 30 * math.cos(a0), 50 + 7 * math.sin(a0)
        a1 = math.pi * (k + 1) / 8
        x1, y1 = 34 + 30 * math.cos(a1), 50 + 7 * math.sin(a1)
        c.seg(x0, y0, x1, y1, 6, 'r' if k % 2 else 'w')
    # sparkles of what it could become
    if c.big:
        for x, y in ((60, 6), (8, 10), (66, 58)):
            c.seg(x - 3, y, x + 3, y, 1, 'k'); c.seg(x, y - 3, x, y + 3, 1, 'k')
    c.poly([(6, 62), (12, 56 - kick), (18, 62)], 'b'); c.poly([(52, 62), (58, 56 + kick), (64, 62)], 'b')


def door(c, t):
    swing = [0, 2, 4, 2][t]
    c.rect(28, 14, 70, 64, 'k')                     # the frame, dark inside
    # the door swung open toward us on its left hinge
    edge = 8 + swing
    c.poly([(30, 16), (edge, 8), (edge, 64), (30, 64)], 'b')
    if c.big:
        c.poly([(27, 22), (edge + 4, 16), (edge + 4, 34), (27, 36)], 'w')
        c.poly([(26, 24), (edge + 6, 19), (edge + 6, 32), (26, 34)], 'b')
        c.poly([(27, 44), (edge + 4, 42), (edge + 4, 58), (27, 58)], 'w')
        c.poly([(26, 46), (edge + 6, 44), (edge + 6, 56), (26, 56)], 'b')
    c.ell(edge + 4, 40, 2, 2.5, 'w')
    # eyes watching from the dark, and light spilling out over the floor
    c.ell(50, 34, 3.5, 4, 'w'); c.ell(58, 34, 3.5, 4, 'w')
    c.ell(49, 35, 1.2, 1.8, 'k'); c.ell(57, 35, 1.2, 1.8, 'k')
    if c.big:
        c.poly([(32, 64), (70, 64), (72, 64), (72, 58), (66, 54)], 'w')
    # the sign over it
    c.rect(30, 0, 68, 11, 'r')
    c.text(41, 3, 'EXIT', 'w')
    if not c.big:
        c.rect(36, 4, 62, 7, 'w')


MONSTERS = [
    ('PASSED, a sheet ghost', ghost),
    ('LONGLEGS, a spider with a bow', spider),
    ('BEDBUG, a sad bug in a nightcap', bedbug),
    ('VOSKE, a crowned developer holding up a pad', gamedev),
    ('DE-VOTE, a ballot box with a careless slip', ballot),
    ('OLDBONES, a skull and ribs on a cane', skull),
    ('S.CROW, a scarecrow', scarecrow),
    ('EXHAUST, a tired cloud of fizzing smoke', exhaust),
    ('CASHGRAB, a banknote with grabbing hands', banknote),
    ('PRESENT, a gift with a grin under its lid', present),
    ('BADMOUTH, a mouth full of teeth', mouth),
    ('FITTIN, a jigsaw piece belted tight', jigsaw),
    ('GUTROT, a rotting apple with a worm', apple),
    ('TICKTOCK, a panicking alarm clock', alarm),
    ('SINK, an angler fish with a pretty mask for a lure', angler),
    ('HORNET, a slim sleepy wasp', hornet),
    ('BUMBLE, a round bee swinging its fists', bumble),
    ('LOOK, an eye on a tower of blocks', tower),
    ('SWIM, a fish in a swim ring', fish),
    ('EXIT, a door ajar under its sign', door),
]


def figure_part(draw, t):
    bob = 1 if t in (1, 3) else 0
    c = Canvas(24, 24, FIG, 12 - 36 * FIG, 23.2 - 63 * FIG - bob, t)
    draw(c, t)
    outline(c.g, 'k')
    return c.g


def portrait(draw):
    c = Canvas(72, 64, 1.0, 0, 0, 0)
    draw(c, 0)
    outline(c.g, 'k')
    return c.g


def monster_frame(draw):
    g = blank(128, 72)
    parts = [figure_part(draw, t) for t in range(4)]
    # the figure stands on the part's bottom row: the resting part's lowest pixel on row 23
    drop = 23 - max(j for j in range(24) if any(ch != '.' for ch in parts[0][j]))
    parts = [[['.'] * 24 for _ in range(drop)] + p[:24 - drop] for p in parts]
    for (x, y), part in zip([(0, 0), (24, 0), (0, 24), (24, 24)], parts):
        for j in range(24):
            for i in range(24):
                if part[j][i] != '.':
                    g[y + j][x + i] = part[j][i]
    p = portrait(draw)
    for j in range(64):
        for i in range(72):
            if p[j][i] != '.':
                g[j][56 + i] = p[j][i]
    return g


def main():
    write_sprite('spr_monsters', 16, (128, 72), (0, 0), [monster_frame(d) for _, d in MONSTERS],
                 ['monster %d: %s' % (i, n) for i, (n, _) in enumerate(MONSTERS)],
                 header=['Figure parts in the top-left 48 x 48, the portrait at (56, 0); the fighting data is',
                         'stamped from monsters.data into the empty rest when the art is converted.'])


if __name__ == '__main__':
    main()

"""The exploration's sprites: the hero's walk sheets, the tile sheet with its eight tile sets,
the doorway, the world-map cursor, the smoke puff and the monster object's jacket."""
from artlib import blank, put, rect, line, disc, stamp, outline, write_sprite, to_rows

# ---------------------------------------------------------------------------------------------
# The hero: hair r, skin w, shirt b (sub-image 0) or swimsuit r with goggles b (sub-image 1); a
# black outline around all of it. Parts of 24 x 24: column the walk frame, row the facing right,
# up, left, down; feet on the bottom row.

HEAD = {
 'down': ['..rrrrrrrr..', '.rrrrrrrrrr.', 'rrrrrrrrrrrr', 'rrwwwwwwwwrr', 'rwwwwwwwwwwr', 'rwwkwwwwkwwr',
          'rwwkwwwwkwwr', '.wwwwwwwwww.', '..wwwrrwww..', '...wwwwww...'],
 'up':   ['..rrrrrrrr..', '.rrrrrrrrrr.', 'rrrrrrrrrrrr', 'rrrrrrrrrrrr', 'rrrrrrrrrrrr', 'rrrrrrrrrrrr',
          'rrrrrrrrrrrr', '.rrrrrrrrrr.', '..rrrrrrrr..', '...wwwwww...'],
 'right': ['..rrrrrrrr..', '.rrrrrrrrrr.', 'rrrrrrrrrrrr', 'rrrrrwwwwwww', 'rrrrwwwwwwww', 'rrrwwwwwwkww',
           'rrrwwwwwwkww', '.rrwwwwwwwww', '..rwwwwwrrw.', '...wwwwww...'],
}
GOGGLES = {'down': (3, 'bbbbbbbbbbbb'), 'up': (3, 'bbbbbbbbbbbb'), 'right': (2, '.....bbbbbbb')}


def mirror(rows):
    return [r[::-1] for r in rows]


def hero_part(facing, frame, swim):
    g = blank(24, 24)
    side = facing in ('right', 'left')
    bob = 1 if frame in (1, 3) else 0
    top = 4 - bob + 1
    head = HEAD['right' if side else facing]
    head = [r for r in head]
    if swim:
        row, band = GOGGLES['right' if side else facing]
        head[row] = ''.join(b if b != '.' and h != '.' else h for h, b in zip(head[row], band))
    shirt = 'r' if swim else 'b'
    body_top = top + 10
    # legs first, so the body covers their tops
    foot = 23
    if side:
        # back leg first, then the front one with a dark edge between them; the stride opens
        # them apart on frames 1 and 3
        spread = {0: 0, 1: 2, 2: 0, 3: -2}[frame]
        legs = ((10 - spread, 1 if frame in (1, 3) else 0, 'back'), (12 + spread, 0, 'front'))
        for x, lift, which in legs:
            for y in range(body_top + 4, foot - lift):
                put(g, x, y, 'w')
                put(g, x + 1, y, 'w')
                if which == 'front' and g[y][x - 1] == 'w':
                    put(g, x - 1, y, 'k')
            rect(g, x, foot - lift, x + 2, foot - lift, 'w' if swim else 'k')
    else:
        lifts = {0: (0, 0), 1: (0, 1), 2: (0, 0), 3: (1, 0)}[frame]
        for x, lift in ((9, lifts[0]), (13, lifts[1])):
            for y in range(body_top + 4, foot - lift + 1):
                put(g, x, y, 'w')
                put(g, x + 1, y, 'w')
            if not swim:
                rect(g, x, foot - lift, x + 1, foot - lift, 'k')
    # body, narrower seen from the side
    bx0, bx1 = (9, 14) if side else (8, 15)
    rect(g, bx0, body_top, bx1, body_top + 5, shirt)
    if swim:  # straps and bare shoulders
        rect(g, bx0, body_top, bx1, body_top, 'w')
        put(g, bx0 + 1, body_top, shirt)
        put(g, bx1 - 1, body_top, shirt)
        rect(g, bx0, body_top + 5, bx1, body_top + 5, 'w')
    # arms
    if side:
        # the near arm: a sleeve with a dark back edge and the hand below, swinging
        swing = {0: 0, 1: -2, 2: 0, 3: 2}[frame]
        sleeve = 'w' if swim else shirt
        for i in range(4):
            x = 11 + (swing * i) // 3
            put(g, x, body_top + 1 + i, 'k')
            put(g, x + 1, body_top + 1 + i, sleeve)
            put(g, x + 2, body_top + 1 + i, sleeve)
        x = 11 + swing
        put(g, x + 1, body_top + 5, 'w')
        put(g, x + 2, body_top + 5, 'w')
    else:
        swing = {0: 0, 1: 1, 2: 0, 3: -1}[frame]
        for i in range(4):
            put(g, 6, body_top + 1 + i + (swing if i == 3 else 0), 'w')
            put(g, 7, body_top + 1 + i, 'w')
            put(g, 16, body_top + 1 + i, 'w')
            put(g, 17, body_top + 1 + i - (swing if i == 3 else 0), 'w')
        if facing == 'up':  # the back of the shirt hides the arms' inner side
            pass
    stamp(g, 6, top, head)
    outline(g, 'k')
    rows = to_rows(g)
    return mirror(rows) if facing == 'left' else rows


def hero_sheet(swim):
    sheet = blank(96, 96)
    for row, facing in enumerate(('right', 'up', 'left', 'down')):
        for col in range(4):
            stamp(sheet, col * 24, row * 24, hero_part(facing, col, swim), None)
    # stamp skips '.', but outlines are 'k' and kept
    return sheet

# ---------------------------------------------------------------------------------------------
# The tile sheet: columns floor, wall, brick, chest; one row per tile set; black, blue, red only.


def floor(t):
    # Floor tiles are rough ground (studs, tufts, ripples, drifts, weave, gravel, carpet,
    # grating): the explorer walks over them, a brick catches on them. A brick slides only onto
    # the plain white squares, where nothing is built, so every floor is a dark tile thick with
    # raised marks that tile seamlessly, never one that could pass for smooth floor.
    g = blank(16, 16, 'k')
    if t == 0:    # studded paving: raised studs four pixels apart, each with its shadow
        for y0 in range(1, 16, 4):
            for x0 in range(1, 16, 4):
                rect(g, x0, y0, x0 + 1, y0 + 1, 'b')
                put(g, x0 + 2, y0 + 2, 'r')
    elif t == 1:  # grass tufts, close-set
        for x, y in ((1, 3), (9, 3), (5, 7), (13, 7), (1, 11), (9, 11), (5, 15), (13, 15)):
            put(g, x, y, 'b'); put(g, x + 1, y - 1, 'b'); put(g, x + 1, y - 2, 'b'); put(g, x + 2, y, 'b')
            put(g, (x + 3) % 16, y - 1, 'b')
    elif t == 2:  # sand ripples, one every four rows
        for y0 in (1, 5, 9, 13):
            for x in range(16):
                put(g, x, y0 + (1 if (x + y0) % 8 in (2, 3, 4) else 0), 'r')
    elif t == 3:  # snow drifts: small mounds with their shadows
        for x0, y0 in ((1, 4), (9, 4), (5, 12), (13, 12)):
            put(g, (x0 + 1) % 16, y0 - 1, 'b'); put(g, (x0 + 2) % 16, y0 - 1, 'b')
            for i in range(4):
                put(g, (x0 + i) % 16, y0, 'b')
            put(g, (x0 + 1) % 16, y0 + 1, 'r'); put(g, (x0 + 2) % 16, y0 + 1, 'r')
    elif t == 4:  # a woven mat: strands over and under, four to a side
        for y in range(16):
            for x in range(16):
                bx, by = x // 4, y // 4
                across = (bx + by) % 2 == 0
                if across and y % 4 in (1, 2) and x % 4 != 3:
                    put(g, x, y, 'b')
                elif not across and x % 4 in (1, 2) and y % 4 != 3:
                    put(g, x, y, 'b')
    elif t == 5:  # gravel: loose pebbles
        for x, y in ((1, 1), (6, 3), (11, 1), (3, 7), (9, 6), (14, 8), (1, 12), (6, 11), (11, 13), (14, 3)):
            put(g, x, y, 'r'); put(g, x + 1, y, 'r'); put(g, x, y + 1, 'r')
    elif t == 6:  # carpet: a lattice of diamonds
        for y in range(16):
            for x in range(16):
                if (x + y) % 8 == 0 or (x - y) % 8 == 0:
                    put(g, x, y, 'b')
        for x, y in ((4, 0), (0, 4), (4, 8), (8, 4), (12, 0), (12, 8), (0, 12), (8, 12)):
            put(g, x, y, 'r')
    else:         # metal grating: bars every four pixels, bolted where they cross
        for i in range(0, 16, 4):
            for j in range(16):
                put(g, i, j, 'b'); put(g, j, i, 'b')
        for x, y in ((0, 0), (8, 8)):
            put(g, x, y, 'r')
    return g


def wall(t):
    g = blank(16, 16, 'k')
    if t == 0:    # blue stone blocks, offset courses
        for row in range(4):
            y0 = row * 4
            off = 0 if row % 2 == 0 else 4
            for x0 in range(-8 + off, 16, 8):
                rect(g, max(x0, 0), y0, min(x0 + 6, 15), y0 + 2, 'b')
    elif t == 1:  # hedge of round bushes
        for cx, cy in ((4, 4), (11, 4), (4, 11), (11, 11)):
            disc(g, cx, cy, 4, 'b')
        for x, y in ((3, 3), (10, 3), (3, 10), (10, 10), (6, 6), (13, 6), (6, 13), (13, 13)):
            put(g, x, y, 'k')
    elif t == 2:  # carved sandstone
        rect(g, 0, 0, 15, 15, 'r')
        rect(g, 2, 2, 13, 13, 'k', fill=False)
        rect(g, 5, 5, 10, 10, 'k', fill=False)
        rect(g, 7, 7, 8, 8, 'k')
    elif t == 3:  # ice block
        rect(g, 0, 0, 15, 15, 'b')
        rect(g, 0, 0, 15, 15, 'k', fill=False)
        for x0, y0 in ((3, 6), (8, 12)):
            for i in range(4):
                put(g, x0 + i, y0 - i, 'k')
        put(g, 12, 3, 'k')
    elif t == 4:  # stacked logs
        for y0 in (0, 5, 10):
            rect(g, 0, y0 + 1, 15, y0 + 4, 'r')
            disc(g, 2.5, y0 + 2.5, 1.2, 'k', ring=True)
            put(g, 2, y0 + 2, 'r')
            rect(g, 5, y0 + 2, 14, y0 + 2, 'k')
    elif t == 5:  # boulder
        disc(g, 7.5, 8, 8, 'r')
        line(g, 4, 5, 7, 8, 'k'); line(g, 7, 8, 7, 12, 'k'); line(g, 7, 8, 11, 6, 'k')
        rect(g, 3, 3, 5, 3, 'b')
    elif t == 6:  # castle wall with battlements
        rect(g, 0, 4, 15, 15, 'b')
        for x0 in (0, 6, 12):
            rect(g, x0, 0, x0 + 3, 3, 'b')
        for y in (8, 12):
            rect(g, 0, y, 15, y, 'k')
        for x, y0 in ((5, 5), (11, 9), (3, 13)):
            rect(g, x, y0, x, y0 + 2, 'k')
    else:         # riveted metal panel
        rect(g, 0, 0, 15, 15, 'b')
        rect(g, 1, 1, 14, 14, 'k', fill=False)
        for x, y in ((3, 3), (12, 3), (3, 12), (12, 12)):
            put(g, x, y, 'r')
        rect(g, 6, 5, 9, 10, 'k', fill=False)
    return g


def brick(t):
    # A crate-like block with a bevel: fill, light edge, dark edge, and a mark per tile set.
    fill = 'r' if t % 2 == 0 else 'b'
    light = 'b' if fill == 'r' else 'r'
    g = blank(16, 16, 'k')
    rect(g, 1, 1, 14, 14, fill)
    rect(g, 1, 1, 14, 1, light)
    rect(g, 1, 1, 1, 14, light)
    rect(g, 2, 14, 14, 14, 'k')
    rect(g, 14, 2, 14, 14, 'k')
    mark = t % 4
    if mark == 0:    # cross planks
        line(g, 3, 3, 12, 12, 'k'); line(g, 12, 3, 3, 12, 'k')
    elif mark == 1:  # cracked
        line(g, 4, 3, 7, 7, 'k'); line(g, 7, 7, 6, 11, 'k'); line(g, 7, 7, 11, 8, 'k')
    elif mark == 2:  # studded
        for x, y in ((4, 4), (10, 4), (4, 10), (10, 10)):
            rect(g, x, y, x + 1, y + 1, 'k')
    else:            # ring
        disc(g, 7.5, 7.5, 3.5, 'k', ring=True)
    return g


def chest(t):
    # A chest reads in one colour: its outline, the lid's seam and the keyhole are what show, so
    # the seam and keyhole are holes. Tile sets vary the lid (domed or flat) and the trim.
    g = blank(16, 16)
    domed = t % 2 == 0
    if domed:
        rect(g, 3, 2, 12, 2, 'r')
        rect(g, 2, 3, 13, 3, 'r')
        rect(g, 1, 4, 14, 6, 'r')
    else:
        rect(g, 1, 3, 14, 6, 'r')
    rect(g, 1, 8, 14, 13, 'r')
    rect(g, 6, 6, 9, 9, 'r')         # the lock plate across the seam
    put(g, 7, 8, '.')                # keyhole
    style = t // 2
    if style == 1:                   # corner studs
        for x, y in ((2, 9), (13, 9), (2, 12), (13, 12)):
            put(g, x, y, '.')
    elif style == 2:                 # handles on the sides
        rect(g, 0, 9, 0, 11, 'r'); rect(g, 15, 9, 15, 11, 'r')
        put(g, 1, 10, '.'); put(g, 14, 10, '.')
    elif style == 3:                 # a band on the lid
        rect(g, 1, 4 if not domed else 4, 14, 4, '.')
    rect(g, 1, 14, 2, 14, 'r'); rect(g, 13, 14, 14, 14, 'r')  # feet
    return g


def bricks_sheet():
    sheet = blank(64, 128)
    for t in range(8):
        for col, make in enumerate((floor, wall, brick, chest)):
            stamp(sheet, col * 16, t * 16, to_rows(make(t)))
    return sheet


def doorway():
    g = blank(16, 16)
    rect(g, 1, 2, 14, 15, 'b')
    rect(g, 3, 1, 12, 1, 'b')
    rect(g, 3, 4, 12, 15, 'r')       # the door
    rect(g, 4, 3, 11, 3, 'r')
    rect(g, 5, 5, 10, 8, 'k', fill=False)   # panels
    rect(g, 5, 10, 10, 13, 'k', fill=False)
    put(g, 11, 9, 'w'); put(g, 10, 9, 'w')  # knob
    rect(g, 0, 15, 15, 15, 'b')      # threshold
    return g


def map_cursor(f):
    # Corner brackets on the rim of the room's square (4..11), which step out one pixel in the middle
    # frame and trade their white and blue strokes in the last. A room on the map's edge is drawn
    # with the cursor half off the surface, so every stroke reaches into the square: what lies on
    # the map shows in every frame. Each corner holds all four key colours (white and blue strokes,
    # a red point, a black outline), so it shows over every colour of the map in any palette that
    # is not one colour throughout: over white rooms, blue walls, black floors and the red markers.
    g = blank(16, 16)
    out = 1 if f == 1 else 0
    outer, inner = ('b', 'w') if f == 2 else ('w', 'b')
    for (cx, cy, sx, sy) in ((4, 4, 1, 1), (11, 4, -1, 1), (4, 11, 1, -1), (11, 11, -1, -1)):
        x, y = cx - sx * out, cy - sy * out
        for i in range(3 + out):
            put(g, x + sx * i, y, outer)
            put(g, x, y + sy * i, outer)
        for i in range(1, 3 + out):
            put(g, x + sx * i, y + sy, inner)
            put(g, x + sx, y + sy * i, inner)
        put(g, x + sx, y + sy, 'r')
    outline(g, 'k')
    return g


SMOKE = [
    ['........', '........', '...ww...', '..wwww..', '..wwww..', '...ww...', '........', '........'],
    ['........', '..ww.w..', '.wwwwww.', '.wwwwwww', 'wwwwwww.', '.wwwwww.', '..w.ww..', '........'],
    ['.ww..w..', 'ww.wwww.', 'w..w..ww', '.w....w.', 'ww....ww', '.ww..w.w', '..www.w.', '.w...ww.'],
    ['w......w', '........', '..w..w..', '........', '.w....w.', '........', '..w..w..', 'w......w'],
]


def jacket(f):
    g = blank(24, 24)
    rect(g, 6, 6, 17, 21, 'b')       # body
    rect(g, 2, 7, 5, 18, 'b')        # sleeves
    rect(g, 18, 7, 21, 18, 'b')
    rect(g, 9, 4, 14, 6, 'w')        # collar
    line(g, 11, 7, 11, 21, 'k')      # zip
    for y in (10, 14, 18):
        put(g, 12, y, 'w')
    if f == 1:                       # a flap of the open coat
        rect(g, 12, 7, 17, 21, 'r')
    outline(g, 'k')
    return g


def main():
    write_sprite('spr_exp_hero', 23, (96, 96), (0, 0), [hero_sheet(False), hero_sheet(True)],
                 ['the hero', 'the hero in a swimsuit (monster 18 beaten, every treasure held)'],
                 ['4 x 4 parts of 24 x 24: column the walk frame, row facing right, up, left, down.'])
    write_sprite('spr_exp_bricks', 25, (64, 128), (0, 0), [bricks_sheet()], None,
                 ['Columns floor, wall, brick, chest; one row per tile set.'])
    write_sprite('spr_exp_doorway', 27, (16, 16), (0, 0), [doorway()], ['a red door in a blue frame'])
    write_sprite('spr_map_cursor', 26, (16, 16), (4, 4), [map_cursor(f) for f in range(3)])
    write_sprite('spr_fx_smoke', 3, (8, 8), (4, 4), SMOKE)
    write_sprite('spr_exp_jacket', 24, (24, 24), (12, 24), [jacket(0), jacket(1)])


if __name__ == '__main__':
    main()

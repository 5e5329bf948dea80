"""Shared helpers of the art generators: a frame is a list of equal-length strings of pixel
letters ('.' transparent, k b r m w); write_sprite writes one sprite's text file."""
import os

ART = os.path.normpath(os.path.join(os.path.dirname(__file__), '..'))


def blank(w, h, c='.'):
    return [[c] * w for _ in range(h)]


def to_rows(grid):
    return [''.join(r) for r in grid]


def put(grid, x, y, c):
    if 0 <= y < len(grid) and 0 <= x < len(grid[0]):
        grid[y][x] = c


def rect(grid, x0, y0, x1, y1, c, fill=True):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            if fill or x in (x0, x1) or y in (y0, y1):
                put(grid, x, y, c)


def line(grid, x0, y0, x1, y1, c):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        put(grid, x0, y0, c)
        if x0 == x1 and y0 == y1:
            break
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def disc(grid, cx, cy, r, c, ring=False):
    """A filled disc (or a one-pixel ring) of radius r around (cx, cy), half-pixel centres."""
    for y in range(len(grid)):
        for x in range(len(grid[0])):
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if ring:
                if (r - 1) ** 2 < d2 <= r * r:
                    grid[y][x] = c
            elif d2 <= r * r:
                grid[y][x] = c


def stamp(grid, x, y, picture, mapping=None):
    """Copies a list of strings onto the grid at (x, y); '.' stays, mapping renames letters."""
    for j, row in enumerate(picture):
        for i, ch in enumerate(row):
            if ch in '. ':
                continue
            put(grid, x + i, y + j, mapping.get(ch, ch) if mapping else ch)


def text(grid, x, y, s, font, c, advance=None):
    """Draws s with a glyph table {char: rows} in colour c."""
    for ch in s:
        g = font.get(ch)
        if g:
            stamp(grid, x, y, [r.replace('#', c) for r in g])
        x += advance or (len(g[0]) + 1 if g else 4)
    return x


def outline(grid, c, around='.'):
    """Puts c on every transparent pixel next to an opaque one (4-neighbours)."""
    h, w = len(grid), len(grid[0])
    marks = []
    for y in range(h):
        for x in range(w):
            if grid[y][x] != around:
                continue
            for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                xx, yy = x + dx, y + dy
                if 0 <= xx < w and 0 <= yy < h and grid[yy][xx] not in (around, c):
                    marks.append((x, y))
                    break
    for x, y in marks:
        grid[y][x] = c


def write_sprite(name, index, size, origin, frames, notes=None, header=None):
    w, h = size
    out = []
    if header:
        out += ['; ' + line_ for line_ in header]
    out += ['sprite ' + name, 'index %d' % index, 'size %d %d' % (w, h), 'origin %d %d' % origin,
            'frames %d' % len(frames)]
    for i, f in enumerate(frames):
        rows = f if isinstance(f[0], str) else to_rows(f)
        assert len(rows) == h, (name, i, len(rows))
        for r in rows:
            assert len(r) == w, (name, i, r)
        note = (' ' + notes[i]) if notes and notes[i] else ''
        out.append('frame %d%s' % (i, note))
        out += rows
    with open(os.path.join(ART, name + '.txt'), 'w') as f:
        f.write('\n'.join(out) + '\n')

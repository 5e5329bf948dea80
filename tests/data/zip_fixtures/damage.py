# Damages middle.txt of a zip made by make_fixtures.sh, keeping every header readable.
#   flip:   one byte of its data changes; for a deflated entry the first change that still inflates
#           to as many bytes is taken, so only the CRC-32 tells.
#   shrink: its local and central headers declare 40 bytes fewer than it inflates to.
import struct, sys, zlib

src, dst, how = sys.argv[1], sys.argv[2], sys.argv[3]
z = bytearray(open(src, 'rb').read())
name = b'middle.txt'

def local_header():
    at = z.find(b'PK\x03\x04')
    while at >= 0:
        n, e = struct.unpack_from('<HH', z, at + 26)
        if z[at + 30:at + 30 + n] == name:
            return at, at + 30 + n + e
        at = z.find(b'PK\x03\x04', at + 4)
    raise SystemExit('no local header')

def central_header():
    at = z.find(b'PK\x01\x02')
    while at >= 0:
        n = struct.unpack_from('<H', z, at + 28)[0]
        if z[at + 46:at + 46 + n] == name:
            return at
        at = z.find(b'PK\x01\x02', at + 4)
    raise SystemExit('no central header')

local, data = local_header()
central = central_header()
method, = struct.unpack_from('<H', z, local + 8)
crc, csize, usize = struct.unpack_from('<III', z, local + 14)
if how == 'flip':
    if method == 0:
        z[data + usize // 2] ^= 0x20
    else:
        for i in range(csize // 2, csize):
            trial = bytearray(z[data:data + csize])
            trial[i] ^= 0x01
            try:
                out = zlib.decompressobj(-15).decompress(bytes(trial))
            except zlib.error:
                continue
            if len(out) == usize and zlib.crc32(out) != crc:
                z[data + i] ^= 0x01
                break
        else:
            raise SystemExit('no quiet change found')
elif how == 'shrink':
    struct.pack_into('<I', z, local + 22, usize - 40)
    struct.pack_into('<I', z, central + 24, usize - 40)
open(dst, 'wb').write(z)

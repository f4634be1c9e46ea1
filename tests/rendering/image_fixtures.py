#!/usr/bin/python3
"""Writes the image files of the decoder tests into the folder given.

PNG and GIF files are put together here byte by byte (zlib for PNG data, a
plain LZW coder for GIF); JPEG files come from ImageMagick. The pixels are
those that tests/rendering/image_decode_test.cpp expects."""
import os
import struct
import subprocess
import sys
import zlib


def png(path, width, height, colour_type, depth, rows, palette=None, transparency=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    body = chunk(b"IHDR", header)
    if palette is not None:
        body += chunk(b"PLTE", bytes(c for entry in palette for c in entry))
    if transparency is not None:
        body += chunk(b"tRNS", bytes(transparency))
    raw = b"".join(b"\x00" + bytes(row) for row in rows)
    body += chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + body)


def lzw(indices):
    """Minimum code size 8 and 9-bit codes throughout: a clear code comes
    before the table would need a wider code."""
    clear, end = 256, 257
    codes = []
    for i, index in enumerate(indices):
        if i % 250 == 0:
            codes.append(clear)
        codes.append(index)
    codes.append(end)
    bits, count, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << count
        count += 9
        while count >= 8:
            out.append(bits & 255)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 255)
    blocks = bytearray([8])
    for at in range(0, len(out), 255):
        piece = out[at:at + 255]
        blocks += bytes([len(piece)]) + piece
    return bytes(blocks + b"\x00")


def colour_table(entries):
    size = 2
    while size < len(entries):
        size *= 2
    table = list(entries) + [(0, 0, 0)] * (size - len(entries))
    bits = size.bit_length() - 2  # size = 2 ** (bits + 1)
    return bits, bytes(c for entry in table for c in entry)


def gif(path, screen, image, indices, global_map=None, local_map=None, transparent=None, interlaced=False):
    width, height = screen
    left, top, w, h = image
    flags = 0x70
    data = b""
    if global_map is not None:
        bits, table = colour_table(global_map)
        flags |= 0x80 | bits
        data = table
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, flags, 0, 0) + data
    if transparent is not None:
        out += b"\x21\xf9\x04\x01\x00\x00" + bytes([transparent]) + b"\x00"
    image_flags = 0x40 if interlaced else 0
    table = b""
    if local_map is not None:
        bits, table = colour_table(local_map)
        image_flags |= 0x80 | bits
    out += b"\x2c" + struct.pack("<HHHHB", left, top, w, h, image_flags) + table
    out += lzw(indices) + b"\x3b"
    with open(path, "wb") as f:
        f.write(out)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    at = lambda name: os.path.join(folder, name)

    # Two bits an index: indices 0, 1, 2 packed into one byte.
    png(at("palette_trns.png"), 3, 1, 3, 2, [[0b00011000]],
        palette=[(255, 0, 0), (0, 255, 0), (0, 0, 255)], transparency=[0, 128])
    png(at("palette.png"), 2, 1, 3, 8, [[0, 1]], palette=[(10, 20, 30), (40, 50, 60)])
    png(at("grey.png"), 3, 1, 0, 8, [[0, 128, 255]])
    png(at("grey4.png"), 2, 1, 0, 4, [[0x3C]])
    png(at("grey_alpha.png"), 2, 1, 4, 8, [[50, 200, 100, 0]])
    png(at("rgb.png"), 2, 2, 2, 8, [[1, 2, 3, 4, 5, 6], [7, 8, 9, 10, 11, 12]])
    png(at("rgba.png"), 2, 2, 6, 8, [[1, 2, 3, 4, 5, 6, 7, 8], [9, 10, 11, 12, 13, 14, 15, 16]])
    # 16 bits a channel, each value v * 257 so that v is exact at 8 bits.
    png(at("rgba16.png"), 2, 1, 6, 16,
        [b"".join(struct.pack(">H", v * 257) for v in (10, 20, 30, 255, 200, 100, 50, 0))])
    # 256 x 128, pixel (x, y) = (x, y, (x + y) & 255, 255).
    png(at("page.png"), 256, 128, 6, 8,
        [[c for x in range(256) for c in (x, y, (x + y) & 255, 255)] for y in range(128)])

    palette = [(i * 30, 255 - i * 30, i * 10) for i in range(8)]
    gif(at("transparent.gif"), (4, 2), (0, 0, 4, 2), [0, 5, 2, 5, 7, 1, 5, 3], global_map=palette, transparent=5)
    gif(at("smaller.gif"), (4, 3), (1, 1, 2, 2), [1, 2, 3, 4], global_map=palette)
    gif(at("local.gif"), (3, 1), (0, 0, 3, 1), [1, 0, 3], local_map=[(1, 2, 3), (4, 5, 6)])
    gif(at("no_map.gif"), (2, 1), (0, 0, 2, 1), [0, 1])
    # Rows 0..4 hold indices 0..4; interlaced order is 0, 4, 2, 1, 3.
    gif(at("interlaced.gif"), (1, 5), (0, 0, 1, 5), [0, 4, 2, 1, 3], global_map=palette, interlaced=True)

    convert = "/usr/bin/convert"
    subprocess.run([convert, "-size", "16x16", "xc:gray(100)", "-colorspace", "Gray", "-type", "Grayscale",
                    "-quality", "95", at("grey.jpg")], check=True)
    subprocess.run([convert, "-size", "8x16", "xc:rgb(200,40,90)", "-size", "8x16", "xc:rgb(30,160,220)",
                    "+append", "-quality", "95", "-sampling-factor", "1x1", at("colour.jpg")], check=True)


if __name__ == "__main__":
    main(sys.argv[1])

#!/usr/bin/env python3
"""Turns an assembled binary into a ROM part file.

  romimage.py IN OUT SIZE [--swap16] [--put OFFSET TEXT]...

Pads IN with zero bytes to SIZE (a smaller SIZE than IN is an error), writes TEXT (an ASCII
string, \\xNN escapes allowed) at OFFSET, and with --swap16 stores every 16-bit word low byte
first, the order in which the loader keeps 68000 images. The output is written atomically.
"""
import os
import sys


def main(argv):
    if len(argv) < 4:
        print(__doc__, file=sys.stderr)
        return 2
    src, dst, size = argv[1], argv[2], int(argv[3], 0)
    swap = False
    puts = []
    i = 4
    while i < len(argv):
        if argv[i] == "--swap16":
            swap = True
            i += 1
        elif argv[i] == "--put" and i + 2 < len(argv):
            puts.append((int(argv[i + 1], 0), argv[i + 2].encode("latin-1").decode("unicode_escape").encode("latin-1")))
            i += 3
        else:
            print(f"romimage: unknown argument {argv[i]}", file=sys.stderr)
            return 2
    with open(src, "rb") as f:
        data = bytearray(f.read())
    if len(data) > size:
        print(f"romimage: {src} is {len(data)} bytes, larger than {size}", file=sys.stderr)
        return 1
    data += bytes(size - len(data))
    for off, text in puts:
        if off + len(text) > size:
            print(f"romimage: text at {off:#x} does not fit", file=sys.stderr)
            return 1
        data[off:off + len(text)] = text
    if swap:
        if size % 2:
            print("romimage: odd size cannot be word-swapped", file=sys.stderr)
            return 1
        data[0::2], data[1::2] = data[1::2], data[0::2]
    tmp = dst + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, dst)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

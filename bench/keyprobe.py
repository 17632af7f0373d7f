#!/usr/bin/env python3
"""Key to screen latency of a window on an X display, from outside the program.

Presses the given keys in turn through the XTest extension, each `interval`
seconds, and measures the time until the screen's content differs from what
it showed before the press. A screen also changes by itself (a clock, an
order's running timer), which would be taken for the key's effect, and
reading the whole of it takes longer than the program needs to answer: the
probe first learns where to look. It watches the screen for a few seconds
without a key and leaves out every tile that changed then (and its
neighbours), presses the keys once each, and from then on reads only the
rectangle of the tiles the keys changed (read with XGetImage). With --mask
FILE what was learnt is read from FILE, or learnt once and written there when
FILE does not exist, so that the phases of one measurement look at the same
part of the screen.
Prints one line a press: "<seconds since start> <key> <milliseconds>" (-1 when
the screen did not change within the timeout), and at the end
"presses <n> median <ms> max <ms> unseen <n>".

    keyprobe.py [--mask FILE] <display> <seconds> <interval> <key> [<key> ...]
"""
import ctypes
import os
import statistics
import sys
import time
import zlib


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


TILE = 32
LEARN_SECONDS = 3.0
SETTLE_SECONDS = 1.5


def main():
    args = sys.argv[1:]
    mask_file = None
    if args[0] == "--mask":
        mask_file, args = args[1], args[2:]
    display_name, seconds, interval = args[0], float(args[1]), float(args[2])
    keys = args[3:]
    x = ctypes.CDLL("libX11.so.6")
    xtst = ctypes.CDLL("libXtst.so.6")
    x.XOpenDisplay.restype = ctypes.c_void_p
    x.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x.XDefaultRootWindow.restype = ctypes.c_ulong
    x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x.XGetImage.restype = ctypes.POINTER(XImage)
    x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XStringToKeysym.restype = ctypes.c_ulong
    x.XStringToKeysym.argtypes = [ctypes.c_char_p]
    x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x.XFlush.argtypes = [ctypes.c_void_p]
    x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x.XFree.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]

    display = x.XOpenDisplay(display_name.encode())
    if not display:
        sys.exit("cannot open display " + display_name)
    root = x.XDefaultRootWindow(display)
    width, height = x.XDisplayWidth(display, 0), x.XDisplayHeight(display, 0)
    columns, rows = (width + TILE - 1) // TILE, (height + TILE - 1) // TILE

    def grab(left, top, right, bottom):
        """The pixels of a rectangle of the screen, the bytes of a line and of a pixel."""
        image = x.XGetImage(display, root, left, top, right - left, bottom - top, 0xFFFFFFFF, 2)  # ZPixmap
        line, depth = image.contents.bytes_per_line, image.contents.bits_per_pixel // 8
        data = ctypes.string_at(image.contents.data, line * image.contents.height)
        x.XFree(image.contents.data)
        x.XFree(image)
        return data, line, depth

    def tiles():
        """A checksum a tile of the whole screen, row by row of tiles (slow: for learning only)."""
        data, line, depth = grab(0, 0, width, height)
        sums = [0] * (columns * rows)
        for y in range(height):
            base, band = y * line, (y // TILE) * columns
            for c in range(columns):
                start = base + c * TILE * depth
                end = base + min((c + 1) * TILE, width) * depth
                sums[band + c] = zlib.crc32(data[start:end], sums[band + c])
        return sums

    def changed(before, after):
        return {i for i in range(len(after)) if after[i] != before[i]}

    codes = [x.XKeysymToKeycode(display, x.XStringToKeysym(k.encode())) for k in keys]

    def press(code):
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x.XFlush(display)

    # Keys go to the window under the pointer.
    xtst.XTestFakeMotionEvent(display, -1, width // 2, height // 2, 0)
    x.XSync(display, 0)

    def learn():
        """The tiles that change without a key (and their neighbours), and the rectangle the keys change."""
        moving = set()
        first = tiles()
        until = time.monotonic() + LEARN_SECONDS
        while time.monotonic() < until:
            moving |= changed(first, tiles())
            time.sleep(0.05)
        masked = set()
        for i in moving:
            r, c = divmod(i, columns)
            masked.update(rr * columns + cc for rr in range(r - 1, r + 2) for cc in range(c - 1, c + 2)
                          if 0 <= rr < rows and 0 <= cc < columns)
        # Each key once, and once more if there is just one: back to where the screen was.
        touched = set()
        for code in codes if len(codes) > 1 else codes * 2:
            before = tiles()
            press(code)
            time.sleep(SETTLE_SECONDS)
            touched |= changed(before, tiles())
        touched -= masked
        if not touched:
            sys.exit("the keys changed nothing on the screen but what changes by itself")
        row_of = [i // columns for i in touched]
        column_of = [i % columns for i in touched]
        rectangle = [min(column_of) * TILE, min(row_of) * TILE,
                     min((max(column_of) + 1) * TILE, width), min((max(row_of) + 1) * TILE, height)]
        return rectangle, masked

    if mask_file and os.path.exists(mask_file):
        with open(mask_file) as f:
            numbers = [int(i) for i in f.read().split()]
        rectangle, masked = numbers[:4], set(numbers[4:])
    else:
        rectangle, masked = learn()
        if mask_file:
            with open(mask_file, "w") as f:
                f.write(" ".join(str(i) for i in rectangle + sorted(masked)))
    left, top, right, bottom = rectangle
    # The masked tiles within the rectangle, as byte ranges of its lines.
    blanks = []
    for i in masked:
        r, c = divmod(i, columns)
        tile_left, tile_right = max(c * TILE, left), min((c + 1) * TILE, right)
        tile_top, tile_bottom = max(r * TILE, top), min((r + 1) * TILE, bottom)
        if tile_left < tile_right and tile_top < tile_bottom:
            blanks.append((tile_left - left, tile_right - left, tile_top - top, tile_bottom - top))

    def screen():
        data, line, depth = grab(left, top, right, bottom)
        if not blanks:
            return zlib.crc32(data)
        pixels = bytearray(data)
        for x0, x1, y0, y1 in blanks:
            blank = bytes((x1 - x0) * depth)
            for y in range(y0, y1):
                pixels[y * line + x0 * depth:y * line + x1 * depth] = blank
        return zlib.crc32(pixels)

    start = time.monotonic()
    latencies = []
    presses = 0
    while time.monotonic() - start < seconds:
        before = screen()
        pressed = time.monotonic()
        press(codes[presses % len(codes)])
        latency = -1.0
        while time.monotonic() - pressed < 30:
            if screen() != before:
                latency = (time.monotonic() - pressed) * 1000
                break
            time.sleep(0.002)
        latencies.append(latency)
        print("%.1f %s %.0f" % (pressed - start, keys[presses % len(keys)], latency), flush=True)
        presses += 1
        time.sleep(max(0.0, interval - (time.monotonic() - pressed)))
    shown = [l for l in latencies if l >= 0]
    print("presses %d median %.0f max %.0f unseen %d" % (len(latencies), statistics.median(shown) if shown else -1,
                                                         max(latencies) if latencies else -1,
                                                         len(latencies) - len(shown)), flush=True)


if __name__ == "__main__":
    main()

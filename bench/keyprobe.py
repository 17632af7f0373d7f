#!/usr/bin/env python3
"""Key to screen latency of a window on an X display, from outside the program.

Presses the given keys in turn through the XTest extension, each `interval`
seconds, and measures the time until the screen's content differs from what
it showed before the press (the whole root window, read with XGetImage).
Prints one line a press: "<seconds since start> <key> <milliseconds>" (-1 when
the screen did not change within the timeout), and at the end
"presses <n> median <ms> max <ms>".

    keyprobe.py <display> <seconds> <interval> <key> [<key> ...]
"""
import ctypes
import statistics
import sys
import time
import zlib


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


def main():
    display_name, seconds, interval = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
    keys = sys.argv[4:]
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

    def screen():
        image = x.XGetImage(display, root, 0, 0, width, height, 0xFFFFFFFF, 2)  # ZPixmap
        data = ctypes.string_at(image.contents.data, image.contents.bytes_per_line * image.contents.height)
        x.XFree(image.contents.data)
        x.XFree(image)
        return zlib.crc32(data)

    # Keys go to the window under the pointer.
    xtst.XTestFakeMotionEvent(display, -1, width // 2, height // 2, 0)
    x.XSync(display, 0)
    codes = [x.XKeysymToKeycode(display, x.XStringToKeysym(k.encode())) for k in keys]
    start = time.monotonic()
    latencies = []
    press = 0
    while time.monotonic() - start < seconds:
        before = screen()
        code = codes[press % len(codes)]
        pressed = time.monotonic()
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
        x.XFlush(display)
        latency = -1.0
        while time.monotonic() - pressed < 30:
            if screen() != before:
                latency = (time.monotonic() - pressed) * 1000
                break
            time.sleep(0.002)
        latencies.append(latency)
        print("%.1f %s %.0f" % (pressed - start, keys[press % len(keys)], latency), flush=True)
        press += 1
        time.sleep(max(0.0, interval - (time.monotonic() - pressed)))
    shown = [l for l in latencies if l >= 0]
    print("presses %d median %.0f max %.0f unseen %d" % (len(latencies), statistics.median(shown) if shown else -1,
                                                         max(latencies) if latencies else -1,
                                                         len(latencies) - len(shown)), flush=True)


if __name__ == "__main__":
    main()

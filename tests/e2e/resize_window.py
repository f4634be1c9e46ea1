#!/usr/bin/env python3
"""Resizes a window on the X display of $DISPLAY as a desktop would, then
moves the pointer onto it: resize_window.py FROM_W FROM_H TO_W TO_H X Y.

It waits (boundedly) for a top-level window of FROM_W x FROM_H, resizes it to
TO_W x TO_H and warps the pointer to (X, Y) of the window. Exit status 0 when
done, 1 when no such window showed up. Only the X library of the system is
used (through ctypes): no window manager or tool is needed."""
import ctypes
import sys
import time

c_ulong, c_int, c_uint = ctypes.c_ulong, ctypes.c_int, ctypes.c_uint
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, c_ulong, ctypes.POINTER(c_ulong), ctypes.POINTER(c_ulong),
                           ctypes.POINTER(ctypes.POINTER(c_ulong)), ctypes.POINTER(c_uint)]
x11.XGetGeometry.argtypes = [ctypes.c_void_p, c_ulong, ctypes.POINTER(c_ulong), ctypes.POINTER(c_int),
                             ctypes.POINTER(c_int), ctypes.POINTER(c_uint), ctypes.POINTER(c_uint),
                             ctypes.POINTER(c_uint), ctypes.POINTER(c_uint)]
x11.XResizeWindow.argtypes = [ctypes.c_void_p, c_ulong, c_uint, c_uint]
x11.XWarpPointer.argtypes = [ctypes.c_void_p, c_ulong, c_ulong, c_int, c_int, c_uint, c_uint, c_int, c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def find(display, width, height):
    root, parent, children, count = c_ulong(), c_ulong(), ctypes.POINTER(c_ulong)(), c_uint()
    if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return None
    found = None
    for i in range(count.value):
        r, x, y, w, h, b, d = c_ulong(), c_int(), c_int(), c_uint(), c_uint(), c_uint(), c_uint()
        if x11.XGetGeometry(display, children[i], ctypes.byref(r), ctypes.byref(x), ctypes.byref(y),
                            ctypes.byref(w), ctypes.byref(h), ctypes.byref(b), ctypes.byref(d)):
            if (w.value, h.value) == (width, height):
                found = children[i]
    if children:
        x11.XFree(children)
    return found


def main():
    from_w, from_h, to_w, to_h, px, py = (int(a) for a in sys.argv[1:7])
    display = None
    for _ in range(600):  # at most half a minute
        display = display or x11.XOpenDisplay(None)
        window = find(display, from_w, from_h) if display else None
        if window:
            x11.XResizeWindow(display, window, to_w, to_h)
            x11.XSync(display, 0)
            x11.XWarpPointer(display, 0, window, 0, 0, 0, 0, px, py)
            x11.XSync(display, 0)
            x11.XCloseDisplay(display)
            return 0
        time.sleep(0.05)
    return 1


sys.exit(main())

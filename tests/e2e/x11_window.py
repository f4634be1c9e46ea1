#!/usr/bin/env python3
"""Does to a window on the X display of $DISPLAY what a desktop and its user
do, for the tests:

  x11_window.py resize TITLE TO_W TO_H X Y
      waits for a top-level window titled TITLE, resizes it to TO_W x TO_H
      and moves the pointer to (X, Y) of the window;
  x11_window.py close TITLE
      waits for a top-level window titled TITLE and asks it to close, as its
      close button does (WM_DELETE_WINDOW).

Each waits at most half a minute. Exit status 0 when done, 1 when no such
window showed up. Only the X library of the system is used (through ctypes):
no window manager or tool is needed."""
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
x11.XFetchName.argtypes = [ctypes.c_void_p, c_ulong, ctypes.POINTER(ctypes.c_char_p)]
x11.XInternAtom.restype = c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, c_ulong, c_int, ctypes.c_long, ctypes.c_void_p]
# A window may go between the walk of the tree and a read of its name (a
# program starting up makes and drops windows of its own): the library's own
# handler would end this process on that error, so it is ignored and the
# read fails instead.
ErrorHandler = ctypes.CFUNCTYPE(c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore_errors = ErrorHandler(lambda display, error: 0)
x11.XSetErrorHandler.argtypes = [ErrorHandler]
x11.XSetErrorHandler.restype = ctypes.c_void_p
x11.XSetErrorHandler(ignore_errors)


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", c_int), ("serial", c_ulong), ("send_event", c_int), ("display", ctypes.c_void_p),
                ("window", c_ulong), ("message_type", c_ulong), ("format", c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]


def windows(display):
    root, parent, children, count = c_ulong(), c_ulong(), ctypes.POINTER(c_ulong)(), c_uint()
    if not x11.XQueryTree(display, x11.XDefaultRootWindow(display), ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return []
    found = [children[i] for i in range(count.value)]
    if children:
        x11.XFree(children)
    return found


def titled(display, title):
    for window in windows(display):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
            same = name.value.decode("utf-8", "replace") == title
            x11.XFree(name)
            if same:
                return window
    return None


def resize(display, window, to_w, to_h, px, py):
    x11.XResizeWindow(display, window, to_w, to_h)
    x11.XSync(display, 0)
    x11.XWarpPointer(display, 0, window, 0, 0, 0, 0, px, py)


def close(display, window):
    event = Event()
    event.message.type = 33  # ClientMessage
    event.message.window = window
    event.message.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))


def main():
    command = sys.argv[1]
    if command == "resize":
        to_w, to_h, px, py = (int(a) for a in sys.argv[3:7])
        def find(display): return titled(display, sys.argv[2])
        def act(display, window): resize(display, window, to_w, to_h, px, py)
    elif command == "close":
        def find(display): return titled(display, sys.argv[2])
        def act(display, window): close(display, window)
    else:
        return 2
    display = None
    for _ in range(1800):  # at most a minute and a half (a loaded machine starts slowly)
        display = display or x11.XOpenDisplay(None)
        window = find(display) if display else None
        if window:
            act(display, window)
            x11.XSync(display, 0)
            x11.XCloseDisplay(display)
            return 0
        time.sleep(0.05)
    return 1


sys.exit(main())

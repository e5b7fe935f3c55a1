#!/usr/bin/python3
"""Reads the program's window through AT-SPI, as a screen reader does, and prints what it finds.

Usage: screen_reader.py PID what    the window, its bar, Decompress and the labels, one a line
       screen_reader.py PID busy    "busy" or "idle", as the window reports itself
       screen_reader.py PID tooltip the text of the tooltip the program shows, if one shows

Each waits up to 20 seconds for the program to reach the accessibility bus.
"""
import sys
import time

import pyatspi


def application(pid):
    deadline = time.monotonic() + 20
    while True:
        for app in pyatspi.Registry.getDesktop(0):
            try:
                if app is not None and app.get_process_id() == pid and app.childCount > 0:
                    return app
            except Exception:  # an application that just went away
                continue
        if time.monotonic() > deadline:
            sys.exit(f"screen_reader: no application with pid {pid} on the accessibility bus")
        time.sleep(0.1)


def frame(app):
    for child in app:
        if child.getRoleName() == "frame":
            return child
    sys.exit("screen_reader: the program shows no frame: " + ", ".join(c.getRoleName() for c in app))


def named(window, role, name=None):
    for child in window:
        if child.getRoleName() == role and (name is None or child.name == name):
            return child
    sys.exit(f"screen_reader: the window has no {role} {name or ''}")


def main():
    pid, what = int(sys.argv[1]), sys.argv[2]
    app = application(pid)
    if what == "tooltip":
        print("".join(child.name for child in app if child.getRoleName() == "tool tip"))
        return
    window = frame(app)
    busy = window.getState().contains(pyatspi.STATE_BUSY)
    if what == "busy":
        print("busy" if busy else "idle")
        return
    print(f"window: {window.getRoleName()} {window.name!r}{' busy' if busy else ''}")
    bar = named(window, "progress bar")
    print(f"bar: {bar.getRoleName()} {bar.name!r}")
    decompress = named(window, "push button", "Decompress")
    print(f"decompress: {decompress.description!r}")
    labels = [child.name for child in window if child.getRoleName() == "label"]
    print("labels: " + " | ".join(labels))


main()

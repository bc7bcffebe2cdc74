#!/usr/bin/python3
"""Acts as a screen reader would, through AT-SPI: finds the clock's start
button as a push button named by its caption, presses it through its
action, and waits for its name to follow the clock.

Usage: atspi_press.py SECONDS CAPTION-BEFORE CAPTION-AFTER
"""
import sys
import time

import pyatspi

deadline = time.monotonic() + float(sys.argv[1])
before, after = sys.argv[2], sys.argv[3]


def nodes(node):
    yield node
    for child in node:
        if child is not None:
            yield from nodes(child)


def push_buttons():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.name != "Blindvakten":
            continue
        for node in nodes(app):
            if node.getRoleName() == "push button":
                yield node


def wait_for(what, find):
    while time.monotonic() < deadline:
        try:
            found = find()
        except Exception:  # the tree changes under us while the window comes up
            found = None
        if found is not None:
            return found
        time.sleep(0.05)
    names = sorted(f"{b.name!r}" for b in push_buttons())
    sys.exit(f"FAIL: {what}; the push buttons seen: {', '.join(names) or 'none'}")


start = wait_for(f"no push button named {before!r}",
                 lambda: next((b for b in push_buttons() if b.name == before), None))
print(f"found {start.name!r} as a {start.getRoleName()}")
action = start.queryAction()
actions = [action.getName(i) for i in range(action.nActions)]
print(f"its actions: {actions}")
press = next((i for i, name in enumerate(actions) if name.lower() == "press"), None)
if press is None:
    sys.exit(f"FAIL: {before!r} has no press action")
if not action.doAction(press):
    sys.exit(f"FAIL: pressing {before!r} was refused")
wait_for(f"after the press no push button is named {after!r}",
         lambda: next((b for b in push_buttons() if b.name == after), None))
print(f"pressed: the button is now named {after!r}")

#!/usr/bin/python3
"""Acts as a screen reader would, through AT-SPI: finds the clock's buttons
as push buttons named by their captions and presses them through their
action. Each press must be answered within half a second, whatever the
button does; after each, a push button of a given name must be on screen, or
must be gone from it.

Usage: atspi_press.py SECONDS STEP...
A STEP is NAME (press the push button NAME), +NAME (wait until a push
button NAME is on screen) or -NAME (wait until none is).
"""
import sys
import time

import pyatspi

deadline = time.monotonic() + float(sys.argv[1])
steps = sys.argv[2:]
# A screen reader takes a press that has no answer by then for a hung program.
answer_within = 0.5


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


def named(name):
    """The push button of that name on screen: the dialog is kept hidden
    between openings, and its buttons with it."""
    return next((b for b in push_buttons()
                 if b.name == name and b.getState().contains(pyatspi.STATE_SHOWING)), None)


def wait_for(what, found):
    while time.monotonic() < deadline:
        try:
            result = found()
        except Exception:  # the tree changes under us while windows come and go
            result = None
        if result:
            return result
        time.sleep(0.05)
    names = sorted(f"{b.name!r}" for b in push_buttons())
    sys.exit(f"FAIL: {what}; the push buttons seen: {', '.join(names) or 'none'}")


def press(name):
    button = wait_for(f"no push button named {name!r}", lambda: named(name))
    print(f"found {button.name!r} as a {button.getRoleName()}")
    action = button.queryAction()
    actions = [action.getName(i) for i in range(action.nActions)]
    print(f"its actions: {actions}")
    index = next((i for i, action_name in enumerate(actions) if action_name.lower() == "press"), None)
    if index is None:
        sys.exit(f"FAIL: {name!r} has no press action")
    started = time.monotonic()
    done = action.doAction(index)
    took = time.monotonic() - started
    print(f"pressed {name!r}: answered in {took * 1000:.0f} ms")
    if not done:
        sys.exit(f"FAIL: pressing {name!r} was refused")
    if took > answer_within:
        sys.exit(f"FAIL: pressing {name!r} was answered only after {took * 1000:.0f} ms")


for step in steps:
    if step.startswith("+"):
        wait_for(f"no push button named {step[1:]!r} appeared", lambda: named(step[1:]))
        print(f"a push button named {step[1:]!r} is there")
    elif step.startswith("-"):
        wait_for(f"the push button named {step[1:]!r} is still there", lambda: named(step[1:]) is None)
        print(f"no push button named {step[1:]!r} is left")
    else:
        press(step)

#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Acts as a screen reader would, through AT-SPI: finds the clock's buttons
as push buttons named by their captions and presses them through their
action. Each press must be answered, whatever the button does (a press
answered only after the click would not be answered while the dialog it
opens is open); after each, a push button of a given name must be on screen,
or must be gone from it.

Usage: atspi_press.py SECONDS STEP...
A STEP is NAME (press the push button NAME), NAME=NEW (press it and hear its
name change to NEW, by an event), +NAME (wait until a push button NAME is on
screen), -NAME (wait until none is) or !NAME (the push button NAME is
unavailable, and a press on it is answered as failed).
"""
import sys
import time

import pyatspi
from gi.repository import GLib

deadline = time.monotonic() + float(sys.argv[1])
steps = sys.argv[2:]
# A screen reader gives up on a press that has no answer by then (D-Bus's
# own timeout is 25 s). Not a measure of speed: the machine may be loaded.
answer_within = 10.0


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


def press(name, new_name=None):
    button = wait_for(f"no push button named {name!r}", lambda: named(name))
    print(f"found {button.name!r} as a {button.getRoleName()}")
    heard = []
    if new_name is not None:
        def on_name_change(event):
            if event.source == button:
                heard.append(event.source.name)
        pyatspi.Registry.registerEventListener(on_name_change, "object:property-change:accessible-name")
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
    if new_name is not None:
        # Events come through the main loop, as a screen reader's do.
        context = GLib.MainContext.default()
        while new_name not in heard and time.monotonic() < deadline:
            context.iteration(False)
            time.sleep(0.01)
        pyatspi.Registry.deregisterEventListener(on_name_change, "object:property-change:accessible-name")
        if new_name not in heard:
            sys.exit(f"FAIL: no event told that {name!r} is now named {new_name!r} (heard: {heard})")
        print(f"heard {name!r} renamed {new_name!r}")


def refused(name):
    button = wait_for(f"no push button named {name!r}", lambda: named(name))
    state = button.getState()
    if state.contains(pyatspi.STATE_ENABLED) or state.contains(pyatspi.STATE_SENSITIVE):
        sys.exit(f"FAIL: {name!r} is shown as available while it cannot act")
    action = button.queryAction()
    try:
        done = action.doAction(0)
    except Exception as error:  # the program's error answer
        done = False
        print(f"pressing {name!r} failed: {error}")
    if done:
        sys.exit(f"FAIL: pressing {name!r}, which cannot act, was answered as done")
    print(f"{name!r} is unavailable, and its press failed")


for step in steps:
    if step.startswith("+"):
        wait_for(f"no push button named {step[1:]!r} appeared", lambda: named(step[1:]))
        print(f"a push button named {step[1:]!r} is there")
    elif step.startswith("-"):
        wait_for(f"the push button named {step[1:]!r} is still there", lambda: named(step[1:]) is None)
        print(f"no push button named {step[1:]!r} is left")
    elif step.startswith("!"):
        refused(step[1:])
    elif "=" in step:
        press(*step.split("=", 1))
    else:
        press(step)

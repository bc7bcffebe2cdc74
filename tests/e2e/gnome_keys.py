#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Types on GNOME's keyboard as a person would, through mutter's remote
desktop interface on the session bus (org.gnome.Mutter.RemoteDesktop): the
keys reach the shell and the focused window as a real keyboard's do, so
Escape leaves the overview and Alt+F4 asks the focused window to close.
mutter ends a remote desktop session when the program that made it leaves
the bus, which is why this is a program and not a few gdbus calls.

Usage: gnome_keys.py CHORD...
A CHORD is one or more key names joined by "+" (Escape, Alt_L+F4): its keys
are pressed in order and released in reverse order.
"""
import sys

from gi.repository import Gio, GLib

KEYSYMS = {"Escape": 0xFF1B, "Alt_L": 0xFFE9, "F4": 0xFFC1}

bus = Gio.bus_get_sync(Gio.BusType.SESSION)


def call(path, interface, method, args=None, reply="()"):
    return bus.call_sync("org.gnome.Mutter.RemoteDesktop", path, interface, method, args,
                         GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 10000, None)


session = call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
               "CreateSession", reply="(o)").unpack()[0]
session_interface = "org.gnome.Mutter.RemoteDesktop.Session"
call(session, session_interface, "Start")
for chord in sys.argv[1:]:
    keys = [KEYSYMS[name] for name in chord.split("+")]
    for down, order in ((True, keys), (False, reversed(keys))):
        for keysym in order:
            call(session, session_interface, "NotifyKeyboardKeysym", GLib.Variant("(ub)", (keysym, down)))
    print(f"typed {chord}")
call(session, session_interface, "Stop")

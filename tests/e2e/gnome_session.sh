#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The GNOME session of run_screen_gnome.sh, run as the first process of PID,
# mount and network namespaces of its own (unshare --pid --mount --net --fork
# --kill-child): when it dies, however it dies, the kernel kills everything
# else in the namespace, the D-Bus services the buses started and Xwayland
# included. The network namespace keeps the abstract sockets of X and ICE,
# named after a display number and a PID, from meeting another session's
# (gnome-session's PID is the same in every such namespace).
#
# As root it gives the namespace a /tmp of its own, so that the socket files
# and lock files stay out of the machine's /tmp even when the session is
# killed (only WORK, the test's folder, is seen in both), and then runs
# itself again as USER. As USER it starts a stand-in system bus (gnome-session
# aborts without one; this one offers none of the system's services), the
# session bus at $XDG_RUNTIME_DIR/bus, and gnome-session with the session
# SESSION from $XDG_CONFIG_HOME/gnome-session and the autostart folder
# $XDG_CONFIG_HOME/autostart only. TERM ends it all.
#
# Usage: gnome_session.sh USER WORK SESSION
# (as root, in the session's environment: HOME, XDG_RUNTIME_DIR, ...)
set -euo pipefail

user=$1 work=$2 session=$3

if [ "$(id -u)" -eq 0 ]; then
    if [[ "$work" == /tmp/* ]]; then
        # The fresh /tmp hides WORK: hold it by a descriptor and bind it back
        # at the same place. mount would otherwise resolve the descriptor's
        # name, which by then is the new, empty folder.
        exec 3<"$work"
        mount -t tmpfs -o mode=1777,size=64m blindvakten-gnome-tmp /tmp
        mkdir -p "$work"
        mount --no-canonicalize --bind /proc/self/fd/3 "$work"
        exec 3<&-
    else
        mount -t tmpfs -o mode=1777,size=64m blindvakten-gnome-tmp /tmp
    fi
    # Where X and ICE put their sockets, as mutter wants them: root's, 1777.
    mkdir -m 1777 /tmp/.X11-unix /tmp/.ICE-unix
    exec setpriv --reuid "$user" --regid "$user" --init-groups --pdeathsig KILL bash "$0" "$@"
fi

cd "$HOME"
# --fork returns once the bus listens.
# The stand-in system bus starts nothing (WORK/bus.conf); the session bus
# starts what is installed, as on a GNOME desktop.
dbus-daemon --config-file="$work/bus.conf" --fork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/system-bus"
dbus-daemon --session --fork --nopidfile --address="unix:path=$XDG_RUNTIME_DIR/bus"
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system-bus"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"

# TERM ends the session: this shell exits, and the kernel ends everything
# else in the namespace with it.
trap 'exit 0' TERM
# Not exec: this shell stays the namespace's first process, which reaps what
# the daemons leave behind and takes TERM.
/usr/libexec/gnome-session-binary --builtin --session="$session" -a "$XDG_CONFIG_HOME/autostart" \
    --disable-acceleration-check &
wait $!

#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The screen held for the clock on a real KDE Plasma 5.27 desktop, run
# headless from Debian's own packages: KWin (its virtual back-end, with
# Xwayland), PowerDevil, which dims and turns off the screen, and the KDE
# desktop portal, all as an ordinary user with buses of its own. The clock runs
# twice, as a native Wayland client (pressed through AT-SPI, closed through
# KWin as its close button does) and under Xwayland (clicked, closed with
# WM_DELETE_WINDOW). Each time PowerDevil itself says whether the screen
# (its policy 4) is held: not before "Starta"; while the clock counts, in the
# clock's name; not after "Pausa"; and, "Starta" pressed again, not once the
# window is closed and the program has exited with code 0. The portal is
# there as on a KDE desktop, where it would hold only sleep, in no one's name.
#
# Usage: run_screen_kde.sh BLINDVAKTEN CLOSE-WINDOW OUTPUT-DIR
set -euo pipefail

app=$1 close_window=$2 out=$3
wait_pixel=/bin/false
rm -rf "$out"
mkdir -p "$out"
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"

session_bus_pid="" system_bus_pid="" kwin_pid="" xwayland_pid="" powerdevil_pid=""
portal_kde_pid="" portal_pid="" a11y_launcher_pid="" registry_pid=""
stop_desktop() {
    local pid
    # The program first, so that it lets go while the desktop still listens;
    # Xwayland after KWin, which ends it.
    for pid in "$app_pid" "$portal_pid" "$portal_kde_pid" "$powerdevil_pid" "$registry_pid" "$a11y_launcher_pid" \
        "$kwin_pid" "$xwayland_pid" "$session_bus_pid" "$system_bus_pid"; do
        stop_process "$pid"
    done
    app_pid=""
    cleanup
}
trap stop_desktop EXIT

step "what the desktop is made of"
# The first file that matches a pattern, if any.
first() { compgen -G "$1" | head -n 1 || true; }
kwin=/usr/bin/kwin_wayland
powerdevil=$(first '/usr/lib/*/libexec/org_kde_powerdevil')
portal_kde=$(first '/usr/lib/*/libexec/xdg-desktop-portal-kde')
portal=/usr/libexec/xdg-desktop-portal
registry=/usr/libexec/at-spi2-registryd
# Debian's python3, which has pyatspi; another python3 may come first on the PATH.
python=/usr/bin/python3
missing=()
need() { [ -n "$1" ] && [ -e "$1" ] || missing+=("$2"); }
need "$kwin" kwin-wayland
need "$powerdevil" powerdevil
need "$portal_kde" xdg-desktop-portal-kde
need "$portal" xdg-desktop-portal
need "$registry" at-spi2-core
need /usr/libexec/at-spi-bus-launcher at-spi2-core
# KWin's Xwayland; the Wayland platform of Qt 5 for PowerDevil and the KDE
# portal, and of Qt 6 for the clock.
need /usr/bin/Xwayland xwayland
need "$(first '/usr/lib/*/qt5/plugins/platforms/libqwayland-generic.so')" qtwayland5
need "$(first '/usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so')" qt6-wayland
need /usr/bin/dbus-daemon dbus-daemon
need /usr/bin/gdbus libglib2.0-bin
need /usr/bin/xdotool xdotool
"$python" -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
[ ${#missing[@]} -eq 0 ] || fail "missing packages: $(printf '%s\n' "${missing[@]}" | sort -u | paste -sd ' ')"

step "an ordinary user with a home and buses of its own"
# KDE runs as an ordinary user, and KWin's Xwayland lets in only the user that
# KWin runs as. setpriv changes user and sets the death signal in one step: the
# kernel clears that signal when a process changes its user, so a second
# setpriv for the user would undo the first's.
if [ "$(id -u)" -eq 0 ]; then
    user=blindvakten-kde
    id -u "$user" >/dev/null 2>&1 ||
        useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
        id -u "$user" >/dev/null 2>&1 || fail "could not make the user $user"
    to_user=(--reuid="$user" --regid="$user" --init-groups)
    chmod 711 "$work"
else
    user=$(id -un)
    to_user=()
fi
user_home=$work/home runtime=$work/runtime
mkdir -p "$user_home/.config" "$user_home/.local/share" "$user_home/.cache"
mkdir -m 700 "$runtime"
# No lock screen while the test runs: locking would take the screen from the clock.
printf '[Daemon]\nAutolock=false\nLockOnResume=false\n' >"$user_home/.config/kscreenlockerrc"
# /usr/bin/kwin_wayland carries the file capability cap_sys_resource, and where
# the bounding set lacks it (a container) its exec fails: a copy made without
# the capability is the same program. The user runs copies of the clock, the
# closing helper and the screen reader's script too: the build may be where
# the user cannot reach.
install -m 755 "$kwin" "$work/kwin_wayland"
install -m 755 "$app" "$work/blindvakten"
install -m 755 "$close_window" "$work/close-window"
install -m 644 "$here/atspi_press.py" "$work/atspi_press.py"
# The buses start nothing on demand: every service here is one the test
# started, ends and can name, whatever else is installed on the machine.
write_bus_config "$work/bus.conf"
chmod 644 "$work/bus.conf"
[ "$(id -u)" -ne 0 ] || chown -R "$user:" "$user_home" "$runtime"
# Xwayland puts its socket in /tmp/.X11-unix, which an X server started as root
# makes for itself, but KWin's, run as the user, cannot.
[ -d /tmp/.X11-unix ] || install -d -m 1777 /tmp/.X11-unix 2>/dev/null ||
    fail "/tmp/.X11-unix is missing and cannot be made"

wayland_socket=wayland-blindvakten
user_env=(HOME="$user_home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin LANG=C.UTF-8
    XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$user_home/.config" XDG_DATA_HOME="$user_home/.local/share"
    XDG_CACHE_HOME="$user_home/.cache" XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
    XDG_SESSION_TYPE=wayland DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus"
    DBUS_SYSTEM_BUS_ADDRESS="unix:path=$runtime/system-bus")
# Runs a command as the user, in the desktop's environment and whatever more is
# given as NAME=VALUE first; it dies with this script. (An array, as with_us
# is: a function run in the background would stand between this script and
# the command.)
as_user=(setpriv --pdeathsig KILL "${to_user[@]}" env -i "${user_env[@]}")

# A name on a bus (the session bus, or the one at the address given second).
owned() {
    local bus=(--session)
    [ -z "${2:-}" ] || bus=(--address "$2")
    [ "$("${as_user[@]}" gdbus call "${bus[@]}" --timeout 5 --dest org.freedesktop.DBus \
        --object-path /org/freedesktop/DBus --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null)" = "(true,)" ]
}

# The session bus, and an empty stand-in for the system bus, without which
# parts of KDE give up.
"${as_user[@]}" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile \
    --address="unix:path=$runtime/bus" >"$out/session-bus.log" 2>&1 &
session_bus_pid=$!
"${as_user[@]}" dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile \
    --address="unix:path=$runtime/system-bus" >"$out/system-bus.log" 2>&1 &
system_bus_pid=$!
poll 10 owned org.freedesktop.DBus || fail "the session bus did not start: $(cat "$out/session-bus.log")"

step "KWin with Xwayland, PowerDevil and the KDE portal"
# QPainter compositing: no GPU here.
"${as_user[@]}" KWIN_COMPOSE=Q "$work/kwin_wayland" --virtual --xwayland --width 1280 --height 800 \
    --socket "$wayland_socket" >"$out/kwin.log" 2>&1 &
kwin_pid=$!
# KWin serves org.freedesktop.ScreenSaver itself, and names its X display
# only on Xwayland's command line.
find_xwayland() {
    xwayland_pid=$(pgrep -P "$kwin_pid" -x Xwayland | head -n 1)
    [ -n "$xwayland_pid" ] || return 1
    x_display=$(tr '\0' '\n' <"/proc/$xwayland_pid/cmdline" | grep -m 1 '^:[0-9]*$')
}
poll 30 find_xwayland || fail "KWin started no Xwayland: $(tail -n 20 "$out/kwin.log")"
x_answers() { "${as_user[@]}" DISPLAY="$x_display" xdotool getmouselocation >/dev/null 2>&1; }
poll 30 x_answers || fail "KWin's Xwayland on $x_display does not answer: $(tail -n 20 "$out/kwin.log")"
poll 30 owned org.freedesktop.ScreenSaver ||
    fail "KWin serves no org.freedesktop.ScreenSaver: $(tail -n 20 "$out/kwin.log")"
echo "KWin on $wayland_socket, its Xwayland on $x_display"

# As in a Plasma session on Wayland: KDE's own programs are Wayland clients,
# and find Xwayland too.
desktop_env=(WAYLAND_DISPLAY="$wayland_socket" DISPLAY="$x_display" QT_QPA_PLATFORM=wayland)
"${as_user[@]}" "${desktop_env[@]}" "$powerdevil" >"$out/powerdevil.log" 2>&1 &
powerdevil_pid=$!
policy() {
    "${as_user[@]}" gdbus call --session --timeout 5 --dest org.kde.Solid.PowerManagement \
        --object-path /org/kde/Solid/PowerManagement/PolicyAgent \
        --method "org.kde.Solid.PowerManagement.PolicyAgent.$1" "${@:2}"
}
screen_held() { [ "$(policy HasInhibition 4 2>/dev/null)" = "(true,)" ]; }
screen_free() { [ "$(policy HasInhibition 4 2>/dev/null)" = "(false,)" ]; }
clock_named() { policy ListInhibitions 2>/dev/null | grep -q "('Blindvakten', "; }
# What PowerDevil holds, for a message.
held() {
    echo "screen $(policy HasInhibition 4 2>&1), sleep $(policy HasInhibition 1 2>&1), by $(policy ListInhibitions 2>&1)"
}
poll 30 screen_free ||
    fail "PowerDevil does not answer, or holds the screen already: $(tail -n 20 "$out/powerdevil.log")"

"${as_user[@]}" "${desktop_env[@]}" "$portal_kde" >"$out/portal-kde.log" 2>&1 &
portal_kde_pid=$!
poll 30 owned org.freedesktop.impl.portal.desktop.kde ||
    fail "the KDE portal did not start: $(tail -n 20 "$out/portal-kde.log")"
"${as_user[@]}" "${desktop_env[@]}" "$portal" --verbose >"$out/portal.log" 2>&1 &
portal_pid=$!
poll 30 owned org.freedesktop.portal.Desktop ||
    fail "the desktop portal did not start: $(tail -n 20 "$out/portal.log")"
"${as_user[@]}" gdbus introspect --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop | grep -q 'interface org.freedesktop.portal.Inhibit ' ||
    fail "the desktop portal offers no Inhibit"

step "an accessibility bus, its registry, and a screen reader running"
# The launcher ends the accessibility bus it starts when it is asked to end,
# not when it is killed: it dies with this script by TERM, not KILL. It keeps
# whether a screen reader runs in GSettings, here in memory: dconf, where it
# would be kept, is a service that the bus would start on demand.
setpriv --pdeathsig TERM "${to_user[@]}" env -i "${user_env[@]}" GSETTINGS_BACKEND=memory \
    /usr/libexec/at-spi-bus-launcher --launch-immediately \
    >"$out/a11y-bus.log" 2>&1 &
a11y_launcher_pid=$!
a11y_bus() {
    a11y_address=$("${as_user[@]}" gdbus call --session --timeout 5 --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.a11y.Bus.GetAddress 2>/dev/null | sed -n "s/^('\(.*\)',)$/\1/p")
    [ -n "$a11y_address" ]
}
poll 10 a11y_bus || fail "the accessibility bus did not start: $(cat "$out/a11y-bus.log")"
# The registry, which that bus would start on demand as no child of ours.
"${as_user[@]}" AT_SPI_BUS_ADDRESS="$a11y_address" "$registry" >"$out/registry.log" 2>&1 &
registry_pid=$!
poll 10 owned org.a11y.atspi.Registry "$a11y_address" ||
    fail "the accessibility registry did not start: $(cat "$out/registry.log")"
# The clock's accessibility turns on when a screen reader runs, as under Orca.
"${as_user[@]}" gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.freedesktop.DBus.Properties.Set org.a11y.Status ScreenReaderEnabled '<true>' >/dev/null &&
    "${as_user[@]}" gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
        --method org.freedesktop.DBus.Properties.Get org.a11y.Status ScreenReaderEnabled | grep -q true ||
    fail "the accessibility bus did not take ScreenReaderEnabled"

# A screen reader's steps (see atspi_press.py) on the clock.
screen_reader() {
    "${as_user[@]}" "$python" "$work/atspi_press.py" 20 "$@" | sed 's/^/  /'
}

# Starts the clock with its log in $out/NAME.log and what more is given for
# its environment.
start_clock() {
    local name=$1
    shift
    "${as_user[@]}" QT_LOGGING_RULES="blindvakten.screensaver.info=true" "$@" \
        "$work/blindvakten" >"$out/$name.log" 2>&1 &
    app_pid=$!
}

# The checks around a run of the clock, its window up: PRESS presses the
# start button and tells that its caption changed to the one given; CLOSE
# closes the window.
check_screen() {
    local name=$1 press=$2 close=$3 started
    screen_free || fail "$name: before Starta, PowerDevil holds $(held)"

    "$press" Pausa
    started=$(now_ms)
    # PowerDevil takes a request in only after 5 s, lest it note short ones.
    poll 30 screen_held || fail "$name: 30 s after Starta PowerDevil does not hold the screen: it holds $(held)"
    echo "the screen held $(($(now_ms) - started)) ms after Starta"
    clock_named || fail "$name: the screen is held, not in the clock's name: $(held)"
    echo "  $(held)"

    "$press" Starta
    poll 10 screen_free || fail "$name: 10 s after Pausa PowerDevil still holds $(held)"
    echo "the screen let go after Pausa"

    "$press" Pausa
    poll 30 screen_held || fail "$name: 30 s after Starta again PowerDevil does not hold the screen: it holds $(held)"
    "$close"
    expect_exit 10
    poll 10 screen_free || fail "$name: 10 s after the program exited PowerDevil still holds $(held)"
    echo "the screen let go once the program had exited"
}

step "the clock as a native Wayland client"
start_clock wayland QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY="$wayland_socket"
screen_reader +Starta || fail "the clock's start button did not show: $(tail -n 20 "$out/wayland.log")"
press_through_atspi() {
    local from=Starta
    [ "$1" = Starta ] && from=Pausa
    screen_reader "$from=$1" || fail "the screen reader's view (above)"
}
# KWin closes the clock's window as its close button does, through a script
# that picks the window by the program's process.
close_through_kwin() {
    local script=$work/close-$app_pid.js id
    cat >"$script" <<SCRIPT
for (const window of workspace.clientList()) {
    if (window.pid === $app_pid) {
        print("closing the window of $app_pid");
        window.closeWindow();
    }
}
SCRIPT
    chmod 644 "$script"
    id=$("${as_user[@]}" gdbus call --session --dest org.kde.KWin --object-path /Scripting \
        --method org.kde.kwin.Scripting.loadScript "$script" "blindvakten-close-$app_pid") ||
        fail "KWin did not load the closing script"
    id=${id//[!0-9]/}
    # The script's object: /ID in KWin 5, /Scripting/ScriptID in KWin 6.
    "${as_user[@]}" gdbus call --session --dest org.kde.KWin --object-path "/$id" \
        --method org.kde.kwin.Script.run >/dev/null 2>&1 ||
        "${as_user[@]}" gdbus call --session --dest org.kde.KWin --object-path "/Scripting/Script$id" \
            --method org.kde.kwin.Script.run >/dev/null || fail "KWin did not run the closing script"
    poll 5 grep -q "closing the window of $app_pid" "$out/kwin.log" || fail "KWin found no window of the program's"
}
check_screen "native Wayland" press_through_atspi close_through_kwin

step "the clock under Xwayland"
start_clock xwayland QT_QPA_PLATFORM=xcb DISPLAY="$x_display"
find_clock() {
    wid=$("${as_user[@]}" DISPLAY="$x_display" xdotool search --onlyvisible --name '^Blindvakten$' 2>/dev/null |
        head -n 1)
    [ -n "$wid" ]
}
poll 20 find_clock || fail "no window titled Blindvakten appeared on $x_display: $(tail -n 20 "$out/xwayland.log")"
# A click on the start button, and the screen reader's word that its caption
# changed. Each click lands at another place on the button (client-area
# coordinates), so that two in quick succession are never taken for a
# double-click.
clicks=0
click_start() {
    local x=$((236 + ((clicks + 1) % 3 - 1) * 60))
    clicks=$((clicks + 1))
    "${as_user[@]}" DISPLAY="$x_display" xdotool mousemove --window "$wid" "$x" 374 click 1
    screen_reader "+$1" || fail "after the click the start button does not read $1"
}
close_as_window_manager() { "${as_user[@]}" DISPLAY="$x_display" "$work/close-window" "$wid"; }
check_screen "Xwayland" click_start close_as_window_manager

# What the program said holds the screen: KWin's ScreenSaver service, and
# beside it, for a native client, KWin's idle inhibition; Xwayland offers no
# screen saver to suspend.
service="the screen is kept awake by the freedesktop ScreenSaver service (org.freedesktop.ScreenSaver)"
grep -qF "$service, and beside it the Wayland compositor (idle inhibit)" "$out/wayland.log" ||
    fail "native Wayland: the program did not say that KWin's ScreenSaver service and its idle inhibition hold the screen"
grep -qF "$service alone: the display server offers no way of its own (xcb)" "$out/xwayland.log" ||
    fail "Xwayland: the program did not say that KWin's ScreenSaver service alone holds the screen"
echo "PASS: PowerDevil holds the screen for the clock while it counts, in its name, and only then," \
    "natively and under Xwayland"

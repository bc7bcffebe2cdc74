#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The screen kept awake on a real GNOME desktop: GNOME Shell 43 from
# Debian's packages, headless, with gnome-session and its screensaver proxy,
# the desktop portal installed beside them. GNOME's own answer is what
# counts: org.gnome.SessionManager says whether idleness is inhibited
# (IsInhibited(8)) and by whom (GetInhibitors). The clock runs twice, as a
# native Wayland client (pressed through AT-SPI, closed with Alt+F4 typed
# on GNOME's keyboard) and as an X11 client of Xwayland (clicked with
# xdotool, closed by its window manager's request). Each time: nothing is
# inhibited before Starta; while the clock counts, idleness is inhibited by
# an inhibitor of the application Blindvakten; after Pausa it is not; after
# Starta again it is, and it is not once the window is closed while the
# clock counts and the program has exited with code 0.
#
# GNOME refuses to run as root: the session, the program and everything
# that talks to them run as the unprivileged user blindvakten-gnome (made if
# missing), with folders of their own in the test's folder. The session is
# the first process of namespaces of its own (PID, mount, network), so that
# nothing it starts outlives the test and nothing of it meets another run's;
# the program joins them, as a program started on the desktop would be in
# them.
#
# Usage: run_screen_gnome.sh BLINDVAKTEN CLOSE-WINDOW OUTPUT-DIR
set -euo pipefail

app=$1 close_window=$2 out=$3
# GNOME Shell 43 itself crashes now and then in this headless setting (a
# segmentation fault of the shell, seen once in about forty runs, at a
# different step each time): a test that failed because the shell died is
# run once more, from a fresh session, its first run's output kept beside
# the second's. Any other failure, and a second crash, is the result.
if [ -z "${BLINDVAKTEN_GNOME_RUN:-}" ]; then
    code=0
    BLINDVAKTEN_GNOME_RUN=1 setpriv --pdeathsig KILL bash "$0" "$@" || code=$?
    [ "$code" -ne 0 ] || exit 0
    grep -qs "'org.gnome.Shell.desktop' killed by signal" "$out"/gnome-*.log || exit "$code"
    echo "GNOME Shell crashed during the test: $(grep -hs "killed by signal" "$out"/gnome-*.log | head -n 1)"
    echo "running the test once more; the first run's output is in $out-crashed"
    rm -rf "$out-crashed"
    mv "$out" "$out-crashed"
    BLINDVAKTEN_GNOME_RUN=2 exec setpriv --pdeathsig KILL bash "$0" "$@"
fi
wait_pixel=/bin/false
rm -rf "$out"
mkdir -p "$out"
here=$(dirname "${BASH_SOURCE[0]}")
source "$here/lib.sh"

# Debian's python3, which has pyatspi and GLib's bindings; another python3
# may come first on the PATH.
python=/usr/bin/python3
# GNOME as Debian installs it, its portal included (a program that asked the
# portal first would get a yes from it and nothing from GNOME); Qt's Wayland
# platform; AT-SPI; and the tools the test works GNOME with.
missing=()
for package in gnome-shell gnome-session gnome-settings-daemon xdg-desktop-portal-gnome xdg-desktop-portal-gtk \
    xwayland qt6-wayland at-spi2-core python3-pyatspi python3-gi libglib2.0-bin dbus-daemon xdotool procps; do
    dpkg-query -W -f '${db:Status-Status}\n' "$package" 2>/dev/null | grep -qx installed || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] || fail "missing packages: ${missing[*]} (scripts/test.sh installs them)"

step "a user for GNOME"
# GNOME runs as a user of its own, in namespaces of its own: only root can
# make those.
[ "$(id -u)" -eq 0 ] || fail "this test runs as root (it makes a user for GNOME and namespaces for its session)"
user=blindvakten-gnome
if ! id -u "$user" >/dev/null 2>&1; then
    # Another run may make it at the same moment.
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" ||
        id -u "$user" >/dev/null 2>&1 || fail "could not make the user $user"
fi
chmod 711 "$work"
install -m 755 "$app" "$work/blindvakten"
install -m 755 "$here/gnome_session.sh" "$work/"
write_bus_config "$work/bus.conf"
chmod 644 "$work/bus.conf"
install -m 644 "$here/gnome_keys.py" "$here/atspi_press.py" "$work/"
user_home=$work/gnome/home runtime=$work/gnome/runtime user_config=$work/gnome/config user_data=$work/gnome/data
# The user's folders, made afresh for each start of the session.
make_user_folders() {
    rm -rf "$work/gnome"
    mkdir -p "$user_home" "$runtime" "$user_config/autostart" "$user_config/gnome-session/sessions" \
        "$user_data/applications"
    chmod 700 "$runtime"
    # Only what the session file names, and the accessibility bus, start
    # with the session: not what else the machine's autostart folder holds.
    cat >"$user_config/gnome-session/sessions/blindvakten.session" <<'SESSION'
[GNOME Session]
Name=Blindvakten
RequiredComponents=org.gnome.Shell;org.gnome.SettingsDaemon.ScreensaverProxy;
SESSION
    sed 's|^Exec=.*|Exec=/usr/bin/gnome-shell --headless --wayland --virtual-monitor 1280x800|' \
        /usr/share/applications/org.gnome.Shell.desktop >"$user_data/applications/org.gnome.Shell.desktop"
    cp /etc/xdg/autostart/org.gnome.SettingsDaemon.ScreensaverProxy.desktop \
        /etc/xdg/autostart/at-spi-dbus-bus.desktop "$user_config/autostart/"
    chown -R "$user:" "$work/gnome"
}

# The session's environment, from nothing: what a GNOME login gives, and
# Debian's folders only.
session_env=(HOME="$user_home" USER="$user" LOGNAME="$user" PATH=/usr/bin:/bin LANG=C.UTF-8
    XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$user_config" XDG_DATA_HOME="$user_data"
    XDG_CACHE_HOME="$user_home/.cache" XDG_DATA_DIRS=/usr/share XDG_CONFIG_DIRS=/etc/xdg
    XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland)
# The session bus lets in only its own user: D-Bus calls and AT-SPI run as it.
as_user=(setpriv --reuid "$user" --regid "$user" --init-groups --pdeathsig KILL
    env -i "${session_env[@]}" DBUS_SESSION_BUS_ADDRESS="unix:path=$runtime/bus")

gnome_pid="" session_pid="" session_ns=""
# Ends the session: its namespace's first process exits on TERM, and the
# kernel ends everything else in the namespace with it, the document
# portal's mount going with the namespace's mounts.
stop_gnome() {
    [ -n "$gnome_pid" ] || return 0
    [ -z "$session_pid" ] || kill -TERM "$session_pid" 2>/dev/null || true
    # unshare, killed, kills the namespace's first process as it dies.
    poll 10 bash -c "! kill -0 $gnome_pid 2>/dev/null" || kill -KILL "$gnome_pid" 2>/dev/null || true
    wait "$gnome_pid" 2>/dev/null || true
    gnome_pid="" session_pid="" session_ns=""
}
stop_all() {
    stop_process "$app_pid"
    app_pid=""
    stop_gnome
    cleanup
}
trap stop_all EXIT

shell_log=""
shell_started() { grep -q "GNOME Shell started" "$shell_log"; }
first_in_namespace() {
    session_pid=$(cat "/proc/$gnome_pid/task/$gnome_pid/children" 2>/dev/null) && [ -n "$session_pid" ]
}
# GNOME Shell 43 starts ibus-daemon through a JavaScript callback that runs
# in the forked child before its exec. Now and then (one start in five to ten
# here) the child deadlocks there, on a lock that another thread of the shell
# held at the fork, and the shell waits for it for ever. Such a child is a
# gnome-shell whose parent is gnome-shell; this prints its PID if there is one.
forked_shell() {
    ps -e -o pid=,ppid=,pidns=,comm= | awk -v ns="$session_ns" '
        $3 == ns { comm[$1] = $4; parent[$1] = $2 }
        END { for (p in comm) if (comm[p] == "gnome-shell" && comm[parent[p]] == "gnome-shell") print p }'
}
# Starts the session (ATTEMPT numbers its log) and waits until the shell
# says it started, at most AT_MOST seconds: false if it did not, or if it
# deadlocked as above (the same child for 2 s).
start_gnome() {
    local at_most=$1 attempt=$2 deadline child stuck="" stuck_since=0
    # Called where a failure does not end the script by itself.
    make_user_folders || fail "could not make the session's folders"
    shell_log=$out/gnome-$attempt.log
    "${with_us[@]}" unshare --pid --mount --net --fork --kill-child --mount-proc \
        env -i -C "$work" "${session_env[@]}" bash "$work/gnome_session.sh" "$user" "$work" blindvakten \
        >"$shell_log" 2>&1 &
    gnome_pid=$!
    poll 10 first_in_namespace || fail "the session's namespace did not start: $(cat "$shell_log")"
    session_pid=${session_pid%% *}
    session_ns=$(ps -o pidns= -p "$session_pid" | tr -d ' ')
    deadline=$(($(now_ms) + at_most * 1000))
    until shell_started; do
        if [ "$(now_ms)" -ge $deadline ]; then
            echo "GNOME Shell did not start within $at_most s"
            return 1
        fi
        child=$(forked_shell)
        if [ -z "$child" ] || [ "$child" != "$stuck" ]; then
            stuck=$child stuck_since=$(now_ms)
        elif [ $(($(now_ms) - stuck_since)) -ge 2000 ]; then
            echo "GNOME Shell deadlocked in starting ibus-daemon"
            return 1
        fi
        sleep 0.1
    done
}

step "GNOME Shell, headless"
# A start that hangs is given up and another made, for 90 s in all; each
# may take a minute.
attempt=1 starting_until=$(($(now_ms) + 90000))
while :; do
    at_most=$(((starting_until - $(now_ms)) / 1000))
    [ $at_most -le 60 ] || at_most=60
    start_gnome $at_most $attempt && break
    stop_gnome
    [ $((starting_until - $(now_ms))) -ge 5000 ] ||
        fail "GNOME Shell did not start in 90 s, $attempt attempts (see $out)"
    attempt=$((attempt + 1))
    echo "starting it again"
done
wayland_display=$(sed -n "s/.*Using Wayland display name '\([^']*\)'.*/\1/p" "$shell_log")
x_display=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$shell_log")
[ -n "$wayland_display" ] && [ -n "$x_display" ] ||
    fail "the shell named no Wayland display or no X11 display (see $shell_log)"
x_authority=$(echo "$runtime"/.mutter-Xwaylandauth.*)
[ -f "$x_authority" ] || fail "no Xwayland authority file in $runtime"
echo "Wayland display $wayland_display, X11 display $x_display"
# What a program started on this desktop finds, whichever display it uses.
desktop_env=(WAYLAND_DISPLAY="$wayland_display" DISPLAY="$x_display" XAUTHORITY="$x_authority")

gdbus_call() { "${as_user[@]}" gdbus call --session "$@"; }
# A method of GNOME's session manager, or of one of its inhibitors (PATH).
session_manager() {
    gdbus_call --dest org.gnome.SessionManager --object-path /org/gnome/SessionManager \
        --method "org.gnome.SessionManager.$1" "${@:2}"
}
inhibitor() {
    gdbus_call --dest org.gnome.SessionManager --object-path "$2" --method "org.gnome.SessionManager.Inhibitor.$1"
}
session_running() { [ "$(session_manager IsSessionRunning 2>/dev/null)" = "(true,)" ]; }
poll 60 session_running || fail "gnome-session did not reach its running phase (see $shell_log)"
overview() {
    gdbus_call --dest org.gnome.Shell --object-path /org/gnome/Shell \
        --method org.freedesktop.DBus.Properties.Get org.gnome.Shell OverviewActive
}
overview_left() { [ "$(overview)" = "(<false>,)" ]; }
# GNOME starts in the overview, which keeps the keyboard even when a window
# opens (Alt+F4 would not reach the clock): leave it as a person would.
if ! overview_left; then
    "${as_user[@]}" "$python" "$work/gnome_keys.py" Escape
    poll 10 overview_left || fail "Escape did not leave the overview"
fi

# What GNOME says: inhibited holds whether idleness is inhibited; listed,
# whether an inhibitor of the clock's, inhibiting idleness, is among those
# GNOME lists (and inhibitors says which it lists).
inhibitors=""
inhibited() { [ "$(session_manager IsInhibited 8)" = "(true,)" ]; }
not_inhibited() { [ "$(session_manager IsInhibited 8)" = "(false,)" ]; }
listed() {
    local path app_id flags found=1
    inhibitors=""
    for path in $(session_manager GetInhibitors | grep -o '/org/gnome/SessionManager/Inhibitor[0-9]*'); do
        app_id=$(inhibitor GetAppId "$path" | sed -n "s/^('\(.*\)',)$/\1/p")
        flags=$(inhibitor GetFlags "$path" | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p')
        inhibitors+=" '$app_id' (flags ${flags:-?})"
        [ "$app_id" = Blindvakten ] && [ $((${flags:-0} & 8)) -ne 0 ] && found=0
    done
    return $found
}
counting_is_seen() {
    poll 10 inhibited || fail "$1: GNOME says idleness is not inhibited while the clock counts"
    poll 10 listed ||
        fail "$1: GNOME lists no inhibitor of Blindvakten's inhibiting idleness; it lists:${inhibitors:- none}"
    echo "$1: idleness inhibited; GNOME lists:$inhibitors"
}
pause_is_seen() {
    poll 10 not_inhibited ||
        fail "$1: GNOME still says idleness is inhibited 10 s after $2; it lists:$(listed; echo "${inhibitors:- none}")"
    echo "$1: idleness no longer inhibited after $2"
}

# Starts the program in the session's namespaces as its user, with the
# desktop's environment and the variables given; its output in $out/NAME.log.
start_in_session() {
    local name=$1
    shift
    "${with_us[@]}" nsenter --target "$session_pid" --pid --mount --net -- "${as_user[@]}" \
        "${desktop_env[@]}" QT_LOGGING_RULES="blindvakten.screensaver.info=true" "$@" "$work/blindvakten" \
        >"$out/$name.log" 2>&1 &
    app_pid=$!
}
# Acts as a screen reader does (atspi_press.py), its report in $out/atspi.txt.
press() {
    "${as_user[@]}" "$python" "$work/atspi_press.py" 20 "$@" >>"$out/atspi.txt" 2>&1 ||
        fail "AT-SPI: $(tail -n 1 "$out/atspi.txt")"
}
# GNOME must not say idleness is inhibited before the clock starts.
idle_before_start() {
    not_inhibited ||
        fail "$1: GNOME says idleness is inhibited before the clock started; it lists:$(listed; echo "$inhibitors")"
}

step "native Wayland: the clock shows; nothing inhibited before Starta"
start_in_session wayland QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
press +Starta
idle_before_start Wayland
step "native Wayland: Starta, Pausa, Starta"
press Starta=Pausa
counting_is_seen Wayland
press Pausa=Starta
pause_is_seen Wayland Pausa
press Starta=Pausa
counting_is_seen Wayland
step "native Wayland: Alt+F4 while the clock counts"
"${as_user[@]}" "$python" "$work/gnome_keys.py" Alt_L+F4
expect_exit 10
pause_is_seen Wayland "the program exited"

step "XWayland: the clock shows; nothing inhibited before Starta"
start_in_session xwayland QT_QPA_PLATFORM=xcb
# Xwayland listens in the session's namespaces: the test's X clients, xdotool
# as lib.sh calls it and the window manager's request, go in there too.
export DISPLAY=$x_display XAUTHORITY=$x_authority
in_session_net() { "${with_us[@]}" nsenter --target "$session_pid" --net -- "$@"; }
xdotool() { in_session_net xdotool "$@"; }
poll 20 find_window || fail "XWayland: no window titled Blindvakten appeared"
idle_before_start XWayland
# Clicks at a person's pace: a second click on the button within the
# double-click interval (400 ms) is a double click, which it does not take
# as a click.
last_click=0
paced() { [ $(($(now_ms) - last_click)) -ge 1000 ]; }
press_start() {
    poll 2 paced
    click 236 374
    last_click=$(now_ms)
}
step "XWayland: Starta, Pausa, Starta"
press_start
counting_is_seen XWayland
press_start
pause_is_seen XWayland Pausa
press_start
counting_is_seen XWayland
step "XWayland: the window closed while the clock counts"
in_session_net "$close_window" "$wid"
expect_exit 10
pause_is_seen XWayland "the program exited"
# What the program said holds the screen: GNOME's screensaver proxy (which
# hands the request to the session manager) alone. mutter offers no idle
# inhibition to a native client, and its Xwayland no screen saver to suspend.
service="the screen is kept awake by the freedesktop ScreenSaver service (org.freedesktop.ScreenSaver) alone"
for platform in wayland xcb; do
    log=$out/${platform/xcb/xwayland}.log
    grep -qF "$service: the display server offers no way of its own ($platform)" "$log" ||
        fail "$platform: the program did not say that GNOME's ScreenSaver service alone holds the screen: $(cat "$log")"
done
echo "PASS: GNOME lists the clock's inhibitor while it counts, native and under XWayland, and only then"

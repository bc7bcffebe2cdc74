# The installer under Wine: installs silently under Program Files, with a
# Start menu entry and an entry in "Apps and features"; the program starts
# from the entry's target; the uninstaller removes every file it installed.
# Sourced by run_wine.sh, with its servers and prefix.
# shellcheck shell=bash

setup=$(ls "$win_build"/Blindvakten-*-setup.exe)
program_files="$WINEPREFIX/drive_c/Program Files/Blindvakten"
start_menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Blindvakten"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Blindvakten'

unset WINEPATH
started=$(now_ms)
timeout 120 wine "$setup" /S >"$out/setup.log" 2>&1 || fail "the installer failed: $(cat "$out/setup.log")"
poll 30 test -f "$program_files/uninstall.exe" || fail "nothing was installed under Program Files"
echo "installed in $(($(now_ms) - started)) ms"
(cd "$win_build/Blindvakten" && find . -type f | sort) >"$out/expected-files"
(cd "$program_files" && find . -type f ! -name uninstall.exe | sort) >"$out/installed-files"
diff -u "$out/expected-files" "$out/installed-files" || fail "the installed files differ from the program folder"
test -f "$start_menu/Blindvakten.lnk" || fail "no Start menu entry"
wine reg query "$uninstall_key" /v DisplayName >"$out/uninstall-key.txt" 2>&1 ||
    fail "no entry in Apps and features: $(cat "$out/uninstall-key.txt")"
grep -q 'Blindvakten' "$out/uninstall-key.txt" || fail "the Apps and features entry has no name"

# The entry's target, as Windows starts it.
wine start /wait /unix "$start_menu/Blindvakten.lnk" >"$out/installed-program.log" 2>&1 &
app_pid=$!
poll 30 find_window || fail "the program installed did not start from its Start menu entry"
installed_pid=$(xdotool getwindowpid "$wid" 2>/dev/null || true)
echo "the installed program's window appeared"
"$close_window" "$wid"
poll 10 eval '! find_window' || fail "the installed program's window did not close"
wait "$app_pid" || true
app_pid=""
[ -z "$installed_pid" ] || poll 10 bash -c "! kill -0 $installed_pid 2>/dev/null" || fail "the installed program did not end"

# The uninstaller copies itself away and returns at once: wait for its work.
wine "$program_files/uninstall.exe" /S >"$out/uninstall.log" 2>&1 || fail "the uninstaller failed"
uninstalled() {
    ! test -e "$program_files" && ! test -e "$start_menu" && ! wine reg query "$uninstall_key" >/dev/null 2>&1
}
poll 60 uninstalled ||
    fail "left behind: $(find "$program_files" "$start_menu" 2>/dev/null | tr '\n' ' ') $(wine reg query "$uninstall_key" 2>&1 | head -n 2)"
echo "uninstalled: no file, Start menu entry or registry entry left"

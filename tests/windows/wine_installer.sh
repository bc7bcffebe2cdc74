# SPDX-FileCopyrightText: 2026 Blindvakten developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The installer under Wine, as a person uses it:
#   0. on Windows 7, 8 and 8.1 (which Qt 6.4 does not run on) it installs
#      nothing and ends with exit code 3; refused the administrator's rights
#      it asks for, it says that the zip runs without installing, installs
#      nothing and ends with exit code 2; on a Swedish Windows it speaks
#      Swedish, on a German one English;
#   1. on Windows 10, a silent install under Program Files, with a Start menu
#      entry and an entry in "Apps and features" that says its size and
#      whose icon loads; the program starts from the Start menu entry;
#   2. with that clock running, the installer and the uninstaller (in place,
#      as an update runs it, and as "Apps and features" runs it) change
#      nothing, checked file by file and value by value, and the first two
#      end with exit code 2; run as a person runs it, the installer asks to
#      close the clock, which may be in another user's session: Cancel
#      changes nothing (exit code 2), Retry once the clock is closed
#      installs, and its finish page starts the clock;
#   3. the clock closed, the entry's quiet uninstall command, run as Windows
#      runs it, leaves nothing; an install that stops part-way (a file
#      cannot be written) ends with exit code 1, with an entry whose
#      uninstall command, run as a person does from "Apps and features",
#      removes what it copied;
#   4. an older version, which shipped one more file, installed into a folder
#      of the person's choosing, a file of the person's own added there, and
#      the new installer run as an update: one copy, in that folder, without
#      the file no longer shipped, one entry and one Start menu entry; an
#      uninstaller copied to another folder removes only itself; the update's
#      uninstaller, run in place from the folder's short name, then leaves
#      only the person's file (and itself), and no entry or shortcut; an
#      update over a folder whose access list it had to set runs nothing
#      from it, and replaces the files by name;
#   5. a folder that holds another program's files is refused (exit code 2),
#      its files unchanged; chosen as a person does, a subfolder is offered:
#      declined, the folder page stays, and cancelling changes nothing;
#      taken, the clock is installed there and removed again, the other
#      program's files unchanged; /D over an installed copy moves it: one copy, in
#      the new folder, one entry pointing there; a file of it held open (a
#      loaded library, the clock's program file) keeps the uninstaller and
#      the installer from changing anything (exit code 2); an update whose
#      uninstaller cannot be written once the installed copy is removed
#      leaves an entry that removes what is left; /D into a folder that
#      cannot take the uninstaller changes nothing (exit code 2).
# Sourced by run_wine.sh, with its servers and prefix.
# shellcheck shell=bash
# shellcheck disable=SC2154 # the variables it uses come from run_wine.sh and tests/e2e/lib.sh

setup=$(ls "$win_build"/Blindvakten-*-setup.exe)
setup_version=$(basename "$setup" | sed 's/^Blindvakten-\(.*\)-setup\.exe$/\1/')
drive_c="$WINEPREFIX/drive_c"
program_files="$drive_c/Program Files/Blindvakten"
custom="$drive_c/Games/Blindvakten"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Blindvakten"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Blindvakten'
unset WINEPATH

# Everything an install touches: each file under the two folders and the
# Start menu, with its checksum, and each value of the entry.
installed_state() {
    local folder
    for folder in "Program Files/Blindvakten" "Games/Blindvakten" "ProgramData/Microsoft/Windows/Start Menu/Programs/Blindvakten"; do
        [ -d "$drive_c/$folder" ] || continue
        (cd "$drive_c" && find "$folder" -type f -exec md5sum {} + | sort -k 2)
    done
    wine reg query "$uninstall_key" /s 2>&1 | tr -d '\r' | sed '/^$/d' || true
}
# Nothing of the clock's, or nothing left: the folder, the Start menu entry
# and the entry in "Apps and features" are gone.
uninstalled() { # FOLDER
    ! test -e "$1" && ! test -e "$start_menu" && ! wine reg query "$uninstall_key" >/dev/null 2>&1
}
# Whether the log's programs started the program at that Windows path
# (compared without regard to case), from Wine's +process trace.
started_program() { # LOG WINDOWS-PATH
    grep -a ':NtCreateUserProcess ' "$1" | grep -qiF "${2//\\/\\\\}"
}
# installed_state without the entry's mark that the folder is the
# administrators' alone, which an update that had to set the folder's list
# takes away even when it then changes nothing else.
installed_state_but_mark() {
    installed_state | grep -v FolderAdministratorsOnly
}
reg_value() {
    { wine reg query "$uninstall_key" /v "$1" 2>/dev/null || true; } |
        tr -d '\r' | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^ +/, ""); print }'
}
installer() { # NAME COMMAND...: runs it silently, its exit code in $code
    local name=$1
    shift
    code=0
    timeout 120 wine "$@" >"$out/$name.log" 2>&1 || code=$?
}
# The uninstaller as "Apps and features" runs it: it copies itself into the
# temporary folder, starts the copy and returns at once, with exit code 0.
# Wine's trace of the processes it starts names the copy (Wine returns from
# starting a process once the process runs); the copy's process, by its
# command line or the program file it has mapped, tells when it has ended.
uninstaller_copy() { # LOG: the Windows path of the copy, from the trace
    sed -n 's/.*:NtCreateUserProcess .* image L"\([^"]*nsu[^"]*\.tmp\\\\Un[^"]*\.exe\)".*/\1/p' "$1" |
        head -n 1 | sed 's/\\\\/\\/g'
}
running() { # WINDOWS-PATH UNIX-PATH: a process of this prefix runs that program
    grep -qsaF "$1" /proc/[0-9]*/cmdline || grep -qsF "$2" /proc/[0-9]*/maps
}
uninstaller() { # NAME OUTCOME COMMAND...: OUTCOME is a command that is true once the copy's work shows;
    # false if it does not show
    local name=$1 outcome=$2 copy copy_unix
    shift 2
    WINEDEBUG=+process installer "$name" "$@"
    [ "$code" = 0 ] || fail "$name: the uninstaller ended with exit code $code before starting its copy"
    copy=$(uninstaller_copy "$out/$name.log")
    [ -n "$copy" ] || fail "$name: the uninstaller started no copy of itself"
    # shellcheck disable=SC1003,SC2034 # a backslash in a pattern; copy_unix is read in the evaluated condition
    copy_unix="$drive_c/$(printf '%s' "${copy#[Cc]:\\}" | tr '\\' /)"
    poll 60 eval '! running "$copy" "$copy_unix"' || fail "$name: the uninstaller's copy $copy did not end"
    poll 60 eval "$outcome"
}
# A folder's access list, from Wine's trace (+advapi,+security,+file) of an
# install. Wine keeps no access list on a folder (it reads back a default of
# its own), so what is judged is what the installer asked Windows for: a new
# folder made with a descriptor (and nothing written in it before), an
# existing one given the owner and a protected list on everything in it and
# on itself, each call with an owner and a list; and the text of that list,
# read by Windows' own parser (installer_helper sddl), administrators' and
# SYSTEM's alone to change.
expect_folder_secured() { # LOG WINDOWS-FOLDER new|existing
    local log=$1 folder=${2//\\/\\\\} sddl_line line info owner list created first_file sddl call
    sddl_line=$(grep -anF 'trace:security:ConvertStringSecurityDescriptorToSecurityDescriptorW L"O:' "$log" |
        tail -n 1 | cut -d: -f1)
    [ -n "$sddl_line" ] || fail "the installer built no access list for $2"
    if [ "$3" = new ]; then
        # Made with its descriptor, under the NT name Wine opens it by.
        created=$(prefix="name=L\"\\\\??\\\\$folder\" " awk 'index($0, "trace:file:NtCreateFile ") &&
            index($0, ENVIRON["prefix"]) && / disp=2 / { print NR ":" $0; exit }' "$log")
        [ -n "$created" ] || fail "$2 was not made by the installer"
        case $created in *" sec=(nil) "*) fail "$2 was made without an access list" ;; esac
        [ "$sddl_line" -lt "${created%%:*}" ] || fail "$2 was made before its access list was built"
        # A file in it opened for anything but reading what is there (disp 1).
        first_file=$(prefix="name=L\"\\\\??\\\\$folder\\\\" awk 'index($0, "trace:file:NtCreateFile ") &&
            index($0, ENVIRON["prefix"]) && !/ disp=1 / { print NR; exit }' "$log")
        [ -z "$first_file" ] || [ "${created%%:*}" -lt "$first_file" ] ||
            fail "a file was written into $2 (line $first_file of the trace) before it was made with its list"
    else
        for call in 'fixme:advapi:TreeResetNamedSecurityInfoW (L' 'trace:advapi:SetNamedSecurityInfoW L'; do
            line=$(grep -anF "$call\"$folder\"" "$log" | tail -n 1 || true)
            [ -n "$line" ] || fail "no ${call#*:advapi:} on $2"
            [ "$sddl_line" -lt "${line%%:*}" ] || fail "${call#*:advapi:} on $2 came before its list was built"
            # After the name: TYPE INFORMATION OWNER GROUP LIST ...
            read -r _ info owner _ list _ <<<"$(echo "${line#*"$folder"\"}" | tr -d ',')"
            # OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
            [ $((info & 0x80000005)) = $((0x80000005)) ] ||
                fail "${call#*:advapi:} on $2 ($info) did not set the owner and a protected list"
            [ "$((16#${owner:-0}))" != 0 ] && [ "$((16#${list:-0}))" != 0 ] ||
                fail "${call#*:advapi:} on $2 was given no owner or no list: $owner, $list"
        done
    fi
    sddl=$(sed -n "${sddl_line}s/.*ConvertStringSecurityDescriptorToSecurityDescriptorW L\"\\([^\"]*\\)\".*/\\1/p" "$log")
    wine "$helper" sddl "$sddl" 2>&1 | tr -d '\r' >"$out/access-list.txt" || fail "Windows cannot read the access list '$sddl'"
    diff -u - "$out/access-list.txt" <<'LIST' || fail "the access list '$sddl' says more or less than it should"
owner Administrators
protected
allow Administrators 0x1f01ff files,folders
allow SYSTEM 0x1f01ff files,folders
allow Users 0x1200a9 files,folders
LIST
}
# An install into a new folder: exactly the program's files, the folder made
# with its own access list, and the entry's quiet uninstall leaving nothing.
expect_new_folder_secured() { # NAME UNIX-FOLDER WINDOWS-FOLDER
    expect_files "$2" "$out/expected-files"
    expect_folder_secured "$out/$1.log" "$3" new
    quiet=$(reg_value QuietUninstallString)
    uninstaller "uninstall-$1" "uninstalled \"$2\"" "$helper" run "$quiet" ||
        fail "uninstalling left $(find "$2" 2>/dev/null | tr '\n' ' ')"
}
expect_files() { # FOLDER EXPECTED-LIST: exactly these files, besides the uninstaller
    (cd "$1" && find . -type f ! -name uninstall.exe | LC_ALL=C sort) >"$out/installed-files"
    diff -u "$2" "$out/installed-files" || fail "the files in $1 differ from the program folder's"
}
(cd "$win_build/Blindvakten" && find . -type f | LC_ALL=C sort) >"$out/expected-files"
# Windows' side of the test: holds a file open, runs a registered command
# line, loads a registered icon (tests/windows/installer_helper.cpp).
helper="$win_build/installer_helper.exe"
held="$work/held"
hold() { # WINDOWS-PATH: held open, as a program holds its files, until release
    rm -f "$held"
    wine "$helper" hold "$1" "$(winepath -w "$held")" >"$out/hold.log" 2>&1 &
    hold_pid=$!
    poll 30 test -e "$held" || fail "the helper could not hold $1: $(cat "$out/hold.log")"
}
release() { # the file held goes once the helper has ended
    rm -f "$held"
    poll 30 eval '! kill -0 "$hold_pid" 2>/dev/null' || fail "the helper did not let the file go"
    wait "$hold_pid" || fail "the helper holding a file failed: $(cat "$out/hold.log")"
}
# What the installer said in its message boxes, from Wine's trace of them
# (+msgbox), one line each, its backslashes as written (Wine cuts a long
# text at about 290 characters, and marks it with "...").
said() { # LOG
    sed -n 's/.*:msgbox:MSGBOX_OnInit L"\(.*\)"\(\.\.\.\)\{0,1\}$/\1/p' "$1" | sed 's/\\\\/\\/g'
}
# A window of the installer's or the uninstaller's by its title: their pages
# are "NAME VERSION Setup: PAGE" (or "Uninstall: PAGE"), their questions to
# the person "NAME VERSION Setup".
setup_window() { # TITLE-END [Setup|Uninstall]
    setup_wid=$(xdotool search --onlyvisible --name "^Blindvakten [0-9.]+ ${2:-Setup}$1\$" 2>/dev/null | head -n 1 || true)
    [ -n "$setup_wid" ]
}
# Wine may make a window's X window anew as it changes, so that the one just
# found is gone: the window is found again until it is the active one
# (`windowactivate --sync` also returns when it gave up waiting). The key
# then goes through the keyboard to it, pressed and released both.
press() { # TITLE-END KEY [Setup|Uninstall]
    local title=$1 key=$2 kind=${3:-Setup}
    poll 10 eval 'setup_window "$title" "$kind" && xdotool windowactivate --sync "$setup_wid" 2>/dev/null &&
        [ "$(xdotool getactivewindow 2>/dev/null)" = "$setup_wid" ]' ||
        fail "the window '$kind$title' did not become active for $key"
    xdotool key "$key" || fail "xdotool could not press $key"
}

step "the notices name the source"
# The notices in the folder, the zip and (by the folder) the installer name a
# source archive that this build made and that holds the scripts that built
# Qt and the program, at the commit built; and Qt's exact Debian source, by
# an address that names the version built, the one apt would fetch.
notices="$win_build/Blindvakten/licenses/THIRD-PARTY-NOTICES.txt"
! grep -n '@[A-Z_]*@' "$notices" || fail "the notices still hold placeholders"
archive_name=$(sed -n 's/^  \(Blindvakten-[0-9.]*-source\.tar\.gz\)$/\1/p' "$notices" | head -n 1)
[ -n "$archive_name" ] && [ -f "$win_build/$archive_name" ] ||
    fail "the notices name the source archive '$archive_name', which the build did not make"
tar -tzf "$win_build/$archive_name" >"$out/source-archive.txt" || fail "$archive_name is not a tar.gz"
for file in scripts/windows-qt.sh scripts/windows.sh scripts/windows-installer.sh src/Main.cpp CMakeLists.txt \
    res/windows/installer.nsi; do
    grep -qx "Blindvakten-[0-9.]*/$file" "$out/source-archive.txt" || fail "$archive_name does not hold $file"
done
tar -xzf "$win_build/$archive_name" -O --wildcards '*/scripts/windows-qt.sh' | cmp -s - "$here/../../scripts/windows-qt.sh" ||
    fail "$archive_name holds another scripts/windows-qt.sh than the one that built Qt"
if commit=$(git -C "$here" rev-parse HEAD 2>/dev/null); then
    grep -q "^  commit $commit" "$notices" || fail "the notices do not name the commit built, $commit"
    tar -xzf "$win_build/$archive_name" -O --wildcards '*/SOURCE-COMMIT' | grep -q "^commit $commit" ||
        fail "$archive_name does not say it was made from $commit"
fi
read -r qt_package qt_version <"$qt_prefix/debian-source.txt"
qt_version_url=${qt_version//+/%2B}
grep -qxF "  https://snapshot.debian.org/package/$qt_package/$qt_version_url/" "$notices" ||
    fail "the notices give no address of $qt_package $qt_version at snapshot.debian.org"
dsc=$(grep -o "https://deb\.debian\.org/debian/pool/main/[a-z0-9]/$qt_package/${qt_package}_[^ ]*\.dsc" "$notices" || true)
[ "$dsc" = "https://deb.debian.org/debian/pool/main/${qt_package:0:1}/$qt_package/${qt_package}_$qt_version_url.dsc" ] ||
    fail "the notices' address of the .dsc is '$dsc'"
# The address apt itself has for that source, where it still has it.
apt_dsc=$(apt-get source --print-uris "$qt_package=$qt_version" 2>/dev/null | sed -n "s/^'\([^']*\.dsc\)'.*/\1/p" | head -n 1)
apt_dsc=${apt_dsc#http*://}
if [ -z "$apt_dsc" ]; then
    echo "apt has no source of $qt_package $qt_version to compare the notices' $dsc with"
else
    [ "${apt_dsc//%2b/%2B}" = "${dsc#https://}" ] || fail "the notices' $dsc is not apt's $apt_dsc"
fi
# Qt's translations come from a source package of their own.
read -r translations_package translations_version <<<"$(dpkg-query -W -f='${source:Package} ${source:Version}' qt6-translations-l10n)"
grep -qxF "  https://snapshot.debian.org/package/$translations_package/${translations_version//+/%2B}/" "$notices" ||
    fail "the notices give no address of $translations_package $translations_version, whose translations they ship"
grep -q "Under the GNU General Public License you may have it" "$notices" || fail "the notices make no offer of the source"
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$(ls "$win_build"/Blindvakten-*-windows-x64.zip)")
cmp -s "$notices" "$work/zip/Blindvakten/licenses/THIRD-PARTY-NOTICES.txt" || fail "the zip's notices differ from the folder's"
echo "the notices name $archive_name ($(grep -c . "$out/source-archive.txt") entries) and $qt_package $qt_version"

step "the installer's and the program's version information"
# What Explorer's Details and UAC's prompt show: complete in both, the same
# product, publisher, version and copyright, each file describing itself.
for file in "$setup" "$win_build/Blindvakten/blindvakten.exe"; do
    wine "$helper" version "$(winepath -w "$file")" 2>&1 | tr -d '\r' >"$out/version-$(basename "$file").txt" ||
        fail "no version information in $(basename "$file"): $(cat "$out/version-$(basename "$file").txt")"
    ! grep 'is missing$' "$out/version-$(basename "$file").txt" || fail "$(basename "$file") lacks a version field"
    grep -qx "FileVersion=$setup_version" \
        "$out/version-$(basename "$file").txt" || fail "$(basename "$file") has another version than the build's"
done
diff <(grep -v '^FileDescription=' "$out/version-$(basename "$setup").txt") \
    <(grep -v '^FileDescription=' "$out/version-blindvakten.exe.txt") ||
    fail "the installer's version information differs from the program's"
grep -qx 'FileDescription=Blindvakten installer' "$out/version-$(basename "$setup").txt" ||
    fail "the installer does not describe itself as the installer"
echo "both: $(grep -v '^FileDescription=' "$out/version-blindvakten.exe.txt" | tr '\n' ' ')"

step "the installer on a Windows that Qt 6.4 does not run on"
while read -r version; do
    wine winecfg -v "$version" || fail "winecfg could not set $version"
    installer "refused-$version" "$setup" /S
    [ "$code" = 3 ] || fail "$version: the installer ended with exit code $code, not 3"
    uninstalled "$program_files" || fail "$version: the installer refused, yet installed something"
    echo "$version: refused, exit code 3, nothing installed"
done <<'TABLE'
win7
win8
win81
TABLE
wine winecfg -v win10 || fail "winecfg could not set Windows 10"

step "the installer raised by Windows, as almost every person runs it"
# Every Wine user is an administrator, and Wine raises whatever it is asked
# to: these installers take themselves for a standard user (not raised, or
# even once raised, as where UAC is switched off), or are not raised as
# asked: refused, as by the person's No, or unable to start the raised copy.
# Wine's trace of the processes started tells each raised copy (its mark on
# its command line) and who starts the clock.
test_setup() { # NAME OPTION: the installer built with a test's option, in $work
    local built="$work/Blindvakten-$1-setup.exe"
    [ -f "$built" ] ||
        bash "$here/../../scripts/windows-installer.sh" "$win_build/Blindvakten" "$setup_version" "$built" "-D$2" >/dev/null
    echo "$built"
}
# "PID IMAGE" of each process the log's programs started, in order, the
# image as Windows names it; with +pid the trace names the starting process.
started_processes() { # LOG
    sed -n 's/^\([0-9a-f]*\):[0-9a-f]*:trace:process:NtCreateUserProcess .* image L"\([^"]*\)".*/\1 \2/p' "$1" |
        sed 's/\\\\/\\/g'
}
raised_copies() { # LOG: how many raised copies were started
    grep -ac ':NtCreateUserProcess .* cmdline L".*/RAISED=' "$1" || true
}
while read -r name option how expected_code; do
    test_build=$(test_setup "$name" "$option")
    raised_folder="$drive_c/Other/Blindvakten"
    if [ "$how" = silent ]; then
        WINEDEBUG=+pid,+process installer "raised-$name" "$test_build" /S '/D=C:\Other\Blindvakten'
    else
        WINEDEBUG=fixme-all,+pid,+process,+msgbox "${with_us[@]}" wine "$test_build" '/D=C:\Other\Blindvakten' \
            >"$out/raised-$name.log" 2>&1 &
        setup_pid=$!
        if [ "$expected_code" = 0 ]; then
            poll 60 setup_window ': Installation Folder' || fail "$name: the raised installer showed no folder page"
            press ': Installation Folder' Return # Install
            poll 60 setup_window ': Completed' || fail "$name: the raised installer did not complete"
            press ': Completed' Return # Finish, with "Run Blindvakten" ticked
        else
            poll 60 setup_window '' || fail "$name: the installer said nothing"
            press '' Return
        fi
        poll 60 eval '! kill -0 "$setup_pid" 2>/dev/null' || fail "$name: the installer did not end"
        code=0
        wait "$setup_pid" || code=$?
    fi
    log="$out/raised-$name.log"
    [ "$code" = "$expected_code" ] || fail "$name, $how: the installer ended with exit code $code, not $expected_code"
    case $name in
        refused | missing) copies=0 ;;
        *) copies=1 ;;
    esac
    [ "$(raised_copies "$log")" = "$copies" ] ||
        fail "$name, $how: $(raised_copies "$log") raised copies were started, not $copies"
    if [ "$how" != silent ] && [ "$expected_code" != 0 ]; then
        case $name in
            missing) expected_text='with an administrator.s rights \(error 2: [^)]+\): nothing was changed' ;;
            *) expected_text='runs from its zip \(Blindvakten-[0-9.]*-windows-x64\.zip\)' ;;
        esac
        said "$log" | grep -qE "$expected_text" || fail "$name: the installer said: $(said "$log")"
    fi
    if [ "$expected_code" = 0 ]; then
        expect_files "$raised_folder" "$out/expected-files"
        [ "$(reg_value InstallLocation)" = 'C:\Other\Blindvakten' ] ||
            fail "$name: the entry points to '$(reg_value InstallLocation)'"
        ! test -e "$program_files" || fail "$name: the raised copy installed into Program Files, not where /D said"
        if [ "$how" != silent ]; then
            # The clock started by the installer the person started, not by
            # the raised copy: by the process that started the raised copy.
            poll 30 find_window || fail "$name: the finish page did not start the clock"
            unraised=$(started_processes "$log" | awk '$2 ~ /Blindvakten-.*-setup\.exe$/ { print $1; exit }')
            clock_starter=$(started_processes "$log" | awk '$2 ~ /\\blindvakten\.exe$/ { print $1; exit }')
            [ -n "$unraised" ] && [ "$clock_starter" = "$unraised" ] ||
                fail "$name: the clock was started by process '$clock_starter', not by the installer not raised ('$unraised'): $(started_processes "$log" | tr '\n' ';')"
            "$close_window" "$wid"
            poll 30 eval '! running "C:\\Other\\Blindvakten\\blindvakten.exe" "$raised_folder/blindvakten.exe"' ||
                fail "$name: the clock the finish page started did not end"
        fi
        # Its uninstaller, built alike, asks to be raised too.
        quiet=$(reg_value QuietUninstallString)
        WINEDEBUG=+pid,+process uninstaller "raised-uninstall-$name" 'uninstalled "$raised_folder"' "$helper" run "$quiet" ||
            fail "$name: its uninstaller left $(find "$raised_folder" 2>/dev/null | tr '\n' ' ')"
        # Raised from the program folder, which only administrators may
        # change, not from its copy in the person's temporary folder.
        raised_uninstallers=$(awk 'index($0, ":NtCreateUserProcess ") && index($0, "/RAISED=") &&
            index($0, "image L\"C:\\\\Other\\\\Blindvakten\\\\uninstall.exe\"")' "$out/raised-uninstall-$name.log" | wc -l)
        [ "$raised_uninstallers" = 1 ] ||
            fail "$name: the program folder's uninstaller was raised $raised_uninstallers times, not once: $(started_processes \
                "$out/raised-uninstall-$name.log" | tr '\n' ';')"
        rmdir "$drive_c/Other"
    else
        uninstalled "$raised_folder" && ! test -e "$program_files" || fail "$name, $how: the installer installed something"
    fi
    echo "$name, $how: exit code $code, $copies raised copy started$([ "$expected_code" = 0 ] && echo ", installed where /D said")"
done <<'TABLE'
refused TEST_RAISE_REFUSED silent 2
refused TEST_RAISE_REFUSED interactive 2
missing TEST_RAISE_MISSING silent 4
missing TEST_RAISE_MISSING interactive 4
raised-not-admin TEST_STANDARD_USER_ALWAYS silent 2
raised TEST_STANDARD_USER silent 0
raised TEST_STANDARD_USER interactive 0
TABLE

step "the installer in Windows' display language"
# Swedish in Swedish; any other language (German here) in English. Escape
# cancels: exit code 1, nothing installed.
locales="$work/locales"
mkdir -p "$locales"
while IFS='|' read -r locale kind page; do
    localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" 2>/dev/null ||
        test -d "$locales/$locale.UTF-8" || fail "localedef could not make $locale.UTF-8"
    env -u LC_ALL -u LC_MESSAGES -u LANGUAGE LANG="$locale.UTF-8" LOCPATH="$locales" WINEDEBUG=fixme-all \
        "${with_us[@]}" wine "$setup" >"$out/language-$locale.log" 2>&1 &
    setup_pid=$!
    poll 60 setup_window ": $page" "$kind" ||
        fail "$locale: no window '$kind: $page'; windows: $(xdotool search --onlyvisible --name . 2>/dev/null |
            while read -r id; do xdotool getwindowname "$id"; done | tr '\n' ';')"
    press ": $page" Escape "$kind"
    poll 60 eval '! kill -0 "$setup_pid" 2>/dev/null' || fail "$locale: the installer did not end on Escape"
    code=0
    wait "$setup_pid" || code=$?
    [ "$code" = 1 ] || fail "$locale: cancelled, the installer ended with exit code $code, not 1"
    ! test -e "$program_files" && ! wine reg query "$uninstall_key" >/dev/null 2>&1 ||
        fail "$locale: cancelled, the installer installed something"
    echo "$locale: '$kind: $page'; cancelled with exit code 1, nothing installed"
done <<'TABLE'
sv_SE|Installation|Installationskatalog
de_DE|Setup|Installation Folder
TABLE

step "the installer: a silent install"
started=$(now_ms)
WINEDEBUG=+advapi installer install "$setup" /S
[ "$code" = 0 ] || fail "the installer failed with exit code $code: $(cat "$out/install.log")"
echo "installed in $(($(now_ms) - started)) ms"
# Program Files keeps the access list Windows gave it.
! grep -a 'trace:advapi:SetNamedSecurityInfoW' "$out/install.log" ||
    fail "the installer changed an access list under Program Files"
expect_files "$program_files" "$out/expected-files"
test -f "$start_menu/Blindvakten.lnk" || fail "no Start menu entry"
[ "$(reg_value DisplayName)" = Blindvakten ] || fail "the Apps and features entry has no name"
size_kb=$(reg_value EstimatedSize)
installed_kb=$(du -sk "$program_files" | cut -f1)
# The size of what was installed, give or take the uninstaller and the file
# system's blocks.
[ -n "$size_kb" ] && [ $((size_kb * 10)) -ge $((installed_kb * 9)) ] && [ $((size_kb * 10)) -le $((installed_kb * 11)) ] ||
    fail "the entry's EstimatedSize is '$size_kb', not about the $installed_kb KiB installed"
echo "the entry: EstimatedSize $((size_kb)) KiB, $installed_kb KiB installed"
# The entry's icon, as "Apps and features" loads it.
wine "$helper" icon "$(reg_value DisplayIcon)" 2>&1 | tr -d '\r' >"$out/display-icon.txt" ||
    fail "the entry's DisplayIcon '$(reg_value DisplayIcon)' does not load: $(cat "$out/display-icon.txt")"
[ "$(tr '\n' ' ' <"$out/display-icon.txt")" = "32x32 16x16 " ] ||
    fail "the entry's icon loads as $(tr '\n' ' ' <"$out/display-icon.txt"), not 32x32 and 16x16"
echo "the entry's icon loads from $(reg_value DisplayIcon)"

step "the installer and the uninstaller while the clock runs"
# The entry's target, as Windows starts it.
"${with_us[@]}" wine start /wait /unix "$start_menu/Blindvakten.lnk" >"$out/installed-program.log" 2>&1 &
app_pid=$!
poll 30 find_window || fail "the program installed did not start from its Start menu entry"
installed_pid=$(xdotool getwindowpid "$wid" 2>/dev/null || true)
echo "the installed program's window appeared"
# "_?=" runs the uninstaller where it is, so that it returns when done, with
# its exit code (as an update runs it); Wine would quote a path with spaces.
in_place=$(wine winepath -s 'C:\Program Files\Blindvakten' | tr -d '\r')
installed_state >"$out/state-running"
while read -r name expected_code; do
    case $name in
        installer) installer "$name" "$setup" /S ;;
        uninstaller-in-place) installer "$name" "$program_files/uninstall.exe" /S "_?=$in_place" ;;
        # Its exit code says only that the copy started; its copy's, nothing.
        uninstaller-from-apps-and-features) uninstaller "$name" true "$program_files/uninstall.exe" /S ;;
    esac
    [ "$code" = "$expected_code" ] || fail "$name with the clock running: exit code $code, not $expected_code"
    installed_state >"$out/state-after-$name"
    diff -u "$out/state-running" "$out/state-after-$name" || fail "$name changed the installed copy while the clock ran"
    echo "$name: exit code $code, nothing changed"
done <<'TABLE'
installer 2
uninstaller-in-place 2
uninstaller-from-apps-and-features 0
TABLE
find_window || fail "the clock's window went while the installer ran"

step "the installer, as a person runs it, while the clock runs"
# Cancel, then Retry with the clock closed meanwhile: a table of the two.
while read -r answer key; do
    WINEDEBUG=fixme-all,+msgbox "${with_us[@]}" wine "$setup" >"$out/interactive-$answer.log" 2>&1 &
    setup_pid=$!
    poll 60 eval 'setup_window ": Installation Folder" || ! kill -0 "$setup_pid" 2>/dev/null' || true
    setup_window ': Installation Folder' || {
        import -window root "$out/no-folder-page.png"
        ps -eo pid,stat,etime,args >"$out/no-folder-page-processes.txt"
        # Exit code 1 is the installer cancelled, as Escape does.
        state=runs
        kill -0 "$setup_pid" 2>/dev/null || { code=0; wait "$setup_pid" || code=$?; state="ended with exit code $code"; }
        fail "$answer: the installer showed no folder page in 60 s; its process $state; windows: $(xdotool search \
            --onlyvisible --name . 2>/dev/null | while read -r id; do xdotool getwindowname "$id"; done | tr '\n' ';')"
    }
    press ': Installation Folder' Return # Install
    poll 30 setup_window '' || fail "$answer: the installer did not ask to close the clock"
    # A clock may run where the person cannot see it.
    poll 5 eval 'said "$out/interactive-$answer.log" | grep -q "in another user'"'"'s session"' ||
        fail "$answer: the question does not say the clock may run in another user's session: $(said \
            "$out/interactive-$answer.log")"
    if [ "$answer" = retry ]; then
        "$close_window" "$wid"
        poll 10 eval '! find_window' || fail "the installed program's window did not close"
        wait "$app_pid" || true
        app_pid=""
        [ -z "$installed_pid" ] || poll 10 bash -c "! kill -0 $installed_pid 2>/dev/null" ||
            fail "the installed program did not end"
        poll 5 setup_window '' || fail "the installer's question went"
    fi
    press '' "$key"
    if [ "$answer" = retry ]; then
        poll 60 setup_window ': Completed' || fail "retry: the installer did not complete"
        press ': Completed' Return # Finish, with "Run Blindvakten" ticked
    fi
    poll 60 eval '! kill -0 "$setup_pid" 2>/dev/null' || fail "$answer: the installer did not end"
    code=0
    wait "$setup_pid" || code=$?
    installed_state >"$out/state-after-$answer"
    if [ "$answer" = cancel ]; then
        [ "$code" = 2 ] || fail "cancel: exit code $code, not 2"
        diff -u "$out/state-running" "$out/state-after-cancel" || fail "cancel changed the installed copy"
        echo "asked to close the clock; Cancel: exit code 2, nothing changed"
    else
        [ "$code" = 0 ] || fail "retry: exit code $code, not 0"
        expect_files "$program_files" "$out/expected-files"
        echo "the clock closed, Retry: installed, exit code 0"
        poll 30 find_window || fail "the finish page did not start the clock"
        "$close_window" "$wid"
        poll 30 eval '! running "C:\\Program Files\\Blindvakten\\blindvakten.exe" "$program_files/blindvakten.exe"' ||
            fail "the clock the finish page started did not end"
        echo "the finish page started the clock"
    fi
done <<'TABLE'
cancel Escape
retry Return
TABLE

step "the uninstaller, the clock closed"
quiet=$(reg_value QuietUninstallString)
uninstaller uninstall 'uninstalled "$program_files"' "$helper" run "$quiet" ||
    fail "left behind: $(find "$program_files" "$start_menu" 2>/dev/null | tr '\n' ' ') $(wine reg query "$uninstall_key" 2>&1 | head -n 2)"
echo "uninstalled with the entry's $quiet: no file, Start menu entry or registry entry left"

step "an install stopped part-way"
# The last file cannot be written (a folder stands in its place), so the
# install stops after the others: exit code 1, and what it copied has its
# entry. With the cause gone, uninstalling removes it.
broken="$drive_c/Broken/Blindvakten"
last=$(tail -n 1 "$out/expected-files")
mkdir -p "$broken/$last"
installer part-way "$setup" /S '/D=C:\Broken\Blindvakten'
[ "$code" = 1 ] || fail "the install stopped part-way: exit code $code, not 1"
test -f "$broken/blindvakten.exe" && test -f "$broken/uninstall.exe" ||
    fail "the install stopped part-way copied no program or no uninstaller: $(find "$broken" | head -n 5 | tr '\n' ' ')"
[ "$(reg_value InstallLocation)" = 'C:\Broken\Blindvakten' ] ||
    fail "the install stopped part-way has no entry for what it copied: '$(reg_value InstallLocation)'"
echo "stopped part-way: exit code 1, $(find "$broken" -type f | wc -l) files copied, each with the entry"
rmdir "$broken/$last"
# As "Apps and features" runs it: the entry's command, and the person
# confirms and finishes.
command=$(reg_value UninstallString)
WINEDEBUG=fixme-all "${with_us[@]}" wine "$helper" run "$command" >"$out/uninstall-part-way.log" 2>&1 ||
    fail "the entry's UninstallString $command did not run: $(cat "$out/uninstall-part-way.log")"
poll 60 setup_window ': Confirmation' Uninstall || fail "the uninstaller showed no confirmation page"
press ': Confirmation' Return Uninstall # Uninstall
poll 60 setup_window ': Completed' Uninstall || fail "the uninstaller did not complete"
press ': Completed' Return Uninstall # Finish
poll 60 eval '! setup_window ".*" Uninstall' || fail "the uninstaller did not end"
poll 60 uninstalled "$broken" ||
    fail "the uninstall of the install stopped part-way left $(find "$broken" "$start_menu" 2>/dev/null | tr '\n' ' ')"
echo "uninstalled with the entry's $command, as a person does: nothing left"

step "an update over an older version in a folder of the person's choosing"
older="$work/older/Blindvakten"
mkdir -p "$(dirname "$older")"
cp -r "$win_build/Blindvakten" "$older"
echo "shipped only by the older version" >"$older/translations/older-only.txt"
older_setup="$work/Blindvakten-1.0.1.0-setup.exe"
bash "$here/../../scripts/windows-installer.sh" "$older" 1.0.1.0 "$older_setup"
WINEDEBUG=+advapi,+security,+file installer older-install "$older_setup" /S '/D=C:\Games\Blindvakten'
[ "$code" = 0 ] || fail "the older installer failed with exit code $code"
expect_folder_secured "$out/older-install.log" 'C:\Games\Blindvakten' new
echo "C:\Games\Blindvakten was made with its own access list, before any file went in"
test -f "$custom/translations/older-only.txt" || fail "the older version was not installed in C:\\Games\\Blindvakten"
[ "$(reg_value FolderAdministratorsOnly)" = 0x1 ] ||
    fail "the entry does not mark the folder the installer made as the administrators' alone: '$(reg_value FolderAdministratorsOnly)'"
echo "the person's own" >"$custom/notes.txt"
# Wine reads back a list of its own, not the one the folder was made with:
# this build takes what it reads back for the program folder's list, as
# Windows gives it back, so that the folder counts as the administrators'
# alone and its uninstaller is run (which knows the older version's files).
WINEDEBUG=+advapi,+security,+process installer update "$(test_setup list-kept TEST_LIST_KEPT)" /S
[ "$code" = 0 ] || fail "the update failed with exit code $code: $(cat "$out/update.log")"
grep -aqF 'trace:advapi:GetNamedSecurityInfoW L"C:\\Games\\Blindvakten" 1 5 ' "$out/update.log" ||
    fail "the update did not check the access list of C:\Games\Blindvakten"
! grep -aqF 'TreeResetNamedSecurityInfoW (L"C:\\Games\\Blindvakten"' "$out/update.log" ||
    fail "the update set again the access list C:\Games\Blindvakten already had"
started_program "$out/update.log" 'Games\Blindvakten\uninstall.exe' ||
    fail "the update did not run the installed copy's uninstaller"
echo "the update checked the folder's access list, found it the program folder's, and ran its uninstaller"
{ cat "$out/expected-files"; echo ./notes.txt; } | LC_ALL=C sort >"$out/expected-after-update"
expect_files "$custom" "$out/expected-after-update"
! test -e "$program_files" || fail "the update made a second copy under Program Files"
[ "$(reg_value InstallLocation)" = 'C:\Games\Blindvakten' ] || fail "the entry points to '$(reg_value InstallLocation)'"
[ "$(reg_value DisplayVersion)" != 1.0.1.0 ] || fail "the entry still names the older version"
[ "$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -ci blindvakten)" = 1 ] ||
    fail "not one entry in Apps and features"
[ "$(ls "$start_menu")" = Blindvakten.lnk ] || fail "the Start menu holds $(ls "$start_menu" | tr '\n' ' ')"
echo "updated in place: one copy, one entry, one shortcut; the file no longer shipped is gone"

step "an uninstaller left in another folder"
# It removes its own files only: not the installed copy's files, entry or
# Start menu entry.
stray="$drive_c/Stray"
mkdir -p "$stray"
cp "$custom/uninstall.exe" "$stray/"
installed_state >"$out/state-before-stray"
uninstaller stray-uninstall '! test -e "$stray"' "$stray/uninstall.exe" /S ||
    fail "the uninstaller in C:\\Stray left $(find "$stray" | tr '\n' ' ')"
installed_state >"$out/state-after-stray"
diff -u "$out/state-before-stray" "$out/state-after-stray" ||
    fail "an uninstaller in another folder changed the installed copy"
echo "an uninstaller in another folder removed itself only"

step "the update uninstalled in place"
# Run from its folder, given in its short form: the uninstaller knows the
# installed copy's folder in that form too. It cannot remove itself there.
in_place=$(wine winepath -s 'C:\Games\Blindvakten' | tr -d '\r')
installer uninstall-update "$custom/uninstall.exe" /S "_?=$in_place"
[ "$code" = 0 ] || fail "the uninstall in place ($in_place) ended with exit code $code"
[ "$(cd "$custom" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./notes.txt ./uninstall.exe " ] ||
    fail "the uninstall left $(cd "$custom" && find . | tr '\n' ' ')"
uninstalled "$program_files" || fail "the uninstall in place left the entry or the shortcut"
echo "uninstalled in place: only the person's own file and the uninstaller are left"

step "an update over a copy whose folder was not the administrators' alone"
# The installed copy's folder had to be given its list (as under Wine, which
# never reads back the list it was given; on Windows, an older version's
# folder, or one another user put in the place of ours): it may hold what
# another user put there, so nothing of it is run. Its files are removed by
# this version's list and the new ones installed; the person's file stays,
# and so does what only the older version shipped. The folder is held open,
# not to be renamed or removed, from before its list is checked; and it is
# not trusted again, although its list then reads back as the program's.
legacy="$drive_c/Legacy/Blindvakten"
installer legacy-install "$older_setup" /S '/D=C:\Legacy\Blindvakten'
[ "$code" = 0 ] || fail "the older installer into C:\Legacy\Blindvakten failed with exit code $code"
echo "the person's own" >"$legacy/notes.txt"
# An update stopped once the list is set (a library held open, which the
# removal by name finds): nothing else changes, but the mark goes.
installed_state_but_mark >"$out/state-before-legacy-in-use"
hold 'C:\Legacy\Blindvakten\Qt6Core.dll'
installer legacy-in-use "$setup" /S
release
[ "$code" = 2 ] || fail "the update of C:\Legacy\Blindvakten with a library in use: exit code $code, not 2"
installed_state_but_mark >"$out/state-after-legacy-in-use"
diff -u "$out/state-before-legacy-in-use" "$out/state-after-legacy-in-use" ||
    fail "the update of C:\Legacy\Blindvakten with a library in use changed the installed copy"
[ "$(reg_value FolderAdministratorsOnly)" = 0x0 ] ||
    fail "an update stopped after setting the list left C:\Legacy\Blindvakten marked as the administrators' alone"
WINEDEBUG=+advapi,+security,+file,+process installer legacy-update "$setup" /S
[ "$code" = 0 ] || fail "the update of C:\Legacy\Blindvakten failed with exit code $code"
expect_folder_secured "$out/legacy-update.log" 'C:\Legacy\Blindvakten' existing
! started_program "$out/legacy-update.log" 'Legacy\Blindvakten\uninstall.exe' ||
    fail "the update ran the uninstaller of a folder whose access list it had to set"
held_line=$(prefix='name=L"\\??\\C:\\Legacy\\Blindvakten" ' awk 'index($0, "trace:file:NtCreateFile ") &&
    index($0, ENVIRON["prefix"]) && / access=[0-9a-f]*[13579bdf] / && / sharing=00000003 / { print NR; exit }' "$out/legacy-update.log")
checked_line=$(grep -anF 'trace:advapi:GetNamedSecurityInfoW L"C:\\Legacy\\Blindvakten" 1 5 ' "$out/legacy-update.log" |
    head -n 1 | cut -d: -f1)
[ -n "$held_line" ] && [ -n "$checked_line" ] && [ "$held_line" -lt "$checked_line" ] ||
    fail "C:\Legacy\Blindvakten was not held open, without sharing its deletion, before its list was checked"
{ cat "$out/expected-files"; echo ./notes.txt; echo ./translations/older-only.txt; } | LC_ALL=C sort >"$out/expected-legacy"
expect_files "$legacy" "$out/expected-legacy"
[ "$(reg_value InstallLocation)" = 'C:\Legacy\Blindvakten' ] && [ "$(reg_value DisplayVersion)" != 1.0.1.0 ] ||
    fail "the entry points to '$(reg_value InstallLocation)', version '$(reg_value DisplayVersion)'"
[ "$(ls "$start_menu")" = Blindvakten.lnk ] || fail "the Start menu holds $(ls "$start_menu" | tr '\n' ' ')"
# Its list is now the program folder's, which it was not before: the mark
# that it was always so is gone, and with it any later update's trust (the
# build that takes the list read back for the program folder's).
[ "$(reg_value FolderAdministratorsOnly)" = 0x0 ] ||
    fail "the entry still marks C:\Legacy\Blindvakten as the administrators' alone: '$(reg_value FolderAdministratorsOnly)'"
WINEDEBUG=+process installer legacy-update-again "$(test_setup list-kept TEST_LIST_KEPT)" /S
[ "$code" = 0 ] || fail "the second update of C:\Legacy\Blindvakten failed with exit code $code"
! started_program "$out/legacy-update-again.log" 'Legacy\Blindvakten\uninstall.exe' ||
    fail "a later update ran the uninstaller of a folder whose access list an earlier one had to set"
expect_files "$legacy" "$out/expected-legacy"
quiet=$(reg_value QuietUninstallString)
uninstaller uninstall-legacy '[ "$(cd "$legacy" && find . -type f | LC_ALL=C sort | tr "\n" " ")" = "./notes.txt ./translations/older-only.txt " ]' \
    "$helper" run "$quiet" || fail "uninstalling the update left $(cd "$legacy" && find . -type f | tr '\n' ' ')"
uninstalled "$program_files" || fail "uninstalling the update left the entry or the shortcut"
rm -r "$drive_c/Legacy"
echo "its uninstaller not run; updated by name: the new files, the person's, and the older version's own left"

step "a folder that holds another program's files"
other="$drive_c/Other"
mkdir -p "$other"
echo "another program's uninstaller" >"$other/uninstall.exe"
md5sum <"$other/uninstall.exe" >"$out/other-before"
installer foreign "$setup" /S '/D=C:\Other'
[ "$code" = 2 ] || fail "into a folder holding another program's files: exit code $code, not 2"
[ "$(ls "$other")" = uninstall.exe ] && md5sum <"$other/uninstall.exe" | cmp -s - "$out/other-before" ||
    fail "the installer changed the other program's folder: $(ls "$other" | tr '\n' ' ')"
! wine reg query "$uninstall_key" >/dev/null 2>&1 || fail "the installer refused the folder, yet made an entry"
echo "refused: exit code 2, the other program's uninstall.exe unchanged, no entry"

step "a folder that holds another program's files, chosen as a person does"
# The installer offers a subfolder: declined, the folder page stays and
# Escape then cancels; taken, the clock goes there, and the other program's
# file stays as it was, also once the clock is uninstalled.
offered="$other/Blindvakten"
while read -r answer key; do
    WINEDEBUG=fixme-all,+msgbox "${with_us[@]}" wine "$setup" '/D=C:\Other' >"$out/offer-$answer.log" 2>&1 &
    setup_pid=$!
    poll 60 setup_window ': Installation Folder' || fail "$answer: the installer showed no folder page"
    press ': Installation Folder' Return # Install
    poll 30 setup_window '' || fail "$answer: the installer did not say the folder holds other files"
    poll 5 eval 'said "$out/offer-$answer.log" | grep -qF "Install into C:\Other\Blindvakten instead?"' ||
        fail "$answer: no subfolder offered: $(said "$out/offer-$answer.log")"
    press '' "$key"
    if [ "$answer" = declined ]; then
        poll 30 eval '! setup_window "" && setup_window ": Installation Folder"' ||
            fail "declined: the folder page did not stay"
        press ': Installation Folder' Escape
    else
        poll 60 setup_window ': Completed' || fail "taken: the installer did not complete"
        press ': Completed' Return # Finish, with "Run Blindvakten" ticked
    fi
    poll 60 eval '! kill -0 "$setup_pid" 2>/dev/null' || fail "$answer: the installer did not end"
    code=0
    wait "$setup_pid" || code=$?
    md5sum <"$other/uninstall.exe" | cmp -s - "$out/other-before" || fail "$answer: the other program's file changed"
    if [ "$answer" = declined ]; then
        [ "$code" = 1 ] || fail "declined, then cancelled: exit code $code, not 1"
        [ "$(ls "$other")" = uninstall.exe ] && ! wine reg query "$uninstall_key" >/dev/null 2>&1 ||
            fail "declined, then cancelled: something was installed: $(ls "$other" | tr '\n' ' ')"
        echo "the subfolder declined: the folder page stayed; cancelled, nothing installed"
    else
        [ "$code" = 0 ] || fail "taken: exit code $code, not 0"
        expect_files "$offered" "$out/expected-files"
        [ "$(reg_value InstallLocation)" = 'C:\Other\Blindvakten' ] ||
            fail "taken: the entry points to '$(reg_value InstallLocation)'"
        poll 30 find_window || fail "taken: the finish page did not start the clock"
        "$close_window" "$wid"
        poll 30 eval '! running "C:\\Other\\Blindvakten\\blindvakten.exe" "$offered/blindvakten.exe"' ||
            fail "taken: the clock the finish page started did not end"
        quiet=$(reg_value QuietUninstallString)
        uninstaller uninstall-offered 'uninstalled "$offered"' "$helper" run "$quiet" ||
            fail "taken: uninstalling left $(find "$offered" 2>/dev/null | tr '\n' ' ')"
        [ "$(ls "$other")" = uninstall.exe ] && md5sum <"$other/uninstall.exe" | cmp -s - "$out/other-before" ||
            fail "taken: uninstalling changed the other program's folder: $(ls "$other" | tr '\n' ' ')"
        echo "the subfolder taken: installed in C:\\Other\\Blindvakten; uninstalled, the other program's file unchanged"
    fi
done <<'TABLE'
declined n
taken Return
TABLE

step "/D over an installed copy"
moved="$drive_c/Moved/Blindvakten"
installer install-before-move "$setup" /S
[ "$code" = 0 ] || fail "the install under Program Files failed with exit code $code"
installer move "$setup" /S '/D=C:\Moved\Blindvakten'
[ "$code" = 0 ] || fail "the install with /D over an installed copy failed with exit code $code"
expect_files "$moved" "$out/expected-files"
! test -e "$program_files" || fail "the copy under Program Files stayed: $(find "$program_files" | tr '\n' ' ')"
[ "$(reg_value InstallLocation)" = 'C:\Moved\Blindvakten' ] &&
    [ "$(reg_value QuietUninstallString)" = '"C:\Moved\Blindvakten\uninstall.exe" /S' ] ||
    fail "the entry points to '$(reg_value InstallLocation)', '$(reg_value QuietUninstallString)'"
[ "$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -ci blindvakten)" = 1 ] ||
    fail "not one entry in Apps and features"
[ "$(ls "$start_menu")" = Blindvakten.lnk ] || fail "the Start menu holds $(ls "$start_menu" | tr '\n' ' ')"
echo "moved: one copy, in C:\\Moved\\Blindvakten, one entry pointing there"

step "files of the installed copy in use"
# A library loaded by another program, and the program file of a clock that
# holds no mutex (an older version): Windows refuses to write either.
installed_state >"$out/state-in-use"
while read -r name file; do
    hold "C:\\Moved\\Blindvakten\\$file"
    case $name in
        uninstaller) installer "in-use-$name" "$moved/uninstall.exe" /S '_?=C:\Moved\Blindvakten' ;;
        installer) installer "in-use-$name" "$setup" /S ;;
    esac
    release
    [ "$code" = 2 ] || fail "the $name with $file in use: exit code $code, not 2"
    installed_state >"$out/state-after-in-use-$name"
    diff -u "$out/state-in-use" "$out/state-after-in-use-$name" || fail "the $name changed the installed copy with $file in use"
    echo "$file in use: the $name ended with exit code 2, nothing changed"
done <<'TABLE'
uninstaller Qt6Core.dll
installer blindvakten.exe
TABLE

step "an update that cannot write its uninstaller once the installed copy is removed"
# Something holds the installed copy's uninstaller open: the update removes
# the copy, cannot write over the uninstaller, and registers it again.
hold 'C:\Moved\Blindvakten\uninstall.exe'
installer update-unwritten "$setup" /S
release
[ "$code" = 1 ] || fail "the update that could not write its uninstaller: exit code $code, not 1"
[ "$(reg_value InstallLocation)" = 'C:\Moved\Blindvakten' ] || fail "it left no entry for what is left"
quiet=$(reg_value QuietUninstallString)
uninstaller uninstall-left '! test -e "$moved" && ! wine reg query "$uninstall_key" >/dev/null 2>&1' "$helper" run "$quiet" ||
    fail "the entry's $quiet left $(find "$moved" 2>/dev/null | tr '\n' ' ') $(wine reg query "$uninstall_key" 2>&1 | head -n 2)"
echo "exit code 1, and the entry it left removed what was left"

step "/D over an installed copy into a folder that cannot take the uninstaller"
blocked="$drive_c/Blocked/Blindvakten"
installer install-before-blocked "$setup" /S
[ "$code" = 0 ] || fail "the install under Program Files failed with exit code $code"
mkdir -p "$blocked/uninstall.exe"
installed_state >"$out/state-before-blocked"
installer blocked "$setup" /S '/D=C:\Blocked\Blindvakten'
[ "$code" = 2 ] || fail "/D into a folder that cannot take the uninstaller: exit code $code, not 2"
installed_state >"$out/state-after-blocked"
diff -u "$out/state-before-blocked" "$out/state-after-blocked" || fail "it changed the installed copy"
[ "$(cd "$blocked" && find . | LC_ALL=C sort | tr '\n' ' ')" = ". ./uninstall.exe " ] ||
    fail "it left $(cd "$blocked" && find . | tr '\n' ' ')"
echo "exit code 2, the installed copy unchanged"

step "a folder outside Program Files, named through it"
# "C:\Program Files\..\Dotted" is not inside Program Files: it is made with
# the program folder's own list. Unquoted, as /D must be, through
# CreateProcess.
dotted="$drive_c/Dotted/Blindvakten"
WINEDEBUG=+advapi,+security,+file installer dotted "$helper" run \
    "\"$(winepath -w "$setup")\" /S /D=C:\\Program Files\\..\\Dotted\\Blindvakten"
[ "$code" = 0 ] || fail "/D through Program Files: exit code $code, not 0"
expect_new_folder_secured dotted "$dotted" 'C:\Dotted\Blindvakten'
echo "C:\\Program Files\\..\\Dotted\\Blindvakten: made with its own access list, and uninstalled"

step "a folder at a drive's root, the installer started from inside Program Files"
# The folder above "C:\Rooted" is the drive's root, not the folder the
# installer runs in.
rooted="$drive_c/Rooted"
cd "$drive_c/Program Files" || fail "no Program Files in the prefix"
WINEDEBUG=+advapi,+security,+file installer rooted "$setup" /S '/D=C:\Rooted'
cd "$OLDPWD" || fail "cannot go back to $OLDPWD"
[ "$code" = 0 ] || fail "/D=C:\\Rooted: exit code $code, not 0"
expect_new_folder_secured rooted "$rooted" 'C:\Rooted'
echo "C:\\Rooted, from inside Program Files: made with its own access list, and uninstalled"

step "an update whose installed folder cannot be made safe"
# Nothing is run from a folder that another user may have changed: the
# update changes nothing and says so.
fails="$drive_c/Fails/Blindvakten"
installer install-fails "$setup" /S '/D=C:\Fails\Blindvakten'
[ "$code" = 0 ] || fail "the install into C:\\Fails\\Blindvakten failed with exit code $code"
installed_state_but_mark >"$out/state-before-unsafe"
WINEDEBUG=+process installer update-unsafe "$(test_setup reset-refused TEST_RESET_REFUSED)" /S
[ "$code" = 2 ] || fail "the update whose installed folder cannot be made safe: exit code $code, not 2"
installed_state_but_mark >"$out/state-after-unsafe"
diff -u "$out/state-before-unsafe" "$out/state-after-unsafe" || fail "the update changed the installed copy"
# Its list perhaps set in part, the folder is not trusted again.
[ "$(reg_value FolderAdministratorsOnly)" = 0x0 ] ||
    fail "the update left the folder whose list it could not set marked as the administrators' alone"
! started_program "$out/update-unsafe.log" 'Fails\Blindvakten\uninstall.exe' ||
    fail "the update ran the uninstaller of the folder it could not make safe"
quiet=$(reg_value QuietUninstallString)
uninstaller uninstall-fails 'uninstalled "$fails"' "$helper" run "$quiet" ||
    fail "uninstalling left $(find "$fails" 2>/dev/null | tr '\n' ' ')"
echo "exit code 2, the installed copy unchanged, its uninstaller not run"

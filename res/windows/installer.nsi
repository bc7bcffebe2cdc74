; SPDX-FileCopyrightText: 2026 Blindvakten developers
; SPDX-License-Identifier: GPL-3.0-or-later
;
; The Windows installer: the program folder under Program Files, a Start
; menu entry with the icon, and an uninstaller registered in "Apps and
; features", in Swedish or English as Windows' display language is. It never
; leaves files without the entry that removes them, and never surprises:
;   - Windows older than 10 (1809), which Qt 6.4 does not run on, is told so
;     before anything is changed (silent: exit code 3);
;   - it needs an administrator: started without one, it asks Windows to
;     raise it (Windows asks the person), passing on what it was given, /D
;     among it; refused, it says that the zip runs without installing, and
;     changes nothing (silent: exit code 2); when Windows cannot raise it at
;     all, it names Windows' error (silent: exit code 4); the raised copy is
;     marked, and never asks again;
;   - a folder outside Program Files gets an access list of its own before
;     any file goes in (administrators and SYSTEM change it, users read and
;     run it, nothing is inherited from its parent), checked and set again
;     on it and all in it on every update, so that no standard user can put
;     a library beside a program that an administrator runs; one it cannot
;     be given changes nothing (silent: exit code 2); the installed copy's
;     uninstaller is run only from a folder that was the administrators'
;     alone since it was made, its files otherwise removed by name;
;   - the finish page starts the clock as the person who started the
;     installer, not with the rights Windows raised it to; the uninstaller
;     raises the copy in the program folder, not its copy in the person's
;     temporary folder;
;   - a folder given (/D, or on the folder page) that already holds files
;     is refused, with a subfolder offered, unless it is the installed
;     copy's: another program's files are never overwritten, nor deleted by
;     the uninstaller later (silent: exit code 2);
;   - nothing is changed while the clock runs (it holds a named mutex), in
;     this session or another user's: interactive, the person is asked to
;     close it; silent (/S), the installer or uninstaller ends with exit
;     code 2;
;   - the uninstaller and the entry are written before the files, so that
;     an install stopped part-way (silent: exit code 1) can be removed;
;   - an update goes into the installed copy's folder, or into the folder
;     given with /D (the installed copy is then removed from its own);
;     that copy's own uninstaller removes its files first, so a file the new
;     version no longer ships goes too (removed by name, such a file stays),
;     and there is one entry and one shortcut; if the new uninstaller cannot
;     be written after that, the old one is registered again, so that what
;     is left can be removed;
;   - the uninstaller removes every file it installed, the folder (files
;     the person added stay, and with them the folder) and, if it is the
;     installed copy's, the entry and the shortcut; or, when a file is held
;     open, nothing, and says so; a file taken between its check and its
;     removal stops it with the entry kept (silent: exit code 1).
; makensis -DVERSION=<four-part version> -DFILES=<file list> -DSIZE_KB=<size of the files>
;          -DICON=<.ico> -DOUTFILE=<setup.exe> installer.nsi
; The file list (scripts/windows.sh writes it) has a line
; `${ProgramDir} "dir"` for each folder, parents first, then
; `${ProgramFile} "dir\name" "<path to the file here>"` for each file, then
; `${ProgramDirDone} "dir"` for each folder again, deepest first; each use of
; the list says what each kind of line does.
Unicode true
Target amd64-unicode
; Today's controls, and sharp at 125 % and 150 %.
XPStyle on
ManifestDPIAware true

!include LogicLib.nsh
!include WinVer.nsh
!include FileFunc.nsh
!include MUI2.nsh

!define NAME "Blindvakten"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; Held by the running program (src/platform/windows/RunningMarkWin.h).
!define RUNNING_MUTEX "se.blindvakten.Blindvakten"
; The exit code when nothing was changed: the clock runs or a file is held
; open, the folder holds another program's files, or no administrator
; allowed the install.
!define EXIT_NOTHING_CHANGED 2
; The exit code when an install or uninstall stopped part-way: the entry is
; there, so that it can be run again, or what is installed uninstalled.
!define EXIT_INCOMPLETE 1
; The exit code when Windows is older than Qt 6.4 runs on: nothing changed.
!define EXIT_OLD_WINDOWS 3
; The exit code when Windows could not start the installer raised, for
; another reason than the person's refusal: nothing changed.
!define EXIT_RAISE_FAILED 4
; What ShellExecuteEx reports when the person answers No to Windows' question.
!define ERROR_CANCELLED 1223
; The option the raised copy is started with, followed by the name of the
; event with which it asks the copy that raised it to start the clock.
!define RAISED_OPTION "/RAISED="
; The access list of a program folder outside Program Files (SDDL): owned by
; the administrators; protected, so nothing is inherited from the folder
; above; administrators and SYSTEM full control, users read and execute
; (FILE_GENERIC_READ | FILE_GENERIC_EXECUTE); inherited by everything in it.
!define FOLDER_ACES "(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;BU)"
!define FOLDER_SDDL "O:BAD:PAI${FOLDER_ACES}"
; The entry's mark (a DWORD, 1) that the installed copy's folder has been
; the administrators' alone since it was made: made by the installer with
; the program folder's list, or in Program Files, and updated only so. A
; folder whose list the installer had to set never gets it again.
!define SAFE_FOLDER_VALUE "FolderAdministratorsOnly"
; Windows 10 1809, the oldest Qt 6.4 supports.
!define OLDEST_BUILD 17763

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
; Raised by .onInit (RaiseOrStop), so that a refusal can be answered.
RequestExecutionLevel user
; The folder of the installed copy, if any: an update goes there, unless
; /D names another.
InstallDir "$PROGRAMFILES64\${NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma
ShowInstDetails show
; A file that cannot be written is never skipped, which would leave two
; versions mixed: the person may retry or cancel, and a silent install stops
; (.onInstFailed).
AllowSkipFiles off
ShowUninstDetails show
BrandingText "${NAME} ${VERSION}"

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${NAME}"
VIAddVersionKey /LANG=0 "CompanyName" "${NAME}"
VIAddVersionKey /LANG=0 "FileDescription" "${NAME} installer"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 Blindvakten developers"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; Each page names itself in the window's title, as NSIS's classic pages do.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FolderPageShown
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE FolderChosen
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_SHOW InstallPageShown
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN ""
!define MUI_FINISHPAGE_RUN_FUNCTION StartClock
; The licenses of the program and of Qt and the MinGW runtime it ships,
; offered (not ticked) on the last page, and installed in licenses\.
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\licenses\THIRD-PARTY-NOTICES.txt"
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(ShowLicenses)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_PAGE_CUSTOMFUNCTION_SHOW FinishPageShown
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ConfirmPageShown
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.UninstallPageShown
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.FinishPageShown
!insertmacro MUI_UNPAGE_FINISH
; The language of Windows' display, Swedish or English; any other, English.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Swedish"

LangString CompletedTitle ${LANG_ENGLISH} ": Completed"
LangString CompletedTitle ${LANG_SWEDISH} ": Slutförd"
LangString ShowLicenses ${LANG_ENGLISH} "Show the licenses"
LangString ShowLicenses ${LANG_SWEDISH} "Visa licenserna"
LangString OldWindows ${LANG_ENGLISH} "${NAME} needs Windows 10 (version 1809 or later) or Windows 11.$\r$\nThis Windows is older: nothing was installed."
LangString OldWindows ${LANG_SWEDISH} "${NAME} kräver Windows 10 (version 1809 eller senare) eller Windows 11.$\r$\nDen här Windows är äldre: ingenting installerades."
LangString NeedsAdmin ${LANG_ENGLISH} "Installing ${NAME} needs an administrator's permission, and it was not given: nothing was changed.$\r$\nWithout installing, ${NAME} runs from its zip (Blindvakten-${VERSION}-windows-x64.zip): unpack it into a folder of your own and start blindvakten.exe."
LangString NeedsAdmin ${LANG_SWEDISH} "Att installera ${NAME} kräver en administratörs tillåtelse, och den gavs inte: ingenting ändrades.$\r$\nUtan installation körs ${NAME} från sin zip-fil (Blindvakten-${VERSION}-windows-x64.zip): packa upp den i en egen mapp och starta blindvakten.exe."
LangString RaiseFailed ${LANG_ENGLISH} "Windows could not start the installer with an administrator's rights (error $3: $4): nothing was changed.$\r$\nWithout installing, ${NAME} runs from its zip (Blindvakten-${VERSION}-windows-x64.zip): unpack it into a folder of your own and start blindvakten.exe."
LangString RaiseFailed ${LANG_SWEDISH} "Windows kunde inte starta installationsprogrammet med en administratörs rättigheter (fel $3: $4): ingenting ändrades.$\r$\nUtan installation körs ${NAME} från sin zip-fil (Blindvakten-${VERSION}-windows-x64.zip): packa upp den i en egen mapp och starta blindvakten.exe."
LangString UnRaiseFailed ${LANG_ENGLISH} "Windows could not start the uninstaller with an administrator's rights (error $3: $4): nothing was changed."
LangString UnRaiseFailed ${LANG_SWEDISH} "Windows kunde inte starta avinstallationsprogrammet med en administratörs rättigheter (fel $3: $4): ingenting ändrades."
LangString FolderNotSecured ${LANG_ENGLISH} "The folder $R0 could not be given an access list that lets only administrators change it (error $R1): nothing was installed.$\r$\nChoose a folder under Program Files, or on a drive that keeps access lists (NTFS)."
LangString FolderNotSecured ${LANG_SWEDISH} "Mappen $R0 kunde inte få en behörighetslista som bara låter administratörer ändra den (fel $R1): ingenting installerades.$\r$\nVälj en mapp under Program Files, eller på en enhet som har behörighetslistor (NTFS)."
LangString InstalledNotSecured ${LANG_ENGLISH} "The installed copy's folder $R0 could not be given an access list that lets only administrators change it (error $R1), so its uninstaller is not run: nothing was changed.$\r$\nUninstall ${NAME} from Apps and features, then install it again."
LangString InstalledNotSecured ${LANG_SWEDISH} "Den installerade kopians mapp $R0 kunde inte få en behörighetslista som bara låter administratörer ändra den (fel $R1), så dess avinstallationsprogram körs inte: ingenting ändrades.$\r$\nAvinstallera ${NAME} från Appar och funktioner och installera det sedan igen."
LangString InstalledRemovedByName ${LANG_ENGLISH} "The folder $0 was not the administrators' alone to change, so its uninstaller is not run: the installed files are removed by name"
LangString InstalledRemovedByName ${LANG_SWEDISH} "Mappen $0 var inte bara administratörernas att ändra, så dess avinstallationsprogram körs inte: de installerade filerna tas bort en och en"
LangString InstalledNotHeld ${LANG_ENGLISH} "The installed copy's folder $R0 is held open by another program, which could rename or remove it while it is updated (error $R1): nothing was changed.$\r$\nClose the programs that use it, then install again."
LangString InstalledNotHeld ${LANG_SWEDISH} "Den installerade kopians mapp $R0 hålls öppen av ett annat program, som kan byta namn på den eller ta bort den medan den uppdateras (fel $R1): ingenting ändrades.$\r$\nStäng programmen som använder den och installera sedan igen."
LangString FolderSecured ${LANG_ENGLISH} "Only administrators may change $R0"
LangString FolderSecured ${LANG_SWEDISH} "Bara administratörer får ändra $R0"
LangString UnNeedsAdmin ${LANG_ENGLISH} "Uninstalling ${NAME} needs an administrator's permission, and it was not given: nothing was changed."
LangString UnNeedsAdmin ${LANG_SWEDISH} "Att avinstallera ${NAME} kräver en administratörs tillåtelse, och den gavs inte: ingenting ändrades."
LangString FolderNotOurs ${LANG_ENGLISH} "The folder $INSTDIR already holds other files, which ${NAME} would overwrite.$\r$\nInstall into $INSTDIR\${NAME} instead? (No: choose another folder.)"
LangString FolderNotOurs ${LANG_SWEDISH} "Mappen $INSTDIR innehåller redan andra filer, som ${NAME} skulle skriva över.$\r$\nInstallera i $INSTDIR\${NAME} i stället? (Nej: välj en annan mapp.)"
LangString FolderNotOursSilent ${LANG_ENGLISH} "The folder $INSTDIR already holds other files: nothing was installed. Choose an empty folder."
LangString FolderNotOursSilent ${LANG_SWEDISH} "Mappen $INSTDIR innehåller redan andra filer: ingenting installerades. Välj en tom mapp."
LangString Running ${LANG_ENGLISH} "${NAME} is running, on this screen or in another user's session. Close the clock (ask that user, or sign them out), then choose Retry.$\r$\nCancel leaves everything as it is."
LangString Running ${LANG_SWEDISH} "${NAME} körs, på den här skärmen eller i en annan användares session. Stäng klockan (be den användaren, eller logga ut den), välj sedan Försök igen.$\r$\nAvbryt lämnar allt som det är."
LangString RunningNothingChanged ${LANG_ENGLISH} "${NAME} is running: nothing was changed."
LangString RunningNothingChanged ${LANG_SWEDISH} "${NAME} körs: ingenting ändrades."
LangString PartlyInstalled ${LANG_ENGLISH} "${NAME} was installed only in part.$\r$\nRun the installer again, or uninstall ${NAME} from Apps and features."
LangString PartlyInstalled ${LANG_SWEDISH} "${NAME} installerades bara till en del.$\r$\nKör installationsprogrammet igen, eller avinstallera ${NAME} från Appar och funktioner."
LangString RemovingInstalled ${LANG_ENGLISH} "Removing the installed version from $0"
LangString RemovingInstalled ${LANG_SWEDISH} "Tar bort den installerade versionen från $0"
LangString InstalledInUse ${LANG_ENGLISH} "The installed ${NAME} in $0 is running or in use, perhaps in another user's session. Close it, then choose Retry.$\r$\nCancel leaves everything as it is."
LangString InstalledInUse ${LANG_SWEDISH} "Den installerade ${NAME} i $0 körs eller används, kanske i en annan användares session. Stäng den, välj sedan Försök igen.$\r$\nAvbryt lämnar allt som det är."
LangString InstalledInUseNothingChanged ${LANG_ENGLISH} "The installed ${NAME} is in use: nothing was changed."
LangString InstalledInUseNothingChanged ${LANG_SWEDISH} "Den installerade ${NAME} används: ingenting ändrades."
LangString UninstallerNotRun ${LANG_ENGLISH} "The uninstaller of the installed ${NAME} in $0 could not be run.$\r$\nNothing was changed."
LangString UninstallerNotRun ${LANG_SWEDISH} "Avinstallationsprogrammet för den installerade ${NAME} i $0 kunde inte köras.$\r$\nIngenting ändrades."
LangString InstalledNotRemoved ${LANG_ENGLISH} "The installed ${NAME} in $0 could not be removed whole (exit code $1); it stays in Apps and features.$\r$\nNothing was installed."
LangString InstalledNotRemoved ${LANG_SWEDISH} "Den installerade ${NAME} i $0 kunde inte tas bort helt (slutkod $1); den finns kvar i Appar och funktioner.$\r$\nIngenting installerades."
LangString UninstallerNotWritten ${LANG_ENGLISH} "The uninstaller could not be written to $INSTDIR: nothing was changed."
LangString UninstallerNotWritten ${LANG_SWEDISH} "Avinstallationsprogrammet kunde inte skrivas till $INSTDIR: ingenting ändrades."
LangString UpdateNotWritten ${LANG_ENGLISH} "The installed version was removed, but the new one could not be written to $INSTDIR.$\r$\nWhat is left stays in Apps and features, to be removed there; or run the installer again."
LangString UpdateNotWritten ${LANG_SWEDISH} "Den installerade versionen togs bort, men den nya kunde inte skrivas till $INSTDIR.$\r$\nDet som är kvar finns i Appar och funktioner och kan tas bort där; eller kör installationsprogrammet igen."
LangString FileInUse ${LANG_ENGLISH} "$R0 is in use, perhaps by a program in another user's session. Close the program that uses it, then choose Retry.$\r$\nCancel leaves everything as it is."
LangString FileInUse ${LANG_SWEDISH} "$R0 används, kanske av ett program i en annan användares session. Stäng programmet som använder den, välj sedan Försök igen.$\r$\nAvbryt lämnar allt som det är."
LangString FileInUseNothingChanged ${LANG_ENGLISH} "$R0 is in use: nothing was changed."
LangString FileInUseNothingChanged ${LANG_SWEDISH} "$R0 används: ingenting ändrades."
LangString NotAllRemoved ${LANG_ENGLISH} "Some files of ${NAME} could not be removed. Close the programs that use them and uninstall again."
LangString NotAllRemoved ${LANG_SWEDISH} "Några av ${NAME}s filer kunde inte tas bort. Stäng programmen som använder dem och avinstallera igen."

; Whether a file that exists is in use: Windows refuses to open a running
; program or a loaded library for writing, and nothing may hold the file open
; meanwhile. Sets $4 to 1 if so, else to 0.
!macro FileInUse PATH
    StrCpy $4 0
    ${If} ${FileExists} "${PATH}"
        System::Call 'kernel32::CreateFileW(w "${PATH}", i 0x40000000, i 0, p 0, i 3, i 0, p 0) p .r5'
        ${If} $5 P= -1
            StrCpy $4 1
        ${Else}
            System::Call 'kernel32::CloseHandle(p r5)'
        ${EndIf}
    ${EndIf}
!macroend

; Whether the clock's program file in FOLDER (if any) is in use. Sets $2 to 1 if so.
!macro ExeInUse FOLDER
    ${If} "${FOLDER}" != ""
        !insertmacro FileInUse "${FOLDER}\blindvakten.exe"
        ${If} $4 = 1
            StrCpy $2 1
        ${EndIf}
    ${EndIf}
!macroend

; Waits until no clock runs: the mutex in this session, or in any session (an
; existing one that another user's clock made cannot be opened from here, and
; says so), or, for a clock of a version that held no mutex (or a copy
; unpacked by hand), its program file in use, in the installed copy's folder
; and, for the installer, in the folder it installs into. Cancelled, or
; silent, it ends the (un)installer unchanged.
!macro WaitUntilClosed UN
Function ${UN}WaitUntilClosed
    !if "${UN}" == "un."
        StrCpy $R1 $INSTDIR
        StrCpy $R2 ""
    !else
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        StrCpy $R2 $INSTDIR
    !endif
    retry:
    StrCpy $2 0
    !insertmacro ExeInUse $R1
    !insertmacro ExeInUse $R2
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${RUNNING_MUTEX}") p .r0'
    System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "Global\${RUNNING_MUTEX}") p .r1 ?e'
    Pop $3
    ${If} $0 P<> 0
    ${OrIf} $1 P<> 0
    ${OrIf} $3 = 5
        StrCpy $2 1
    ${EndIf}
    ${If} $0 P<> 0
        System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
    ${If} $1 P<> 0
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    ${If} $2 = 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY retry
        DetailPrint "$(RunningNothingChanged)"
        SetErrorLevel ${EXIT_NOTHING_CHANGED}
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

; How the raised copy is asked for. Every Wine user is an administrator, and
; Wine raises whatever it is asked to, so the Wine tests build installers
; that take themselves for a standard user: TEST_STANDARD_USER while not
; raised (the raised copy then reads as what Wine makes it, an
; administrator), TEST_STANDARD_USER_ALWAYS also when raised (as a standard
; user is where UAC is switched off); TEST_RAISE_MISSING asks Windows for a
; program that is not there, which it cannot start; TEST_RAISE_REFUSED
; takes the answer the person's No gives, which Wine never gives.
!ifdef TEST_STANDARD_USER | TEST_STANDARD_USER_ALWAYS | TEST_RAISE_MISSING | TEST_RAISE_REFUSED
    !warning "a test build: it takes itself for a standard user, or is not raised as asked"
!endif
; TEST_RESET_REFUSED takes the reset of an existing folder's access list for
; refused, which Wine, keeping no lists, never refuses.
!ifdef TEST_RESET_REFUSED
    !warning "a test build: an existing folder's access list cannot be set"
!endif
; TEST_LIST_KEPT takes the access list read back from an existing folder for
; the program folder's, as Windows gives back the list it was given and
; Wine, keeping no lists, does not.
!ifdef TEST_LIST_KEPT
    !warning "a test build: every existing folder reads back the program folder's access list"
!endif
!ifdef TEST_RAISE_MISSING
    !define RAISED_SUFFIX ".missing"
!else
    !define RAISED_SUFFIX ""
!endif
; Who may signal the event with which the raised copy asks for the clock:
; the administrators and SYSTEM (EVENT_MODIFY_STATE | SYNCHRONIZE), as the
; raised copy may run as another user, an administrator whose password a
; standard user typed.
!define RUN_EVENT_SDDL "D:(A;;0x100002;;;BA)(A;;0x100002;;;SY)"

; The name of the event with which the raised copy asks for the clock to be
; started ("" when this copy was not raised by another), from the option it
; was started with.
Var RunEvent

; Whether nobody but an administrator can have changed the last folder
; SecureFolder was given: 1 for Program Files' and for a folder it made with
; the program folder's list; 2 for an existing folder that had that list
; already, which the installer may have given it over what was there, so
; that only the mark in the entry (SAFE_FOLDER_VALUE) tells whether it was
; made so; 0 for one whose list it had to set.
Var FolderListKept
; The installed copy's folder, held open so that it cannot be renamed,
; moved or removed (and another put in its place) from before it is checked
; until the update is done; 0 when not held.
Var HeldFolder
; Whether the installed copy's uninstaller may be run (1), from
; $FolderListKept and the entry's mark while its folder is held.
Var InstalledListKept
; $FolderListKept of the folder installed into.
Var InstDirListKept

; Without an administrator's rights (a standard user, or an administrator
; whom Windows has not raised), this asks Windows to start PROGRAM raised,
; with this one's options and the mark of a raised copy, then LAST (the
; folder, which NSIS takes off the command line and wants last);
; it waits for it and ends with its exit code, having started the clock if
; the raised copy asked it to. Refused, it says REFUSED and ends unchanged;
; not raised for another reason, it says FAILED, which names Windows' error
; ($3, and its text $4). A raised copy that still has no administrator's
; rights (UAC switched off) says REFUSED: it never asks again.
!macro RaiseOrStop REFUSED FAILED PROGRAM LAST
    StrCpy $RunEvent ""
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "${RAISED_OPTION}" $RunEvent
    ${If} ${Errors}
        StrCpy $RunEvent ""
        StrCpy $6 0
    ${Else}
        StrCpy $6 1
    ${EndIf}
    UserInfo::GetAccountType
    Pop $0
    !ifdef TEST_STANDARD_USER_ALWAYS
        StrCpy $0 "User"
    !endif
    !ifdef TEST_STANDARD_USER | TEST_RAISE_MISSING | TEST_RAISE_REFUSED
        ${If} $6 = 0
            StrCpy $0 "User"
        ${EndIf}
    !endif
    ${If} $0 != "Admin"
    ${AndIf} $6 = 1
        MessageBox MB_OK|MB_ICONINFORMATION "${REFUSED}" /SD IDOK
        SetErrorLevel ${EXIT_NOTHING_CHANGED}
        Quit
    ${ElseIf} $0 != "Admin"
        ; The event lives in this session, named after this process, and only
        ; this copy waits on it: the raised copy can do no more with it than
        ; ask for the clock.
        System::Call 'kernel32::GetCurrentProcessId() i .r7'
        StrCpy $7 "${NAME}.run.$7"
        StrCpy $8 0
        System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${RUN_EVENT_SDDL}", i 1, *p .r9, p 0) i .r0'
        ${If} $0 <> 0
            ; SECURITY_ATTRIBUTES: nLength, (padding), the descriptor, bInheritHandle.
            System::Call '*(i 24, i 0, p r9, i 0, i 0) p .r0'
            System::Call 'kernel32::CreateEventW(p r0, i 1, i 0, w "Local\$7") p .r8'
            System::Free $0
            System::Call 'kernel32::LocalFree(p r9)'
        ${EndIf}
        ; Built first: the options may hold quotes, which the call's own
        ; text would take for its end.
        StrCpy $0 "${PROGRAM}${RAISED_SUFFIX}"
        StrCpy $9 "$1 ${RAISED_OPTION}$7 ${LAST}"
        ; SHELLEXECUTEINFOW, 112 bytes on x64: cbSize, fMask
        ; (SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI), hwnd, lpVerb,
        ; lpFile, lpParameters, lpDirectory, nShow, (padding), hInstApp,
        ; lpIDList, lpClass, hkeyClass, dwHotKey, (padding), hIcon, hProcess.
        System::Call '*(i 112, i 0x440, p 0, w "runas", w r0, w r9, p 0, i 1, i 0, p 0, p 0, p 0, p 0, i 0, i 0, p 0, p 0) p .r2'
        !ifdef TEST_RAISE_REFUSED
            StrCpy $3 0
            StrCpy $5 ${ERROR_CANCELLED}
        !else
            System::Call 'shell32::ShellExecuteExW(p r2) i .r3 ?e'
            Pop $5
        !endif
        ${If} $3 <> 0
            System::Call '*$2(i, i, p, p, p, p, p, i, i, p, p, p, p, i, i, p, p .r4)'
        ${EndIf}
        ${If} $3 <> 0
        ${AndIf} $4 P= 0
            ; Started, but Windows gave nothing to wait for: what the raised
            ; copy did is not known here.
            SetErrorLevel ${EXIT_RAISE_FAILED}
        ${ElseIf} $3 <> 0
            System::Call 'kernel32::WaitForSingleObject(p r4, i -1)'
            System::Call 'kernel32::GetExitCodeProcess(p r4, *i .r5)'
            System::Call 'kernel32::CloseHandle(p r4)'
            SetErrorLevel $5
            ; The clock asked for on the raised copy's finish page, started
            ; here, with this person's own rights, from where it was installed.
            ${If} $5 = 0
            ${AndIf} $8 P<> 0
                System::Call 'kernel32::WaitForSingleObject(p r8, i 0) i .r9'
                ${If} $9 = 0
                    ReadRegStr $9 HKLM "${UNINSTALL_KEY}" "InstallLocation"
                    ${If} $9 != ""
                        SetOutPath $9
                        Exec '"$9\blindvakten.exe"'
                    ${EndIf}
                ${EndIf}
            ${EndIf}
        ${ElseIf} $5 = ${ERROR_CANCELLED}
            MessageBox MB_OK|MB_ICONINFORMATION "${REFUSED}" /SD IDOK
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
        ${Else}
            StrCpy $3 $5
            ; FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, in
            ; the person's language; without its line break.
            System::Call 'kernel32::FormatMessageW(i 0x1200, p 0, i r3, i 0, w .r4, i ${NSIS_MAX_STRLEN}, p 0) i .r9'
            ${If} $9 = 0
                StrCpy $4 "?"
            ${EndIf}
            ${Do}
                StrCpy $9 $4 1 -1
                ${If} $9 == "$\r"
                ${OrIf} $9 == "$\n"
                ${OrIf} $9 == " "
                ${OrIf} $9 == "."
                    StrCpy $4 $4 -1
                ${Else}
                    ${Break}
                ${EndIf}
            ${Loop}
            MessageBox MB_OK|MB_ICONSTOP "${FAILED}" /SD IDOK
            SetErrorLevel ${EXIT_RAISE_FAILED}
        ${EndIf}
        ${If} $8 P<> 0
            System::Call 'kernel32::CloseHandle(p r8)'
        ${EndIf}
        System::Free $2
        Quit
    ${EndIf}
!macroend

; The finish page's "Run": as the person who started the installer. A copy
; raised by another asks that one to start the clock once it has ended; one
; started with these rights by the person starts it itself.
Function StartClock
    ${If} $RunEvent != ""
        ; EVENT_MODIFY_STATE
        System::Call 'kernel32::OpenEventW(i 2, i 0, w "Local\$RunEvent") p .r0'
        ${If} $0 P<> 0
            System::Call 'kernel32::SetEvent(p r0)'
            System::Call 'kernel32::CloseHandle(p r0)'
        ${EndIf}
    ${Else}
        Exec '"$INSTDIR\blindvakten.exe"'
    ${EndIf}
FunctionEnd

; The folder on the stack as Windows finally names it, with "..", junctions
; and links resolved ("\\?\C:\..."), or "" if it cannot be opened.
Function FinalPath
    Exch $0
    Push $1
    Push $2
    ; No access asked for, sharing everything, OPEN_EXISTING,
    ; FILE_FLAG_BACKUP_SEMANTICS (which a folder needs).
    System::Call 'kernel32::CreateFileW(w r0, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r1'
    StrCpy $0 ""
    ${If} $1 P<> -1
        System::Call 'kernel32::GetFinalPathNameByHandleW(p r1, w .r0, i ${NSIS_MAX_STRLEN}, i 0) i .r2'
        ${If} $2 = 0
        ${OrIf} $2 >= ${NSIS_MAX_STRLEN}
            StrCpy $0 ""
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    Pop $2
    Pop $1
    Exch $0
FunctionEnd

; Whether the existing folder in $R0 is Program Files (or Program Files
; (x86)) or inside it, whose access list is Windows' own: $R2 is set to 1 if
; so. Compared as Windows finally names both, so that neither "..", a short
; name, a junction nor a link passes a folder elsewhere off as one in it.
Function InProgramFiles
    StrCpy $R2 0
    Push $R0
    Call FinalPath
    Pop $R3
    ${If} $R3 == ""
        Return
    ${EndIf}
    ${ForEach} $R4 0 1 + 1
        ${If} $R4 = 0
            Push $PROGRAMFILES64
        ${Else}
            Push $PROGRAMFILES32
        ${EndIf}
        Call FinalPath
        Pop $R5
        ${If} $R5 != ""
            StrLen $R6 "$R5\"
            StrCpy $R7 $R3 $R6
            ${If} $R3 == $R5
            ${OrIf} $R7 == "$R5\"
                StrCpy $R2 1
            ${EndIf}
        ${EndIf}
    ${Next}
FunctionEnd

; $R1 is set to ERROR_NOT_SUPPORTED (50) if the drive of the folder in $R0
; keeps no access lists (FAT32, exFAT), where a list could not be kept.
Function KeepsAccessLists
    StrCpy $R1 0
    System::Call 'kernel32::GetVolumePathNameW(w R0, w .r4, i ${NSIS_MAX_STRLEN}) i .r0'
    ${If} $0 <> 0
        System::Call 'kernel32::GetVolumeInformationW(w r4, p 0, i 0, p 0, p 0, *i .r5, p 0, i 0) i .r0'
        ; FILE_PERSISTENT_ACLS
        ${If} $0 <> 0
            IntOp $5 $5 & 8
            ${If} $5 = 0
                StrCpy $R1 50
            ${EndIf}
        ${EndIf}
    ${EndIf}
FunctionEnd

; The program folder's access list (FOLDER_SDDL) in $5, its owner in $6 and
; its list in $7 (for LocalFree of $5), or $R1 set to the error.
Function FolderDescriptor
    StrCpy $5 0
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW(w "${FOLDER_SDDL}", i 1, *p .r5, p 0) i .r0 ?e'
    Pop $R1
    ${If} $0 = 0
        StrCpy $5 0
        Return
    ${EndIf}
    StrCpy $R1 0
    StrCpy $6 0
    StrCpy $7 0
    StrCpy $8 0
    System::Call 'advapi32::GetSecurityDescriptorOwner(p r5, *p .r6, *i .r9)'
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r5, *i .r8, *p .r7, *i .r9)'
    ; A list that is not there, or empty, would let everyone in.
    ${If} $8 = 0
    ${OrIf} $7 P= 0
    ${OrIf} $6 P= 0
        ; ERROR_INVALID_SECURITY_DESCR
        StrCpy $R1 1338
        System::Call 'kernel32::LocalFree(p r5)'
        StrCpy $5 0
    ${EndIf}
FunctionEnd

; Gives the folder in $R0, outside Program Files, the program folder's
; access list, which everything in it inherits: a new folder is made with
; it, so there is no moment in which another could change it; an existing
; one that lacks it has it set on itself and everything in it, each file's
; and folder's owner too, so that nothing in it stays another user's. A
; folder that is a junction or a link is refused. $R1 is the error, 0 when
; the folder has the list (or is Program Files').
Function SecureFolder
    StrCpy $R1 0
    StrCpy $FolderListKept 0
    ${IfNot} ${FileExists} "$R0\*.*"
        ${GetParent} $R0 $R3
        ; A drive's root ("C:") is named with its backslash: without it,
        ; Windows reads the current folder on that drive.
        StrCpy $R4 $R3 1 -1
        ${If} $R4 == ":"
            StrCpy $R3 "$R3\"
        ${EndIf}
        CreateDirectory $R3
        Push $R0
        StrCpy $R0 $R3
        Call InProgramFiles
        Pop $R0
        ${If} $R2 = 1
            CreateDirectory $R0
            StrCpy $FolderListKept 1
            Return
        ${EndIf}
        Call KeepsAccessLists
        ${If} $R1 <> 0
            Return
        ${EndIf}
        Call FolderDescriptor
        ${If} $R1 <> 0
            Return
        ${EndIf}
        ; SECURITY_ATTRIBUTES: nLength, (padding), the descriptor,
        ; bInheritHandle, (padding).
        System::Call '*(i 24, i 0, p r5, i 0, i 0) p .r4'
        System::Call 'kernel32::CreateDirectoryW(w R0, p r4) i .r0 ?e'
        Pop $R1
        ${If} $0 <> 0
            StrCpy $R1 0
            StrCpy $FolderListKept 1
            DetailPrint "$(FolderSecured)"
        ${EndIf}
        System::Free $4
        System::Call 'kernel32::LocalFree(p r5)'
        Return
    ${EndIf}
    Call InProgramFiles
    ${If} $R2 = 1
        StrCpy $FolderListKept 1
        Return
    ${EndIf}
    ; FILE_ATTRIBUTE_REPARSE_POINT: a junction or a link, whose list is not
    ; the list of what it leads to.
    System::Call 'kernel32::GetFileAttributesW(w R0) i .r0'
    IntOp $0 $0 & 0x400
    ${If} $0 <> 0
        ; ERROR_CANT_RESOLVE_FILENAME
        StrCpy $R1 1921
        Return
    ${EndIf}
    Call KeepsAccessLists
    ${If} $R1 <> 0
        Return
    ${EndIf}
    ; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, as it is now.
    StrCpy $R3 ""
    System::Call 'advapi32::GetNamedSecurityInfoW(w R0, i 1, i 5, p 0, p 0, p 0, p 0, *p .r5) i .r0'
    ${If} $0 = 0
        System::Call 'advapi32::ConvertSecurityDescriptorToStringSecurityDescriptorW(p r5, i 1, i 5, *p .r4, p 0) i .r0'
        ${If} $0 <> 0
            System::Call 'kernel32::lstrcpynW(w .R3, p r4, i ${NSIS_MAX_STRLEN})'
            System::Call 'kernel32::LocalFree(p r4)'
        ${EndIf}
        System::Call 'kernel32::LocalFree(p r5)'
    ${EndIf}
    !ifdef TEST_LIST_KEPT
        ; As Windows reads back the list it was given, which Wine does not.
        StrCpy $R3 "${FOLDER_SDDL}"
    !endif
    ; Read back with or without the mark that it was inherited automatically.
    ${If} $R3 == "${FOLDER_SDDL}"
    ${OrIf} $R3 == "O:BAD:P${FOLDER_ACES}"
        StrCpy $FolderListKept 2
        Return
    ${EndIf}
    Call FolderDescriptor
    ${If} $R1 <> 0
        Return
    ${EndIf}
    ; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
    ; PROTECTED_DACL_SECURITY_INFORMATION, on everything in the folder (no
    ; list of its own kept, ProgressInvokeNever), then on the folder itself,
    ; which inherits nothing from the one above.
    System::Call 'advapi32::TreeResetNamedSecurityInfoW(w R0, i 1, i 0x80000005, p r6, p 0, p r7, p 0, i 0, p 0, i 1, p 0) i .R1'
    !ifdef TEST_RESET_REFUSED
        ; ERROR_ACCESS_DENIED, as for a file in the folder that another
        ; user's list keeps the administrators from.
        StrCpy $R1 5
    !endif
    ${If} $R1 = 0
        System::Call 'advapi32::SetNamedSecurityInfoW(w R0, i 1, i 0x80000005, p r6, p 0, p r7, p 0) i .R1'
    ${EndIf}
    System::Call 'kernel32::LocalFree(p r5)'
    ${If} $R1 = 0
        DetailPrint "$(FolderSecured)"
    ${EndIf}
FunctionEnd

; Holds the folder in $R0 open ($HeldFolder), for listing, sharing reading
; and writing but not deletion: while it is held, Windows renames, moves or
; removes it for nobody. A junction or a link is opened as itself
; (FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT).
Function HoldFolder
    System::Call 'kernel32::CreateFileW(w R0, i 1, i 3, p 0, i 3, i 0x02200000, p 0) p .s ?e'
    Pop $R1
    Pop $HeldFolder
    ${If} $HeldFolder P= -1
        StrCpy $HeldFolder 0
    ${Else}
        StrCpy $R1 0
    ${EndIf}
FunctionEnd
Function ReleaseFolder
    ${If} $HeldFolder P<> 0
        System::Call 'kernel32::CloseHandle(p $HeldFolder)'
        StrCpy $HeldFolder 0
    ${EndIf}
FunctionEnd

; $R9 is set to 1 if the folder on the stack holds a file, in it or in a
; folder in it (folders alone, empty, hold none).
Function HoldsFiles
    Exch $0
    Push $1
    Push $2
    ClearErrors
    FindFirst $1 $2 "$0\*.*"
    ${DoUntil} $2 == ""
        ${If} $2 != "."
        ${AndIf} $2 != ".."
            ${If} ${FileExists} "$0\$2\*.*"
                Push "$0\$2"
                Call HoldsFiles
            ${Else}
                StrCpy $R9 1
            ${EndIf}
            ${If} $R9 = 1
                ${Break}
            ${EndIf}
        ${EndIf}
        FindNext $1 $2
    ${Loop}
    FindClose $1
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; $R9 is set to 1 if $INSTDIR holds files and is not the installed copy's
; folder (whose files the person may have added to, and whose own the
; update replaces).
Function FolderNotOurs
    StrCpy $R9 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        ${If} $0 == $INSTDIR
            Return
        ${EndIf}
        GetFullPathName /SHORT $5 $0
        GetFullPathName /SHORT $6 $INSTDIR
        ${If} $5 != ""
        ${AndIf} $5 == $6
            Return
        ${EndIf}
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\*.*"
        Push $INSTDIR
        Call HoldsFiles
    ${EndIf}
FunctionEnd

; The title of the window, as a classic page would have it (Modern UI
; empties the classic name of the last page).
!macro PageTitle CAPTION SUBCAPTION
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(${CAPTION})$(${SUBCAPTION})"
!macroend
Function FolderPageShown
    !insertmacro PageTitle ^SetupCaption ^DirSubCaption
FunctionEnd
Function InstallPageShown
    !insertmacro PageTitle ^SetupCaption ^InstallingSubCaption
FunctionEnd
Function FinishPageShown
    !insertmacro PageTitle ^SetupCaption CompletedTitle
FunctionEnd
Function un.ConfirmPageShown
    !insertmacro PageTitle ^UninstallCaption ^ConfirmSubCaption
FunctionEnd
Function un.UninstallPageShown
    !insertmacro PageTitle ^UninstallCaption ^UninstallingSubCaption
FunctionEnd
Function un.FinishPageShown
    !insertmacro PageTitle ^UninstallCaption CompletedTitle
FunctionEnd

; A folder that holds other files is refused; a subfolder of it is offered,
; and checked in turn.
Function FolderChosen
    ${Do}
        Call FolderNotOurs
        ${If} $R9 = 0
            Return
        ${EndIf}
        MessageBox MB_YESNO|MB_ICONEXCLAMATION "$(FolderNotOurs)" IDYES offered
        Abort
        offered:
        StrCpy $INSTDIR "$INSTDIR\${NAME}"
        ; The folder page's field (1019) shows it.
        FindWindow $0 "#32770" "" $HWNDPARENT
        GetDlgItem $0 $0 1019
        SendMessage $0 ${WM_SETTEXT} 0 "STR:$INSTDIR"
    ${Loop}
FunctionEnd

Function .onInit
    SetRegView 64
    SetShellVarContext all
    ${IfNot} ${AtLeastWin10}
    ${OrIfNot} ${AtLeastBuild} ${OLDEST_BUILD}
        MessageBox MB_OK|MB_ICONSTOP "$(OldWindows)" /SD IDOK
        SetErrorLevel ${EXIT_OLD_WINDOWS}
        Quit
    ${EndIf}
    !insertmacro RaiseOrStop "$(NeedsAdmin)" "$(RaiseFailed)" "$EXEPATH" "/D=$INSTDIR"
FunctionEnd

Function .onInstFailed
    MessageBox MB_OK|MB_ICONSTOP "$(PartlyInstalled)" /SD IDOK
    SetErrorLevel ${EXIT_INCOMPLETE}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
    ; Run in place (_?=, as an update runs it), the uninstaller raises
    ; itself there. Otherwise this is the copy NSIS made of it in the
    ; person's temporary folder, which that person may change: the one in
    ; the program folder, which only administrators may change, is raised
    ; instead, and makes a copy of its own where the raised user's are.
    GetFullPathName /SHORT $R8 $EXEDIR
    GetFullPathName /SHORT $R9 $INSTDIR
    ${If} $EXEDIR == $INSTDIR
    ${OrIf} $R8 == $R9
        StrCpy $R8 "$EXEPATH"
        StrCpy $R9 "_?=$INSTDIR"
    ${Else}
        StrCpy $R8 "$INSTDIR\uninstall.exe"
        StrCpy $R9 ""
    ${EndIf}
    !insertmacro RaiseOrStop "$(UnNeedsAdmin)" "$(UnRaiseFailed)" $R8 $R9
FunctionEnd

!macro ProgramList DIR FILE DIR_DONE
    !define ProgramDir "!insertmacro ${DIR}"
    !define ProgramFile "!insertmacro ${FILE}"
    !define ProgramDirDone "!insertmacro ${DIR_DONE}"
    !include "${FILES}"
    !undef ProgramDir
    !undef ProgramFile
    !undef ProgramDirDone
!macroend
!macro IgnoreDir RELATIVE
!macroend
!macro IgnoreFile RELATIVE SOURCE
!macroend

!macro InstallDir RELATIVE
    CreateDirectory "$INSTDIR\${RELATIVE}"
!macroend
!macro InstallFile RELATIVE SOURCE
    File "/oname=${RELATIVE}" "${SOURCE}"
!macroend

; The entry of the uninstaller in FOLDER, as version VERSION.
!macro WriteEntry FOLDER VERSION
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${FOLDER}\blindvakten.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "${FOLDER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${FOLDER}\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${FOLDER}\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
!macroend

Section "Install"
    ; Given with /D, or silent, the folder has not been checked yet.
    Call FolderNotOurs
    ${If} $R9 = 1
        MessageBox MB_OK|MB_ICONSTOP "$(FolderNotOursSilent)" /SD IDOK
        DetailPrint "$(FolderNotOursSilent)"
        SetErrorLevel ${EXIT_NOTHING_CHANGED}
        Quit
    ${EndIf}
    Call WaitUntilClosed

    ; Outside Program Files, only administrators may change the folder
    ; installed into, before anything goes in, nor the installed copy's: a
    ; standard user could otherwise put a library there that the next
    ; update, or the clock started by an administrator, would load. The
    ; installed copy's uninstaller, which loads libraries from its folder,
    ; is run with these rights only if nobody but an administrator can have
    ; changed that folder since it was made: Program Files', or one whose
    ; list was already the program folder's and that the entry marks as
    ; made so (SAFE_FOLDER_VALUE). A folder that had to be given the
    ; list (an older version's, or one that another user may have put in
    ; the place of ours) may still hold what another user put there, which
    ; the list does not take away: its files are removed by name instead,
    ; and nothing of it is run.
    StrCpy $InstalledListKept 0
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
    ${AndIf} ${FileExists} "$R0\uninstall.exe"
        ; Not held (another holds it open to be renamed or removed), it
        ; could be put out of the way while its files are removed.
        Call HoldFolder
        ${If} $R1 = 0
            Call SecureFolder
            ; A folder whose list had to be set (whole or in part) is never
            ; trusted again, whatever stops this update after.
            ${If} $R1 <> 0
            ${OrIf} $FolderListKept = 0
                WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${SAFE_FOLDER_VALUE}" 0
            ${EndIf}
        ${EndIf}
        ReadRegDWORD $R2 HKLM "${UNINSTALL_KEY}" "${SAFE_FOLDER_VALUE}"
        ${If} $FolderListKept = 1
            StrCpy $InstalledListKept 1
        ${ElseIf} $FolderListKept = 2
        ${AndIf} $R2 = 1
            StrCpy $InstalledListKept 1
        ${EndIf}
        ${If} $HeldFolder P= 0
            MessageBox MB_OK|MB_ICONSTOP "$(InstalledNotHeld)" /SD IDOK
            DetailPrint "$(InstalledNotHeld)"
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
            Quit
        ${ElseIf} $R1 <> 0
            ; Nothing is run from a folder that another user may have
            ; changed.
            MessageBox MB_OK|MB_ICONSTOP "$(InstalledNotSecured)" /SD IDOK
            DetailPrint "$(InstalledNotSecured)"
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
            Quit
        ${EndIf}
    ${EndIf}
    StrCpy $R0 $INSTDIR
    Call SecureFolder
    StrCpy $InstDirListKept $FolderListKept
    ${If} $R1 <> 0
        MessageBox MB_OK|MB_ICONSTOP "$(FolderNotSecured)" /SD IDOK
        DetailPrint "$(FolderNotSecured)"
        SetOutPath "$TEMP"
        RMDir "$INSTDIR"
        SetErrorLevel ${EXIT_NOTHING_CHANGED}
        Quit
    ${EndIf}
    ; An empty folder that was another's, checked long ago (a question to
    ; the person may have waited since): what came into it meanwhile, before
    ; its list was set, is another program's.
    Call FolderNotOurs
    ${If} $R9 = 1
        MessageBox MB_OK|MB_ICONSTOP "$(FolderNotOursSilent)" /SD IDOK
        DetailPrint "$(FolderNotOursSilent)"
        SetErrorLevel ${EXIT_NOTHING_CHANGED}
        Quit
    ${EndIf}

    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $R4 HKLM "${UNINSTALL_KEY}" "DisplayVersion"
    StrCpy $R5 0
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        StrCpy $R5 1
    ${EndIf}
    ; Whether the installed copy is where this one goes ($R6 1), in either
    ; form of the name.
    StrCpy $R6 0
    ${If} $R5 = 1
        GetFullPathName /SHORT $5 $0
        GetFullPathName /SHORT $6 $INSTDIR
        ${If} $0 == $INSTDIR
            StrCpy $R6 1
        ${ElseIf} $5 != ""
        ${AndIf} $5 == $6
            StrCpy $R6 1
        ${EndIf}
    ${EndIf}

    ; The uninstaller comes first: whatever stops the copying part-way (a
    ; full disk, a file held open, the power), the files already copied can
    ; be removed; it removes each file by name, and passes over one that was
    ; never copied. Into another folder than the installed copy's, it is
    ; written before that copy is removed, so that a folder that cannot be
    ; written to changes nothing.
    SetOutPath "$INSTDIR"
    ${If} $R6 = 0
        ClearErrors
        WriteUninstaller "$INSTDIR\uninstall.exe"
        ${If} ${Errors}
            MessageBox MB_OK|MB_ICONSTOP "$(UninstallerNotWritten)" /SD IDOK
            DetailPrint "$(UninstallerNotWritten)"
            SetOutPath "$TEMP"
            RMDir "$INSTDIR"
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
            Quit
        ${EndIf}
    ${EndIf}

    ; The installed copy's uninstaller removes its files, its entry and its
    ; shortcut; it waits for the clock as this installer does. Run from its
    ; folder (_?=) so that it returns when done, with its exit code.
    ${If} $R5 = 1
        DetailPrint "$(RemovingInstalled)"
        ${If} $InstalledListKept <> 1
            DetailPrint "$(InstalledRemovedByName)"
        ${EndIf}
        remove_installed:
        StrCpy $1 ""
        ClearErrors
        ${If} $InstalledListKept = 1
            ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${Else}
            Call RemoveInstalledByName
        ${EndIf}
        ${If} $1 == ${EXIT_NOTHING_CHANGED}
            ; The clock was started again, or a file is held open, since the
            ; check above: the person may close it and go on.
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InstalledInUse)" /SD IDCANCEL IDRETRY remove_installed
            DetailPrint "$(InstalledInUseNothingChanged)"
            Call RemoveUnusedUninstaller
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
            Quit
        ${ElseIf} ${Errors}
            MessageBox MB_OK|MB_ICONSTOP "$(UninstallerNotRun)" /SD IDOK
            Call RemoveUnusedUninstaller
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
            Quit
        ${ElseIf} $1 != 0
            MessageBox MB_OK|MB_ICONSTOP "$(InstalledNotRemoved)" /SD IDOK
            Call RemoveUnusedUninstaller
            SetErrorLevel ${EXIT_INCOMPLETE}
            Quit
        ${EndIf}
        ${If} $R6 = 1
            ; Written over the old one, which is left (with its entry again)
            ; if that cannot be done.
            ClearErrors
            WriteUninstaller "$INSTDIR\uninstall.exe"
            ${If} ${Errors}
                ${If} ${FileExists} "$0\uninstall.exe"
                    !insertmacro WriteEntry $0 $R4
                    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$0\uninstall.exe,0"
                ${EndIf}
                MessageBox MB_OK|MB_ICONSTOP "$(UpdateNotWritten)" /SD IDOK
                DetailPrint "$(UpdateNotWritten)"
                SetErrorLevel ${EXIT_INCOMPLETE}
                Quit
            ${EndIf}
        ${Else}
            Call ReleaseFolder
            Delete "$0\uninstall.exe"
            RMDir "$0"
        ${EndIf}
    ${EndIf}

    !insertmacro WriteEntry $INSTDIR ${VERSION}
    ; In KiB, as "Apps and features" shows it.
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    ; The folder's mark, kept over an update in place only when the copy
    ; there counted as the administrators' alone.
    StrCpy $R2 0
    ${If} $InstDirListKept = 1
        StrCpy $R2 1
    ${ElseIf} $InstDirListKept = 2
    ${AndIf} $R6 = 1
    ${AndIf} $InstalledListKept = 1
        StrCpy $R2 1
    ${EndIf}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "${SAFE_FOLDER_VALUE}" $R2

    ; The program folder as the build gathered it, and nothing else.
    !insertmacro ProgramList InstallDir InstallFile IgnoreDir

    CreateDirectory "$SMPROGRAMS\${NAME}"
    CreateShortcut "$SMPROGRAMS\${NAME}\${NAME}.lnk" "$INSTDIR\blindvakten.exe" "" "$INSTDIR\blindvakten.exe" 0
    ; Held until the new files are in, when it is the folder they go into.
    Call ReleaseFolder
SectionEnd

; The uninstaller written into a folder of its own, when the installed copy
; stays: it goes again, and with it the folder if it is empty.
Function RemoveUnusedUninstaller
    ${If} $R6 = 0
        Delete "$INSTDIR\uninstall.exe"
        SetOutPath "$TEMP"
        RMDir "$INSTDIR"
    ${EndIf}
FunctionEnd

; The first installed file that is in use is kept in $R0.
!macro CheckFree RELATIVE SOURCE
    ${If} $R0 == ""
        !insertmacro FileInUse "$INSTDIR\${RELATIVE}"
        ${If} $4 = 1
            StrCpy $R0 "$INSTDIR\${RELATIVE}"
        ${EndIf}
    ${EndIf}
!macroend
!macro RemoveFile RELATIVE SOURCE
    Delete "$INSTDIR\${RELATIVE}"
!macroend
; Only if nothing else is in it.
!macro RemoveDir RELATIVE
    RMDir "$INSTDIR\${RELATIVE}"
!macroend

; The installed copy's files in $0, by this version's list, as its
; uninstaller removes them (what only an older version shipped stays), but
; without its entry, its shortcut or its uninstaller, which the update writes
; again. $1 is set as the uninstaller's exit code would be: 0 when removed,
; EXIT_NOTHING_CHANGED when a file is in use, EXIT_INCOMPLETE when not all
; could be removed.
Function RemoveInstalledByName
    Push $INSTDIR
    Push $R0
    Push $4
    Push $5
    StrCpy $INSTDIR $0
    StrCpy $R0 ""
    !insertmacro ProgramList IgnoreDir CheckFree IgnoreDir
    StrCpy $1 0
    ${If} $R0 != ""
        StrCpy $1 ${EXIT_NOTHING_CHANGED}
    ${Else}
        ClearErrors
        !insertmacro ProgramList IgnoreDir RemoveFile IgnoreDir
        ${If} ${Errors}
            StrCpy $1 ${EXIT_INCOMPLETE}
        ${EndIf}
        !insertmacro ProgramList IgnoreDir IgnoreFile RemoveDir
    ${EndIf}
    ClearErrors
    Pop $5
    Pop $4
    Pop $R0
    Pop $INSTDIR
FunctionEnd

; Waits until every installed file is free, or ends unchanged.
Function un.WaitUntilFree
    retry:
    StrCpy $R0 ""
    !insertmacro ProgramList IgnoreDir CheckFree IgnoreDir
    ${If} $R0 != ""
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(FileInUse)" /SD IDCANCEL IDRETRY retry
        DetailPrint "$(FileInUseNothingChanged)"
        SetErrorLevel ${EXIT_NOTHING_CHANGED}
        Quit
    ${EndIf}
FunctionEnd

Section "Uninstall"
    Call un.WaitUntilClosed
    Call un.WaitUntilFree
    ; The shortcut and the entry are the registered copy's: an uninstaller
    ; left in another folder removes only its own files. The folders are
    ; compared in their short form, which a folder given as "_?=" may have.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    StrCpy $R3 0
    ${If} $0 == $INSTDIR
        StrCpy $R3 1
    ${ElseIf} $0 != ""
        GetFullPathName /SHORT $5 $0
        GetFullPathName /SHORT $6 $INSTDIR
        ${If} $5 != ""
        ${AndIf} $5 == $6
            StrCpy $R3 1
        ${EndIf}
    ${EndIf}
    ClearErrors
    ; Each file it installed, by name: nothing the person put there is removed.
    !insertmacro ProgramList IgnoreDir RemoveFile IgnoreDir
    ${If} ${Errors}
        ; Free a moment ago, held now: the entry and the uninstaller stay, so
        ; that what is left can still be removed.
        MessageBox MB_OK|MB_ICONSTOP "$(NotAllRemoved)" /SD IDOK
        SetErrorLevel ${EXIT_INCOMPLETE}
        Quit
    ${EndIf}
    !insertmacro ProgramList IgnoreDir IgnoreFile RemoveDir
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    ${If} $R3 = 1
        Delete "$SMPROGRAMS\${NAME}\${NAME}.lnk"
        RMDir "$SMPROGRAMS\${NAME}"
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}
SectionEnd

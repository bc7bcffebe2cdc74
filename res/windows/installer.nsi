; The Windows installer: the program folder under Program Files, a Start
; menu entry with the icon, and an uninstaller registered in "Apps and
; features". It never leaves files without the entry that removes them:
;   - nothing is changed while the clock runs (it holds a named mutex);
;     interactive, the person is asked to close it; silent (/S), the
;     installer or uninstaller ends with exit code 2;
;   - the uninstaller and the entry are written before the files, so that
;     an install stopped part-way (silent: exit code 1) can be removed;
;   - an update goes into the installed copy's folder; that copy's own
;     uninstaller removes its files first, so a file the new version no
;     longer ships goes too, and there is one entry and one shortcut;
;   - the uninstaller removes every file it installed, the folder (files
;     the person added stay, and with them the folder) and, if it is the
;     installed copy's, the entry and the shortcut; or, when a file is held
;     open, nothing, and says so; a file taken between its check and its
;     removal stops it with the entry kept (silent: exit code 1).
; makensis -DVERSION=1.0.2.0 -DFILES=<file list> -DSIZE_KB=<size of the files>
;          -DICON=<.ico> -DOUTFILE=<setup.exe> installer.nsi
; The file list (scripts/windows.sh writes it) has a line
; `${ProgramDir} "dir"` for each folder, parents first, then
; `${ProgramFile} "dir\name" "<path to the file here>"` for each file, then
; `${ProgramDirDone} "dir"` for each folder again, deepest first; each use of
; the list says what each kind of line does.
Unicode true
Target amd64-unicode

!include LogicLib.nsh

!define NAME "Blindvakten"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${NAME}"
; Held by the running program (src/platform/windows/RunningMark.h).
!define RUNNING_MUTEX "se.blindvakten.Blindvakten"
; The exit code when nothing was changed because the clock runs or a file is
; held open.
!define EXIT_NOTHING_CHANGED 2
; The exit code when an install or uninstall stopped part-way: the entry is
; there, so that it can be run again, or what is installed uninstalled.
!define EXIT_INCOMPLETE 1

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
Icon "${ICON}"
UninstallIcon "${ICON}"
InstallDir "$PROGRAMFILES64\${NAME}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
; A file that cannot be written is never skipped, which would leave two
; versions mixed: the person may retry or cancel, and a silent install stops
; (.onInstFailed).
AllowSkipFiles off
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "CompanyName" "${NAME}"
VIAddVersionKey "FileDescription" "${NAME} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Blindvakten developers"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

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
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "${NAME} is running. Close the clock, then choose Retry.$\r$\nCancel leaves everything as it is." \
            /SD IDCANCEL IDRETRY retry
        DetailPrint "${NAME} is running: nothing was changed."
        SetErrorLevel ${EXIT_NOTHING_CHANGED}
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro WaitUntilClosed ""
!insertmacro WaitUntilClosed "un."

Function .onInit
    SetRegView 64
    SetShellVarContext all
    ; An update goes where the installed copy is, not to a second folder.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
        StrCpy $INSTDIR $0
    ${EndIf}
FunctionEnd

Function .onInstFailed
    MessageBox MB_OK|MB_ICONSTOP \
        "${NAME} was installed only in part.$\r$\nRun the installer again, or uninstall ${NAME} from Apps and features." \
        /SD IDOK
    SetErrorLevel ${EXIT_INCOMPLETE}
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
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

Section "Install"
    Call WaitUntilClosed
    ; The installed copy's uninstaller removes its files, its entry and its
    ; shortcut; it waits for the clock as this installer does. Run from its
    ; folder (_?=) so that it returns when done, with its exit code.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        DetailPrint "Removing the installed version from $0"
        remove_installed:
        StrCpy $1 ""
        ClearErrors
        ExecWait '"$0\uninstall.exe" /S _?=$0' $1
        ${If} $1 == ${EXIT_NOTHING_CHANGED}
            ; The clock was started again, or a file is held open, since the
            ; check above: the person may close it and go on.
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
                "The installed ${NAME} in $0 is running or in use. Close it, then choose Retry.$\r$\nCancel leaves everything as it is." \
                /SD IDCANCEL IDRETRY remove_installed
            DetailPrint "The installed ${NAME} is in use: nothing was changed."
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
            Quit
        ${ElseIf} ${Errors}
            MessageBox MB_OK|MB_ICONSTOP \
                "The uninstaller of the installed ${NAME} in $0 could not be run.$\r$\nNothing was changed." \
                /SD IDOK
            SetErrorLevel ${EXIT_NOTHING_CHANGED}
            Quit
        ${ElseIf} $1 != 0
            MessageBox MB_OK|MB_ICONSTOP \
                "The installed ${NAME} in $0 could not be removed whole (exit code $1); it stays in Apps and features.$\r$\nNothing was installed." \
                /SD IDOK
            SetErrorLevel ${EXIT_INCOMPLETE}
            Quit
        ${EndIf}
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}

    ; The uninstaller and its entry come first: whatever stops the copying
    ; part-way (a full disk, a file held open, the power), the files already
    ; copied can be removed. The uninstaller removes each file by name, and
    ; passes over one that was never copied.
    SetOutPath "$INSTDIR"
    ClearErrors
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} ${Errors}
        DetailPrint "The uninstaller could not be written to $INSTDIR."
        Abort
    ${EndIf}
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\blindvakten.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KiB, as "Apps and features" shows it.
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

    ; The program folder as the build gathered it, and nothing else.
    !insertmacro ProgramList InstallDir InstallFile IgnoreDir

    CreateDirectory "$SMPROGRAMS\${NAME}"
    CreateShortcut "$SMPROGRAMS\${NAME}\${NAME}.lnk" "$INSTDIR\blindvakten.exe" "" "$INSTDIR\blindvakten.exe" 0
SectionEnd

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

; Waits until every installed file is free, or ends unchanged.
Function un.WaitUntilFree
    retry:
    StrCpy $R0 ""
    !insertmacro ProgramList IgnoreDir CheckFree IgnoreDir
    ${If} $R0 != ""
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "$R0 is in use. Close the program that uses it, then choose Retry.$\r$\nCancel leaves everything as it is." \
            /SD IDCANCEL IDRETRY retry
        DetailPrint "$R0 is in use: nothing was changed."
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
        MessageBox MB_OK|MB_ICONSTOP \
            "Some files of ${NAME} could not be removed. Close the programs that use them and uninstall again." \
            /SD IDOK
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

; Setup program of Orvimet Screen Recorder for Windows 10 and 11 (64-bit).
;
; Built by tools/windows/package.sh with Debian's makensis, which passes:
;   VERSION        1.0.4
;   VERSION_QUAD   1.0.4.0
;   APP_ICON       the program's icon file (painted at build time)
;   OUT_FILE       the setup program to write
;   FILES_NSH      generated: installs the deployed folder, file by file
;   UNFILES_NSH    generated: removes exactly those files and their folders
;   INSTALLED_KB   size of the installed files in KiB (Apps & features)
;   FFMPEG_FILES_NSH    generated: installs the bundled FFmpeg and its licences
;   FFMPEG_UNFILES_NSH  generated: removes those licences and the folders (not ffmpeg.exe)
;   FFMPEG_SIZE    size of the bundled ffmpeg.exe in bytes (tells it from a user's own)
;   WELCOME_BMP, HEADER_BMP  the pages' pictures (painted at build time from the icon)
;   LICENSE_EN, LICENSE_SK   the program's licence as the licence page shows it
;
; Installs for the current user only, without administrator rights. Silent use:
;   setup.exe /S [/LANG=sk|en] [/FFMPEG=0|1] [/DESKTOP=0|1] [/AUTOSTART=0|1] [/D=folder]
; (/D must come last; a folder with spaces is written unquoted, as NSIS wants it, or with the
; whole switch quoted, as deployment tools pass it: "/D=C:\Tools\Orvimet A".)
; Exit codes: 0 installed; 1 cancelled; 2 aborted; 3 the folder cannot be written to;
; 4 the program is running and did not close; 5 a switch has an unknown value.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
AllowSkipFiles off

!define APP_NAME "Orvimet Screen Recorder"
!define APP_EXE "orvimet-screen-recorder.exe"
!define PUBLISHER "Orvimet"
; The program's own settings store (organisation "Orvimet", application "ScreenRecorder").
!define SETTINGS_KEY "Software\Orvimet\ScreenRecorder"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\OrvimetScreenRecorder"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "${APP_NAME}"
!define SHORTCUT_NAME "${APP_NAME}.lnk"

!define EXIT_NOT_WRITABLE 3
!define EXIT_RUNNING 4
!define EXIT_BAD_SWITCH 5

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

Name "${APP_NAME}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${APP_NAME}"
; An upgrade goes where the earlier install went.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${APP_NAME} ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "ProductName" "${APP_NAME}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${APP_NAME} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION_QUAD}"
VIAddVersionKey /LANG=1033 "OriginalFilename" "OrvimetScreenRecorder-${VERSION}-setup.exe"

Var IsUpgrade      ; 1 when an earlier install is registered
Var WritingStarted ; 1 once files are being written (a failure from then on cleans up)
Var CreatedDir     ; 1 when this setup created the install folder
Var FFmpegWritten  ; 1 once the bundled FFmpeg is being written
Var FinishText     ; the finish page's words, which depend on what was installed

;--------------------------------
; Pages

!define MUI_ICON "${APP_ICON}"
!define MUI_UNICON "${APP_ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC

!define MUI_LANGDLL_ALLLANGUAGES
; Shown before a language is chosen, so in both.
!define MUI_LANGDLL_WINDOWTITLE "Jazyk inštalácie / Setup language"
!define MUI_LANGDLL_INFO "Vyberte jazyk. / Choose a language."

; --- The pages' pictures and words (a per-user setup: no "close other applications", no reboot)
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_BMP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BMP}"
!define MUI_WELCOMEPAGE_TITLE "$(WelcomeTitle)"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
; The licence is MIT: nothing to agree to, so Next instead of "I Agree".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!insertmacro MUI_PAGE_LICENSE "$(ProgramLicense)"
; ---
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_PRE FinishPre
!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN "$INSTDIR\${APP_EXE}"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: the language of every Windows display language other than Slovak.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Slovak"
!insertmacro MUI_RESERVEFILE_LANGDLL

!include /CHARSET=UTF8 "lang\en.nsh"
!include /CHARSET=UTF8 "lang\sk.nsh"
LicenseLangString ProgramLicense ${LANG_ENGLISH} "${LICENSE_EN}"
LicenseLangString ProgramLicense ${LANG_SLOVAK} "${LICENSE_SK}"

;--------------------------------
; Shared by setup and uninstaller

; A silent run has no window to say why it failed: the reason goes to standard error, in
; UTF-8, for the script that started it ("setup.exe /S 2>setup.log" keeps it).
!macro DEFINE_REPORT_SILENT_ERROR UN
Function ${UN}ReportSilentError
    Exch $1
    Push $0
    Push $2
    Push $3
    ${If} ${Silent}
        System::Call 'kernel32::GetStdHandle(i -12) p .r0'
        ${If} $0 P<> 0
        ${AndIf} $0 P<> -1
            StrCpy $1 "$1$\r$\n"
            System::Call '*(&m8192) p .r2'
            System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r1, i -1, p r2, i 8192, p 0, p 0) i .r3'
            ${If} $3 > 1
                IntOp $3 $3 - 1
                System::Call 'kernel32::WriteFile(p r0, p r2, i r3, *i 0, p 0)'
            ${EndIf}
            System::Free $2
        ${EndIf}
    ${EndIf}
    Pop $3
    Pop $2
    Pop $0
    Pop $1
FunctionEnd
!macroend
!insertmacro DEFINE_REPORT_SILENT_ERROR ""
!insertmacro DEFINE_REPORT_SILENT_ERROR "un."

; The FFmpeg guard runs beside the program while it records, and a little longer after the
; program was killed during a recording (it has FFmpeg finish the file).
!define GUARD_EXE "orvimet-ffmpeg-guard.exe"
; The program's hidden session window and the message on which it closes as if its close
; button was clicked (platform/session_window.h of the program).
!define SESSION_WINDOW_CLASS "OrvimetScreenRecorderSession"
!define CLOSE_REQUEST_MESSAGE "OrvimetScreenRecorder.CloseRequest"

Var ProgramDir ; the folder whose program ProgramInUse and AskProgramToClose mean
Var EarlierDir ; setup: the earlier install's folder, when it is another one than $INSTDIR
Var EarlierFFmpegSize ; setup: the size of the ffmpeg.exe the earlier install wrote there, or ""

; Identity of the file or folder on the stack, pushed as "volume:index-high:index-low", or ""
; when it cannot be opened. Two names of one file (another case, a short name) have one
; identity; two files never share one.
!macro DEFINE_FILE_IDENTITY UN
Function ${UN}FileIdentity
    Exch $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    StrCpy $6 ""
    ; No access asked for, so a running executable opens too; backup semantics open folders.
    System::Call 'kernel32::CreateFileW(w r1, i 0, i 7, p 0, i 3, i 0x02000000, p 0) p .r2'
    ${If} $2 != -1
        System::Alloc 52 ; BY_HANDLE_FILE_INFORMATION
        Pop $3
        System::Call 'kernel32::GetFileInformationByHandle(p r2, p r3) i .r4'
        ${If} $4 <> 0
            System::Call '*$3(i, i, i, i, i, i, i, i .r4, i, i, i, i .r5, i .r1)'
            StrCpy $6 "$4:$5:$1"
        ${EndIf}
        System::Free $3
        System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
    StrCpy $1 $6
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Exch $1
FunctionEnd
!macroend
!insertmacro DEFINE_FILE_IDENTITY ""
!insertmacro DEFINE_FILE_IDENTITY "un."

; Pushes 1 when the file named on the stack is in use: Windows refuses to open a running
; executable for writing (sharing violation), and that is exactly what would break the copy.
!macro DEFINE_FILE_IN_USE UN
Function ${UN}FileInUse
    Exch $1
    Push $2
    Push $3
    StrCpy $3 0
    ${If} ${FileExists} $1
        System::Call 'kernel32::CreateFileW(w r1, i 0x40000000, i 7, p 0, i 3, i 0x80, p 0) p .r2 ?e'
        Pop $1
        ${If} $2 != -1
            System::Call 'kernel32::CloseHandle(p r2)'
        ${EndIf}
        ${If} $1 = 32
            StrCpy $3 1
        ${EndIf}
    ${EndIf}
    StrCpy $1 $3
    Pop $3
    Pop $2
    Exch $1
FunctionEnd
!macroend
!insertmacro DEFINE_FILE_IN_USE ""
!insertmacro DEFINE_FILE_IN_USE "un."

; Sets $0 to 1 when the program installed in $ProgramDir runs, or its guard still finishes a
; recording there.
!macro DEFINE_PROGRAM_IN_USE UN
Function ${UN}ProgramInUse
    Push "$ProgramDir\${APP_EXE}"
    Call ${UN}FileInUse
    Pop $0
    ${If} $0 = 0
        Push "$ProgramDir\${GUARD_EXE}"
        Call ${UN}FileInUse
        Pop $0
    ${EndIf}
FunctionEnd
!macroend
!insertmacro DEFINE_PROGRAM_IN_USE ""
!insertmacro DEFINE_PROGRAM_IN_USE "un."

; $4 = 1 when window $3 belongs to a process whose executable is the file of identity $7.
!macro DEFINE_WINDOW_IS_OURS UN
Function ${UN}WindowIsOurs
    Push $5
    Push $6
    StrCpy $4 0
    System::Call 'user32::GetWindowThreadProcessId(p r3, *i .r5)'
    System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r5) p .r6' ; query limited information
    ${If} $6 P<> 0
        System::Call 'kernel32::QueryFullProcessImageNameW(p r6, i 0, w .r5, *i ${NSIS_MAX_STRLEN}) i .r4'
        System::Call 'kernel32::CloseHandle(p r6)'
        ${If} $4 <> 0
            Push $5
            Call ${UN}FileIdentity
            Pop $5
            StrCpy $4 0
            ${If} $5 == $7
                StrCpy $4 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $6
    Pop $5
FunctionEnd
!macroend
!insertmacro DEFINE_WINDOW_IS_OURS ""
!insertmacro DEFINE_WINDOW_IS_OURS "un."

; Asks the program installed in $ProgramDir to close the way its own close button does (a
; running recording makes it ask its user first; nothing is forced), whether or not it ever
; showed a window: its hidden session window answers a registered message. Only windows of a
; process whose executable is that very file are asked, so no other program's window is touched,
; whatever its title. An earlier version, without the session window, gets WM_CLOSE at its main
; window (titled with the program's name, a space and its version) instead.
!macro DEFINE_ASK_PROGRAM_TO_CLOSE UN
Function ${UN}AskProgramToClose
    Push "$ProgramDir\${APP_EXE}"
    Call ${UN}FileIdentity
    Pop $7
    ${If} $7 == ""
        Return
    ${EndIf}
    System::Call 'user32::RegisterWindowMessageW(w "${CLOSE_REQUEST_MESSAGE}") i .r8'
    StrCpy $9 0
    StrCpy $3 0
    ${Do}
        FindWindow $3 "${SESSION_WINDOW_CLASS}" "" 0 $3
        ${If} $3 = 0
            ${Break}
        ${EndIf}
        Call ${UN}WindowIsOurs
        ${If} $4 = 1
            System::Call 'user32::PostMessageW(p r3, i r8, p 0, p 0)'
            StrCpy $9 1
        ${EndIf}
    ${Loop}
    ${If} $9 = 1
        Return
    ${EndIf}
    StrCpy $3 0
    ${Do}
        FindWindow $3 "" "" 0 $3
        ${If} $3 = 0
            ${Break}
        ${EndIf}
        System::Call 'user32::GetWindowTextW(p r3, w .r4, i 512)'
        StrCpy $5 $4 24
        ${If} $5 S== "${APP_NAME} "
            Call ${UN}WindowIsOurs
            ${If} $4 = 1
                System::Call 'user32::PostMessageW(p r3, i ${WM_CLOSE}, p 0, p 0)'
            ${EndIf}
        ${EndIf}
    ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_ASK_PROGRAM_TO_CLOSE ""
!insertmacro DEFINE_ASK_PROGRAM_TO_CLOSE "un."

; Makes sure the program is not running from $ProgramDir. Interactive: tells the user, closes it
; in an orderly way when the user agrees, and offers Retry while it still runs. Silent: closes
; it the same way and waits; a program that stays (a recording its user did not end) makes
; $0 "running", and nothing is replaced.
!macro DEFINE_CLOSE_PROGRAM_IN UN TEXT
Function ${UN}CloseProgramIn
    Call ${UN}ProgramInUse
    ${If} $0 = 0
        StrCpy $0 ""
        Return
    ${EndIf}
    ${IfNot} ${Silent}
        MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(${TEXT}RunningClose)" IDOK ask
        Goto still_running
    ${EndIf}
ask:
    DetailPrint "$(ClosingProgram)"
    Call ${UN}AskProgramToClose
    ; The program waits up to 10 s for FFmpeg to finish a recording: allow for that.
    StrCpy $6 0
    ${Do}
        Sleep 500
        Call ${UN}ProgramInUse
        ${If} $0 = 0
            StrCpy $0 ""
            Return
        ${EndIf}
        IntOp $6 $6 + 1
    ${LoopUntil} $6 >= 30
    ${IfNot} ${Silent}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(${TEXT}RunningStill)" IDRETRY ask
    ${EndIf}
still_running:
    StrCpy $0 "running"
FunctionEnd
!macroend
!insertmacro DEFINE_CLOSE_PROGRAM_IN "" ""
!insertmacro DEFINE_CLOSE_PROGRAM_IN "un." "Un"

; The same for the program in $INSTDIR and, when setup moves the program into another folder,
; for the one in the earlier folder, whose files are removed after the install.
Function CloseProgram
    Call FindEarlierFolder
    StrCpy $ProgramDir $INSTDIR
    Call CloseProgramIn
    ${If} $0 == ""
    ${AndIf} $EarlierDir != ""
        StrCpy $ProgramDir $EarlierDir
        Call CloseProgramIn
    ${EndIf}
FunctionEnd

Function un.CloseProgram
    StrCpy $ProgramDir $INSTDIR
    Call un.CloseProgramIn
FunctionEnd

; --- The bundled FFmpeg ---------------------------------------------------------------------
; ffmpeg\bin\ffmpeg.exe is the last place beside the program where it looks for FFmpeg, so a
; user's own ffmpeg.exe beside it (or in ffmpeg\) still wins, and none of theirs is replaced.
; The uninstall entry records the size of the ffmpeg.exe this setup wrote ("FFmpegSize"):
; a file there of another size is someone else's and stays. "FFmpegComponent" keeps the
; choice for the next upgrade.
!define FFMPEG_EXE "ffmpeg\bin\ffmpeg.exe"

; Sets $0 to 1 when ffmpeg\bin\ffmpeg.exe is the one a setup of this program installed.
!macro DEFINE_OWN_FFMPEG UN
Function ${UN}OwnFFmpeg
    Push $1
    Push $2
    Push $3
    StrCpy $0 0
    ClearErrors
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "FFmpegSize"
    ${IfNot} ${Errors}
    ${AndIf} ${FileExists} "$INSTDIR\${FFMPEG_EXE}"
        FileOpen $2 "$INSTDIR\${FFMPEG_EXE}" r
        ${IfNot} ${Errors}
            FileSeek $2 0 END $3
            FileClose $2
            ${If} $3 = $1
                StrCpy $0 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
FunctionEnd
!macroend
!insertmacro DEFINE_OWN_FFMPEG ""
!insertmacro DEFINE_OWN_FFMPEG "un."

; Removes the bundled FFmpeg: its licences always (only this setup puts them there), ffmpeg.exe
; only when it is the one this setup installed.
!macro REMOVE_BUNDLED_FFMPEG UN
    Call ${UN}OwnFFmpeg
    ${If} $0 = 1
        Delete "$INSTDIR\${FFMPEG_EXE}"
    ${EndIf}
    !include "${FFMPEG_UNFILES_NSH}"
    DeleteRegValue HKCU "${UNINSTALL_KEY}" "FFmpegSize"
!macroend

; ---------------------------------------------------------------------------------------------

;--------------------------------
; Setup

; $0 = 1 when the folder can be created and written to; a folder made only for the test is
; removed again, so a refused folder leaves nothing behind.
Function CheckFolderWritable
    SetDetailsPrint none
    StrCpy $CreatedDir 0
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $CreatedDir 1
    ${EndIf}
    StrCpy $0 0
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${IfNot} ${Errors}
        FileOpen $1 "$INSTDIR\orvimet-setup-write-test.tmp" w
        ${IfNot} ${Errors}
            FileClose $1
            Delete "$INSTDIR\orvimet-setup-write-test.tmp"
            ${IfNot} ${Errors}
                StrCpy $0 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ${If} $CreatedDir = 1
        RMDir "$INSTDIR"
    ${EndIf}
    SetDetailsPrint lastused
FunctionEnd

Function DirectoryLeave
    Call CheckFolderWritable
    ${If} $0 = 0
        MessageBox MB_OK|MB_ICONSTOP "$(NotWritable)"
        Abort
    ${EndIf}
FunctionEnd

Section "!$(SecProgramName)" SecProgram
    SectionIn RO
    SetShellVarContext current

    Call CheckFolderWritable
    ${If} $0 = 0
        DetailPrint "$(NotWritable)"
        MessageBox MB_OK|MB_ICONSTOP "$(NotWritable)" /SD IDOK
        Push "$(NotWritable)"
        Call ReportSilentError
        SetErrorLevel ${EXIT_NOT_WRITABLE}
        Abort
    ${EndIf}
    Call CloseProgram
    ${If} $0 == "running"
        DetailPrint "$(RunningStill)"
        Push "$(RunningStill)"
        Call ReportSilentError
        SetErrorLevel ${EXIT_RUNNING}
        Abort
    ${EndIf}

    StrCpy $WritingStarted 1
    !include "${FILES_NSH}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    SetOutPath "$INSTDIR"
    CreateShortcut "$SMPROGRAMS\${SHORTCUT_NAME}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP_NAME}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${APP_EXE},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${INSTALLED_KB}
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

    ; The language the program starts in; every other setting of an earlier install stays.
    ${If} $LANGUAGE = ${LANG_SLOVAK}
        WriteRegStr HKCU "${SETTINGS_KEY}" "language" "sk"
    ${Else}
        WriteRegStr HKCU "${SETTINGS_KEY}" "language" "en"
    ${EndIf}
SectionEnd

; After the program's section, so the uninstall entry it records into exists.
Section "$(SecFFmpegName)" SecFFmpeg
    SetShellVarContext current
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "FFmpegComponent" 1
    Call OwnFFmpeg
    ${If} $0 = 0
    ${AndIf} ${FileExists} "$INSTDIR\${FFMPEG_EXE}"
        ; Someone else's FFmpeg stands where ours would go: it stays, and the program uses it.
        DetailPrint "$(FFmpegKept)"
        DeleteRegValue HKCU "${UNINSTALL_KEY}" "FFmpegSize"
        Return
    ${EndIf}
    StrCpy $FFmpegWritten 1
    !include "${FFMPEG_FILES_NSH}"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "FFmpegSize" ${FFMPEG_SIZE}
SectionEnd

Section /o "$(SecDesktopName)" SecDesktop
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    CreateShortcut "$DESKTOP\${SHORTCUT_NAME}" "$INSTDIR\${APP_EXE}" "" "$INSTDIR\${APP_EXE}" 0
SectionEnd

Section /o "$(SecAutostartName)" SecAutostart
    WriteRegStr HKCU "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\${APP_EXE}" --tray'
SectionEnd

; An upgrade that no longer wants a task removes what the earlier install made for it.
Section "-tasks not chosen"
    SetShellVarContext current
    ${IfNot} ${SectionIsSelected} ${SecDesktop}
        Delete "$DESKTOP\${SHORTCUT_NAME}"
    ${EndIf}
    ${IfNot} ${SectionIsSelected} ${SecAutostart}
        DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    ${EndIf}
    ${IfNot} ${SectionIsSelected} ${SecFFmpeg}
        !insertmacro REMOVE_BUNDLED_FFMPEG ""
        WriteRegDWORD HKCU "${UNINSTALL_KEY}" "FFmpegComponent" 0
    ${EndIf}
SectionEnd

Section "-earlier folder"
    Call RemoveEarlierFolder
SectionEnd

; $R0: setup's switches, without the folder. NSIS takes an unquoted /D=<folder>, which must come
; last, off the switches itself; PowerShell's Start-Process and most deployment tools quote an
; argument with a space in it ("/D=C:\Tools\Orvimet A"), which NSIS leaves, and which would
; otherwise read as part of the switch before it. KeepRequestedFolder takes the folder from it.
Function GetSwitches
    Push $2
    Push $3
    Push $4
    ${GetParameters} $R0
    StrLen $2 $R0
    StrCpy $3 0
    ${DoWhile} $3 < $2
        StrCpy $4 $R0 4 $3
        ${If} $4 S== '"/D='
            StrCpy $R0 $R0 $3
            ${Break}
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    Pop $4
    Pop $3
    Pop $2
FunctionEnd

; $R1 up to its first space: the value of one switch, for naming it in a message.
Function SwitchValueAlone
    Push $2
    Push $3
    Push $4
    StrLen $2 $R1
    StrCpy $3 0
    ${DoWhile} $3 < $2
        StrCpy $4 $R1 1 $3
        ${If} $4 == " "
            StrCpy $R1 $R1 $3
            ${Break}
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    Pop $4
    Pop $3
    Pop $2
FunctionEnd

; Ends setup with exit code 5, naming the switch whose value is unknown, with that value alone.
!macro BAD_SWITCH NAME
    Call SwitchValueAlone
    MessageBox MB_OK|MB_ICONSTOP "$(BadSwitch) /${NAME}=$R1" /SD IDOK
    Push "$(BadSwitch) /${NAME}=$R1"
    Call ReportSilentError
    SetErrorLevel ${EXIT_BAD_SWITCH}
    Quit
!macroend

; A task switch like /DESKTOP=1 (or =0) selects (or unselects) its section; absent, the
; section keeps its default. $R0 holds the switches (GetSwitches).
!macro READ_TASK_SWITCH NAME SECTION
    ClearErrors
    ${GetOptions} $R0 "/${NAME}=" $R1
    ${IfNot} ${Errors}
        ${If} $R1 == "1"
            !insertmacro SelectSection ${SECTION}
        ${ElseIf} $R1 == "0"
            !insertmacro UnselectSection ${SECTION}
        ${Else}
            !insertmacro BAD_SWITCH ${NAME}
        ${EndIf}
    ${EndIf}
!macroend

Var RequestedDir ; the folder given with /D=, as given

; --- The bundled FFmpeg: the component's default and the finish page's words ---------------
; The component's default: on for a first install, as it was for an upgrade (on when the earlier
; version did not offer it); /FFMPEG=0|1 decides in the end.
Function ChooseFFmpegComponent
    ${If} $IsUpgrade = 1
        ClearErrors
        ReadRegDWORD $0 HKCU "${UNINSTALL_KEY}" "FFmpegComponent"
        ${IfNot} ${Errors}
        ${AndIf} $0 = 0
            !insertmacro UnselectSection ${SecFFmpeg}
        ${EndIf}
    ${EndIf}
    Call GetSwitches
    !insertmacro READ_TASK_SWITCH FFMPEG ${SecFFmpeg}
FunctionEnd

Function FinishPre
    ${If} ${SectionIsSelected} ${SecFFmpeg}
        StrCpy $FinishText "$(FinishTextWithFFmpeg)"
    ${Else}
        StrCpy $FinishText "$(FinishTextWithoutFFmpeg)"
    ${EndIf}
FunctionEnd
; ---------------------------------------------------------------------------------------------

; NSIS quietly replaces a /D= folder it finds unusable (a file where a folder should be) with
; the default one; a silent install would then land where nobody asked. Take the folder as
; given, so the check below refuses it instead. The switch may be quoted as a whole, as
; deployment tools pass an argument with a space (see GetSwitches); NSIS itself sees only the
; unquoted form.
Function KeepRequestedFolder
    System::Call 'kernel32::GetCommandLineW() w .r1'
    StrCpy $0 ""
    StrCpy $6 0
    StrLen $2 $1
    StrCpy $3 0
    ${DoWhile} $3 < $2
        StrCpy $4 $1 4 $3
        StrCpy $7 $1 5 $3
        ${If} $4 S== " /D="
            IntOp $5 $3 + 4
            StrCpy $0 $1 "" $5
            StrCpy $6 0
        ${ElseIf} $7 S== ' "/D='
            IntOp $5 $3 + 5
            StrCpy $0 $1 "" $5
            StrCpy $6 1
        ${EndIf}
        IntOp $3 $3 + 1
    ${Loop}
    ${If} $6 = 1
        ${DoWhile} $0 != ""
            StrCpy $4 $0 1 -1
            ${If} $4 != " "
                ${Break}
            ${EndIf}
            StrCpy $0 $0 -1
        ${Loop}
        StrCpy $4 $0 1 -1
        ${If} $4 == '"'
            StrCpy $0 $0 -1
        ${EndIf}
    ${EndIf}
    ${DoWhile} $0 != ""
        StrCpy $4 $0 1 -1
        ${If} $4 != "\"
            ${Break}
        ${EndIf}
        StrCpy $0 $0 -1
    ${Loop}
    ${If} $0 != ""
    ${AndIf} $0 != $INSTDIR
        StrCpy $INSTDIR $0
    ${EndIf}
    StrCpy $RequestedDir $0
FunctionEnd

; Pushes 1 when the path on the stack is a full one: a drive and its root ("C:\...") or a
; network share ("\\server\share..."). Anything else ("Folder", "..\Folder", "\Folder",
; "C:Folder") depends on the folder and drive setup happens to be started in.
Function IsFullPath
    Exch $1
    Push $2
    Push $3
    Push $4
    StrCpy $4 0
    StrCpy $2 $1 2
    ${If} $2 == "\\"
        StrCpy $4 1
    ${Else}
        StrCpy $2 $1 2 1
        ${If} $2 == ":\"
        ${OrIf} $2 == ":/"
            StrCpy $2 $1 1
            StrCpy $3 0
            ${Do}
                StrCpy $1 "ABCDEFGHIJKLMNOPQRSTUVWXYZ" 1 $3 ; StrCmp ignores case
                ${If} $1 == $2
                    StrCpy $4 1
                ${EndIf}
                IntOp $3 $3 + 1
            ${LoopUntil} $3 >= 26
        ${EndIf}
    ${EndIf}
    StrCpy $1 $4
    Pop $4
    Pop $3
    Pop $2
    Exch $1
FunctionEnd

; A /D= folder that is not a full path is refused like an unknown switch value (exit code 5):
; it would install relative to whatever folder setup was started in, and register that.
Function CheckRequestedFolder
    ${If} $RequestedDir == ""
        Return
    ${EndIf}
    Push $RequestedDir
    Call IsFullPath
    Pop $0
    ${If} $0 = 0
        MessageBox MB_OK|MB_ICONSTOP "$(NotFullPath) /D=$RequestedDir" /SD IDOK
        Push "$(NotFullPath) /D=$RequestedDir"
        Call ReportSilentError
        SetErrorLevel ${EXIT_BAD_SWITCH}
        Quit
    ${EndIf}
FunctionEnd

; $EarlierDir: the folder of the earlier install when it is another one than $INSTDIR (an
; upgrade into a new folder), else "". A relative entry is not followed.
Function FindEarlierFolder
    ReadRegStr $EarlierDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ClearErrors
    ReadRegDWORD $EarlierFFmpegSize HKCU "${UNINSTALL_KEY}" "FFmpegSize"
    ${If} ${Errors}
        StrCpy $EarlierFFmpegSize ""
    ${EndIf}
    ${If} $EarlierDir == ""
        Return
    ${EndIf}
    Push $EarlierDir
    Call IsFullPath
    Pop $0
    Push $EarlierDir
    Push $INSTDIR
    Call SameFolder
    Pop $1
    ${If} $0 = 0
    ${OrIf} $1 = 1
        StrCpy $EarlierDir ""
    ${EndIf}
FunctionEnd

; Pushes 1 when the two folders on the stack are one and the same, however they are written.
Function SameFolder
    Call FileIdentity
    Exch
    Call FileIdentity
    Exch $1
    Exch
    Exch $2
    ${If} $1 != ""
    ${AndIf} $1 == $2
        StrCpy $1 1
    ${Else}
        StrCpy $1 0
    ${EndIf}
    Pop $2
    Exch $1
FunctionEnd

; After an upgrade into another folder the earlier folder's copy of the program is removed, as
; its uninstaller would remove it: left there it would have no Apps & features entry, and its
; uninstaller, run one day, would take the shortcuts, the start with Windows and the entry of
; this install along. Recordings, an ffmpeg.exe of the user's and anything else put there stay.
Function RemoveEarlierFolder
    ${If} $EarlierDir == ""
        Return
    ${EndIf}
    ; Checked again now that both exist: this install's own files are never the ones removed.
    Push $EarlierDir
    Push $INSTDIR
    Call SameFolder
    Pop $0
    ${If} $0 = 1
        Return
    ${EndIf}
    DetailPrint "$(RemovingEarlier) $EarlierDir"
    Push $INSTDIR
    StrCpy $INSTDIR $EarlierDir
    ; The FFmpeg bundled there goes too, but only the ffmpeg.exe that setup wrote (its size as
    ; recorded then); a user's own stays.
    ${If} $EarlierFFmpegSize != ""
    ${AndIf} ${FileExists} "$INSTDIR\${FFMPEG_EXE}"
        ClearErrors
        FileOpen $1 "$INSTDIR\${FFMPEG_EXE}" r
        ${IfNot} ${Errors}
            FileSeek $1 0 END $2
            FileClose $1
            ${If} $2 = $EarlierFFmpegSize
                Delete "$INSTDIR\${FFMPEG_EXE}"
            ${EndIf}
        ${EndIf}
    ${EndIf}
    !include "${FFMPEG_UNFILES_NSH}"
    !include "${UNFILES_NSH}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Pop $INSTDIR
FunctionEnd

Function .onInit
    SetShellVarContext current
    Call KeepRequestedFolder
    StrCpy $IsUpgrade 0
    ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "UninstallString"
    ${If} $0 != ""
        StrCpy $IsUpgrade 1
    ${EndIf}

    ; Language: the one stored by the program (or an earlier setup) wins over the Windows
    ; display language, which NSIS has already matched (Slovak, otherwise English).
    ReadRegStr $0 HKCU "${SETTINGS_KEY}" "language"
    ${If} $0 == "sk"
        StrCpy $LANGUAGE ${LANG_SLOVAK}
    ${ElseIf} $0 == "en"
        StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${EndIf}
    ${If} $LANGUAGE != ${LANG_SLOVAK}
        StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${EndIf}

    Call GetSwitches
    ClearErrors
    ${GetOptions} $R0 "/LANG=" $R1
    ${IfNot} ${Errors}
        ${If} $R1 == "sk"
            StrCpy $LANGUAGE ${LANG_SLOVAK}
        ${ElseIf} $R1 == "en"
            StrCpy $LANGUAGE ${LANG_ENGLISH}
        ${Else}
            !insertmacro BAD_SWITCH LANG
        ${EndIf}
    ${Else}
        !insertmacro MUI_LANGDLL_DISPLAY
    ${EndIf}
    Call CheckRequestedFolder

    ; Optional tasks: as the earlier install had them, otherwise none; switches override.
    ${If} $IsUpgrade = 1
        ${If} ${FileExists} "$DESKTOP\${SHORTCUT_NAME}"
            !insertmacro SelectSection ${SecDesktop}
        ${EndIf}
        ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
        ${If} $0 != ""
            !insertmacro SelectSection ${SecAutostart}
        ${EndIf}
    ${EndIf}
    !insertmacro READ_TASK_SWITCH DESKTOP ${SecDesktop}
    !insertmacro READ_TASK_SWITCH AUTOSTART ${SecAutostart}
    Call ChooseFFmpegComponent
FunctionEnd

; A first install that fails half-way takes back what it wrote; an upgrade keeps its
; registration, and running setup again repairs it.
Function .onInstFailed
    ${If} $WritingStarted = 1
    ${AndIf} $IsUpgrade = 0
        SetShellVarContext current
        ${If} $FFmpegWritten = 1
            Delete "$INSTDIR\${FFMPEG_EXE}"
            !include "${FFMPEG_UNFILES_NSH}"
        ${EndIf}
        !include "${UNFILES_NSH}"
        Delete "$INSTDIR\uninstall.exe"
        RMDir "$INSTDIR"
        Delete "$SMPROGRAMS\${SHORTCUT_NAME}"
        Delete "$DESKTOP\${SHORTCUT_NAME}"
        DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${EndIf}
FunctionEnd

;--------------------------------
; Uninstaller

Function un.onInit
    SetShellVarContext current
    ReadRegStr $0 HKCU "${SETTINGS_KEY}" "language"
    ${If} $0 == "sk"
        StrCpy $LANGUAGE ${LANG_SLOVAK}
    ${Else}
        StrCpy $LANGUAGE ${LANG_ENGLISH}
    ${EndIf}
FunctionEnd

; Removes the program's own files, its shortcuts, the start with Windows and the Apps &
; features entry. The settings stay (a reinstall finds them), and so does everything else in
; the folder: recordings, an ffmpeg.exe put beside the program or in ffmpeg\bin\ by the user.
Section "Uninstall"
    SetShellVarContext current
    Call un.CloseProgram
    ${If} $0 == "running"
        DetailPrint "$(UnRunningStill)"
        Push "$(UnRunningStill)"
        Call un.ReportSilentError
        SetErrorLevel ${EXIT_RUNNING}
        Abort
    ${EndIf}

    !insertmacro REMOVE_BUNDLED_FFMPEG "un."
    !include "${UNFILES_NSH}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${SHORTCUT_NAME}"
    Delete "$DESKTOP\${SHORTCUT_NAME}"
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

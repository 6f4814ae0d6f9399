; The Windows installer of Tidewick (NSIS 3, Debian's makensis).
;
; It installs for the current user alone, without elevation, into
; %LOCALAPPDATA%\Programs\Tidewick (or the folder given with /D=): the starter
; Tidewick.exe at the top and the launcher as App\<version>\Tidewick-App.exe,
; the layout the launcher updates itself in. A folder that already holds
; files not of Tidewick is never taken over: Tidewick goes into a folder of
; its own inside it, or nowhere when that one holds such files too
; (FolderFor below). At the end it runs the launcher in
; setup mode with the installer's own path, so that a community address
; appended to this file lands in data\server.json, and with the installer's
; language, which becomes the launcher's.
;
; scripts/windows builds it after the programs and hands in:
;   VERSION      the launcher's version, as the build knows it ("0.14.0")
;   APP_EXE      the built Tidewick-App.exe
;   STARTER_EXE  the built Tidewick.exe
;   OUTFILE      where the installer is written
;   ICON         the programs' icon (.ico), for the installer and the
;                uninstaller too; without it they carry NSIS's own
; for example
;   makensis -DVERSION=0.14.0 -DAPP_EXE=build-win/Tidewick-App.exe \
;     -DSTARTER_EXE=build-win/Tidewick.exe \
;     -DOUTFILE=build-win/Tidewick-Setup-0.14.0.exe installer/tidewick.nsi

!ifndef VERSION | APP_EXE | STARTER_EXE | OUTFILE
  !error "VERSION, APP_EXE, STARTER_EXE and OUTFILE must be defined (-DNAME=value)"
!endif

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma
; A program file that cannot be written (the launcher still running) may
; only be retried or end the install, never skipped: a skipped file would
; leave the old program behind a new registration.
AllowSkipFiles off

!define PRODUCT "Tidewick"
!define PUBLISHER "GLIMMERHOLM"
!define UNINSTALLER "Uninstall.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tidewick"
; The launcher's autostart switch writes this value (reg.exe on the Run key).
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "Tidewick"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A second install goes where the first one went, unless /D= says otherwise.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PUBLISHER}"

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ABORTWARNING
!define MUI_UNABORTWARNING
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The finish page offers to start Tidewick; a silent install shows no pages
; and so starts nothing.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNow)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartTidewick
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_COMPONENTS
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one for every system language that is not
; German; NSIS picks German on a German Windows by itself.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString StartNow ${LANG_ENGLISH} "Start Tidewick now"
LangString StartNow ${LANG_GERMAN} "Tidewick jetzt starten"
LangString SetupRun ${LANG_ENGLISH} "Setting the community's address and the language ..."
LangString SetupRun ${LANG_GERMAN} "Adresse der Community und Sprache werden eingestellt ..."
LangString ProgramsText ${LANG_ENGLISH} "Removes the launcher, its shortcuts, its entry among the installed programs and its autostart."
LangString ProgramsText ${LANG_GERMAN} "Entfernt den Launcher, seine Verknüpfungen, seinen Eintrag bei den installierten Programmen und seinen Autostart."
LangString DataName ${LANG_ENGLISH} "My data"
LangString DataName ${LANG_GERMAN} "Meine Daten"
LangString DataText ${LANG_ENGLISH} "Also deletes the folder data with your mod profiles, config files, settings and sign-in. Leave it unticked to keep them for a later install."
LangString DataText ${LANG_GERMAN} "Löscht auch den Ordner data mit deinen Mod-Profilen, Config-Dateien, Einstellungen und der Anmeldung. Ohne Haken bleiben sie für eine spätere Installation erhalten."
; The folder page's answers to a folder of the member's ($R0 the folder
; chosen, $R1 the one Tidewick goes into instead).
LangString OwnFolder ${LANG_ENGLISH} "“$R0” already holds files that are not Tidewick's. To leave them untouched, Tidewick is installed into a folder of its own there:$\r$\n$\r$\n$R1$\r$\n$\r$\nClick Install to go on, or choose another folder."
LangString OwnFolder ${LANG_GERMAN} "„$R0“ enthält schon Dateien, die nicht zu Tidewick gehören. Damit sie unberührt bleiben, wird Tidewick dort in einen eigenen Ordner installiert:$\r$\n$\r$\n$R1$\r$\n$\r$\nKlicke auf „Installieren“, um fortzufahren, oder wähle einen anderen Ordner."
LangString NoFolder ${LANG_ENGLISH} "“$R0” and its folder Tidewick already hold files that are not Tidewick's. Please choose an empty folder for Tidewick."
LangString NoFolder ${LANG_GERMAN} "„$R0“ und sein Ordner Tidewick enthalten schon Dateien, die nicht zu Tidewick gehören. Bitte wähle einen leeren Ordner für Tidewick."

; What the installer and the launcher put under the install folder, by
; name; the installer's folder check and the uninstaller both go by these,
; so each is made for both.
!macro TidewickNames UN
; Whether a name under App is a version folder as the installer and the
; launcher's updates make them: a version (from a digit, then digits and
; dots), with ".part" while an update writes it. The launcher installs
; versions the installer never saw, so the name is what tells them.
; In: the name on the stack; out: 1 or "" on the stack.
Function ${UN}IsVersionName
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $1 $0 "" -5
  ${If} $1 == ".part"
    StrCpy $0 $0 -5
  ${EndIf}
  ; A character is a digit when it reads as the number it is.
  StrCpy $1 $0 1
  IntOp $2 $1 + 0
  ${If} $1 == ""
  ${OrIf} $2 != $1
    StrCpy $0 ""
  ${Else}
    StrCpy $3 1
    ${Do}
      StrCpy $1 $0 1 $3
      ${If} $1 == ""
        StrCpy $0 1
        ${Break}
      ${EndIf}
      IntOp $2 $1 + 0
      ${If} $1 != "."
      ${AndIf} $2 != $1
        StrCpy $0 ""
        ${Break}
      ${EndIf}
      IntOp $3 $3 + 1
    ${Loop}
  ${EndIf}
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Whether a name in data\ is one the launcher keeps there: its settings,
; address, session and install records (also their staging files, which a
; write killed before its rename leaves), the web view's profile, the crash log's folder, downloads, the
; backups of game files, the mod profiles and the configs' bases.
; In: the name on the stack; out: 1 or "" on the stack.
Function ${UN}IsDataName
  Exch $0
  Push $1
  Push $2
  StrCpy $1 $0 "" -4
  ${If} $1 == ".tmp"
    StrCpy $0 $0 -4
    ; A write's own staging name has ".<16 hex digits>" before ".tmp".
    StrCpy $1 $0 1 -17
    ${If} $1 == "."
      StrCpy $0 $0 -17
    ${EndIf}
  ${EndIf}
  ; mods-<steam>.json
  StrCpy $1 $0 5
  StrCpy $2 $0 "" -5
  ${If} $0 == "settings.json"
  ${OrIf} $0 == "server.json"
  ${OrIf} $0 == "session.bin"
  ${OrIf} $0 == "mods.json"
  ${OrIf} "$1$2" == "mods-.json"
  ${OrIf} $0 == "webview"
  ${OrIf} $0 == "logs"
  ${OrIf} $0 == "dl"
  ${OrIf} $0 == "modbackup"
  ${OrIf} $0 == "profiles7"
  ${OrIf} $0 == "profiles"
  ${OrIf} $0 == "cfgbase"
    StrCpy $0 1
  ${Else}
    StrCpy $0 ""
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd
!macroend
!insertmacro TidewickNames ""
!insertmacro TidewickNames "un."

; Whether the installer may take a folder: it is not there or empty, it
; holds an installed layout (the starter at its top, as the launcher itself
; recognises one; the member's files beside it stay, the uninstaller removes
; only what is Tidewick's), or it holds nothing but an App\ and a data\ as
; the installer and the launcher make them (the data\ an uninstall kept).
; Anything else makes it a folder of the member's, whose App\ or data\ the
; launcher and the uninstaller could take for their own.
; In: the folder on the stack; out: 1 or "" on the stack.
Function IsTidewickFolder
  Exch $0
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  StrCpy $3 1
  ${IfNot} ${FileExists} "$0\Tidewick.exe"
    FindFirst $1 $2 "$0\*"
    ${DoWhile} $2 != ""
      ${If} $2 == "."
      ${OrIf} $2 == ".."
      ${ElseIf} $2 == "App"
      ${OrIf} $2 == "data"
        ${IfNot} ${FileExists} "$0\$2\*.*"
          StrCpy $3 ""
        ${EndIf}
        ; Every entry of App must be a version folder, every one of data
        ; a name the launcher keeps there.
        FindFirst $4 $5 "$0\$2\*"
        ${DoWhile} $5 != ""
          ${If} $5 != "."
          ${AndIf} $5 != ".."
            ${If} $2 == "App"
              Push $5
              Call IsVersionName
              Pop $3
              ${IfNot} ${FileExists} "$0\App\$5\*.*"
                StrCpy $3 ""
              ${EndIf}
            ${Else}
              Push $5
              Call IsDataName
              Pop $3
            ${EndIf}
            ${If} $3 == ""
              ${Break}
            ${EndIf}
          ${EndIf}
          FindNext $4 $5
        ${Loop}
        FindClose $4
      ${Else}
        StrCpy $3 ""
      ${EndIf}
      ${If} $3 == ""
        ${Break}
      ${EndIf}
      FindNext $1 $2
    ${Loop}
    FindClose $1
  ${EndIf}
  StrCpy $0 $3
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; The folder to install into for the one chosen: that folder when the
; installer may take it, else its subfolder Tidewick when that one may be
; taken, else "".
; In: the folder on the stack; out: the folder or "" on the stack.
Function FolderFor
  Exch $0
  Push $1
  Push $0
  Call IsTidewickFolder
  Pop $1
  ${If} $1 != 1
    ; The folder ends in a backslash only when it is a drive's root.
    StrCpy $1 $0 "" -1
    ${If} $1 == "\"
      StrCpy $0 $0 -1
    ${EndIf}
    StrCpy $0 "$0\${PRODUCT}"
    Push $0
    Call IsTidewickFolder
    Pop $1
    ${If} $1 != 1
      StrCpy $0 ""
    ${EndIf}
  ${EndIf}
  Pop $1
  Exch $0
FunctionEnd

; A silent install shows no pages and can ask nothing: it goes into the
; folder of its own by itself, and when neither folder may be taken it
; installs nothing and ends with exit code 2.
Function .onInit
  ${If} ${Silent}
    Push $INSTDIR
    Call FolderFor
    Pop $0
    ${If} $0 == ""
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $INSTDIR $0
  ${EndIf}
FunctionEnd

; Through the pages the member sees the folder of its own in the field
; before anything is written, and goes on with Install or chooses another.
Function DirectoryLeave
  Push $INSTDIR
  Call FolderFor
  Pop $R1
  ${If} $R1 != $INSTDIR
    StrCpy $R0 $INSTDIR
    ${If} $R1 == ""
      MessageBox MB_OK|MB_ICONEXCLAMATION "$(NoFolder)"
    ${Else}
      MessageBox MB_OK|MB_ICONINFORMATION "$(OwnFolder)"
      SendMessage $mui.DirectoryPage.Directory ${WM_SETTEXT} 0 "STR:$R1"
    ${EndIf}
    Abort
  ${EndIf}
FunctionEnd

Section "-Tidewick" SecTidewick
  SetOutPath "$INSTDIR"
  File "/oname=Tidewick.exe" "${STARTER_EXE}"
  SetOutPath "$INSTDIR\App\${VERSION}"
  File "/oname=Tidewick-App.exe" "${APP_EXE}"

  ; Shortcuts take the output folder as their working folder: the starter
  ; runs from the data root.
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Tidewick.exe" "" "$INSTDIR\Tidewick.exe" 0
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\Tidewick.exe" "" "$INSTDIR\Tidewick.exe" 0

  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  ; The icon is named as Windows' own entries name it: path, comma, index,
  ; without quotes.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tidewick.exe,0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  SectionGetSize ${SecTidewick} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Setup mode reads the address marker at the end of the file named after
  ; --from, which is this installer, and stores the language; it opens no
  ; window and ends. It runs in silent installs too: that is how a
  ; community rolls out a pre-set launcher. Its errors are silent by design;
  ; without an address the launcher asks for one at its first start.
  DetailPrint "$(SetupRun)"
  ${If} $LANGUAGE == ${LANG_GERMAN}
    StrCpy $1 "de"
  ${Else}
    StrCpy $1 "en"
  ${EndIf}
  ExecWait '"$INSTDIR\App\${VERSION}\Tidewick-App.exe" --setup --from "$EXEPATH" --lang $1'
SectionEnd

Function StartTidewick
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\Tidewick.exe"'
FunctionEnd

; The uninstaller removes only what the installer and the launcher put there,
; by name, and a folder only when nothing else is left in it, never one with
; all it holds: App\, data\ and the folder itself may hold the member's
; files too (an older installer took over any folder it was given).
; The components page's list is narrow: the names stay short and the
; descriptions beside them say what goes.
Section "!un.Tidewick" SecUnPrograms
  SectionIn RO
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"

  ; The autostart value goes when it starts a program of this install; one
  ; that starts a Tidewick elsewhere belongs to that copy.
  ReadRegStr $0 HKCU "${RUN_KEY}" "${RUN_VALUE}"
  StrLen $1 '"$INSTDIR\'
  StrCpy $2 $0 $1
  StrLen $1 '$INSTDIR\'
  StrCpy $3 $0 $1
  ${If} $2 == '"$INSTDIR\'
  ${OrIf} $3 == '$INSTDIR\'
    DeleteRegValue HKCU "${RUN_KEY}" "${RUN_VALUE}"
  ${EndIf}

  Delete "$INSTDIR\Tidewick.exe"
  ; The starter's leftovers of an update (being written, the previous one).
  Delete "$INSTDIR\Tidewick.exe.new"
  Delete "$INSTDIR\Tidewick.exe.old"
  ; Every installed version, including those that updates added, holds the
  ; launcher alone (and the ".new" and ".old" a launcher leaves beside
  ; itself when it updates as a lone executable).
  FindFirst $0 $1 "$INSTDIR\App\*"
  ${DoWhile} $1 != ""
    Push $1
    Call un.IsVersionName
    Pop $2
    ${If} $2 == 1
    ${AndIf} ${FileExists} "$INSTDIR\App\$1\*.*"
      Delete "$INSTDIR\App\$1\Tidewick-App.exe"
      Delete "$INSTDIR\App\$1\Tidewick-App.exe.new"
      Delete "$INSTDIR\App\$1\Tidewick-App.exe.old"
      RMDir "$INSTDIR\App\$1"
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  RMDir "$INSTDIR\App"
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
SectionEnd

; Not ticked by default, and so never run by a silent uninstall. What the
; launcher keeps in data\ goes, its folders with all they hold (they are the
; launcher's own, filled and emptied by it); anything else the member put
; into data\ stays, and data\ with it.
Section /o "un.$(DataName)" SecUnData
  FindFirst $0 $1 "$INSTDIR\data\*"
  ${DoWhile} $1 != ""
    Push $1
    Call un.IsDataName
    Pop $2
    ${If} $2 == 1
      ${If} ${FileExists} "$INSTDIR\data\$1\*.*"
        RMDir /r "$INSTDIR\data\$1"
      ${Else}
        Delete "$INSTDIR\data\$1"
      ${EndIf}
    ${EndIf}
    FindNext $0 $1
  ${Loop}
  FindClose $0
  RMDir "$INSTDIR\data"
  RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnPrograms} "$(ProgramsText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnData} "$(DataText)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

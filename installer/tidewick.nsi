; The Windows installer of Tidewick (NSIS 3, Debian's makensis).
;
; It installs for the current user alone, without elevation, into
; %LOCALAPPDATA%\Programs\Tidewick (or the folder given with /D=): the starter
; Tidewick.exe at the top and the launcher as App\<version>\Tidewick-App.exe,
; the layout the launcher updates itself in. At the end it runs the launcher in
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

; The uninstaller removes only what the installer and the launcher's updates
; put there by name; the folder itself goes only when nothing else is left
; in it, so data\ and anything the member keeps beside it survive.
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
  ; Every installed version, including those that updates added.
  RMDir /r "$INSTDIR\App"
  Delete "$INSTDIR\${UNINSTALLER}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  RMDir "$INSTDIR"
SectionEnd

; Not ticked by default, and so never run by a silent uninstall.
Section /o "un.$(DataName)" SecUnData
  RMDir /r "$INSTDIR\data"
  RMDir "$INSTDIR"
SectionEnd

!insertmacro MUI_UNFUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnPrograms} "$(ProgramsText)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecUnData} "$(DataText)"
!insertmacro MUI_UNFUNCTION_DESCRIPTION_END

; SPDX-FileCopyrightText: 2026 The K2N developers
; SPDX-License-Identifier: MIT
; The Windows installer of k2n-convert, made by scripts/build-windows.sh:
;   makensis -DVERSION=1.2.3.4 -DSTAGE=folder -DOUTFILE=setup.exe installer.nsi
; It installs for the user alone (no administrator needed) into
; %LOCALAPPDATA%\Programs\K2N, puts that folder on the user's PATH, and
; registers an uninstaller that takes both back. /S installs or uninstalls
; silently; /D=FOLDER (last on the command line) installs elsewhere.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include LogicLib.nsh
!include WinMessages.nsh

!define PRODUCT "K2N"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\k2n-convert"

Name "${PRODUCT} k2n-convert ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
LicenseData "${STAGE}\LICENSE.txt"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "k2n-convert"
VIAddVersionKey "FileDescription" "k2n-convert ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The K2N developers, MIT licence"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Removes every entry equal to $R0 (in any case, with or without a trailing
; backslash) from the ;-separated list in $R1; the list is left in $R1.
!macro RemoveFromList un
Function ${un}RemoveFromList
  Push $R2 ; what is left to read
  Push $R3 ; the list kept
  Push $R4 ; one entry
  Push $R5 ; position
  Push $R6 ; character
  StrCpy $R2 "$R1;"
  StrCpy $R3 ""
  StrCpy $R4 ""
  StrCpy $R5 0
  ${Do}
    StrCpy $R6 $R2 1 $R5
    ${If} $R6 == ""
      ${ExitDo}
    ${EndIf}
    ${If} $R6 == ";"
      StrCpy $R4 $R2 $R5
      IntOp $R5 $R5 + 1
      StrCpy $R2 $R2 "" $R5
      StrCpy $R5 0
      ${If} $R4 != ""
      ${AndIf} $R4 != $R0
      ${AndIf} $R4 != "$R0\"
        ${If} $R3 == ""
          StrCpy $R3 $R4
        ${Else}
          StrCpy $R3 "$R3;$R4"
        ${EndIf}
      ${EndIf}
    ${Else}
      IntOp $R5 $R5 + 1
    ${EndIf}
  ${Loop}
  StrCpy $R1 $R3
  Pop $R6
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd
!macroend
!insertmacro RemoveFromList ""
!insertmacro RemoveFromList "un."

Section "k2n-convert"
  SetOutPath "$INSTDIR"
  File "${STAGE}\k2n-convert.exe"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The user's PATH, without this folder, then with it at the end.
  ReadRegStr $R1 HKCU "Environment" "Path"
  StrCpy $R0 "$INSTDIR"
  Call RemoveFromList
  ${If} $R1 == ""
    StrCpy $R1 "$INSTDIR"
  ${Else}
    StrCpy $R1 "$R1;$INSTDIR"
  ${EndIf}
  WriteRegExpandStr HKCU "Environment" "Path" $R1
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "K2N k2n-convert"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The K2N developers"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; PATH and the registry first, the folder last: once it is gone, all is.
  ReadRegStr $R1 HKCU "Environment" "Path"
  StrCpy $R0 "$INSTDIR"
  Call un.RemoveFromList
  ${If} $R1 == ""
    DeleteRegValue HKCU "Environment" "Path"
  ${Else}
    WriteRegExpandStr HKCU "Environment" "Path" $R1
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  Delete "$INSTDIR\k2n-convert.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd

; Torva's installer for Windows x64, made with NSIS 3 by tools/package.sh windows:
;   makensis -DVERSION=<x.y.z> -DSTAGE=<folder holding the Windows zip's contents>
;            -DDOCUMENTS=<list of the documents> -DICON=<torva.ico> -DOUTFILE=<setup.exe>
;            windows-installer.nsi
; DOCUMENTS is an NSIS file with one line per document in STAGE:
;   !insertmacro Document "README.md"
; ICON is the standalone's icon, which the Windows build makes (build/windows/torva.ico).
; The setup takes NSIS's /S (silent), and /VST2DIR=<folder> for the VST 2 plug-in's folder.
; docs/packaging.md describes what goes where.

Unicode true
; A 64-bit installer: Torva is built for x64 only, and the 64-bit folders and registry are
; then the installer's own.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!ifndef VERSION | STAGE | DOCUMENTS | ICON | OUTFILE
    !error "makensis needs -DVERSION, -DSTAGE, -DDOCUMENTS, -DICON and -DOUTFILE (see the top of this file)"
!endif

!define PRODUCT "Torva"
!define PUBLISHER "Veskaudio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PUBLISHER} ${PRODUCT}"
!define UNINSTALLER "Uninstall.exe"
!define VENDOR_FOLDER "$PROGRAMFILES64\${PUBLISHER}"
!define VST3_FOLDER "$COMMONFILES64\VST3"
!define VST3_BUNDLE "${VST3_FOLDER}\Torva.vst3"
!define CLAP_FOLDER "$COMMONFILES64\CLAP"
!define VST2_DEFAULT_FOLDER "$PROGRAMFILES64\VSTPlugins"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "${VENDOR_FOLDER}\${PRODUCT}"
; A reinstallation goes where the last one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey "LegalCopyright" "Copyright (C) ${PUBLISHER}"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh

Var Vst2Folder

!define MUI_ABORTWARNING
; The setup and the uninstaller show the standalone's icon, the knob.
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

; The GPL grants rights without asking for consent, so the page asks for none.
!define MUI_PAGE_HEADER_TEXT "Licence"
!define MUI_PAGE_HEADER_SUBTEXT "${PRODUCT} is free software under the GNU General Public License."
!define MUI_LICENSEPAGE_TEXT_TOP "Press Page Down to read the rest of the licence."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "${PRODUCT} is free software under this licence; you need not accept it to use ${PRODUCT}."
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE"

!define MUI_COMPONENTSPAGE_SMALLDESC
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipUnlessVst2
!define MUI_PAGE_HEADER_TEXT "VST 2 plug-in folder"
!define MUI_PAGE_HEADER_SUBTEXT "Where your host looks for VST 2 plug-ins."
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup puts Torva.dll, the VST 2.4 plug-in, in this folder. Choose the folder your host scans for VST 2 plug-ins, or go back and untick VST 2.4 to install none."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "VST 2 plug-in folder"
!define MUI_DIRECTORYPAGE_VARIABLE $Vst2Folder
!insertmacro MUI_PAGE_DIRECTORY

!insertmacro MUI_PAGE_INSTFILES

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; Installing and uninstalling change the machine's folders and HKLM, so both need an
; administrator; the folders and the registry are the 64-bit ones, for every user.
!macro Prepare
    SetRegView 64
    SetShellVarContext all
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
        MessageBox MB_ICONSTOP "Please run this as an administrator." /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

Function .onInit
    !insertmacro Prepare

    ; The VST 2 folder: the command line's, else the one chosen last time, else the usual one.
    ReadRegStr $Vst2Folder HKLM "${UNINSTALL_KEY}" "VST2Folder"
    ${If} $Vst2Folder == ""
        StrCpy $Vst2Folder "${VST2_DEFAULT_FOLDER}"
    ${EndIf}
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/VST2DIR=" $1
    ${IfNot} ${Errors}
    ${AndIf} $1 != ""
        StrCpy $Vst2Folder $1
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro Prepare
FunctionEnd

; An earlier installation is removed by its own uninstaller, which knows what it put where
; (a VST 2 copy in another folder, files this version no longer has). Run in place (_?=),
; it waits and leaves itself behind.
Section "-Earlier installation"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        DetailPrint "Removing the installed version from $0"
        ExecWait '"$0\${UNINSTALLER}" /S _?=$0' $1
        ${If} $1 != 0
            DetailPrint "Its uninstaller ended with status $1; its files are replaced all the same"
        ${EndIf}
        Delete "$0\${UNINSTALLER}"
        RMDir "$0"
    ${EndIf}
SectionEnd

!macro Document name
    File "${STAGE}/${name}"
!macroend

Section "Torva application" SecApplication
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${STAGE}/Torva.exe"
    File "${STAGE}/torva-render.exe"
    !include "${DOCUMENTS}"
    CreateShortcut "${SHORTCUT}" "$INSTDIR\Torva.exe"
SectionEnd

!macroundef Document

; The outermost of the folder $R0 and its parents that does not exist yet, in $R1 ("" when $R0
; exists): the folders that an installation into $R0 makes.
Function OutermostMissingFolder
    StrCpy $R1 ""
    StrCpy $R2 $R0
    ${DoUntil} ${FileExists} "$R2\*.*"
        StrCpy $R1 $R2
        ${GetParent} $R2 $R2
        ${If} $R2 == ""
            ${ExitDo}
        ${EndIf}
    ${Loop}
FunctionEnd

; Before a plug-in goes into its folder: the uninstall key's value <name> keeps the outermost
; folder that this makes, which the uninstaller removes again if it is left empty.
!macro RememberFoldersMade folder name
    StrCpy $R0 "${folder}"
    Call OutermostMissingFolder
    ${If} $R1 != ""
        WriteRegStr HKLM "${UNINSTALL_KEY}" "${name}" $R1
    ${EndIf}
!macroend

; Each plug-in's entry in the uninstall key tells the uninstaller to remove it.
Section "VST 3" SecVst3
    !insertmacro RememberFoldersMade "${VST3_FOLDER}" "VST3FolderMade"
    ; The bundle whole, so that no file of an older bundle stays in it.
    RMDir /r "${VST3_BUNDLE}"
    SetOutPath "${VST3_BUNDLE}"
    File /r "${STAGE}/Torva.vst3/*"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "VST3" 1
SectionEnd

Section "CLAP" SecClap
    !insertmacro RememberFoldersMade "${CLAP_FOLDER}" "CLAPFolderMade"
    SetOutPath "${CLAP_FOLDER}"
    File "${STAGE}/Torva.clap"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "CLAP" 1
SectionEnd

Section "VST 2.4" SecVst2
    !insertmacro RememberFoldersMade "$Vst2Folder" "VST2FolderMade"
    SetOutPath "$Vst2Folder"
    File "${STAGE}/Torva.dll"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "VST2Folder" "$Vst2Folder"
SectionEnd

!macro AddSizeIfSelected section total
    ${If} ${SectionIsSelected} ${section}
        SectionGetSize ${section} $0
        IntOp ${total} ${total} + $0
    ${EndIf}
!macroend

Section "-Uninstaller"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Torva.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; In KiB, as Windows reads it.
    StrCpy $1 0
    !insertmacro AddSizeIfSelected ${SecApplication} $1
    !insertmacro AddSizeIfSelected ${SecVst3} $1
    !insertmacro AddSizeIfSelected ${SecClap} $1
    !insertmacro AddSizeIfSelected ${SecVst2} $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

Function SkipUnlessVst2
    ${IfNot} ${SectionIsSelected} ${SecVst2}
        Abort
    ${EndIf}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecApplication} "The standalone application (with a Start-menu shortcut), torva-render and the documents, in $INSTDIR."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst3} "Torva.vst3, in ${VST3_FOLDER}."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecClap} "Torva.clap, in ${CLAP_FOLDER}."
    !insertmacro MUI_DESCRIPTION_TEXT ${SecVst2} "Torva.dll, in a folder chosen on the next page."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

!macro Document name
    Delete "$INSTDIR\${name}"
!macroend

; Removes the folder $R0 and its parents up to $R1, the outermost folder that the installation
; made (none when empty), each one only if nothing is in it.
Function un.RemoveFoldersMade
    ${If} $R1 == ""
        Return
    ${EndIf}
    StrLen $R3 $R1
    ${Do}
        RMDir $R0
        StrLen $R2 $R0
        ${If} $R0 == $R1
        ${OrIf} $R2 <= $R3
            ${ExitDo}
        ${EndIf}
        ${GetParent} $R0 $R0
    ${Loop}
FunctionEnd

; Removes what the installation put in place and nothing else: the plug-in folders that were
; there before and the other plug-ins in them stay, as do the user's settings
; (%APPDATA%\Veskaudio); a plug-in folder that the installation made goes if it is left empty.
Section "Uninstall"
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "VST3"
    ${If} $0 = 1
        RMDir /r "${VST3_BUNDLE}"
        StrCpy $R0 "${VST3_FOLDER}"
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "VST3FolderMade"
        Call un.RemoveFoldersMade
    ${EndIf}
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "CLAP"
    ${If} $0 = 1
        Delete "${CLAP_FOLDER}\Torva.clap"
        StrCpy $R0 "${CLAP_FOLDER}"
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "CLAPFolderMade"
        Call un.RemoveFoldersMade
    ${EndIf}
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "VST2Folder"
    ${If} $0 != ""
        Delete "$0\Torva.dll"
        StrCpy $R0 $0
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "VST2FolderMade"
        Call un.RemoveFoldersMade
    ${EndIf}

    Delete "${SHORTCUT}"
    Delete "$INSTDIR\Torva.exe"
    Delete "$INSTDIR\torva-render.exe"
    !include "${DOCUMENTS}"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    RMDir "${VENDOR_FOLDER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

; velmora_example.nsi: an installer that uses Velmora.dll through the kit's header, nsis/Velmora.nsh,
; built with makensis from the release's top folder (makensis takes the paths below from the folder
; of this script):
;     makensis examples/nsis/velmora_example.nsi
; which writes velmora_example_setup.exe into the top folder. Run it as it is, or silently with /S
; (and /D=C:\Folder, the last argument, for another installation folder).
;
; It installs example.txt, a stand-in for your program's files, into $PROGRAMFILES\VelmoraNsisExample
; with an uninstaller, and calls:
; - at setup: Velmora_ProcessDirectoryCreateList (the folders data and logs), Velmora_InitTavikInstallation
;   (the versions file tavik_versions.ini with an installation id), Velmora_QVTStopService and
;   Velmora_QVTDeleteService on the service of an older version, OLD_SERVICE. VelmoraExampleOldSvc
;   stands for your own old service: put its name below (or makensis -DOLD_SERVICE=...);
; - at uninstall: Velmora_KillProcessesByPath on ExampleApp.exe in the installation folder, before its
;   files go. The uninstaller, uninstall.exe there, copies itself into the temporary folder and returns
;   at once while the copy works; "uninstall.exe /S _?=$INSTDIR" (the installation folder's path)
;   runs it in place and returns when it is done, and then cannot delete itself or the folder.
; NSIS writes no log file: the DetailPrint before and after each call puts the call and its result into
; the details list (ShowInstDetails show). The DLL reports a failed step to the debug output ("Velmora:
; QVTDeleteService: OpenService failed, error code = 1060 (The specified service does not exist as an
; installed service.): VelmoraExampleOldSvc" for a service that is not installed, the text being the
; system's own): DebugView shows it on Windows, and under Wine WINEDEBUG=-all,warn+debugstr prints it.

!define VELMORA_DLL_SOURCE "../../Velmora.dll"
!include "../../nsis/Velmora.nsh"

!ifndef OLD_SERVICE
  !define OLD_SERVICE "VelmoraExampleOldSvc"
!endif

Name "Velmora Example"
OutFile "../../velmora_example_setup.exe"
InstallDir "$PROGRAMFILES\VelmoraNsisExample"
RequestExecutionLevel admin
ShowInstDetails show
ShowUninstDetails show
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Install"
  ${Velmora_Install}
  SetOutPath "$INSTDIR"
  File "example.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  DetailPrint "Velmora: ProcessDirectoryCreateList $INSTDIR\data|$INSTDIR\logs"
  ${Velmora_ProcessDirectoryCreateList} "$INSTDIR\data|$INSTDIR\logs" $0
  DetailPrint "Velmora: result $0 (1: created)"

  DetailPrint "Velmora: InitTavikInstallation $INSTDIR"
  ${Velmora_InitTavikInstallation} "$INSTDIR" 1 $0
  ReadINIStr $1 "$INSTDIR\tavik_versions.ini" Settings InstallId
  DetailPrint "Velmora: result $0 (0: the versions file holds an id), installation id $1"
  StrCmp $0 0 +2
    Abort "The versions file in $INSTDIR could not be written."

  ; The old service may be missing: both calls then give 0, and the setup goes on.
  DetailPrint "Velmora: QVTStopService, QVTDeleteService ${OLD_SERVICE}"
  ${Velmora_QVTStopService} "${OLD_SERVICE}" $0
  ${Velmora_QVTDeleteService} "${OLD_SERVICE}" $1
  DetailPrint "Velmora: results $0 $1 (1: stopped, deleted)"
SectionEnd

Section "Uninstall"
  ${Velmora_Install}
  DetailPrint "Velmora: KillProcessesByPath $INSTDIR\ExampleApp.exe"
  ${Velmora_KillProcessesByPath} "$INSTDIR\ExampleApp.exe" 1
  ; What InitTavikInstallation and the directory list made stays unless the uninstaller removes it.
  Delete "$INSTDIR\example.txt"
  Delete "$INSTDIR\tavik_versions.ini"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\data"
  RMDir "$INSTDIR\logs"
  RMDir "$INSTDIR"
SectionEnd

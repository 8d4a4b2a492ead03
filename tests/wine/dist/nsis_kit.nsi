; An installer that calls the direct-call exports of Velmora.dll through dist/nsis/Velmora.nsh and
; writes each result, one "label: value" line, to WORK\results.txt; nsis_kit.sh compares the file with
; nsis_expected.txt and checks the effects that only the outside can see.
; makensis -DKIT=dist/nsis -DVELMORA_DLL_SOURCE=Velmora.dll [-DPROBE_DLL=nsis_probe.dll] -DWORK=C:\...
;   -DOUTFILE=kit.exe [-DANSI] nsis_kit.nsi   (PROBE_DLL: nsis_kit.sh's stand-in that logs the pointers)
; WORK holds the helper programs (testsvc.exe, versioned.dll, comserver.dll, marker.exe), the
; versions file install\tavik_versions.ini with "InstallName=NSIS_KIT_ID", and the default profile's
; configuration file of that id, whose data directory is WORK\data.
!ifdef ANSI
  Unicode false
!endif
!include "${KIT}/Velmora.nsh"

OutFile "${OUTFILE}"
Name "Velmora NSIS kit"
RequestExecutionLevel admin
SilentInstall silent
ShowInstDetails nevershow

!define SERVICE VelmoraNsisSvc
!define SERVICE_KEY "SYSTEM\CurrentControlSet\Services\${SERVICE}"

!macro Record _LABEL _VALUE
  FileWrite $R9 "${_LABEL}: ${_VALUE}$\r$\n"
!macroend
!define Record "!insertmacro Record"

Section
  ${Velmora_Install}
  FileOpen $R9 "${WORK}\results.txt" w
  ; The macros keep every register but their outputs.
  StrCpy $5 "kept"
  StrCpy $R5 "kept"

  ; Paths
  ${Velmora_AppendTrailingSlash} "C:\dir" 8 $0
  ${Record} "AppendTrailingSlash C:\dir 8" $0
  ${Velmora_AppendTrailingSlash} "C:\dir" 7 $0
  ${Record} "AppendTrailingSlash C:\dir 7" $0
  ${Velmora_AppendTrailingSlash} "C:\dir" 4 $0
  ${Record} "AppendTrailingSlash C:\dir 4, the text cut to fit" $0
  ${Velmora_RemoveTrailingSlash} "C:\dir\\" $0
  ${Record} "RemoveTrailingSlash C:\dir\\" $0
  ${Velmora_FileExists} "${VELMORA_DLL}" $0
  ${Record} "FileExists the DLL" $0
  ${Velmora_FileExists} "${WORK}" $0
  ${Record} "FileExists a directory" $0
  ${Velmora_DirectoryExists} "${WORK}\" $0
  ${Record} "DirectoryExists WORK\" $0
  ${Velmora_DirectoryExists} "${WORK}\missing" $0
  ${Record} "DirectoryExists missing" $0
  ${Velmora_GetWindowsSystemDirectory} 260 $1 $0
  ${Record} "GetWindowsSystemDirectory 260" "$0 $1"
  ${Velmora_GetWindowsSystemDirectory} 4 $1 $0
  ${Record} "GetWindowsSystemDirectory 4" $0
  ${Velmora_GetWindowsSystemDirectory} 5000 $1 $0
  ${Record} "GetWindowsSystemDirectory 5000, the size cut to fit" "$0 $1"
  ${Velmora_GetFileVersionProductName} "${WORK}\versioned.dll" 64 $1 $0
  ${Record} "GetFileVersionProductName 64" "$0 $1"
  ${Velmora_GetFileVersionProductName} "${WORK}\versioned.dll" 8 $1 $0
  ${Record} "GetFileVersionProductName 8" $0

  ; Lists
  ${Velmora_ProcessDirectoryCreateList} "${WORK}\made\a| ${WORK}\made\b\c |" $0
  ${Velmora_DirectoryExists} "${WORK}\made\b\c" $1
  ${Record} "ProcessDirectoryCreateList" "$0 $1"
  ${Velmora_ProcessDirectoryCreateListExt} "${WORK}\made\d||${WORK}\made\e" $0
  ${Velmora_DirectoryExists} "${WORK}\made\e" $1
  ${Record} "ProcessDirectoryCreateListExt with an empty entry" "$0 $1"
  ${Velmora_ProcessFileCopyList} "${WORK}\versioned.dll>${WORK}\copies\|${WORK}\marker.exe" "${WORK}\copies\default" $0
  ${Velmora_FileExists} "${WORK}\copies\versioned.dll" $1
  ${Velmora_FileExists} "${WORK}\copies\default\marker.exe" $2
  ${Record} "ProcessFileCopyList" "$0 $1 $2"
  ${Velmora_ProcessFileCopyListExt} "${WORK}\missing.txt" "${WORK}\copies" $0
  ${Record} "ProcessFileCopyListExt of a missing file" $0

  ; Services, on the test service
  ${Velmora_CreateServiceExt} ${SERVICE} "${WORK}\testsvc.exe" "Velmora NSIS" "" "" "" $0
  ${Record} "CreateServiceExt" $0
  ${Velmora_CreateServiceExt} ${SERVICE} "${WORK}\testsvc.exe" "Velmora NSIS" "" "" "" $0
  ${Record} "CreateServiceExt again" $0
  ${Velmora_QVTQueryServiceConfig} ${SERVICE} $1 $2 $3 $0
  ${Record} "QVTQueryServiceConfig stopped" "$0 [$1] [$2] $3"
  ${Velmora_QVTChangeServiceConfig} ${SERVICE} "${WORK}\testsvc.exe" "" "" "Velmora NSIS 2" "" $0
  ReadRegStr $1 HKLM "${SERVICE_KEY}" DisplayName
  ReadRegStr $2 HKLM "${SERVICE_KEY}" ImagePath
  ${Record} "QVTChangeServiceConfig" "$0 [$1] [$2]"
  ${Velmora_QVTChangeServiceConfigExt} ${SERVICE} "" "" "" "Velmora NSIS 3" "" $0
  ReadRegStr $1 HKLM "${SERVICE_KEY}" DisplayName
  ${Record} "QVTChangeServiceConfigExt" "$0 [$1]"
  ; Null texts reach the real DLL as null: the display name changes, the program path stays.
  StrCpy $3 "${VELMORA_NULL}"
  ${Velmora_QVTChangeServiceConfigExt} ${SERVICE} ${VELMORA_NULL} $3 $3 "Velmora NSIS 4" ${VELMORA_NULL} $0
  ${Velmora_QVTChangeServiceConfig} ${SERVICE} $3 ${VELMORA_NULL} $3 "Velmora NSIS 5" $3 $4
  ReadRegStr $1 HKLM "${SERVICE_KEY}" DisplayName
  ReadRegStr $2 HKLM "${SERVICE_KEY}" ImagePath
  ${Record} "QVTChangeServiceConfigExt, QVTChangeServiceConfig with nulls" "$0 $4 [$1] [$2]"
  ; What the macros hand over, seen by the probe DLL in place of Velmora.dll (nsis_kit.sh reads its
  ; log): a password kept (null) and an empty password ("").
!ifdef PROBE_DLL
  File "/oname=$PLUGINSDIR\probe.dll" "${PROBE_DLL}"
  !define VELMORA_DLL_KEPT "${VELMORA_DLL}"
  !undef VELMORA_DLL
  !define VELMORA_DLL "$PLUGINSDIR\probe.dll"
  ${Velmora_QVTChangeServiceConfig} ${SERVICE} ${VELMORA_NULL} ".\svc" ${VELMORA_NULL} "" $3 $0
  ${Velmora_QVTChangeServiceConfig} ${SERVICE} "" ".\svc" "" "Shown" "a;b" $1
  ${Velmora_QVTChangeServiceConfigExt} ${SERVICE} $3 ".\svc" $3 ${VELMORA_NULL} "" $2
  ${Velmora_QVTChangeServiceConfigExt} ${SERVICE} "D:\svc.exe" ".\svc" "" "Shown" ${VELMORA_NULL} $4
  !undef VELMORA_DLL
  !define VELMORA_DLL "${VELMORA_DLL_KEPT}"
  !undef VELMORA_DLL_KEPT
  ${Record} "probe results" "$0 $1 $2 $4"
!endif
  ${Velmora_QVTChangeServiceDescription} ${SERVICE} "first description" $0
  ReadRegStr $1 HKLM "${SERVICE_KEY}" Description
  ${Record} "QVTChangeServiceDescription" "$0 [$1]"
  ${Velmora_QVTChangeServiceDescriptionExt} ${SERVICE} "second description" $0
  ReadRegStr $1 HKLM "${SERVICE_KEY}" Description
  ${Record} "QVTChangeServiceDescriptionExt" "$0 [$1]"
  ; A character of the ANSI code page (1252) beyond ASCII arrives as itself.
  ${Velmora_QVTChangeServiceDescription} ${SERVICE} "Dienst f${U+00FC}r Tests" $0
  ReadRegStr $1 HKLM "${SERVICE_KEY}" Description
  StrCpy $2 different
  StrCmp $1 "Dienst f${U+00FC}r Tests" 0 +2
  StrCpy $2 same
  ${Record} "QVTChangeServiceDescription, u with diaeresis" "$0 $2"
  ; Wine's service manager does not know SERVICE_CONFIG_DELAYED_AUTO_START_INFO: FALSE, and the
  ; error is the system's (the second call, made directly, reads it).
  ${Velmora_QVTSetServiceDelayedAutoStart} ${SERVICE} $0
  System::Call '${VELMORA_DLL}::QVTSetServiceDelayedAutoStart(m "${SERVICE}") i .r1 ?e'
  Pop $2
  ${Record} "QVTSetServiceDelayedAutoStart, directly with its error" "$0 $1 $2"
  ${Velmora_QVTStartService} ${SERVICE} $0
  ${Velmora_QVTQueryServiceConfig} ${SERVICE} $1 $2 $3 $4
  ${Record} "QVTStartService" "$0 active $3"
  ${Velmora_ControlTavikService} ${SERVICE} 1 $0
  ${Record} "ControlTavikService start, running" $0
  ${Velmora_QVTStopService} ${SERVICE} $0
  ${Velmora_QVTQueryServiceConfig} ${SERVICE} $1 $2 $3 $4
  ${Record} "QVTStopService" "$0 active $3"
  ${Velmora_ControlTavikService} ${SERVICE} 1 $0
  ${Record} "ControlTavikService start, stopped" $0
  ${Velmora_ControlTavikService} ${SERVICE} 0 $0
  ${Record} "ControlTavikService stop, running" $0
  ${Velmora_QVTDeleteService} ${SERVICE} $0
  ${Velmora_QVTDeleteService} ${SERVICE} $1
  ${Record} "QVTDeleteService, again" "$0 $1"
  ; An account given is passed as it is.
  ${Velmora_CreateServiceExt} ${SERVICE}2 "${WORK}\testsvc.exe" "Velmora NSIS other" "" "NT AUTHORITY\LocalService" "" $0
  ${Velmora_QVTQueryServiceConfig} ${SERVICE}2 $1 $2 $3 $4
  ${Velmora_QVTDeleteService} ${SERVICE}2 $3
  ${Record} "CreateServiceExt with an account" "$0 $4 [$2] $3"
  ; ${VELMORA_NULL} as the account passes none, as "" does: LocalSystem.
  ${Velmora_CreateServiceExt} ${SERVICE}2 "${WORK}\testsvc.exe" "Velmora NSIS other" "" ${VELMORA_NULL} "" $0
  ${Velmora_QVTQueryServiceConfig} ${SERVICE}2 $1 $2 $3 $4
  ${Velmora_QVTDeleteService} ${SERVICE}2 $3
  ${Record} "CreateServiceExt with a null account" "$0 $4 [$2] $3"

  ; Service accounts: a name that the account lookup cannot resolve. Wine's object picker returns
  ; Cancel at once, so only the picker's cancel path runs here.
  ${Velmora_QVTSetUserServiceLogonRight} "velmora-no-such-account" $0
  ${Velmora_QVTSetUserServiceLogonRightExt} "velmora-no-such-account" $1
  ${Record} "QVTSetUserServiceLogonRight, Ext, unknown account" "$0 $1"
  ${Velmora_QVTSelectUserAccount} $HWNDPARENT 64 $1 $0
  ${Record} "QVTSelectUserAccount cancelled" "$0 [$1]"

  ; Firewall, on Wine's own objects: the program exceptions report success and store nothing; the
  ; rule cannot be added (INetFwPolicy2's profile types are not implemented), its removal reports
  ; success. The stand-ins are not registered here: they would replace the system's classes in the
  ; prefix that the other suites share (the stand-in suite has a prefix of its own), and Wine's COM
  ; takes no per-user class registration that would confine them to this run.
  ${Velmora_WindowsFirewallAddApp} "${WORK}\marker.exe" "Velmora NSIS" $0
  ${Velmora_WindowsFirewallRemoveApp} "${WORK}\marker.exe" $1
  ${Velmora_WindowsFirewallAddRule} "Velmora NSIS rule" "${WORK}\marker.exe" "a rule" "65010" $2
  ${Velmora_WindowsFirewallRemoveRule} "Velmora NSIS rule" $3
  ${Record} "Firewall AddApp, RemoveApp, AddRule, RemoveRule" "$0 $1 $2 $3"

  ; Processes and registration; nsis_kit.sh checks that the sleeper it started has ended.
  ${Velmora_KillProcessesByPath} "${WORK}\Sleeper.exe" 0
  ${Velmora_RegSvrDll} "${WORK}\comserver.dll" 0 0 $0
  ${Velmora_FileExists} "${WORK}\comserver.dll.registered" $1
  ${Record} "RegSvrDll register" "$0 $1"
  ${Velmora_RegSvrDll} "${WORK}\comserver.dll" 0 1 $0
  ${Velmora_FileExists} "${WORK}\comserver.dll.unregistered" $1
  ${Record} "RegSvrDll unregister" "$0 $1"
  ${Velmora_RegSvrDll} '${WORK}\a"b.dll' 0 0 $0
  ${Record} "RegSvrDll with a quote" $0

  ; The unelevated launch (Wine has no shell window: the fallback starts it); not waited for.
  ${Velmora_ShellExecNonElevated} "${WORK}\marker.exe" "${WORK}\started.txt" $0
  StrCpy $2 0
  wait_for_marker:
    ${Velmora_FileExists} "${WORK}\started.txt" $1
    IntOp $2 $2 + 1
    StrCmp $1 1 +3
    Sleep 100
    IntCmp $2 100 0 wait_for_marker
  ${Record} "ShellExecNonElevated" "$0 $1"
  ${Velmora_ShellExecNonElevated} "" "x" $0
  ${Record} "ShellExecNonElevated without a program" $0

  ; Product state
  ${Velmora_InitTavikInstallation} "${WORK}\install" 0 $0
  ${Velmora_InitTavikInstallation} "${WORK}\missing" 1 $1
  ${Velmora_InitTavikInstallation} "${WORK}\install" 1 $2
  ReadINIStr $3 "${WORK}\install\tavik_versions.ini" Settings InstallId
  ${Record} "InitTavikInstallation disabled, missing, moved" "$0 $1 $2 [$3]"
  ${Velmora_GetTavikDefaultProfileDataDir} "${WORK}\install" 260 $1 $0
  ${Record} "GetTavikDefaultProfileDataDir" "$0 [$1]"
  ${Velmora_GetTavikDefaultProfileDataDirExt} "${WORK}\install" 260 $1 $0
  ${Record} "GetTavikDefaultProfileDataDirExt" "$0 [$1]"
  ${Velmora_GetTavikDefaultProfileDataDirExt} "${WORK}\missing" 260 $1 $0
  ${Record} "GetTavikDefaultProfileDataDirExt missing" $0
  ${Velmora_IsPreDueDate} 20991231 $0
  ${Velmora_IsPreDueDate} 20000101 $1
  ${Velmora_IsPreDueDate} 2099 $2
  ${Record} "IsPreDueDate ahead, past, malformed" "$0 $1 $2"

  ${Record} "registers" "$5 $R5"
  FileClose $R9
SectionEnd

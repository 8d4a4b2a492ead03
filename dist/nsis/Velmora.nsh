; Velmora.nsh: the direct-call exports of Velmora.dll for NSIS installers, over the System plugin.
; The macros of the calls that take texts and integers and the !define of every macro stand between
; "generated" markers: tools/gen_exports.py writes them from include/velmora.h and
; tools/exports_side_table.txt. The rest, the other macros among it, is written by hand.
;
; Setting up
;   !include "Velmora.nsh"
;   Section
;     ${Velmora_Install}          ; InitPluginsDir and File: the DLL into $PLUGINSDIR
;     ${Velmora_QVTStartService} "MyService" $0
;   SectionEnd
; Defines, each with a default, to be set before the !include (or with makensis -D):
;   VELMORA_DLL_SOURCE  the DLL on the build machine that Velmora_Install packs ("Velmora.dll",
;                       relative to the script)
;   VELMORA_DLL         the DLL at run time, which every macro calls ("$PLUGINSDIR\Velmora.dll").
;                       $PLUGINSDIR is deleted when the installer ends, and the DLL with it.
;
; Strings: Velmora.dll takes narrow strings of the system's ANSI code page. Every text crosses as the
; System plugin's "m" type (and buffers as "&mN"), which converts from and to the installer's own
; strings: the macros work alike in Unicode installers (NSIS 3's default) and in "Unicode false"
; ones. A character that the ANSI code page lacks arrives as '?'. An empty text is passed as an empty
; string, not as a null pointer (one exception: the account of Velmora_CreateServiceExt).
; Null: ${VELMORA_NULL}, literal or in a variable, passes a null pointer for any text of
; Velmora_QVTChangeServiceConfig and Velmora_QVTChangeServiceConfigExt, the exports where null and
; empty differ: for the PASSWORD, with an ACCOUNT given, ${VELMORA_NULL} keeps the stored password
; and "" sets an empty password. For the other four texts null and "" both leave the item unchanged.
; Velmora_CreateServiceExt takes ${VELMORA_NULL} for its ACCOUNT too, as it takes "" (LocalSystem).
; Elsewhere a null text would give nothing that "" or another argument does not give already.
;
; Calling: ${Velmora_NAME} ARGUMENT... OUTPUT... . Arguments are texts or integers, literal or in
; variables; outputs are variables ($0, $R1, a Var). A literal text that holds a backtick (`) must be
; passed in a variable. Registers other than the named outputs are left as they were. Results are
; the exports' own (docs/exports.md): 1/0 for TRUE/FALSE, 0/1 for the inverted Ext twins.
; Writable buffers: SIZE is the buffer's size in bytes, its terminator included; the macro allocates
; it, passes SIZE to the export and gives back the buffer's text in OUT. The System plugin moves at
; most NSIS_MAX_STRLEN bytes (1024 in the usual builds) of a text, so a SIZE above it is taken as
; NSIS_MAX_STRLEN and one below 1 as 1; an initial text (Velmora_AppendTrailingSlash) is cut to
; SIZE - 1 characters.
;
; Files and lists
;   ${Velmora_AppendTrailingSlash}             PATH SIZE OUT
;   ${Velmora_RemoveTrailingSlash}             PATH OUT
;   ${Velmora_FileExists}                      PATH RESULT
;   ${Velmora_DirectoryExists}                 PATH RESULT
;   ${Velmora_GetWindowsSystemDirectory}       SIZE OUT RESULT
;   ${Velmora_GetFileVersionProductName}       FILE SIZE OUT RESULT
;   ${Velmora_ProcessDirectoryCreateList}      LIST RESULT
;   ${Velmora_ProcessDirectoryCreateListExt}   LIST RESULT
;   ${Velmora_ProcessFileCopyList}             LIST DEFAULT_TARGET_DIR RESULT
;   ${Velmora_ProcessFileCopyListExt}          LIST DEFAULT_TARGET_DIR RESULT
; Services
;   ${Velmora_QVTStartService}                 SERVICE RESULT
;   ${Velmora_QVTStopService}                  SERVICE RESULT
;   ${Velmora_ControlTavikService}             SERVICE START(1 start, 0 stop) RESULT
;   ${Velmora_CreateServiceExt}                SERVICE PROGRAM DISPLAY_NAME DEPENDENCIES ACCOUNT PASSWORD RESULT
;                                              (RESULT 0 or a Windows error code; an empty ACCOUNT
;                                              passes no account and no password: LocalSystem)
;   ${Velmora_QVTQueryServiceConfig}           SERVICE PROGRAM_OUT ACCOUNT_OUT ACTIVE_OUT RESULT
;                                              (the QVTServiceConfig record of 392 bytes: programPath
;                                              char[260], accountName char[128], isActive DWORD)
;   ${Velmora_QVTChangeServiceConfig}          SERVICE PROGRAM ACCOUNT PASSWORD DISPLAY_NAME DEPENDENCIES RESULT
;                                              (the QVTServiceConfigChange record of five text pointers,
;                                              in this order; ${VELMORA_NULL} or "" leaves an item
;                                              unchanged, but the PASSWORD: ${VELMORA_NULL} keeps it,
;                                              "" sets an empty password; without ACCOUNT neither changes)
;   ${Velmora_QVTChangeServiceConfigExt}       SERVICE PROGRAM ACCOUNT PASSWORD DISPLAY_NAME DEPENDENCIES RESULT
;   ${Velmora_QVTChangeServiceDescription}     SERVICE DESCRIPTION RESULT
;   ${Velmora_QVTChangeServiceDescriptionExt}  SERVICE DESCRIPTION RESULT
;   ${Velmora_QVTSetServiceDelayedAutoStart}   SERVICE RESULT
;   ${Velmora_QVTDeleteService}                SERVICE RESULT
; Service accounts
;   ${Velmora_QVTSetUserServiceLogonRight}     ACCOUNT RESULT   (0 failure, 1 granted, 2 already held)
;   ${Velmora_QVTSetUserServiceLogonRightExt}  ACCOUNT RESULT
;   ${Velmora_QVTSelectUserAccount}            OWNER_HWND SIZE OUT RESULT   (OWNER_HWND: $HWNDPARENT or 0)
; Firewall
;   ${Velmora_WindowsFirewallAddApp}           PROGRAM DISPLAY_NAME RESULT
;   ${Velmora_WindowsFirewallRemoveApp}        PROGRAM RESULT
;   ${Velmora_WindowsFirewallAddRule}          RULE APPLICATION DESCRIPTION LOCAL_PORTS RESULT
;   ${Velmora_WindowsFirewallRemoveRule}       RULE RESULT
; Processes and registration
;   ${Velmora_KillProcessesByPath}             PROGRAM CLEAN_UP_NOTIFICATION_AREA(1/0)
;   ${Velmora_RegSvrDll}                       DLL NATIVE_SYSTEM_FOLDER(1/0) UNREGISTER(1/0) RESULT
;                                              (the tool's exit code, or 10)
;   ${Velmora_ShellExecNonElevated}            PROGRAM PARAMETERS RESULT
; Product state
;   ${Velmora_InitTavikInstallation}           INSTALL_DIR ENABLE(1/0) RESULT   (0 to 3)
;   ${Velmora_GetTavikDefaultProfileDataDir}   INSTALL_DIR SIZE OUT RESULT
;   ${Velmora_GetTavikDefaultProfileDataDirExt} INSTALL_DIR SIZE OUT RESULT
;   ${Velmora_IsPreDueDate}                    YYYYMMDD RESULT

!ifndef VELMORA_NSH
!define VELMORA_NSH

!ifndef VELMORA_DLL_SOURCE
  !define VELMORA_DLL_SOURCE "Velmora.dll"
!endif
!ifndef VELMORA_DLL
  !define VELMORA_DLL "$PLUGINSDIR\Velmora.dll"
!endif
; The text that the service-change macros pass on as a null pointer: no setup passes it as a text.
!define VELMORA_NULL "<Velmora:null>"

!macro Velmora_Install
  InitPluginsDir
  File "/oname=${VELMORA_DLL}" "${VELMORA_DLL_SOURCE}"
!macroend
!define Velmora_Install "!insertmacro Velmora_Install"

; The workers. The arguments are on the NSIS stack, first argument on top; ARGS are their System
; types, each taken with "s".
!macro _Velmora_Call _FUNC _ARGS _RESULT
  System::Call '${VELMORA_DLL}::${_FUNC}(${_ARGS}) i .s'
  Pop ${_RESULT}
!macroend
!macro _Velmora_CallVoid _FUNC _ARGS
  System::Call '${VELMORA_DLL}::${_FUNC}(${_ARGS})'
!macroend

; A call with a writable buffer. The registers are saved on the System plugin's own stack for the
; call: $0 the buffer, $1 the argument before it (IN), $2 its size, $3 its text, $4 the result. ARGS
; name them ("m r1, p r0, i r2"). _RESULT empty: an export without result.
!macro _Velmora_BufferCall _FUNC _ARGS _IN _SIZE _TEXT _OUT _RESULT
  Push `${_TEXT}`
  Push `${_SIZE}`
  Push `${_IN}`
  System::Store "s"
  Pop $1
  Pop $2
  Pop $3
  ; Larger blocks would overrun the plugin's own string buffers.
  IntCmp $2 ${NSIS_MAX_STRLEN} +2 +2
  StrCpy $2 ${NSIS_MAX_STRLEN}
  IntCmp $2 1 +2 0 +2
  StrCpy $2 1
  IntOp $4 $2 - 1
  StrCpy $3 $3 $4
  System::Call '*(&m$2 r3) p .r0'
  !if `${_RESULT}` == ``
    System::Call '${VELMORA_DLL}::${_FUNC}(${_ARGS})'
  !else
    System::Call '${VELMORA_DLL}::${_FUNC}(${_ARGS}) i .r4'
    Push $4
  !endif
  System::Call '*$0(&m$2 .r3)'
  System::Free $0
  Push $3
  System::Store "l"
  Pop ${_OUT}
  !if `${_RESULT}` != ``
    Pop ${_RESULT}
  !endif
!macroend

; Exports with texts and integers
!macro _Velmora_Text1 _FUNC _A _RESULT
  Push `${_A}`
  !insertmacro _Velmora_Call ${_FUNC} "m s" `${_RESULT}`
!macroend
!macro _Velmora_Text2 _FUNC _A _B _RESULT
  Push `${_B}`
  Push `${_A}`
  !insertmacro _Velmora_Call ${_FUNC} "m s, m s" `${_RESULT}`
!macroend
!macro _Velmora_TextInt _FUNC _A _N _RESULT
  Push `${_N}`
  Push `${_A}`
  !insertmacro _Velmora_Call ${_FUNC} "m s, i s" `${_RESULT}`
!macroend
!macro _Velmora_Text6 _FUNC _A _B _C _D _E _F _RESULT
  Push `${_F}`
  Push `${_E}`
  Push `${_D}`
  Push `${_C}`
  Push `${_B}`
  Push `${_A}`
  !insertmacro _Velmora_Call ${_FUNC} "m s, m s, m s, m s, m s, m s" `${_RESULT}`
!macroend

; generated by tools/gen_exports.py from include/velmora.h (macros): do not edit
!macro Velmora_QVTStartService _SERVICE _RESULT
  !insertmacro _Velmora_Text1 QVTStartService `${_SERVICE}` `${_RESULT}`
!macroend
!macro Velmora_QVTStopService _SERVICE _RESULT
  !insertmacro _Velmora_Text1 QVTStopService `${_SERVICE}` `${_RESULT}`
!macroend
!macro Velmora_ControlTavikService _SERVICE _START_FLAG _RESULT
  !insertmacro _Velmora_TextInt ControlTavikService `${_SERVICE}` `${_START_FLAG}` `${_RESULT}`
!macroend
!macro Velmora_QVTChangeServiceDescription _SERVICE _DESCRIPTION _RESULT
  !insertmacro _Velmora_Text2 QVTChangeServiceDescription `${_SERVICE}` `${_DESCRIPTION}` `${_RESULT}`
!macroend
!macro Velmora_QVTChangeServiceDescriptionExt _SERVICE _DESCRIPTION _RESULT
  !insertmacro _Velmora_Text2 QVTChangeServiceDescriptionExt `${_SERVICE}` `${_DESCRIPTION}` `${_RESULT}`
!macroend
!macro Velmora_QVTSetServiceDelayedAutoStart _SERVICE _RESULT
  !insertmacro _Velmora_Text1 QVTSetServiceDelayedAutoStart `${_SERVICE}` `${_RESULT}`
!macroend
!macro Velmora_QVTDeleteService _SERVICE _RESULT
  !insertmacro _Velmora_Text1 QVTDeleteService `${_SERVICE}` `${_RESULT}`
!macroend
!macro Velmora_QVTSetUserServiceLogonRight _ACCOUNT _RESULT
  !insertmacro _Velmora_Text1 QVTSetUserServiceLogonRight `${_ACCOUNT}` `${_RESULT}`
!macroend
!macro Velmora_QVTSetUserServiceLogonRightExt _ACCOUNT _RESULT
  !insertmacro _Velmora_Text1 QVTSetUserServiceLogonRightExt `${_ACCOUNT}` `${_RESULT}`
!macroend
!macro Velmora_WindowsFirewallAddApp _PROGRAM _DISPLAY_NAME _RESULT
  !insertmacro _Velmora_Text2 WindowsFirewallAddApp `${_PROGRAM}` `${_DISPLAY_NAME}` `${_RESULT}`
!macroend
!macro Velmora_WindowsFirewallRemoveApp _PROGRAM _RESULT
  !insertmacro _Velmora_Text1 WindowsFirewallRemoveApp `${_PROGRAM}` `${_RESULT}`
!macroend
!macro Velmora_WindowsFirewallAddRule _RULE _APPLICATION _DESCRIPTION _LOCAL_PORTS _RESULT
  Push `${_LOCAL_PORTS}`
  Push `${_DESCRIPTION}`
  Push `${_APPLICATION}`
  Push `${_RULE}`
  !insertmacro _Velmora_Call WindowsFirewallAddRule "m s, m s, m s, m s" `${_RESULT}`
!macroend
!macro Velmora_WindowsFirewallRemoveRule _RULE _RESULT
  !insertmacro _Velmora_Text1 WindowsFirewallRemoveRule `${_RULE}` `${_RESULT}`
!macroend
!macro Velmora_FileExists _PATH _RESULT
  !insertmacro _Velmora_Text1 FileExists `${_PATH}` `${_RESULT}`
!macroend
!macro Velmora_DirectoryExists _PATH _RESULT
  !insertmacro _Velmora_Text1 DirectoryExists `${_PATH}` `${_RESULT}`
!macroend
!macro Velmora_ProcessDirectoryCreateList _DIRECTORY_LIST _RESULT
  !insertmacro _Velmora_Text1 ProcessDirectoryCreateList `${_DIRECTORY_LIST}` `${_RESULT}`
!macroend
!macro Velmora_ProcessDirectoryCreateListExt _DIRECTORY_LIST _RESULT
  !insertmacro _Velmora_Text1 ProcessDirectoryCreateListExt `${_DIRECTORY_LIST}` `${_RESULT}`
!macroend
!macro Velmora_ProcessFileCopyList _COPY_LIST _DEFAULT_TARGET_DIR _RESULT
  !insertmacro _Velmora_Text2 ProcessFileCopyList `${_COPY_LIST}` `${_DEFAULT_TARGET_DIR}` `${_RESULT}`
!macroend
!macro Velmora_ProcessFileCopyListExt _COPY_LIST _DEFAULT_TARGET_DIR _RESULT
  !insertmacro _Velmora_Text2 ProcessFileCopyListExt `${_COPY_LIST}` `${_DEFAULT_TARGET_DIR}` `${_RESULT}`
!macroend
!macro Velmora_KillProcessesByPath _PROGRAM _CLEANUP_FLAG
  Push `${_CLEANUP_FLAG}`
  Push `${_PROGRAM}`
  !insertmacro _Velmora_CallVoid KillProcessesByPath "m s, i s"
!macroend
!macro Velmora_RegSvrDll _DLL _SYSTEM_FOLDER_FLAG _UNREGISTER_FLAG _RESULT
  Push `${_UNREGISTER_FLAG}`
  Push `${_SYSTEM_FOLDER_FLAG}`
  Push `${_DLL}`
  !insertmacro _Velmora_Call RegSvrDll "m s, i s, i s" `${_RESULT}`
!macroend
!macro Velmora_ShellExecNonElevated _PROGRAM _PARAMETERS _RESULT
  !insertmacro _Velmora_Text2 ShellExecNonElevated `${_PROGRAM}` `${_PARAMETERS}` `${_RESULT}`
!macroend
!macro Velmora_InitTavikInstallation _INSTALL_DIR _ENABLE_FLAG _RESULT
  !insertmacro _Velmora_TextInt InitTavikInstallation `${_INSTALL_DIR}` `${_ENABLE_FLAG}` `${_RESULT}`
!macroend
!macro Velmora_IsPreDueDate _YYYYMMDD _RESULT
  !insertmacro _Velmora_Text1 IsPreDueDate `${_YYYYMMDD}` `${_RESULT}`
!macroend
; end generated

; No account passes null for the account and its password: the service runs as LocalSystem.
; Quote a PROGRAM that holds a blank: `"$PROGRAMFILES\App\svc.exe" -run`.
!macro Velmora_CreateServiceExt _SERVICE _PROGRAM _DISPLAY _DEPENDENCIES _ACCOUNT _PASSWORD _RESULT
  !define _VELMORA_ID ${__COUNTER__}
  StrCmp `${_ACCOUNT}` "" _velmora_no_account_${_VELMORA_ID}
  StrCmpS `${_ACCOUNT}` "${VELMORA_NULL}" _velmora_no_account_${_VELMORA_ID}
  !insertmacro _Velmora_Text6 CreateServiceExt `${_SERVICE}` `${_PROGRAM}` `${_DISPLAY}` `${_DEPENDENCIES}` \
      `${_ACCOUNT}` `${_PASSWORD}` `${_RESULT}`
  Goto _velmora_done_${_VELMORA_ID}
  _velmora_no_account_${_VELMORA_ID}:
  Push `${_DEPENDENCIES}`
  Push `${_DISPLAY}`
  Push `${_PROGRAM}`
  Push `${_SERVICE}`
  !insertmacro _Velmora_Call CreateServiceExt "m s, m s, m s, m s, p 0, p 0" `${_RESULT}`
  _velmora_done_${_VELMORA_ID}:
  !undef _VELMORA_ID
!macroend

; Buffers
!macro Velmora_AppendTrailingSlash _PATH _SIZE _OUT
  !insertmacro _Velmora_BufferCall AppendTrailingSlash "p r0, i r2" "" `${_SIZE}` `${_PATH}` `${_OUT}` ""
!macroend
!macro Velmora_RemoveTrailingSlash _PATH _OUT
  !insertmacro _Velmora_BufferCall RemoveTrailingSlash "p r0" "" ${NSIS_MAX_STRLEN} `${_PATH}` `${_OUT}` ""
!macroend
!macro Velmora_GetWindowsSystemDirectory _SIZE _OUT _RESULT
  !insertmacro _Velmora_BufferCall GetWindowsSystemDirectory "p r0, i r2" "" `${_SIZE}` "" `${_OUT}` `${_RESULT}`
!macroend
!macro Velmora_GetFileVersionProductName _FILE _SIZE _OUT _RESULT
  !insertmacro _Velmora_BufferCall GetFileVersionProductName "m r1, p r0, i r2" `${_FILE}` `${_SIZE}` "" \
      `${_OUT}` `${_RESULT}`
!macroend
!macro Velmora_GetTavikDefaultProfileDataDir _DIR _SIZE _OUT _RESULT
  !insertmacro _Velmora_BufferCall GetTavikDefaultProfileDataDir "m r1, p r0, i r2" `${_DIR}` `${_SIZE}` "" \
      `${_OUT}` `${_RESULT}`
!macroend
!macro Velmora_GetTavikDefaultProfileDataDirExt _DIR _SIZE _OUT _RESULT
  !insertmacro _Velmora_BufferCall GetTavikDefaultProfileDataDirExt "m r1, p r0, i r2" `${_DIR}` `${_SIZE}` "" \
      `${_OUT}` `${_RESULT}`
!macroend
!macro Velmora_QVTSelectUserAccount _OWNER _SIZE _OUT _RESULT
  !insertmacro _Velmora_BufferCall QVTSelectUserAccount "p r1, p r0, i r2" `${_OWNER}` `${_SIZE}` "" \
      `${_OUT}` `${_RESULT}`
!macroend

; The service records
!macro Velmora_QVTQueryServiceConfig _SERVICE _PROGRAM _ACCOUNT _ACTIVE _RESULT
  Push `${_SERVICE}`
  System::Store "s"
  Pop $1
  System::Call '*(&m260, &m128, i) p .r0'
  System::Call '${VELMORA_DLL}::QVTQueryServiceConfig(m r1, p r0) i .r4'
  System::Call '*$0(&m260 .r1, &m128 .r2, i .r3)'
  System::Free $0
  Push $4
  Push $3
  Push $2
  Push $1
  System::Store "l"
  Pop ${_PROGRAM}
  Pop ${_ACCOUNT}
  Pop ${_ACTIVE}
  Pop ${_RESULT}
!macroend

; The texts of a service change, each in a block of its own ($5 to $9, 0 for ${VELMORA_NULL}); ARGS
; name them for the export ("p r0": the record of their addresses in $0).
!macro _Velmora_PopTextOrNull _VAR _SYSVAR
  Pop $2
  StrCpy ${_VAR} 0
  StrCmpS $2 "${VELMORA_NULL}" +2
  System::Call '*(&m${NSIS_MAX_STRLEN} r2) p .${_SYSVAR}'
!macroend
!macro _Velmora_FreeUnlessNull _REG
  StrCmp ${_REG} 0 +2
  System::Free ${_REG}
!macroend
!macro _Velmora_ServiceChange _FUNC _ARGS _SERVICE _PROGRAM _ACCOUNT _PASSWORD _DISPLAY _DEPENDENCIES _RESULT
  Push `${_DEPENDENCIES}`
  Push `${_DISPLAY}`
  Push `${_PASSWORD}`
  Push `${_ACCOUNT}`
  Push `${_PROGRAM}`
  Push `${_SERVICE}`
  System::Store "s"
  Pop $1
  !insertmacro _Velmora_PopTextOrNull $5 r5
  !insertmacro _Velmora_PopTextOrNull $6 r6
  !insertmacro _Velmora_PopTextOrNull $7 r7
  !insertmacro _Velmora_PopTextOrNull $8 r8
  !insertmacro _Velmora_PopTextOrNull $9 r9
  System::Call '*(p r5, p r6, p r7, p r8, p r9) p .r0'
  System::Call '${VELMORA_DLL}::${_FUNC}(m r1, ${_ARGS}) i .r4'
  System::Free $0
  !insertmacro _Velmora_FreeUnlessNull $5
  !insertmacro _Velmora_FreeUnlessNull $6
  !insertmacro _Velmora_FreeUnlessNull $7
  !insertmacro _Velmora_FreeUnlessNull $8
  !insertmacro _Velmora_FreeUnlessNull $9
  Push $4
  System::Store "l"
  Pop ${_RESULT}
!macroend
!macro Velmora_QVTChangeServiceConfig _SERVICE _PROGRAM _ACCOUNT _PASSWORD _DISPLAY _DEPENDENCIES _RESULT
  !insertmacro _Velmora_ServiceChange QVTChangeServiceConfig "p r0" `${_SERVICE}` `${_PROGRAM}` `${_ACCOUNT}` \
      `${_PASSWORD}` `${_DISPLAY}` `${_DEPENDENCIES}` `${_RESULT}`
!macroend
!macro Velmora_QVTChangeServiceConfigExt _SERVICE _PROGRAM _ACCOUNT _PASSWORD _DISPLAY _DEPENDENCIES _RESULT
  !insertmacro _Velmora_ServiceChange QVTChangeServiceConfigExt "p r5, p r6, p r7, p r8, p r9" `${_SERVICE}` \
      `${_PROGRAM}` `${_ACCOUNT}` `${_PASSWORD}` `${_DISPLAY}` `${_DEPENDENCIES}` `${_RESULT}`
!macroend

; generated by tools/gen_exports.py from include/velmora.h (defines): do not edit
!define Velmora_QVTStartService "!insertmacro Velmora_QVTStartService"
!define Velmora_QVTStopService "!insertmacro Velmora_QVTStopService"
!define Velmora_ControlTavikService "!insertmacro Velmora_ControlTavikService"
!define Velmora_CreateServiceExt "!insertmacro Velmora_CreateServiceExt"
!define Velmora_QVTQueryServiceConfig "!insertmacro Velmora_QVTQueryServiceConfig"
!define Velmora_QVTChangeServiceConfig "!insertmacro Velmora_QVTChangeServiceConfig"
!define Velmora_QVTChangeServiceConfigExt "!insertmacro Velmora_QVTChangeServiceConfigExt"
!define Velmora_QVTChangeServiceDescription "!insertmacro Velmora_QVTChangeServiceDescription"
!define Velmora_QVTChangeServiceDescriptionExt "!insertmacro Velmora_QVTChangeServiceDescriptionExt"
!define Velmora_QVTSetServiceDelayedAutoStart "!insertmacro Velmora_QVTSetServiceDelayedAutoStart"
!define Velmora_QVTDeleteService "!insertmacro Velmora_QVTDeleteService"
!define Velmora_QVTSetUserServiceLogonRight "!insertmacro Velmora_QVTSetUserServiceLogonRight"
!define Velmora_QVTSetUserServiceLogonRightExt "!insertmacro Velmora_QVTSetUserServiceLogonRightExt"
!define Velmora_QVTSelectUserAccount "!insertmacro Velmora_QVTSelectUserAccount"
!define Velmora_WindowsFirewallAddApp "!insertmacro Velmora_WindowsFirewallAddApp"
!define Velmora_WindowsFirewallRemoveApp "!insertmacro Velmora_WindowsFirewallRemoveApp"
!define Velmora_WindowsFirewallAddRule "!insertmacro Velmora_WindowsFirewallAddRule"
!define Velmora_WindowsFirewallRemoveRule "!insertmacro Velmora_WindowsFirewallRemoveRule"
!define Velmora_AppendTrailingSlash "!insertmacro Velmora_AppendTrailingSlash"
!define Velmora_RemoveTrailingSlash "!insertmacro Velmora_RemoveTrailingSlash"
!define Velmora_FileExists "!insertmacro Velmora_FileExists"
!define Velmora_DirectoryExists "!insertmacro Velmora_DirectoryExists"
!define Velmora_GetWindowsSystemDirectory "!insertmacro Velmora_GetWindowsSystemDirectory"
!define Velmora_GetFileVersionProductName "!insertmacro Velmora_GetFileVersionProductName"
!define Velmora_ProcessDirectoryCreateList "!insertmacro Velmora_ProcessDirectoryCreateList"
!define Velmora_ProcessDirectoryCreateListExt "!insertmacro Velmora_ProcessDirectoryCreateListExt"
!define Velmora_ProcessFileCopyList "!insertmacro Velmora_ProcessFileCopyList"
!define Velmora_ProcessFileCopyListExt "!insertmacro Velmora_ProcessFileCopyListExt"
!define Velmora_KillProcessesByPath "!insertmacro Velmora_KillProcessesByPath"
!define Velmora_RegSvrDll "!insertmacro Velmora_RegSvrDll"
!define Velmora_ShellExecNonElevated "!insertmacro Velmora_ShellExecNonElevated"
!define Velmora_InitTavikInstallation "!insertmacro Velmora_InitTavikInstallation"
!define Velmora_GetTavikDefaultProfileDataDir "!insertmacro Velmora_GetTavikDefaultProfileDataDir"
!define Velmora_GetTavikDefaultProfileDataDirExt "!insertmacro Velmora_GetTavikDefaultProfileDataDirExt"
!define Velmora_IsPreDueDate "!insertmacro Velmora_IsPreDueDate"
; end generated

!endif ; VELMORA_NSH

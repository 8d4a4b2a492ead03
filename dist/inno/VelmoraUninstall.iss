// VelmoraUninstall.iss: the direct calls of Velmora.dll that an uninstaller needs, for Inno Setup 6
// scripts (Pascal Script): end the programs, stop and delete the service, take the firewall entries
// and the registrations away.
//
// The uninstaller has no [Files] to extract the DLL from ("files:" in Velmora.iss serves Setup only),
// so these declarations load the copy that Setup installed into the application directory:
//   [Files]
//   Source: "Velmora.dll"; DestDir: "{app}"
//
//   [Code]
//   #include "Velmora.iss"
//   #include "VelmoraUninstall.iss"
//
//   procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
//   begin
//     if CurUninstallStep = usUninstall then
//     begin
//       Velmora_U_KillProcessesByPath(ExpandConstant('{app}\TaVik.exe'), 1);
//       Velmora_U_QVTStopService('TaVikSvc');
//       Velmora_U_QVTDeleteService('TaVikSvc');
//       Velmora_U_Unload;
//     end;
//   end;
//
// usUninstall comes before the uninstaller deletes the installed files. Velmora_U_Unload unloads the
// DLL (Inno's UnloadDLL on the path of these declarations), after which the uninstaller can delete
// {app}\Velmora.dll; without it the file stays behind, held by the uninstaller's process. A later
// Velmora_U_ call loads the DLL again.
//
// The names are Velmora_U_<export>, so that a script includes this file beside Velmora.iss. The
// declarations are "uninstallonly": calling one during Setup raises an exception. They are
// "delayload": the DLL is loaded at the first call, and a missing {app}\Velmora.dll raises an
// exception there (catch it with try/except) instead of stopping the uninstaller's script at its
// start. The parameters and results are those of Velmora.iss and include/velmora.h; texts are
// AnsiString.

// Services
function Velmora_U_QVTStopService(ServiceName: AnsiString): Integer;
  external 'QVTStopService@{app}\Velmora.dll stdcall uninstallonly delayload';
// Start nonzero: start, 0: stop.
function Velmora_U_ControlTavikService(ServiceName: AnsiString; Start: Integer): Integer;
  external 'ControlTavikService@{app}\Velmora.dll stdcall uninstallonly delayload';
function Velmora_U_QVTDeleteService(ServiceName: AnsiString): Integer;
  external 'QVTDeleteService@{app}\Velmora.dll stdcall uninstallonly delayload';

// Firewall
function Velmora_U_WindowsFirewallRemoveApp(ImagePath: AnsiString): Integer;
  external 'WindowsFirewallRemoveApp@{app}\Velmora.dll stdcall uninstallonly delayload';
function Velmora_U_WindowsFirewallRemoveRule(RuleName: AnsiString): Integer;
  external 'WindowsFirewallRemoveRule@{app}\Velmora.dll stdcall uninstallonly delayload';

// Processes and registration
procedure Velmora_U_KillProcessesByPath(ProgramPath: AnsiString; CleanUpNotificationArea: Integer);
  external 'KillProcessesByPath@{app}\Velmora.dll stdcall uninstallonly delayload';
// Unregister 1 to take a registration away. The registration tool's exit code (0 success), or 10 when
// it could not be run.
function Velmora_U_RegSvrDll(DllPath: AnsiString; NativeSystemFolder: Integer; Unregister: Integer): Integer;
  external 'RegSvrDll@{app}\Velmora.dll stdcall uninstallonly delayload';

// UnloadDLL needs the path exactly as the declarations name it, constants expanded.
procedure Velmora_U_Unload;
begin
  UnloadDLL(ExpandConstant('{app}\Velmora.dll'));
end;

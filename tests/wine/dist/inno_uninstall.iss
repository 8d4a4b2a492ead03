; An installer with both Inno includes in one script: Setup (dist/inno/Velmora.iss) installs into
; WORK\app, creates and starts the service VelmoraInnoUSvc from there and registers the COM server;
; the uninstaller (dist/inno/VelmoraUninstall.iss) calls every declaration of its include, writes each
; result, one "label: value" line, to WORK\uninstall.txt and unloads the DLL before the files go.
; inno_kit.sh compares the file with inno_uninstall_expected.txt and checks from outside that the
; service is gone, that the program started from WORK\app has ended and that Velmora.dll was deleted.
; In a 64-bit prefix the installation runs in 64-bit install mode; Setup writes to WORK\paths.txt
; what Inno's FileExists and the DLL's see of the system folders (marker files put there by inno_kit.sh).
; ISCC /I<dist\inno> /DDLL=<dir>\Velmora.dll /DWORK=C:\... /O<dir> /Finno_uninstall inno_uninstall.iss
; WORK holds testsvc.exe, Sleeper.exe and comserver.dll.

[Setup]
AppName=Velmora Inno uninstall kit
AppVersion=1.0
DefaultDirName={#WORK}\app
DisableDirPage=yes
PrivilegesRequired=admin
ArchitecturesInstallIn64BitMode=x64compatible
OutputBaseFilename=inno_uninstall

[Files]
; One entry serves both: Setup's "files:" declarations extract it, the uninstaller's load it from {app}.
Source: "{#DLL}"; DestDir: "{app}"
Source: "{#WORK}\testsvc.exe"; DestDir: "{app}"
Source: "{#WORK}\Sleeper.exe"; DestDir: "{app}"
Source: "{#WORK}\comserver.dll"; DestDir: "{app}"

[Code]
#include "Velmora.iss"
#include "VelmoraUninstall.iss"

const
  Work = '{#WORK}';
  Service = 'VelmoraInnoUSvc';
  Marker = 'velmora_inno_marker.txt';

procedure Put(const FileName, Name, Value: String);
begin
  SaveStringToFile(Work + '\' + FileName, Name + ': ' + Value + #13#10, True);
end;

// Inno's own FileExists, then the DLL's, of DIR\Marker.
procedure Seen(const Name, Dir: String);
begin
  Put('paths.txt', Name, IntToStr(Ord(FileExists(Dir + '\' + Marker))) + ' ' +
    IntToStr(Velmora_FileExists(Dir + '\' + Marker)));
end;

procedure CurStepChanged(CurStep: TSetupStep);
var
  App: String;
begin
  if CurStep <> ssPostInstall then
    Exit;
  App := ExpandConstant('{app}');
  Put('uninstall.txt', 'CreateServiceExt', IntToStr(Velmora_CreateServiceExt(Service, App + '\testsvc.exe',
    'Velmora Inno uninstall', '', '', '')));
  Put('uninstall.txt', 'QVTStartService', IntToStr(Velmora_QVTStartService(Service)));
  Put('uninstall.txt', 'RegSvrDll register', IntToStr(Velmora_RegSvrDll(App + '\comserver.dll', 0, 0)));
  Velmora_WindowsFirewallAddApp(App + '\Sleeper.exe', 'Velmora Inno uninstall');
  Velmora_WindowsFirewallAddRule('Velmora Inno uninstall rule', App + '\Sleeper.exe', 'a rule', '65011');
  try
    Velmora_U_QVTDeleteService(Service);
    Put('uninstall.txt', 'an uninstall declaration during Setup', 'called');
  except
    Put('uninstall.txt', 'an uninstall declaration during Setup', 'exception');
  end;
  // The marker lies in the native system folder and in the native Program Files; "32-bit" names one
  // in SysWOW64 only.
  Put('paths.txt', '64-bit install mode', IntToStr(Ord(Is64BitInstallMode)));
  Seen('{sys}', ExpandConstant('{sys}'));
  Seen('{sysnative}', ExpandConstant('{sysnative}'));
  Seen('{syswow64}', ExpandConstant('{syswow64}'));
  Seen('{commonpf}', ExpandConstant('{commonpf}'));
  Put('paths.txt', '{sys} 32-bit', IntToStr(Ord(FileExists(ExpandConstant('{sys}\32-bit ' + Marker)))) + ' ' +
    IntToStr(Velmora_FileExists(ExpandConstant('{sys}\32-bit ' + Marker))));
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
var
  App, First: String;
begin
  if CurUninstallStep <> usUninstall then
    Exit;
  App := ExpandConstant('{app}');
  // inno_kit.sh checks that the program it started from {app} has ended.
  Velmora_U_KillProcessesByPath(App + '\Sleeper.exe', 0);
  Put('uninstall.txt', 'KillProcessesByPath', 'called');
  Put('uninstall.txt', 'ControlTavikService stop, running', IntToStr(Velmora_U_ControlTavikService(Service, 0)));
  Put('uninstall.txt', 'ControlTavikService stop, stopped', IntToStr(Velmora_U_ControlTavikService(Service, 0)));
  Put('uninstall.txt', 'QVTStopService, stopped', IntToStr(Velmora_U_QVTStopService(Service)));
  First := IntToStr(Velmora_U_QVTDeleteService(Service));
  Put('uninstall.txt', 'QVTDeleteService, again', First + ' ' + IntToStr(Velmora_U_QVTDeleteService(Service)));
  Put('uninstall.txt', 'RegSvrDll unregister', IntToStr(Velmora_U_RegSvrDll(App + '\comserver.dll', 0, 1)) + ' ' +
    IntToStr(Ord(FileExists(App + '\comserver.dll.unregistered'))));
  // Wine's firewall objects only stub the lists: the calls show that the declarations reach the exports.
  Velmora_U_WindowsFirewallRemoveApp(App + '\Sleeper.exe');
  Velmora_U_WindowsFirewallRemoveRule('Velmora Inno uninstall rule');
  Put('uninstall.txt', 'Firewall', 'called');
  Velmora_U_Unload;
  Put('uninstall.txt', 'done', 'all calls returned, the DLL unloaded');
end;

; An installer that calls the direct-call exports of Velmora.dll through dist/inno/Velmora.iss and
; writes each result, one "label: value" line, to WORK\results.txt; inno_kit.sh compares the file with
; inno_expected.txt and checks the effects that only the outside can see.
; ISCC /I<dist\inno> /DDLL=<dir>\Velmora.dll /DWORK=C:\... /O<dir> /Finno_kit inno_kit.iss
; WORK holds the helper programs (testsvc.exe, versioned.dll, comserver.dll, marker.exe), the
; versions file install\tavik_versions.ini with "InstallName=INNO_KIT_ID", and the default profile's
; configuration file of that id, whose data directory is WORK\data.

[Setup]
AppName=Velmora Inno kit
AppVersion=1.0
CreateAppDir=no
Uninstallable=no
PrivilegesRequired=admin
OutputBaseFilename=inno_kit

[Files]
Source: "{#DLL}"; Flags: dontcopy

[Code]
#include "Velmora.iss"

const
  Work = '{#WORK}';
  Service = 'VelmoraInnoSvc';
  ServiceKey = 'SYSTEM\CurrentControlSet\Services\VelmoraInnoSvc';

procedure Put(const Name, Value: String);
begin
  SaveStringToFile(Work + '\results.txt', Name + ': ' + Value + #13#10, True);
end;

function Reg(const Value: String): String;
begin
  if not RegQueryStringValue(HKLM, ServiceKey, Value, Result) then
    Result := '(none)';
end;

procedure Paths;
var
  Text: String;
begin
  Put('AppendTrailingSlash C:\dir 8', Velmora_AppendTrailingSlash_Text('C:\dir', 8));
  Put('AppendTrailingSlash C:\dir 7', Velmora_AppendTrailingSlash_Text('C:\dir', 7));
  Put('AppendTrailingSlash C:\dir 4, the text cut to fit', Velmora_AppendTrailingSlash_Text('C:\dir', 4));
  Put('RemoveTrailingSlash C:\dir\\', Velmora_RemoveTrailingSlash_Text('C:\dir\\'));
  Put('FileExists the DLL', IntToStr(Velmora_FileExists(ExpandConstant('{tmp}\Velmora.dll'))));
  Put('FileExists a directory', IntToStr(Velmora_FileExists(Work)));
  Put('FileExists null', IntToStr(Velmora_FileExists('')));
  Put('DirectoryExists WORK\', IntToStr(Velmora_DirectoryExists(Work + '\')));
  Put('DirectoryExists missing', IntToStr(Velmora_DirectoryExists(Work + '\missing')));
  Put('GetWindowsSystemDirectory 260', IntToStr(Velmora_GetWindowsSystemDirectory_Text(260, Text)) + ' ' + Text);
  Put('GetWindowsSystemDirectory 4', IntToStr(Velmora_GetWindowsSystemDirectory_Text(4, Text)));
  Put('GetWindowsSystemDirectory 5000', IntToStr(Velmora_GetWindowsSystemDirectory_Text(5000, Text)) + ' ' + Text);
  Put('GetFileVersionProductName 64',
    IntToStr(Velmora_GetFileVersionProductName_Text(Work + '\versioned.dll', 64, Text)) + ' ' + Text);
  Put('GetFileVersionProductName 8',
    IntToStr(Velmora_GetFileVersionProductName_Text(Work + '\versioned.dll', 8, Text)));
end;

procedure Lists;
begin
  Put('ProcessDirectoryCreateList',
    IntToStr(Velmora_ProcessDirectoryCreateList(Work + '\made\a| ' + Work + '\made\b\c |')) + ' ' +
    IntToStr(Velmora_DirectoryExists(Work + '\made\b\c')));
  Put('ProcessDirectoryCreateListExt with an empty entry',
    IntToStr(Velmora_ProcessDirectoryCreateListExt(Work + '\made\d||' + Work + '\made\e')) + ' ' +
    IntToStr(Velmora_DirectoryExists(Work + '\made\e')));
  Put('ProcessFileCopyList',
    IntToStr(Velmora_ProcessFileCopyList(Work + '\versioned.dll>' + Work + '\copies\|' + Work + '\marker.exe',
      Work + '\copies\default')) + ' ' +
    IntToStr(Velmora_FileExists(Work + '\copies\versioned.dll')) + ' ' +
    IntToStr(Velmora_FileExists(Work + '\copies\default\marker.exe')));
  Put('ProcessFileCopyListExt of a missing file',
    IntToStr(Velmora_ProcessFileCopyListExt(Work + '\missing.txt', Work + '\copies')));
end;

function Query(const Name: String): String;
var
  ProgramPath, AccountName: String;
  IsActive: Cardinal;
  Found: Integer;
begin
  Found := Velmora_QVTQueryServiceConfig_Fields(Name, ProgramPath, AccountName, IsActive);
  Result := IntToStr(Found) + ' [' + ProgramPath + '] [' + AccountName + '] ' + IntToStr(IsActive);
end;

procedure Services;
var
  Change: TVelmoraServiceConfigChange;
  Description, First: String;
begin
  Put('CreateServiceExt', IntToStr(Velmora_CreateServiceExt(Service, Work + '\testsvc.exe', 'Velmora Inno',
    '', '', '')));
  Put('CreateServiceExt again', IntToStr(Velmora_CreateServiceExt(Service, Work + '\testsvc.exe',
    'Velmora Inno', '', '', '')));
  Put('QVTQueryServiceConfig stopped', Query(Service));
  // The fields left empty are null: account, password and dependencies stay as they are.
  Change.ProgramPath := Work + '\testsvc.exe';
  Change.DisplayName := 'Velmora Inno 2';
  Put('QVTChangeServiceConfig', IntToStr(Velmora_QVTChangeServiceConfig(Service, Change)) +
    ' [' + Reg('DisplayName') + '] [' + Reg('ImagePath') + ']');
  Put('QVTChangeServiceConfigExt', IntToStr(Velmora_QVTChangeServiceConfigExt(Service, '', '', '',
    'Velmora Inno 3', '')) + ' [' + Reg('DisplayName') + ']');
  Put('QVTChangeServiceDescription', IntToStr(Velmora_QVTChangeServiceDescription(Service,
    'first description')) + ' [' + Reg('Description') + ']');
  Put('QVTChangeServiceDescriptionExt', IntToStr(Velmora_QVTChangeServiceDescriptionExt(Service,
    'second description')) + ' [' + Reg('Description') + ']');
  // A character of the ANSI code page (1252) beyond ASCII arrives as itself.
  Description := 'Dienst f' + #$00FC + 'r Tests';
  First := IntToStr(Velmora_QVTChangeServiceDescription(Service, Description));
  if Reg('Description') = Description then
    Put('QVTChangeServiceDescription, u with diaeresis', First + ' same')
  else
    Put('QVTChangeServiceDescription, u with diaeresis', First + ' different');
  // An empty AnsiString is null, which the export refuses; Velmora_EmptyText clears the description.
  First := IntToStr(Velmora_QVTChangeServiceDescription(Service, ''));
  Put('QVTChangeServiceDescription null, empty text', First + ' ' +
    IntToStr(Velmora_QVTChangeServiceDescription(Service, Velmora_EmptyText)) + ' [' + Reg('Description') + ']');
  // Wine rejects delayed automatic start: the call only shows that the declaration reaches the export.
  Velmora_QVTSetServiceDelayedAutoStart(Service);
  Put('QVTSetServiceDelayedAutoStart', 'called (Wine rejects delayed automatic start)');
  First := IntToStr(Velmora_QVTStartService(Service));
  Put('QVTStartService', First + ' ' + Query(Service));
  Put('ControlTavikService start, running', IntToStr(Velmora_ControlTavikService(Service, 1)));
  First := IntToStr(Velmora_QVTStopService(Service));
  Put('QVTStopService', First + ' ' + Query(Service));
  Put('ControlTavikService start, stopped', IntToStr(Velmora_ControlTavikService(Service, 1)));
  Put('ControlTavikService stop, running', IntToStr(Velmora_ControlTavikService(Service, 0)));
  First := IntToStr(Velmora_QVTDeleteService(Service));
  Put('QVTDeleteService, again', First + ' ' + IntToStr(Velmora_QVTDeleteService(Service)));
  // An account given is passed as it is.
  First := IntToStr(Velmora_CreateServiceExt(Service + '2', Work + '\testsvc.exe', 'Velmora Inno other', '',
    'NT AUTHORITY\LocalService', ''));
  Put('CreateServiceExt with an account', First + ' ' + Query(Service + '2') + ' ' +
    IntToStr(Velmora_QVTDeleteService(Service + '2')));
end;

procedure Accounts;
var
  Account: String;
begin
  // A name that the account lookup cannot resolve. Wine's object picker returns Cancel at once, so
  // only the picker's cancel path runs here.
  Put('QVTSetUserServiceLogonRight, Ext, unknown account',
    IntToStr(Velmora_QVTSetUserServiceLogonRight('velmora-no-such-account')) + ' ' +
    IntToStr(Velmora_QVTSetUserServiceLogonRightExt('velmora-no-such-account')));
  Put('QVTSelectUserAccount cancelled',
    IntToStr(Velmora_QVTSelectUserAccount_Text(WizardForm.Handle, 64, Account)) + ' [' + Account + ']');
end;

procedure Firewall;
begin
  // Wine's firewall objects only stub the lists, so the calls show only that the declarations reach
  // the exports.
  Velmora_WindowsFirewallAddApp(Work + '\marker.exe', 'Velmora Inno');
  Velmora_WindowsFirewallRemoveApp(Work + '\marker.exe');
  Velmora_WindowsFirewallAddRule('Velmora Inno rule', Work + '\marker.exe', 'a rule', '65010');
  Velmora_WindowsFirewallRemoveRule('Velmora Inno rule');
  Put('Firewall', 'called (Wine stubs the firewall lists)');
end;

procedure Processes;
var
  Started, Tries: Integer;
  Launched: String;
begin
  // inno_kit.sh checks that the sleeper it started has ended.
  Velmora_KillProcessesByPath(Work + '\Sleeper.exe', 0);
  Put('RegSvrDll register', IntToStr(Velmora_RegSvrDll(Work + '\comserver.dll', 0, 0)) + ' ' +
    IntToStr(Velmora_FileExists(Work + '\comserver.dll.registered')));
  Put('RegSvrDll unregister', IntToStr(Velmora_RegSvrDll(Work + '\comserver.dll', 0, 1)) + ' ' +
    IntToStr(Velmora_FileExists(Work + '\comserver.dll.unregistered')));
  Put('RegSvrDll with a quote', IntToStr(Velmora_RegSvrDll(Work + '\a"b.dll', 0, 0)));
  // The unelevated launch (Wine has no shell window: the fallback starts it); not waited for.
  Launched := IntToStr(Velmora_ShellExecNonElevated(Work + '\marker.exe', Work + '\started.txt'));
  Started := 0;
  for Tries := 1 to 100 do
  begin
    Started := Velmora_FileExists(Work + '\started.txt');
    if Started = 1 then
      Break;
    Sleep(100);
  end;
  Put('ShellExecNonElevated', Launched + ' ' + IntToStr(Started));
  Put('ShellExecNonElevated without a program', IntToStr(Velmora_ShellExecNonElevated('', 'x')));
end;

procedure ProductState;
var
  Text, Line: String;
begin
  Line := IntToStr(Velmora_InitTavikInstallation(Work + '\install', 0)) + ' ' +
    IntToStr(Velmora_InitTavikInstallation('', 1)) + ' ' +
    IntToStr(Velmora_InitTavikInstallation(Work + '\missing', 1)) + ' ' +
    IntToStr(Velmora_InitTavikInstallation(Work + '\install', 1));
  Put('InitTavikInstallation disabled, null, missing, moved',
    Line + ' [' + GetIniString('Settings', 'InstallId', '', Work + '\install\tavik_versions.ini') + ']');
  Put('GetTavikDefaultProfileDataDir',
    IntToStr(Velmora_GetTavikDefaultProfileDataDir_Text(Work + '\install', 260, Text)) + ' [' + Text + ']');
  Put('GetTavikDefaultProfileDataDirExt',
    IntToStr(Velmora_GetTavikDefaultProfileDataDirExt_Text(Work + '\install', 260, Text)) + ' [' + Text + ']');
  Put('GetTavikDefaultProfileDataDirExt missing',
    IntToStr(Velmora_GetTavikDefaultProfileDataDirExt_Text(Work + '\missing', 260, Text)));
  Put('IsPreDueDate ahead, past, malformed', IntToStr(Velmora_IsPreDueDate('20991231')) + ' ' +
    IntToStr(Velmora_IsPreDueDate('20000101')) + ' ' + IntToStr(Velmora_IsPreDueDate('2099')));
end;

procedure CurStepChanged(CurStep: TSetupStep);
begin
  if CurStep <> ssPostInstall then
    Exit;
  Paths;
  Lists;
  Services;
  Accounts;
  Firewall;
  Processes;
  ProductState;
  Put('done', 'all calls returned');
end;

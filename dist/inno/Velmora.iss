// Velmora.iss: the 35 direct-call exports of Velmora.dll for Inno Setup 6 scripts (Pascal Script).
//
// Setting up
//   [Files]
//   Source: "Velmora.dll"; Flags: dontcopy
//
//   [Code]
//   #include "Velmora.iss"
//   ...
//     if Velmora_QVTStartService('TaVikSvc') = 0 then ...
//
// Setup extracts the DLL into its temporary directory ({tmp}) as it starts and loads it at the first
// call (delayload); the DLL is deleted with that directory when Setup ends. "files:" serves Setup
// only: the uninstaller cannot call these declarations. Setup of Inno Setup 6 is a 32-bit program,
// so the 32-bit DLL loads in it on 64-bit Windows too. ISCC finds the include beside the script or on
// its include path (/I<dir>).
//
// Declarations: every export is declared as Velmora_<export>, with the parameters and the result of
// include/velmora.h; the results are the exports' own (docs/exports.md): 1/0 for TRUE/FALSE, 0/1 for
// the inverted Ext twins.
//   const char*  AnsiString: Setup converts the text to the system's ANSI code page, which the DLL
//                expects (a String parameter would pass UTF-16). A character that the code page lacks
//                arrives as '?'.
//   int          Integer    DWORD, UINT  Cardinal    BOOL  Integer    HWND  HWND
//   records      var TVelmoraServiceConfig, var TVelmoraServiceConfigChange (below)
// Null and empty: Setup passes an empty AnsiString as a null pointer. Velmora_EmptyText passes an
// empty text instead. The two differ for the password of Velmora_CreateServiceExt and of the
// configuration change (null leaves the password alone, an empty text sets an empty one), for the
// description of Velmora_QVTChangeServiceDescription(Ext) (null fails, an empty text clears it) and
// for the directory of Velmora_InitTavikInstallation (null: 1, nothing done).
//
// Writable buffers: the raw declarations of the exports that write text take a block that the caller
// must own (SetLength on a variable of its own). The wrappers do that and give back Pascal strings:
//   Velmora_AppendTrailingSlash_Text(Path, Size): String        Path cut to Size - 1 bytes first
//   Velmora_RemoveTrailingSlash_Text(Path): String
//   Velmora_GetWindowsSystemDirectory_Text(Size, var Directory): Integer
//   Velmora_GetFileVersionProductName_Text(FilePath, Size, var ProductName): Integer
//   Velmora_GetTavikDefaultProfileDataDir_Text(InstallDir, Size, var DataDir): Integer
//   Velmora_GetTavikDefaultProfileDataDirExt_Text(InstallDir, Size, var DataDir): Integer
//   Velmora_QVTSelectUserAccount_Text(Owner, Size, var Account): Integer    Owner: WizardForm.Handle or 0
//   Velmora_QVTQueryServiceConfig_Fields(ServiceName, var ProgramPath, var AccountName, var IsActive): Integer
// SIZE is the buffer's size in bytes, its terminator included (below 1 it is taken as 1); an output
// is the buffer's text up to its terminator, whatever the result.
// Velmora_QVTChangeServiceConfig takes a TVelmoraServiceConfigChange filled by the caller; a field
// left empty is null and leaves its item unchanged.

type
  // QVTServiceConfig of include/velmora.h, 392 bytes, filled by Velmora_QVTQueryServiceConfig.
  TVelmoraServiceConfig = record
    ProgramPath: array[0..259] of AnsiChar;
    AccountName: array[0..127] of AnsiChar;
    IsActive: Cardinal;
  end;
  // QVTServiceConfigChange: five text pointers, read by Velmora_QVTChangeServiceConfig.
  TVelmoraServiceConfigChange = record
    ProgramPath: AnsiString;
    AccountName: AnsiString;
    Password: AnsiString;
    DisplayName: AnsiString;
    Dependencies: AnsiString;
  end;

const
  Velmora_EmptyText = #0;

// Services
function Velmora_QVTStartService(ServiceName: AnsiString): Integer;
  external 'QVTStartService@files:Velmora.dll stdcall delayload';
function Velmora_QVTStopService(ServiceName: AnsiString): Integer;
  external 'QVTStopService@files:Velmora.dll stdcall delayload';
// Start nonzero: start, 0: stop.
function Velmora_ControlTavikService(ServiceName: AnsiString; Start: Integer): Integer;
  external 'ControlTavikService@files:Velmora.dll stdcall delayload';
// 0 or the Windows error code of the failed step; an empty Account (null) runs it as LocalSystem.
// Quote a ProgramPath that holds a blank: '"C:\Program Files\App\svc.exe" -run'.
function Velmora_CreateServiceExt(ServiceName: AnsiString; ProgramPath: AnsiString; DisplayName: AnsiString;
  Dependencies: AnsiString; Account: AnsiString; Password: AnsiString): Cardinal;
  external 'CreateServiceExt@files:Velmora.dll stdcall delayload';
function Velmora_QVTQueryServiceConfig(ServiceName: AnsiString; var Config: TVelmoraServiceConfig): Integer;
  external 'QVTQueryServiceConfig@files:Velmora.dll stdcall delayload';
function Velmora_QVTChangeServiceConfig(ServiceName: AnsiString;
  var Change: TVelmoraServiceConfigChange): Integer;
  external 'QVTChangeServiceConfig@files:Velmora.dll stdcall delayload';
function Velmora_QVTChangeServiceConfigExt(ServiceName: AnsiString; ProgramPath: AnsiString;
  AccountName: AnsiString; Password: AnsiString; DisplayName: AnsiString; Dependencies: AnsiString): Integer;
  external 'QVTChangeServiceConfigExt@files:Velmora.dll stdcall delayload';
function Velmora_QVTChangeServiceDescription(ServiceName: AnsiString; Description: AnsiString): Integer;
  external 'QVTChangeServiceDescription@files:Velmora.dll stdcall delayload';
function Velmora_QVTChangeServiceDescriptionExt(ServiceName: AnsiString; Description: AnsiString): Integer;
  external 'QVTChangeServiceDescriptionExt@files:Velmora.dll stdcall delayload';
function Velmora_QVTSetServiceDelayedAutoStart(ServiceName: AnsiString): Integer;
  external 'QVTSetServiceDelayedAutoStart@files:Velmora.dll stdcall delayload';
function Velmora_QVTDeleteService(ServiceName: AnsiString): Integer;
  external 'QVTDeleteService@files:Velmora.dll stdcall delayload';

// Service accounts
// 0 failure, 1 granted, 2 already held.
function Velmora_QVTSetUserServiceLogonRight(AccountName: AnsiString): Integer;
  external 'QVTSetUserServiceLogonRight@files:Velmora.dll stdcall delayload';
function Velmora_QVTSetUserServiceLogonRightExt(AccountName: AnsiString): Integer;
  external 'QVTSetUserServiceLogonRightExt@files:Velmora.dll stdcall delayload';
function Velmora_QVTSelectUserAccount(Owner: HWND; Buffer: AnsiString; Size: Integer): Integer;
  external 'QVTSelectUserAccount@files:Velmora.dll stdcall delayload';

// Firewall
function Velmora_WindowsFirewallAddApp(ImagePath: AnsiString; DisplayName: AnsiString): Integer;
  external 'WindowsFirewallAddApp@files:Velmora.dll stdcall delayload';
function Velmora_WindowsFirewallRemoveApp(ImagePath: AnsiString): Integer;
  external 'WindowsFirewallRemoveApp@files:Velmora.dll stdcall delayload';
function Velmora_WindowsFirewallAddRule(RuleName: AnsiString; ApplicationPath: AnsiString;
  Description: AnsiString; LocalPorts: AnsiString): Integer;
  external 'WindowsFirewallAddRule@files:Velmora.dll stdcall delayload';
function Velmora_WindowsFirewallRemoveRule(RuleName: AnsiString): Integer;
  external 'WindowsFirewallRemoveRule@files:Velmora.dll stdcall delayload';

// Files and lists
procedure Velmora_AppendTrailingSlash(Path: AnsiString; Size: Integer);
  external 'AppendTrailingSlash@files:Velmora.dll stdcall delayload';
procedure Velmora_RemoveTrailingSlash(Path: AnsiString);
  external 'RemoveTrailingSlash@files:Velmora.dll stdcall delayload';
function Velmora_FileExists(Path: AnsiString): Integer;
  external 'FileExists@files:Velmora.dll stdcall delayload';
function Velmora_DirectoryExists(Path: AnsiString): Integer;
  external 'DirectoryExists@files:Velmora.dll stdcall delayload';
function Velmora_GetWindowsSystemDirectory(Buffer: AnsiString; Size: Integer): Integer;
  external 'GetWindowsSystemDirectory@files:Velmora.dll stdcall delayload';
function Velmora_GetFileVersionProductName(FilePath: AnsiString; Buffer: AnsiString; Size: Integer): Integer;
  external 'GetFileVersionProductName@files:Velmora.dll stdcall delayload';
// The lists: entries separated by '|'; a copy entry is 'source>target' or 'source' (into the default
// directory).
function Velmora_ProcessDirectoryCreateList(DirectoryList: AnsiString): Integer;
  external 'ProcessDirectoryCreateList@files:Velmora.dll stdcall delayload';
function Velmora_ProcessDirectoryCreateListExt(DirectoryList: AnsiString): Integer;
  external 'ProcessDirectoryCreateListExt@files:Velmora.dll stdcall delayload';
function Velmora_ProcessFileCopyList(CopyList: AnsiString; DefaultTargetDir: AnsiString): Integer;
  external 'ProcessFileCopyList@files:Velmora.dll stdcall delayload';
function Velmora_ProcessFileCopyListExt(CopyList: AnsiString; DefaultTargetDir: AnsiString): Integer;
  external 'ProcessFileCopyListExt@files:Velmora.dll stdcall delayload';

// Processes and registration
procedure Velmora_KillProcessesByPath(ProgramPath: AnsiString; CleanUpNotificationArea: Integer);
  external 'KillProcessesByPath@files:Velmora.dll stdcall delayload';
// The registration tool's exit code (0 success), or 10 when it could not be run.
function Velmora_RegSvrDll(DllPath: AnsiString; NativeSystemFolder: Integer; Unregister: Integer): Integer;
  external 'RegSvrDll@files:Velmora.dll stdcall delayload';
function Velmora_ShellExecNonElevated(ProgramPath: AnsiString; Parameters: AnsiString): Integer;
  external 'ShellExecNonElevated@files:Velmora.dll stdcall delayload';

// Product state
// 0 the id is present, 1 nothing done, 2 no such directory, 3 the versions file not written.
function Velmora_InitTavikInstallation(InstallDir: AnsiString; Enable: Integer): Integer;
  external 'InitTavikInstallation@files:Velmora.dll stdcall delayload';
function Velmora_GetTavikDefaultProfileDataDir(InstallDir: AnsiString; Buffer: AnsiString;
  Size: Integer): Integer;
  external 'GetTavikDefaultProfileDataDir@files:Velmora.dll stdcall delayload';
function Velmora_GetTavikDefaultProfileDataDirExt(InstallDir: AnsiString; Buffer: AnsiString;
  Size: Integer): Integer;
  external 'GetTavikDefaultProfileDataDirExt@files:Velmora.dll stdcall delayload';
// DueDate: eight digits, YYYYMMDD.
function Velmora_IsPreDueDate(DueDate: AnsiString): Integer;
  external 'IsPreDueDate@files:Velmora.dll stdcall delayload';

// A block of Size bytes (at least 1) of its own, holding Text cut to Size - 1 bytes, the rest NULs.
function _Velmora_Block(const Text: AnsiString; Size: Integer): AnsiString;
var
  I, Kept: Integer;
begin
  if Size < 1 then
    Size := 1;
  Kept := Length(Text);
  if Kept > Size - 1 then
    Kept := Size - 1;
  SetLength(Result, Size);
  for I := 1 to Kept do
    Result[I] := Text[I];
  for I := Kept + 1 to Size do
    Result[I] := #0;
end;

// The text of a block up to its first NUL, counted in bytes: a double-byte character stays whole.
function _Velmora_BlockText(const Block: AnsiString): String;
var
  Bytes: AnsiString;
  Len: Integer;
begin
  Len := 0;
  while (Len < Length(Block)) and (Block[Len + 1] <> #0) do
    Len := Len + 1;
  Bytes := Block;
  SetLength(Bytes, Len);
  Result := Bytes;
end;

function _Velmora_CharsText(const Chars: array of AnsiChar): String;
var
  Block: AnsiString;
  I: Integer;
begin
  SetLength(Block, GetArrayLength(Chars));
  for I := 0 to GetArrayLength(Chars) - 1 do
    Block[I + 1] := Chars[I];
  Result := _Velmora_BlockText(Block);
end;

function Velmora_AppendTrailingSlash_Text(Path: String; Size: Integer): String;
var
  Block: AnsiString;
begin
  Block := _Velmora_Block(Path, Size);
  Velmora_AppendTrailingSlash(Block, Length(Block));
  Result := _Velmora_BlockText(Block);
end;

function Velmora_RemoveTrailingSlash_Text(Path: String): String;
var
  Text, Block: AnsiString;
begin
  Text := Path;
  Block := _Velmora_Block(Text, Length(Text) + 1);
  Velmora_RemoveTrailingSlash(Block);
  Result := _Velmora_BlockText(Block);
end;

function Velmora_GetWindowsSystemDirectory_Text(Size: Integer; var Directory: String): Integer;
var
  Block: AnsiString;
begin
  Block := _Velmora_Block('', Size);
  Result := Velmora_GetWindowsSystemDirectory(Block, Length(Block));
  Directory := _Velmora_BlockText(Block);
end;

function Velmora_GetFileVersionProductName_Text(FilePath: String; Size: Integer;
  var ProductName: String): Integer;
var
  Block: AnsiString;
begin
  Block := _Velmora_Block('', Size);
  Result := Velmora_GetFileVersionProductName(FilePath, Block, Length(Block));
  ProductName := _Velmora_BlockText(Block);
end;

function Velmora_GetTavikDefaultProfileDataDir_Text(InstallDir: String; Size: Integer;
  var DataDir: String): Integer;
var
  Block: AnsiString;
begin
  Block := _Velmora_Block('', Size);
  Result := Velmora_GetTavikDefaultProfileDataDir(InstallDir, Block, Length(Block));
  DataDir := _Velmora_BlockText(Block);
end;

function Velmora_GetTavikDefaultProfileDataDirExt_Text(InstallDir: String; Size: Integer;
  var DataDir: String): Integer;
var
  Block: AnsiString;
begin
  Block := _Velmora_Block('', Size);
  Result := Velmora_GetTavikDefaultProfileDataDirExt(InstallDir, Block, Length(Block));
  DataDir := _Velmora_BlockText(Block);
end;

function Velmora_QVTSelectUserAccount_Text(Owner: HWND; Size: Integer; var Account: String): Integer;
var
  Block: AnsiString;
begin
  Block := _Velmora_Block('', Size);
  Result := Velmora_QVTSelectUserAccount(Owner, Block, Length(Block));
  Account := _Velmora_BlockText(Block);
end;

function Velmora_QVTQueryServiceConfig_Fields(ServiceName: String; var ProgramPath, AccountName: String;
  var IsActive: Cardinal): Integer;
var
  Config: TVelmoraServiceConfig;
begin
  Result := Velmora_QVTQueryServiceConfig(ServiceName, Config);
  ProgramPath := _Velmora_CharsText(Config.ProgramPath);
  AccountName := _Velmora_CharsText(Config.AccountName);
  IsActive := Config.IsActive;
end;

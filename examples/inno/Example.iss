; Example.iss: an Inno Setup 6 installer that calls Velmora.dll during Setup and during uninstall.
; Build it in the release zip's top folder, with ISCC (Inno Setup's command-line compiler) on the PATH:
;   iscc /Iinno examples/inno/Example.iss
; /Iinno puts the zip's inno folder, with Velmora.iss and VelmoraUninstall.iss, on the include path.
; The installer is examples\inno\Output\VelmoraInnoExample.exe. Run it, and the uninstaller
; unins000.exe in the installation folder {app}, with /LOG="C:\path\to\file.log" for a log: the Log
; lines below are in it. Give the log an absolute path (the uninstaller's second phase runs from the
; temporary folder), and wait for its last line "Log closed.": the uninstaller returns before that
; phase ends. Under Wine both need a display that outlives them (README.txt: Inno Setup).
;
; What it does, with the names that are yours to replace:
;   Setup      installs Velmora.dll and the zip's README.txt into {autopf}\Velmora Inno Example,
;              creates {app}\data and {app}\logs, and creates the service VelmoraInnoExampleSvc for
;              {app}\ExampleService.exe (your service and its program: this example ships none, so
;              the service is created but not started).
;   Uninstall  ends every running {app}\ExampleProgram.exe (your program), stops and deletes the
;              service, then unloads the DLL so that the uninstaller can delete {app}\Velmora.dll.
; The DLL is 32-bit: in 64-bit install mode (ArchitecturesInstallIn64BitMode) a {sys} path handed to
; it reaches SysWOW64; hand it {sysnative} or {syswow64} instead (docs/exports.md, Inno Setup).

#define ServiceName "VelmoraInnoExampleSvc"

[Setup]
AppName=Velmora Inno Example
AppVersion=1.0
DefaultDirName={autopf}\Velmora Inno Example
PrivilegesRequired=admin
OutputBaseFilename=VelmoraInnoExample

[Files]
; Paths from this folder to the zip's top. The one entry serves both: Setup's declarations extract
; the DLL into {tmp}, the uninstaller's load the copy in {app}.
Source: "..\..\Velmora.dll"; DestDir: "{app}"
Source: "..\..\README.txt"; DestDir: "{app}"

[UninstallDelete]
; What the DLL made is not in the uninstall log.
Type: dirifempty; Name: "{app}\data"
Type: dirifempty; Name: "{app}\logs"
Type: dirifempty; Name: "{app}"

[Code]
#include "Velmora.iss"
#include "VelmoraUninstall.iss"

procedure CurStepChanged(CurStep: TSetupStep);
var
  App: String;
  Error: Cardinal;
begin
  if CurStep <> ssPostInstall then
    Exit;
  App := ExpandConstant('{app}');
  Log('Velmora: ProcessDirectoryCreateList: ' +
    IntToStr(Velmora_ProcessDirectoryCreateList(App + '\data|' + App + '\logs')));
  // The program path is passed as it is: quoted, since {app} may hold blanks. The result is 0, or the
  // Windows error of the failed step (1073: the service exists already).
  Error := Velmora_CreateServiceExt('{#ServiceName}', '"' + App + '\ExampleService.exe"',
    'Velmora Inno Example', '', '', '');
  Log('Velmora: CreateServiceExt: ' + IntToStr(Error));
end;

procedure CurUninstallStepChanged(CurUninstallStep: TUninstallStep);
begin
  // usUninstall: before the uninstaller deletes the files.
  if CurUninstallStep <> usUninstall then
    Exit;
  Velmora_U_KillProcessesByPath(ExpandConstant('{app}\ExampleProgram.exe'), 1);
  Log('Velmora: QVTStopService: ' + IntToStr(Velmora_U_QVTStopService('{#ServiceName}')));
  Log('Velmora: QVTDeleteService: ' + IntToStr(Velmora_U_QVTDeleteService('{#ServiceName}')));
  Velmora_U_Unload;
end;

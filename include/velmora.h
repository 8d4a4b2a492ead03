/*
 * Velmora.dll: the exports, for C and C++ callers (setup bootstrappers, tools).
 *
 * This header is where an export is declared. tools/gen_exports.py writes the module-definition
 * file, the kit's declarations (dist/), velcall's argument table and the reference's export list
 * from it and from tools/exports_side_table.txt, which holds what a C declaration does not say.
 *
 * Every export is exported by its undecorated name with the standard Windows calling convention
 * (WINAPI, stdcall); every string is a NUL-terminated narrow string in the system's ANSI code page.
 * Link with the import library (libVelmora.dll.a for mingw-w64, Velmora.lib for Microsoft's linker):
 * its symbols carry the stdcall decoration (_QVTStartService@4) and import the undecorated names.
 * docs/exports.md describes each export.
 *
 * Session actions take the installer session and return a Windows error code: 0 lets the
 * installation go on; without a session (0) every one but AbortInstallation returns
 * ERROR_INVALID_HANDLE (6). Direct calls return TRUE (1) or FALSE (0) unless said otherwise.
 */
#ifndef VELMORA_H
#define VELMORA_H

/* A 64-bit process cannot load a 32-bit DLL: stop here rather than at the link ("skipping
   incompatible") or at the load. */
#ifdef _WIN64
#error "Velmora.dll is a 32-bit DLL: build the program that calls it for 32-bit Windows (x86)"
#endif

#include <stddef.h>
#include <windows.h>
/* after windows.h: msi.h needs its types */
#include <msi.h>

#ifdef __cplusplus
#define VELMORA_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VELMORA_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
/* Before C11: an array of negative size stops the compilation. */
#define VELMORA_STATIC_ASSERT_NAME2(line) velmora_static_assert_##line
#define VELMORA_STATIC_ASSERT_NAME(line) VELMORA_STATIC_ASSERT_NAME2(line)
#define VELMORA_STATIC_ASSERT(condition, message)                                                            \
    typedef char VELMORA_STATIC_ASSERT_NAME(__LINE__)[(condition) ? 1 : -1]
#endif

/* C names for C++ callers */
/* clang-format off */
#ifdef __cplusplus
#define VELMORA_BEGIN_DECLS extern "C" {
#define VELMORA_END_DECLS }
#else
#define VELMORA_BEGIN_DECLS
#define VELMORA_END_DECLS
#endif
/* clang-format on */

VELMORA_BEGIN_DECLS

/* Result values */

/* The inverted twins (the Ext exports that return 0 or 1). */
#define VELMORA_EXT_SUCCESS 0
#define VELMORA_EXT_FAILURE 1

/* Every session action but AbortInstallation, called without a session. */
#define VELMORA_NO_SESSION 6 /* ERROR_INVALID_HANDLE */
/* AbortInstallation, on every call: the installer fails the step. */
#define VELMORA_ABORTED 1

/* QVTSetUserServiceLogonRight */
#define VELMORA_LOGON_RIGHT_FAILED 0
#define VELMORA_LOGON_RIGHT_GRANTED 1      /* the account got the right now */
#define VELMORA_LOGON_RIGHT_ALREADY_HELD 2 /* it held the right already (added again) */

/* InitTavikInstallation */
#define VELMORA_INIT_ID_PRESENT 0    /* the versions file holds an id: found, moved or newly written */
#define VELMORA_INIT_NOT_REQUESTED 1 /* null directory or enable flag 0: nothing done */
#define VELMORA_INIT_NO_DIRECTORY 2  /* the directory does not exist or is no directory */
#define VELMORA_INIT_WRITE_FAILED 3  /* writing the versions file failed */

/* RegSvrDll: otherwise the registration tool's exit code */
#define VELMORA_REGSVR_SUCCESS 0
#define VELMORA_REGSVR_NOT_RUN 10 /* the tool could not be started or its exit code not be read */

/* Service records */

/* Filled by QVTQueryServiceConfig; laid out without gaps. */
typedef struct QVTServiceConfig
{
    char programPath[260]; /* the program file, without quotes and arguments */
    char accountName[128]; /* the logon account, DOMAIN\user where it can be translated */
    DWORD isActive;        /* 1 unless the service is stopped */
} QVTServiceConfig;

VELMORA_STATIC_ASSERT(sizeof(QVTServiceConfig) == 392, "QVTServiceConfig is 392 bytes");
VELMORA_STATIC_ASSERT(offsetof(QVTServiceConfig, programPath) == 0, "programPath at 0");
VELMORA_STATIC_ASSERT(offsetof(QVTServiceConfig, accountName) == 260, "accountName at 260");
VELMORA_STATIC_ASSERT(offsetof(QVTServiceConfig, isActive) == 388, "isActive at 388");
VELMORA_STATIC_ASSERT(sizeof(DWORD) == 4, "isActive is 32 bits");

/* Read by QVTChangeServiceConfig: a NULL or empty text leaves that item unchanged, except the
   password: with an account given, NULL keeps the stored password and "" sets an empty one. */
typedef struct QVTServiceConfigChange
{
    const char* programPath; /* quote it when it holds a blank; what is quoted for you: the reference */
    const char* accountName;
    const char* password; /* used only with accountName; NULL keeps it, "" sets an empty one */
    const char* displayName;
    const char* dependencies; /* ';'-separated service names */
} QVTServiceConfigChange;

VELMORA_STATIC_ASSERT(sizeof(QVTServiceConfigChange) == 5 * sizeof(const char*),
                      "QVTServiceConfigChange is five pointers");
VELMORA_STATIC_ASSERT(offsetof(QVTServiceConfigChange, accountName) == 1 * sizeof(const char*),
                      "accountName");
VELMORA_STATIC_ASSERT(offsetof(QVTServiceConfigChange, password) == 2 * sizeof(const char*), "password");
VELMORA_STATIC_ASSERT(offsetof(QVTServiceConfigChange, displayName) == 3 * sizeof(const char*),
                      "displayName");
VELMORA_STATIC_ASSERT(offsetof(QVTServiceConfigChange, dependencies) == 4 * sizeof(const char*),
                      "dependencies");

/* Services */

BOOL WINAPI QVTStartService(const char* serviceName);
BOOL WINAPI QVTStopService(const char* serviceName);
/* start nonzero: start, 0: stop; TRUE only when this call's own request reached the state */
BOOL WINAPI ControlTavikService(const char* serviceName, int start);
/* 0 or the Windows error code of the failed step */
/* quote a program path that holds a blank: "C:\Program Files\App\svc.exe" -run */
DWORD WINAPI CreateServiceExt(const char* serviceName, const char* programPath, const char* displayName,
                              const char* dependencies, const char* account, const char* password);
BOOL WINAPI QVTQueryServiceConfig(const char* serviceName, QVTServiceConfig* config);
BOOL WINAPI QVTChangeServiceConfig(const char* serviceName, const QVTServiceConfigChange* change);
/* the fields of QVTServiceConfigChange in its order; VELMORA_EXT_SUCCESS or VELMORA_EXT_FAILURE */
int WINAPI QVTChangeServiceConfigExt(const char* serviceName, const char* programPath,
                                     const char* accountName, const char* password, const char* displayName,
                                     const char* dependencies);
BOOL WINAPI QVTChangeServiceDescription(const char* serviceName, const char* description);
int WINAPI QVTChangeServiceDescriptionExt(const char* serviceName, const char* description);
BOOL WINAPI QVTSetServiceDelayedAutoStart(const char* serviceName);
BOOL WINAPI QVTDeleteService(const char* serviceName);
UINT WINAPI QueryServiceConfigExt(MSIHANDLE hInstall);
UINT WINAPI DeleteServiceExt(MSIHANDLE hInstall);
/* CustomActionData "START_SERVICE" or "STOP_SERVICE": the KV-Connect service */
UINT WINAPI RepeatCustomActionKVConnectService(MSIHANDLE hInstall);
/* CustomActionData "CREATE_DIRS", "COPY_FILES", "START_SERVICE" or "STOP_SERVICE": the product's own
 * steps */
UINT WINAPI RepeatCustomActionTavikService(MSIHANDLE hInstall);

/* Service accounts */

/* VELMORA_LOGON_RIGHT_FAILED, _GRANTED or _ALREADY_HELD */
int WINAPI QVTSetUserServiceLogonRight(const char* accountName);
/* VELMORA_EXT_SUCCESS when the account holds the right afterwards */
int WINAPI QVTSetUserServiceLogonRightExt(const char* accountName);
BOOL WINAPI QVTSelectUserAccount(HWND owner, char* buffer, int size);
UINT WINAPI SelectUserAccountExt(MSIHANDLE hInstall);

/* Firewall */

BOOL WINAPI WindowsFirewallAddApp(const char* imagePath, const char* displayName);
BOOL WINAPI WindowsFirewallRemoveApp(const char* imagePath);
BOOL WINAPI WindowsFirewallAddRule(const char* ruleName, const char* applicationPath, const char* description,
                                   const char* localPorts);
BOOL WINAPI WindowsFirewallRemoveRule(const char* ruleName);
/* removes the rule named by CustomActionData; the result of reading it, whatever the removal did */
UINT WINAPI WindowsFirewallRemoveRuleExt(MSIHANDLE hInstall);

/* Files and lists */

void WINAPI AppendTrailingSlash(char* path, int size);
void WINAPI RemoveTrailingSlash(char* path);
BOOL WINAPI FileExists(const char* path);
BOOL WINAPI DirectoryExists(const char* path);
BOOL WINAPI GetWindowsSystemDirectory(char* buffer, int size);
BOOL WINAPI GetFileVersionProductName(const char* filePath, char* buffer, int size);
/* TRUE when every directory of the list exists afterwards (missing parents are created) */
BOOL WINAPI ProcessDirectoryCreateList(const char* directoryList);
int WINAPI ProcessDirectoryCreateListExt(const char* directoryList);
/* TRUE when every entry ('source>target', or 'source' into the default directory) was copied */
BOOL WINAPI ProcessFileCopyList(const char* copyList, const char* defaultTargetDir);
int WINAPI ProcessFileCopyListExt(const char* copyList, const char* defaultTargetDir);

/* Processes and registration */

void WINAPI KillProcessesByPath(const char* programPath, int cleanUpNotificationArea);
UINT WINAPI KillProcessesByPathExt(MSIHANDLE hInstall);
/* the registration tool's exit code (VELMORA_REGSVR_SUCCESS), or VELMORA_REGSVR_NOT_RUN */
int WINAPI RegSvrDll(const char* dllPath, int nativeSystemFolder, int unregister);
UINT WINAPI RegisterOfficeAddins(MSIHANDLE hInstall);
UINT WINAPI UnregisterOfficeAddins(MSIHANDLE hInstall);
BOOL WINAPI ShellExecNonElevated(const char* programPath, const char* parameters);

/* Product state */

/* always VELMORA_ABORTED */
UINT WINAPI AbortInstallation(MSIHANDLE hInstall);
/* VELMORA_INIT_ID_PRESENT, _NOT_REQUESTED, _NO_DIRECTORY or _WRITE_FAILED */
int WINAPI InitTavikInstallation(const char* installDir, int enable);
UINT WINAPI GenerateTavikInstallationId(MSIHANDLE hInstall);
UINT WINAPI GetInstallIdFromVersionsIni(MSIHANDLE hInstall);
/* TRUE when buffer holds the default profile's data directory (with a trailing '\\' where there is room)
 */
BOOL WINAPI GetTavikDefaultProfileDataDir(const char* installDir, char* buffer, int size);
int WINAPI GetTavikDefaultProfileDataDirExt(const char* installDir, char* buffer, int size);
/* dueDate: eight digits, YYYYMMDD */
BOOL WINAPI IsPreDueDate(const char* dueDate);
UINT WINAPI IsPreDueDateExt(MSIHANDLE hInstall);
UINT WINAPI CheckIfTavikIsInstalled(MSIHANDLE hInstall);
UINT WINAPI CheckIfTavikDirExists(MSIHANDLE hInstall);
UINT WINAPI CheckIfOfficeAddinsAreInstalled(MSIHANDLE hInstall);
UINT WINAPI CreateWebupdateCfg(MSIHANDLE hInstall);
UINT WINAPI PrepareNetupdate(MSIHANDLE hInstall);

VELMORA_END_DECLS

#endif /* VELMORA_H */

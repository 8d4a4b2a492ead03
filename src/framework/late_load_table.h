// The functions of the system DLLs that are not KnownDLLs. The loader resolves them at first use
// through late_load.cpp, from the system folder by full path; nothing else of those DLLs is imported.
// This list is the one source: the delay-import libraries (tools/delaylibs.sh), the failure stubs and
// the check of the built DLL (tools/dllcheck.sh) are all made from it. A function of such a DLL that
// is not listed here does not link. Preprocessor-only: no declarations, so that C tools can read it.
//
// X(dll, return type, name, (parameter types), stdcall argument bytes, result of a failed call)
// The result may name `error`, the error code the failure stub also sets as the last error.
#pragma once

// clang-format off
#define VELMORA_LATE_LOADED(X)                                                                            \
    X(msi, UINT, MsiCloseHandle, (MSIHANDLE), 4, error)                                                   \
    X(msi, MSIHANDLE, MsiCreateRecord, (UINT), 4, 0)                                                      \
    X(msi, UINT, MsiGetPropertyA, (MSIHANDLE, LPCSTR, LPSTR, LPDWORD), 16, error)                         \
    X(msi, int, MsiProcessMessage, (MSIHANDLE, INSTALLMESSAGE, MSIHANDLE), 12, -1)                        \
    X(msi, UINT, MsiRecordSetStringA, (MSIHANDLE, UINT, LPCSTR), 12, error)                               \
    X(msi, UINT, MsiSetPropertyA, (MSIHANDLE, LPCSTR, LPCSTR), 12, error)                                 \
    X(version, BOOL, GetFileVersionInfoA, (LPCSTR, DWORD, DWORD, LPVOID), 16, FALSE)                      \
    X(version, DWORD, GetFileVersionInfoSizeA, (LPCSTR, LPDWORD), 8, 0)                                   \
    X(version, BOOL, VerQueryValueA, (LPCVOID, LPCSTR, LPVOID*, PUINT), 16, FALSE)                        \
    X(netapi32, VOID, DsRoleFreeMemory, (PVOID), 4, )                                                     \
    X(netapi32, DWORD, DsRoleGetPrimaryDomainInformation,                                                 \
      (LPCWSTR, DSROLE_PRIMARY_DOMAIN_INFO_LEVEL, PBYTE*), 12, error)                                     \
    X(secur32, BOOLEAN, TranslateNameA,                                                                   \
      (LPCSTR, EXTENDED_NAME_FORMAT, EXTENDED_NAME_FORMAT, LPSTR, PULONG), 20, FALSE)                      \
    X(wtsapi32, BOOL, WTSQuerySessionInformationA, (HANDLE, DWORD, WTS_INFO_CLASS, LPSTR*, DWORD*), 20,   \
      FALSE)                                                                                              \
    X(wtsapi32, VOID, WTSFreeMemory, (PVOID), 4, )
// clang-format on

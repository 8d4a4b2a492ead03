// Windows Installer: the session-property functions and handle release.
#pragma once
#include "win32/base.h"

typedef unsigned long MSIHANDLE;

WINSIM_BEGIN_DECLS
UINT WINAPI MsiGetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPSTR szValueBuf, DWORD* pcchValueBuf);
UINT WINAPI MsiSetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPCSTR szValue);
UINT WINAPI MsiCloseHandle(MSIHANDLE hAny);
WINSIM_END_DECLS

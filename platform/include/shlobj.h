// Shell special folders (shell32.dll).
#pragma once
#include "win32/base.h"

#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_SYSTEM 0x0025
#define CSIDL_SYSTEMX86 0x0029

WINSIM_BEGIN_DECLS
BOOL WINAPI SHGetSpecialFolderPathA(HWND hwnd, LPSTR pszPath, int csidl, BOOL fCreate);
WINSIM_END_DECLS

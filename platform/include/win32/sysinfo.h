// Clock, computer name and system information.
#pragma once
#include "base.h"

#define MAX_COMPUTERNAME_LENGTH 15

WINSIM_BEGIN_DECLS
DWORD WINAPI GetTickCount(void);
void WINAPI Sleep(DWORD dwMilliseconds);
void WINAPI GetSystemTime(LPSYSTEMTIME lpSystemTime);
BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
WINSIM_END_DECLS

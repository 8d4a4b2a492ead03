/* The smallest useful DLL: one export. The load-and-resolve case compares Velmora.dll against it. */
#include <windows.h>

__declspec(dllexport) int WINAPI MinimalExport(void)
{
    return 1;
}

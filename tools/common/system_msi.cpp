// msi.dll from the system folder only. The programs that link this are delay-loaded against
// msi_delay.def: a plain import of msi.dll, or a load by its bare name, would take a copy planted
// beside the program. The hook loads it by full path on the first call of an installer function,
// with its own imports also from the system folder; it never hands the load back to the helper,
// which would search for the name.
#include <windows.h>

#include <delayimp.h>

#include "framework/system_dll_loader.h"

#include <cstdio>

namespace
{
FARPROC WINAPI LoadFromSystemFolder(unsigned notification, PDelayLoadInfo info)
{
    if (notification != dliNotePreLoadLibrary) return nullptr;
    HMODULE module = velmora::LoadSystemLibrary(info->szDll);
    if (!module)
    {
        DWORD error = GetLastError();
        std::fprintf(stderr, "cannot load %s from the system folder (error %lu)\n", info->szDll,
                     static_cast<unsigned long>(error));
        std::fflush(stderr);
        // No session can be had without it: velcall's exit code for that.
        ExitProcess(3);
    }
    return reinterpret_cast<FARPROC>(module);
}
} // namespace

// Declared with C linkage by delayimp.h.
PfnDliHook __pfnDliNotifyHook2 = LoadFromSystemFolder;

// Delay-load notification and failure hooks: the documented interface between the runtime's
// delay-load helper and the module that uses it.
#pragma once
#include <windows.h>

typedef struct DelayLoadProc
{
    BOOL fImportByName;
    union
    {
        LPCSTR szProcName;
        DWORD dwOrdinal;
    };
} DelayLoadProc;

struct ImgDelayDescr; // the image's delay-import descriptor, opaque here

typedef struct DelayLoadInfo
{
    DWORD cb;                         // size of this record
    const struct ImgDelayDescr* pidd; // the descriptor of the DLL
    FARPROC* ppfn;                    // the import slot being bound
    LPCSTR szDll;                     // the DLL's name as the image names it
    DelayLoadProc dlp;                // the function: by name or by ordinal
    HMODULE hmodCur;                  // the module, once loaded
    FARPROC pfnCur;                   // the function, once found
    DWORD dwLastError;                // the error of the failed load or lookup
} DelayLoadInfo, *PDelayLoadInfo;

enum
{
    dliStartProcessing,
    dliNoteStartProcessing = dliStartProcessing,
    dliNotePreLoadLibrary,
    dliNotePreGetProcAddress,
    dliFailLoadLib,
    dliFailGetProc,
    dliNoteEndProcessing,
};

typedef FARPROC(WINAPI* PfnDliHook)(unsigned dliNotify, PDelayLoadInfo pdli);

// Defined by the module that uses the helper.
WINSIM_BEGIN_DECLS
extern PfnDliHook __pfnDliNotifyHook2;
extern PfnDliHook __pfnDliFailureHook2;
WINSIM_END_DECLS

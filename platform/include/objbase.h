// The COM runtime of ole32: apartments, object creation, task memory.
#pragma once
#include "unknwn.h"

// Starts COM on a thread, creates objects and manages task memory; each successful CoInitializeEx,
// S_FALSE included, needs a CoUninitialize on that thread.
typedef enum tagCOINIT
{
    COINIT_MULTITHREADED = 0x0,
    COINIT_APARTMENTTHREADED = 0x2,
    COINIT_DISABLE_OLE1DDE = 0x4,
    COINIT_SPEED_OVER_MEMORY = 0x8
} COINIT;

WINSIM_BEGIN_DECLS
HRESULT WINAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
HRESULT WINAPI CoInitialize(LPVOID pvReserved);
void WINAPI CoUninitialize(void);
// Needs COM initialized first; the caller releases the interface returned in ppv.
HRESULT WINAPI CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid,
                                LPVOID* ppv);
LPVOID WINAPI CoTaskMemAlloc(SIZE_T cb);
void WINAPI CoTaskMemFree(LPVOID pv);
WINSIM_END_DECLS

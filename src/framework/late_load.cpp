// The system DLLs that are not KnownDLLs are bound at first use by the runtime's delay-load helper
// (the import libraries come from late_load_table.h). These hooks make sure it never takes one from
// the search order, where a DLL planted beside the host would win, and never raises an exception into
// the host when one is missing. The library keeps no state of its own: the module handles and the
// bound import slots are the runtime's, as the import address table is.
#include "framework/install_log.h"
#include "framework/late_load_table.h"
#include "framework/system_dll_loader.h"

#include <windows.h>

#include <delayimp.h>
#include <dsrole.h>
#include <msi.h>
#include <msiquery.h>
#include <winver.h>
#include <wtsapi32.h>
#define SECURITY_WIN32
#include <security.h>

#include <cstring>
#include <type_traits>

using namespace velmora;

namespace
{
// What a stdcall callee pops: each argument takes a multiple of four bytes.
template <class F> struct StdcallArgs;
template <class... A> struct StdcallArgs<void(A...)>
{
    static constexpr unsigned bytes = (0u + ... + static_cast<unsigned>((sizeof(A) + 3) / 4 * 4));
};

// What a function of the table gives when its DLL or the function itself could not be had: its
// result for a failed call, with `error` as the last error, the same on every call (the helper binds
// the import slot to the stub for good).
#define VELMORA_FAILURE_STUB(dll, ret, name, params, argBytes, failure)                                      \
    template <DWORD error> ret WINAPI name##Unavailable params                                               \
    {                                                                                                        \
        SetLastError(error);                                                                                 \
        return failure;                                                                                      \
    }                                                                                                        \
    static_assert(std::is_same_v<decltype(&::name), decltype(&name##Unavailable<0>)>,                        \
                  #name ": the table's signature differs from the declaration");                             \
    static_assert(StdcallArgs<void params>::bytes == argBytes,                                               \
                  #name ": the table's argument bytes are wrong");
VELMORA_LATE_LOADED(VELMORA_FAILURE_STUB)
#undef VELMORA_FAILURE_STUB

template <class F> FARPROC AsFarproc(F* fn)
{
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(fn));
}

struct Stub
{
    const char* dll;
    const char* name;
    FARPROC moduleMissing;   // sets ERROR_MOD_NOT_FOUND
    FARPROC functionMissing; // sets ERROR_PROC_NOT_FOUND
};

#define VELMORA_STUB_ENTRY(dll, ret, name, params, argBytes, failure)                                        \
    {#dll ".dll", #name, AsFarproc(&name##Unavailable<ERROR_MOD_NOT_FOUND>),                                 \
     AsFarproc(&name##Unavailable<ERROR_PROC_NOT_FOUND>)},
const Stub kStubs[] = {VELMORA_LATE_LOADED(VELMORA_STUB_ENTRY)};
#undef VELMORA_STUB_ENTRY

// This DLL, which exports none of the table's names: what the helper gets in place of a system DLL
// that could not be loaded, so that its lookup fails and the failure hook is asked. The reference is
// counted, as the helper may free what it was given.
HMODULE ThisModule(DWORD flags)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | flags,
                            reinterpret_cast<LPCSTR>(&ThisModule), &module))
        return nullptr;
    return module;
}

FARPROC WINAPI OnDelayLoadNotify(unsigned notify, PDelayLoadInfo info)
{
    if (notify != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
    HMODULE module = LoadSystemLibrary(info->szDll);
    if (module) return reinterpret_cast<FARPROC>(module);
    DWORD error = GetLastError();
    // No export is named: the hook cannot tell which one is running.
    LogFailure({0, nullptr}, "loading from the system folder", error, info->szDll);
    // Never nothing: on nothing the helper would load the DLL by its bare name, through the search order.
    module = ThisModule(0);
    if (!module) module = GetModuleHandleA(nullptr);
    SetLastError(error);
    return reinterpret_cast<FARPROC>(module);
}

FARPROC WINAPI OnDelayLoadFailure(unsigned notify, PDelayLoadInfo info)
{
    // The load itself cannot fail (the notification hook gives a module in every case): this DLL again.
    if (notify == dliFailLoadLib) return reinterpret_cast<FARPROC>(ThisModule(0));
    if (notify != dliFailGetProc || !info || !info->szDll || !info->dlp.fImportByName) return nullptr;
    bool moduleMissing = info->hmodCur == ThisModule(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT);
    for (const Stub& stub : kStubs)
        if (lstrcmpiA(stub.dll, info->szDll) == 0 && std::strcmp(stub.name, info->dlp.szProcName) == 0)
            return moduleMissing ? stub.moduleMissing : stub.functionMissing;
    // Not in the table: the check of the built DLL makes sure that every late-loaded import is.
    return nullptr;
}
} // namespace

// The helper's hooks (declared extern "C" by <delayimp.h>); set here, never changed.
PfnDliHook __pfnDliNotifyHook2 = OnDelayLoadNotify;
PfnDliHook __pfnDliFailureHook2 = OnDelayLoadFailure;

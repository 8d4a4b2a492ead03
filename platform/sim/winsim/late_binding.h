// Late-bound system functions: the simulated runtime's side of the DLL's delay-load hooks.
//
// The simulated functions of the DLLs that the library loads at first use (msi, version, netapi32,
// secur32, wtsapi32) are entered through lateBound(): once per test and function it does what the
// delay-load helper does, with the library's own hooks, which are told each step as the real helper
// tells them (dliStartProcessing, dliNotePreLoadLibrary, dliNotePreGetProcAddress,
// dliNoteEndProcessing; an answer to the first or the third is recorded as a fault of the hook):
// __pfnDliNotifyHook2(dliNotePreLoadLibrary) gives the module (the helper's LoadLibraryA by bare name when it gives none), GetProcAddress finds
// the function, and on a failure __pfnDliFailureHook2 gives what to call instead. Whatever results
// is called from then on (the simulated function or the library's failure stub). The modules are the
// runtime's for the rest of the process, as they are on Windows: never a leak. The binding is the
// runtime's work: not in the call log, no faults injected (see RuntimeWork); the loads are recorded
// in processes().libraryLoads.
#pragma once

#include "winsim/core.h"

#include <windows.h>

#include <string>
#include <vector>

namespace winsim
{
// Registers `implementation` as what GetProcAddress finds for `dll`!`name`, and binds the name.
FARPROC bindLate(const char* dll, const char* name, FARPROC implementation);

template <class F> F lateBound(F implementation, const char* dll, const char* name)
{
    FARPROC bound = bindLate(dll, name, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(implementation)));
    return reinterpret_cast<F>(reinterpret_cast<void*>(bound));
}

// What GetProcAddress finds by library (lower case, "msi.dll") and name, besides its fixed table.
FARPROC lateBoundImplementation(const std::string& library, const char* name);

// The simulated delay-load helper raised an exception into the host: one per failed binding that no
// hook resolved. Each is a leak of the test that caused it.
struct DelayLoadException
{
    std::string what;
};
} // namespace winsim

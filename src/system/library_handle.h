// Owner of a library loaded at run time, and the typed look-up of its functions.
#pragma once

#include "framework/unique_any.h"

namespace velmora
{
inline void ReleaseLibrary(HMODULE module)
{
    FreeLibrary(module);
}
using LoadedLibrary = UniqueAny<HMODULE, ReleaseLibrary>; // NULL is empty

// A function of a loaded library, looked up by name, as the caller's pointer type.
template <class F> F LookUpFunction(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
} // namespace velmora

// The firewall's calls each need S_OK and, where they hand out one, their object.
#pragma once

#include "framework/install_log.h"

#include <windows.h>

namespace velmora
{

// True for S_OK with the object; otherwise the step's line (E_POINTER stands for a missing object).
inline bool Checked(const InstallLog& log, const char* step, HRESULT hr, bool gotObject = true)
{
    if (hr == S_OK && gotObject) return true;
    LogHresult(log, step, hr == S_OK ? E_POINTER : hr);
    return false;
}

} // namespace velmora

// Registering COM server DLLs with the system's registration tool, the product's Office add-ins among them.
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
// The result of RegSvrDll when the tool cannot be started or its exit code cannot be read.
constexpr int kToolNotRun = VELMORA_REGSVR_NOT_RUN;

// The base name of a folder path's last element without its extension ('C:\Windows\SysWOW64' gives
// 'SysWOW64'), into name[size]; false when there is no last element or it does not fit.
bool FolderBaseName(const char* folder, char* name, size_t size);
} // namespace velmora

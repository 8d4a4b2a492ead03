// A minimal installer package on disk, enough for MsiOpenPackageA to give a real session: a Property
// table with a ProductCode and the summary information that the installer insists on. Shared by the
// Wine test program and velcall.
#pragma once

#include <windows.h>

#include <msi.h>

#include <string>

namespace velmora_tools
{
// Writes the package to `path` (the file is created or replaced). On failure returns false and
// puts the reason into `error`.
bool BuildMinimalPackage(const std::string& path, std::string& error);

// Builds the package at `path` and opens a session on it with no user interface. Returns the
// session handle, or 0 with the reason in `error`.
MSIHANDLE OpenMinimalSession(const std::string& path, std::string& error);
} // namespace velmora_tools

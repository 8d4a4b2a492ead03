// The web-update configuration file "webupdate.cfg": the setup program beside it, by display name,
// file name and the version it installs.
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
constexpr char kWebupdateConfigName[] = "webupdate.cfg";
constexpr char kVersionProperty[] = "TAVIK_VERSION";
constexpr char kInstallFileNameProperty[] = "INSTALL_FILENAME";
// A path that would not fit its MAX_PATH buffer: the step fails with this instead of cutting it.
constexpr DWORD kPathTooLong = ERROR_FILENAME_EXCED_RANGE;

// Writes the three values, in their order; 0, or the last error of the first write that failed
// (the values written before it stay).
DWORD WriteWebupdateConfig(const char* configFile, const char* setupFileName, const char* version);
} // namespace velmora

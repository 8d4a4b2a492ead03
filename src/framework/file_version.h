// The product name from a file's version resource.
#pragma once

#include "framework/install_log.h"

#include <windows.h>

namespace velmora
{
// GetFileVersionProductName with its failure lines in `log`.
BOOL CopyFileProductName(const InstallLog& log, const char* path, char* buffer, int size);
} // namespace velmora

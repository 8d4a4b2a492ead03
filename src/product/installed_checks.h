// The setup's questions about installed files, answered in installer properties.
#pragma once

#include "framework/exports.h"

#include <msi.h>

VELMORA_EXPORT UINT WINAPI CheckIfTavikIsInstalled(MSIHANDLE session);
VELMORA_EXPORT UINT WINAPI CheckIfTavikDirExists(MSIHANDLE session);
VELMORA_EXPORT UINT WINAPI CheckIfOfficeAddinsAreInstalled(MSIHANDLE session);

namespace velmora
{
// Writes "True" into `property` when the file `fileName` lies in "INSTALL_DIR", else "False".
UINT CheckInstallDirFile(MSIHANDLE session, const char* fileName, const char* property);
} // namespace velmora

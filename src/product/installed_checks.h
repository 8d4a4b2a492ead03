// The setup's questions about installed files, answered in installer properties.
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
// Writes "True" into `property` when the file `fileName` lies in "INSTALL_DIR", else "False".
UINT CheckInstallDirFile(MSIHANDLE session, const char* action, const char* fileName, const char* property);
} // namespace velmora

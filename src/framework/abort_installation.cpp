#include "framework/export_boundary.h"

// The setup calls this where the installation is to fail: 1 tells the installer the step failed.
VELMORA_EXPORT UINT WINAPI AbortInstallation(MSIHANDLE session) { return 1; }

#include "framework/export_boundary.h"

namespace
{
// 1 tells the installer the step failed, with or without a session.
UINT FailStep(MSIHANDLE)
{
    return 1;
}
} // namespace

// The setup calls this where the installation is to fail.
VELMORA_EXPORT UINT WINAPI AbortInstallation(MSIHANDLE session)
{
    return velmora::GuardExport<UINT>(1, FailStep, session);
}

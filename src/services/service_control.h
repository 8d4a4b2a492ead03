// Bringing a service into the running or the stopped state, with bounded waiting.
#pragma once

#include "framework/install_log.h"

#include <velmora.h>

namespace velmora
{
// QVTStartService and QVTStopService, with their failure lines in `log`.
BOOL StartServiceByName(const char* name, const InstallLog& log);
BOOL StopServiceByName(const char* name, const InstallLog& log);

// The pause before each status query of the pending-stop and start waits: a tenth of the hint,
// kept between 1000 and 10000 ms.
DWORD TenthOfHintPause(DWORD waitHint);
// The pause before each status query of the stop wait: the full hint, bounded to 10000 ms so that
// an absurd hint cannot stall the installer for days (the time-out still follows the full hint).
DWORD StopWaitPause(DWORD waitHint);
} // namespace velmora

// Creating, querying, reconfiguring, describing and deleting services.
#pragma once

#include "framework/install_log.h"

#include <msi.h>
#include <velmora.h>

namespace velmora
{
// QVTQueryServiceConfig and QVTDeleteService, with their failure lines in `log`.
BOOL QueryConfig(const char* name, QVTServiceConfig& config, const InstallLog& log);
BOOL DeleteByName(const char* name, const InstallLog& log);
} // namespace velmora

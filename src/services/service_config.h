// Creating, querying, reconfiguring, describing and deleting services.
#pragma once

#include "framework/exports.h"

#include <msi.h>

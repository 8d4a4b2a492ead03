// The session action that ends an installation step with a failure.
#pragma once

#include "framework/exports.h"

#include <msi.h>

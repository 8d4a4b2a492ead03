// Firewall exceptions for the product's programs and ports: exported for the setup.
#pragma once

#include "framework/exports.h"

#include <msi.h>

// Firewall exceptions for the product's programs and ports: exported for the setup.
#pragma once

#include <velmora.h>

#include <msi.h>

// Granting an account the right to log on as a service.
#pragma once

#include <velmora.h>

// Declarations of this area are added as the library comes to use them.
#pragma once
#include "base.h"

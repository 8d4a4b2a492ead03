// Service Control Manager declarations are added with the service functions.
#pragma once
#include "win32/base.h"

// The security support provider interface; callers define SECURITY_WIN32 first, as on Windows.
#pragma once
#if !defined(SECURITY_WIN32) && !defined(SECURITY_KERNEL)
#error "define SECURITY_WIN32 before including security.h"
#endif
#include "secext.h"

// The Win32 declarations that the library uses, for the host build over the simulated machine.
#pragma once
#include "win32/base.h"
#include "win32/memory.h"
#include "win32/strings.h"
#include "win32/files.h"
#include "win32/ini.h"
#include "win32/sysinfo.h"
#include "win32/user.h"
#include "win32/process.h"
#include "win32/security.h"
#include "win32/registry.h"
#include "winver.h"
#include "winsvc.h"

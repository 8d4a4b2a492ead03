// Calling convention of the exports: C names, stdcall; the module-definition file fixes the names.
#pragma once

#include <windows.h>

#define VELMORA_EXPORT extern "C"

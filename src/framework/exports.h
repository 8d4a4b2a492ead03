// Calling convention of the exports: C names, stdcall; the module-definition file fixes the names.
#pragma once

#include <windows.h>

// The published declarations: every definition of an export is checked against them.
#include <velmora.h>

#define VELMORA_EXPORT extern "C"

// Granting an account the right to log on as a service.
#pragma once

#include "framework/exports.h"

// 0: failure; 1: the right was granted now; 2: the account already held it (and it was added again).
VELMORA_EXPORT int WINAPI QVTSetUserServiceLogonRight(const char* accountName);
// 0 when the account holds the right afterwards, 1 on failure.
VELMORA_EXPORT int WINAPI QVTSetUserServiceLogonRightExt(const char* accountName);

// Creating, querying, reconfiguring, describing and deleting services.
#pragma once

#include "framework/exports.h"

#include <msi.h>

#include <cstddef>

// Filled by QVTQueryServiceConfig; part of the exported interface, laid out without gaps.
struct QVTServiceConfig
{
    char programPath[260]; // the program file, without quotes and arguments
    char accountName[128]; // the logon account, SAM-compatible where it can be translated
    DWORD isActive;        // 1 unless the service is stopped
};
static_assert(sizeof(QVTServiceConfig) == 392);
static_assert(offsetof(QVTServiceConfig, accountName) == 260);
static_assert(offsetof(QVTServiceConfig, isActive) == 388);

// Read by QVTChangeServiceConfig: a NULL or empty text leaves that item unchanged.
struct QVTServiceConfigChange
{
    const char* programPath; // quoted unless it holds a quote already
    const char* accountName;
    const char* password; // only used with an account
    const char* displayName;
    const char* dependencies; // ';'-separated
};
static_assert(sizeof(QVTServiceConfigChange) == 5 * sizeof(const char*));

VELMORA_EXPORT DWORD WINAPI CreateServiceExt(const char* serviceName, const char* programPath,
                                             const char* displayName, const char* dependencies,
                                             const char* accountName, const char* password);
VELMORA_EXPORT BOOL WINAPI QVTQueryServiceConfig(const char* serviceName, QVTServiceConfig* config);
VELMORA_EXPORT BOOL WINAPI QVTChangeServiceConfig(const char* serviceName,
                                                  const QVTServiceConfigChange* change);
VELMORA_EXPORT int WINAPI QVTChangeServiceConfigExt(const char* serviceName, const char* programPath,
                                                    const char* accountName, const char* password,
                                                    const char* displayName, const char* dependencies);
VELMORA_EXPORT BOOL WINAPI QVTChangeServiceDescription(const char* serviceName, const char* description);
VELMORA_EXPORT int WINAPI QVTChangeServiceDescriptionExt(const char* serviceName, const char* description);
VELMORA_EXPORT BOOL WINAPI QVTSetServiceDelayedAutoStart(const char* serviceName);
VELMORA_EXPORT BOOL WINAPI QVTDeleteService(const char* serviceName);

// Session actions.
VELMORA_EXPORT UINT WINAPI QueryServiceConfigExt(MSIHANDLE session);
VELMORA_EXPORT UINT WINAPI DeleteServiceExt(MSIHANDLE session);

/* The checks that every host of the planting test runs once it has Velmora.dll: that the library's
 * calls reached the system's DLLs, not the stand-ins planted beside the host. */
#pragma once

#include <windows.h>

#ifdef __cplusplus
#define PLANTING_EXTERN_C extern "C"
#else
#define PLANTING_EXTERN_C
#endif

typedef BOOL(WINAPI* PlantingProductNameFn)(const char* filePath, char* buffer, int size);
typedef UINT(WINAPI* PlantingSessionFn)(unsigned long session);
typedef BOOL(WINAPI* PlantingQueryServiceFn)(const char* serviceName, void* config);

struct PlantingExports
{
    PlantingProductNameFn getFileVersionProductName;
    PlantingSessionFn generateInstallationId;
    PlantingQueryServiceFn queryServiceConfig; /* NULL: no service check */
};

/* Prints a line for every check and returns the number that failed. Call it before the program
 * touches msi.dll or version.dll itself: what the library loads must be its own doing. */
PLANTING_EXTERN_C int PlantingChecks(const struct PlantingExports* exports);

/* A host that loads Velmora.dll by path, as a setup program or a plugin host does:
 *   loader_host full PATH [service]     LoadLibraryA(PATH)
 *   loader_host altered PATH [service]  LoadLibraryExA(PATH, NULL, LOAD_WITH_ALTERED_SEARCH_PATH)
 *   loader_host user32                  loads user32.dll and nothing else (what the system pulls in)
 * "service": the service query's check too (planting_checks.h).
 * Exit code: the number of failed checks; 100 when the DLL or an export is missing. */
#include "planting_checks.h"

#include <stdio.h>
#include <string.h>

static FARPROC Resolve(HMODULE dll, const char* name)
{
    FARPROC fn = GetProcAddress(dll, name);
    if (!fn) printf("FAIL: no export %s\n", name);
    return fn;
}

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "user32") == 0) return LoadLibraryA("user32.dll") ? 0 : 100;
    int service = argc == 4 && strcmp(argv[3], "service") == 0;
    if ((argc != 3 && !service) || (strcmp(argv[1], "full") && strcmp(argv[1], "altered")))
    {
        fprintf(stderr, "usage: loader_host full|altered PATH [service]\n");
        return 100;
    }
    HMODULE dll = strcmp(argv[1], "full") == 0 ? LoadLibraryA(argv[2])
                                               : LoadLibraryExA(argv[2], NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll)
    {
        printf("FAIL: %s did not load (error %lu)\n", argv[2], GetLastError());
        return 100;
    }
    struct PlantingExports exports;
    exports.getFileVersionProductName =
        (PlantingProductNameFn)(void*)Resolve(dll, "GetFileVersionProductName");
    exports.generateInstallationId = (PlantingSessionFn)(void*)Resolve(dll, "GenerateTavikInstallationId");
    exports.queryServiceConfig =
        service ? (PlantingQueryServiceFn)(void*)Resolve(dll, "QVTQueryServiceConfig") : NULL;
    if (!exports.getFileVersionProductName || !exports.generateInstallationId ||
        (service && !exports.queryServiceConfig))
        return 100;
    return PlantingChecks(&exports);
}

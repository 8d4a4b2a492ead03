/* A C host linked with the import library libVelmora.dll.a: the loader binds Velmora.dll, beside the
 * program, when the program starts. "linked_host service" runs the service query's check too.
 * Exit code: the number of failed checks. */
#include "planting_checks.h"

#include <velmora.h>

#include <string.h>

int main(int argc, char** argv)
{
    struct PlantingExports exports;
    exports.getFileVersionProductName = GetFileVersionProductName;
    exports.generateInstallationId = GenerateTavikInstallationId;
    exports.queryServiceConfig =
        argc == 2 && strcmp(argv[1], "service") == 0 ? (PlantingQueryServiceFn)QVTQueryServiceConfig : NULL;
    return PlantingChecks(&exports);
}

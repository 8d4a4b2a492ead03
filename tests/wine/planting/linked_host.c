/* A C host linked with the import library libVelmora.dll.a: the loader binds Velmora.dll, beside the
 * program, when the program starts. Exit code: the number of failed checks. */
#include "planting_checks.h"

#include <velmora.h>

int main(void)
{
    struct PlantingExports exports;
    exports.getFileVersionProductName = GetFileVersionProductName;
    exports.generateInstallationId = GenerateTavikInstallationId;
    return PlantingChecks(&exports);
}

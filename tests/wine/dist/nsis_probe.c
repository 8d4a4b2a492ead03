/* Stands in for Velmora.dll's two service-change exports in nsis_kit.nsi, to show what the NSIS macros
   hand over: each call appends one line to the file named by VELMORA_PROBE_LOG, a null pointer as
   NULL and a text in brackets, and returns TRUE (0 for the Ext form). */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

typedef struct
{
    const char* texts[5];
} Change;

static void Log(const char* function, const char* service, const char* const texts[5])
{
    static const char* const names[5] = {"program", "account", "password", "display", "dependencies"};
    const char* path = getenv("VELMORA_PROBE_LOG");
    FILE* file = path ? fopen(path, "a") : NULL;
    if (!file) return;
    fprintf(file, "%s [%s]", function, service ? service : "NULL");
    for (int i = 0; i < 5; ++i)
    {
        if (texts[i])
            fprintf(file, " %s=[%s]", names[i], texts[i]);
        else
            fprintf(file, " %s=NULL", names[i]);
    }
    fputs("\n", file);
    fclose(file);
}

__declspec(dllexport) BOOL WINAPI QVTChangeServiceConfig(const char* service, const Change* change)
{
    if (!change) return FALSE;
    Log("QVTChangeServiceConfig", service, change->texts);
    return TRUE;
}

__declspec(dllexport) int WINAPI QVTChangeServiceConfigExt(const char* service, const char* program,
                                                           const char* account, const char* password,
                                                           const char* display, const char* dependencies)
{
    const char* texts[5] = {program, account, password, display, dependencies};
    Log("QVTChangeServiceConfigExt", service, texts);
    return 0;
}

/*
 * velmora_example: a setup helper in C that prepares an installation directory with Velmora.dll,
 * through include/velmora.h and an import library (no GetProcAddress).
 *
 *   velmora_example.exe [INSTALL_DIR [SERVICE]]
 *
 * INSTALL_DIR (default: VelmoraExample in the temporary directory) gets the subdirectories data and
 * logs and the versions file tavik_versions.ini with an installation id, which the program prints.
 * SERVICE is looked up and its program and account printed when it is installed; the default,
 * VelmoraExampleSvc, stands for your own service: put its name here or on the command line.
 * Exit code 0 when the directory was prepared, 1 when a step failed.
 *
 * The direct calls report a failed step to the debug output ("Velmora: QVTQueryServiceConfig:
 * OpenService failed, error code = 1060 (The specified service does not exist as an installed
 * service.): VelmoraExampleSvc" for a service that is not installed, the text being the system's
 * own): DebugView shows it on Windows, and under Wine WINEDEBUG=-all,warn+debugstr prints it.
 *
 * Build from the release's top folder (Velmora.dll must lie beside the program when it runs):
 *   i686-w64-mingw32-gcc -Wall -Iinclude -o velmora_example.exe examples/c/velmora_example.c -Llib -lVelmora
 *   examples/c/build_clang_lld.sh examples/c/velmora_example.c velmora_example_lld.exe
 */
#include <velmora.h>

#include <stdio.h>
#include <string.h>

#define DEFAULT_SERVICE "VelmoraExampleSvc"

static const char* InitResultText(int result)
{
    switch (result)
    {
    case VELMORA_INIT_ID_PRESENT:
        return "the versions file holds an installation id";
    case VELMORA_INIT_NOT_REQUESTED:
        return "nothing done";
    case VELMORA_INIT_NO_DIRECTORY:
        return "the directory does not exist";
    case VELMORA_INIT_WRITE_FAILED:
        return "the versions file could not be written";
    default:
        return "unknown result";
    }
}

int main(int argc, char** argv)
{
    char installDir[MAX_PATH];
    char list[3 * MAX_PATH + 16];
    char versionsFile[MAX_PATH];
    char installId[128];
    const char* service = argc > 2 ? argv[2] : DEFAULT_SERVICE;
    QVTServiceConfig config;
    int init;

    if (argc > 1)
    {
        snprintf(installDir, sizeof installDir, "%s", argv[1]);
    }
    else
    {
        char temp[MAX_PATH];
        DWORD n = GetTempPathA(sizeof temp, temp);
        if (n == 0 || n >= sizeof temp)
        {
            fprintf(stderr, "no temporary directory\n");
            return 1;
        }
        snprintf(installDir, sizeof installDir, "%sVelmoraExample", temp);
    }
    /* The DLL's own path rules: at most one trailing separator is removed. */
    RemoveTrailingSlash(installDir);
    printf("installation directory: %s\n", installDir);

    /* One list, '|'-separated: the directory itself, then its subdirectories (parents are made too). */
    snprintf(list, sizeof list, "%s|%s\\data|%s\\logs", installDir, installDir, installDir);
    if (!ProcessDirectoryCreateList(list))
    {
        printf("creating the directories failed\n");
        return 1;
    }
    printf("directories: %s\\data, %s\\logs\n", installDir, installDir);

    init = InitTavikInstallation(installDir, 1);
    printf("InitTavikInstallation: %d (%s)\n", init, InitResultText(init));
    if (init != VELMORA_INIT_ID_PRESENT) return 1;
    snprintf(versionsFile, sizeof versionsFile, "%s\\tavik_versions.ini", installDir);
    GetPrivateProfileStringA("Settings", "InstallId", "", installId, sizeof installId, versionsFile);
    printf("installation id: %s\n", installId);

    /* A missing service is no failure of this helper: it is reported and the program goes on. */
    if (QVTQueryServiceConfig(service, &config))
        printf("service %s: %s, account %s, %s\n", service, config.programPath, config.accountName,
               config.isActive ? "running" : "stopped");
    else
        printf("service %s: not installed (or not readable)\n", service);
    return 0;
}

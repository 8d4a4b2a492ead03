/* The fresh-process half of the first-use cases (fresh_case.cpp): one measurement in a process of its
 * own, printed in milliseconds on standard output. Imports kernel32 alone, so that what the library
 * (or the plain side) loads is loaded here for the first time.
 *   bench_fresh load DLL          LoadLibraryA(DLL) and GetProcAddress of every export
 *   bench_fresh load-minimal DLL  the same for the one-export DLL
 *   bench_fresh version DLL       the first GetFileVersionProductName of the system's kernel32.dll
 *   bench_fresh version-plain     the system's version.dll loaded by full path and the same reading
 *   bench_fresh session DLL       the first session action, on a handle that is no session
 *   bench_fresh session-plain     the system's msi.dll loaded by full path and MsiGetPropertyA on it
 * Exit code 0 when the side did its work; else 1, and what went wrong on standard error. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static const char* const kExports[] = {
#include "export_names.inc"
};

static LARGE_INTEGER g_start;

static void Start(void)
{
    QueryPerformanceCounter(&g_start);
}

static int Stop(int ok, const char* what)
{
    LARGE_INTEGER end, frequency;
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    if (!ok)
    {
        fprintf(stderr, "%s (error %lu)\n", what, GetLastError());
        return 1;
    }
    printf("%.3f\n", (double)(end.QuadPart - g_start.QuadPart) * 1000.0 / (double)frequency.QuadPart);
    return 0;
}

static void SystemFile(const char* name, char* path)
{
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    lstrcpyA(path + n, "\\");
    lstrcpyA(path + n + 1, name);
}

static int ProductName(char* name, int size)
{
    char kernel32[MAX_PATH];
    SystemFile("kernel32.dll", kernel32);
    char version[MAX_PATH];
    SystemFile("version.dll", version);
    HMODULE dll = LoadLibraryExA(version, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!dll) return 0;
    DWORD(WINAPI * size_of)(const char*, DWORD*) = (void*)GetProcAddress(dll, "GetFileVersionInfoSizeA");
    BOOL(WINAPI * info)(const char*, DWORD, DWORD, void*) = (void*)GetProcAddress(dll, "GetFileVersionInfoA");
    BOOL(WINAPI * query)
    (const void*, const char*, void**, UINT*) = (void*)GetProcAddress(dll, "VerQueryValueA");
    if (!size_of || !info || !query) return 0;
    DWORD ignored, bytes = size_of(kernel32, &ignored);
    static char block[1 << 16];
    WORD* translation;
    char* text;
    UINT length;
    char key[64];
    if (!bytes || bytes > sizeof block || !info(kernel32, 0, bytes, block) ||
        !query(block, "\\VarFileInfo\\Translation", (void**)&translation, &length) || length < 4)
        return 0;
    wsprintfA(key, "\\StringFileInfo\\%04x%04x\\ProductName", translation[0], translation[1]);
    if (!query(block, key, (void**)&text, &length) || !text) return 0;
    lstrcpynA(name, text, size);
    return 1;
}

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const char* path = argc > 2 ? argv[2] : "";
    char name[260];
    char kernel32[MAX_PATH];
    SystemFile("kernel32.dll", kernel32);
    if (!strcmp(mode, "load") || !strcmp(mode, "load-minimal"))
    {
        int full = !strcmp(mode, "load");
        Start();
        HMODULE dll = LoadLibraryA(path);
        int resolved = 0;
        if (dll && full)
            for (size_t i = 0; i < sizeof kExports / sizeof *kExports; ++i)
                resolved += GetProcAddress(dll, kExports[i]) != NULL;
        if (dll && !full) resolved = GetProcAddress(dll, "MinimalExport") != NULL;
        return Stop(dll && resolved == (full ? (int)(sizeof kExports / sizeof *kExports) : 1),
                    "the DLL did not load, or an export is missing");
    }
    if (!strcmp(mode, "version") || !strcmp(mode, "session"))
    {
        HMODULE dll = LoadLibraryA(path);
        if (!dll) return Stop(0, "the DLL did not load");
        if (!strcmp(mode, "version"))
        {
            BOOL(WINAPI * product)
            (const char*, char*, int) = (void*)GetProcAddress(dll, "GetFileVersionProductName");
            if (!product) return Stop(0, "no GetFileVersionProductName");
            Start();
            return Stop(product(kernel32, name, sizeof name) && name[0], "GetFileVersionProductName failed");
        }
        UINT(WINAPI * action)(unsigned long) = (void*)GetProcAddress(dll, "GenerateTavikInstallationId");
        if (!action) return Stop(0, "no GenerateTavikInstallationId");
        Start();
        return Stop(action(0xDEAD01) == ERROR_INVALID_HANDLE,
                    "the session action did not reach the installer");
    }
    if (!strcmp(mode, "version-plain"))
    {
        Start();
        return Stop(ProductName(name, sizeof name) && name[0], "the plain reading failed");
    }
    if (!strcmp(mode, "session-plain"))
    {
        char msi[MAX_PATH];
        SystemFile("msi.dll", msi);
        Start();
        HMODULE dll = LoadLibraryExA(msi, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
        UINT(WINAPI * get)
        (unsigned long, const char*, char*, DWORD*) =
            dll ? (void*)GetProcAddress(dll, "MsiGetPropertyA") : NULL;
        DWORD size = sizeof name;
        return Stop(get && get(0xDEAD01, "TAVIK_INSTALL_ID", name, &size) == ERROR_INVALID_HANDLE,
                    "MsiGetPropertyA did not answer");
    }
    fprintf(stderr,
            "usage: bench_fresh load|load-minimal|version|session DLL, or version-plain|session-plain\n");
    return 2;
}

// The in-process half of the planting test (run_planting.sh looks for the markers). The program's
// own installer calls go through system_msi.cpp, so they load only the system's msi.dll.
#include "planting_checks.h"

#include "msi_package.h"

#include <msiquery.h>
#include <velmora.h>

#include <cstdio>
#include <string>

namespace
{
int g_failures = 0;

void Check(bool ok, const std::string& what)
{
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

std::string SystemFile(const char* name)
{
    char dir[MAX_PATH];
    UINT n = GetSystemDirectoryA(dir, MAX_PATH);
    return std::string(dir, n < MAX_PATH ? n : 0) + "\\" + name;
}

// The product name as the system's version.dll reads it, loaded by full path.
std::string ProductNameFromSystem(const std::string& file)
{
    HMODULE version =
        LoadLibraryExA(SystemFile("version.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!version) return "<the system's version.dll did not load>";
    using SizeFn = DWORD(WINAPI*)(const char*, DWORD*);
    using InfoFn = BOOL(WINAPI*)(const char*, DWORD, DWORD, void*);
    using QueryFn = BOOL(WINAPI*)(const void*, const char*, void**, UINT*);
    auto size =
        reinterpret_cast<SizeFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoSizeA")));
    auto info =
        reinterpret_cast<InfoFn>(reinterpret_cast<void*>(GetProcAddress(version, "GetFileVersionInfoA")));
    auto query =
        reinterpret_cast<QueryFn>(reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueA")));
    std::string result = "<no product name>";
    DWORD ignored = 0;
    DWORD bytes = size && info && query ? size(file.c_str(), &ignored) : 0;
    std::string block(bytes, '\0');
    struct Translation
    {
        WORD language, codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (bytes && info(file.c_str(), 0, bytes, block.data()) &&
        query(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) &&
        length >= sizeof *translations)
    {
        char key[64];
        std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\ProductName", translations->language,
                      translations->codePage);
        char* name = nullptr;
        if (query(block.data(), key, reinterpret_cast<void**>(&name), &length) && name) result = name;
    }
    return result;
}

std::string Property(MSIHANDLE session, const char* name)
{
    char value[256] = "";
    DWORD size = sizeof value;
    return MsiGetPropertyA(session, name, value, &size) == ERROR_SUCCESS ? value : "<unreadable>";
}
} // namespace

extern "C" int PlantingChecks(const PlantingExports* exports)
{
    g_failures = 0;
    // version.dll: the product name of the system's kernel32.dll, compared with what the system's
    // version.dll itself reads (a stand-in fails instead).
    std::string kernel32 = SystemFile("kernel32.dll");
    char name[260] = "";
    BOOL named = exports->getFileVersionProductName(kernel32.c_str(), name, sizeof name);
    DWORD error = GetLastError();
    std::string expected = ProductNameFromSystem(kernel32);
    Check(named && expected == name,
          "GetFileVersionProductName of " + kernel32 + " gave " +
              (named ? "\"" + std::string(name) + "\"" : "FALSE (error " + std::to_string(error) + ")") +
              ", the system's version.dll reads \"" + expected + "\"");

    // msi.dll: a session action on a handle that is no session gets the installer's answer (not 0:
    // the library refuses that one itself).
    const unsigned long kNoSession = 0xDEAD01;
    UINT bogus = exports->generateInstallationId(kNoSession);
    Check(bogus == ERROR_INVALID_HANDLE, "a session action on handle " + std::to_string(kNoSession) +
                                             ", which is no session, returned " + std::to_string(bogus) +
                                             " (ERROR_INVALID_HANDLE is 6)");

    // msi.dll: and in a real session it works.
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, temp);
    std::string package = std::string(temp, n < MAX_PATH ? n : 0) + "planting-" +
                          std::to_string(GetCurrentProcessId()) + ".msi";
    std::string why;
    MSIHANDLE session = velmora_tools::OpenMinimalSession(package, why);
    Check(session != 0, "a session on a minimal package" + (session ? std::string() : ": " + why));
    if (session)
    {
        MsiSetPropertyA(session, "TAVIK_INSTALL_ID", "BEFORE");
        UINT result = exports->generateInstallationId(session);
        std::string id = Property(session, "TAVIK_INSTALL_ID");
        Check(result == ERROR_SUCCESS && !id.empty() && id != "BEFORE",
              "GenerateTavikInstallationId in the session returned " + std::to_string(result) +
                  ", TAVIK_INSTALL_ID is \"" + id + "\"");
        MsiCloseHandle(session);
    }
    DeleteFileA(package.c_str());

    if (!exports->queryServiceConfig) return g_failures;
    // secur32.dll: the service query translates a logon account given as a user-principal name.
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    std::string service = "VelmoraPlanting" + std::to_string(GetCurrentProcessId());
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    const char kAccount[] = "planter@example.invalid";
    SC_HANDLE created =
        manager ? CreateServiceA(manager, service.c_str(), service.c_str(), DELETE, SERVICE_WIN32_OWN_PROCESS,
                                 SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE, program, nullptr, nullptr,
                                 nullptr, kAccount, "secret")
                : nullptr;
    Check(created != nullptr, "a service that logs on as " + std::string(kAccount) + " (error " +
                                  std::to_string(created ? 0 : GetLastError()) + ")");
    if (created)
    {
        QVTServiceConfig config;
        BOOL queried = exports->queryServiceConfig(service.c_str(), &config);
        Check(queried && config.accountName[0],
              "QVTQueryServiceConfig gave " + std::string(queried ? config.accountName : "FALSE"));
        DeleteService(created);
        CloseServiceHandle(created);
    }
    if (manager) CloseServiceHandle(manager);
    return g_failures;
}

#include "services/service_config.h"

#include "framework/export_boundary.h"
#include "framework/text.h"
#include "services/service_handles.h"
#include "services/service_text.h"

#include <cstring>

#define SECURITY_WIN32
#include <security.h>

namespace velmora
{
namespace
{
constexpr char kLocalSystem[] = "LocalSystem";
constexpr char kUnknownError[] = "Unknown error";

// Null and empty text both count as not given, which ChangeConfig turns into a null argument,
// meaning "leave this setting alone".
bool IsGiven(const char* text)
{
    return text && *text;
}

// The account as the setup shows it: names with a domain and LocalSystem as they are, a
// user-principal name translated to its SAM-compatible form where the directory can.
void StoreAccountName(const char* account, char (&out)[128], const InstallLog& log)
{
    const char* name = account ? account : "";
    if (!FindCharacter(name, '\\') && lstrcmpiA(name, kLocalSystem) != 0)
    {
        ULONG room = sizeof out;
        if (TranslateNameA(name, NameUserPrincipal, NameSamCompatible, out, &room)) return;
        LogFailure(log, "TranslateName", GetLastError(), name);
    }
    CopyTruncated(out, sizeof out, name);
}

} // namespace

BOOL QueryConfig(const char* name, QVTServiceConfig& config, const InstallLog& log)
{
    config.programPath[0] = '\0';
    config.accountName[0] = '\0';
    config.isActive = 0;
    ScHandle manager = OpenManager(SC_MANAGER_ENUMERATE_SERVICE, log);
    if (!manager) return FALSE;
    ScHandle service = OpenNamedService(manager, name, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS, log);
    if (!service) return FALSE;

    DWORD needed = 0;
    if (QueryServiceConfigA(service.get(), nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    {
        LogFailure(log, "QueryServiceConfig", GetLastError(), name);
        return FALSE;
    }
    LocalMem buffer(LocalAlloc(LMEM_FIXED, needed));
    if (!buffer)
    {
        LogCodedLine(log, kUnknownError, GetLastError(), name);
        return FALSE;
    }
    auto* serviceConfig = static_cast<QUERY_SERVICE_CONFIGA*>(buffer.get());
    if (!QueryServiceConfigA(service.get(), serviceConfig, needed, &needed))
    {
        LogFailure(log, "QueryServiceConfig", GetLastError(), name);
        return FALSE;
    }
    SERVICE_STATUS_PROCESS status = {};
    if (!QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                              sizeof status, &needed))
    {
        LogFailure(log, "QueryServiceStatusEx", GetLastError(), name);
        return FALSE;
    }
    ExtractProgramPath(serviceConfig->lpBinaryPathName, config.programPath, sizeof config.programPath);
    StoreAccountName(serviceConfig->lpServiceStartName, config.accountName, log);
    config.isActive = status.dwCurrentState != SERVICE_STOPPED ? 1 : 0;
    return TRUE;
}

namespace
{
// The service manager runs the first program that the blank-cut prefixes of an unquoted path name, so
// a planted C:\Program.exe would win: the program that exists is quoted, with the rest as arguments.
// Otherwise a path without quotes is quoted whole and one with quotes stays as it is. Points `path`
// at `quoted` when it quotes; false when the quoted form does not fit (257 characters of path at most,
// since a cut path would run another program).
bool QuoteChangedProgramPath(const char*& path, char (&quoted)[MAX_PATH])
{
    size_t programLength = ExistingProgramLength(path);
    if (programLength)
    {
        if (!QuoteProgram(path, programLength, quoted, sizeof quoted)) return false;
    }
    else if (FindCharacter(path, '"'))
        return true;
    else if (!Format(quoted, "\"%s\"", path))
        return false;
    path = quoted;
    return true;
}

BOOL ChangeConfig(const char* name, const QVTServiceConfigChange& change, const InstallLog& log)
{
    ScHandle manager = OpenManager(SC_MANAGER_ENUMERATE_SERVICE, log);
    if (!manager) return FALSE;
    ScHandle service = OpenNamedService(manager, name, SERVICE_CHANGE_CONFIG, log);
    if (!service) return FALSE;

    char quoted[MAX_PATH];
    const char* programPath = IsGiven(change.programPath) ? change.programPath : nullptr;
    if (programPath && !QuoteChangedProgramPath(programPath, quoted))
    {
        // No call was made: the line says why, with no error code of any call.
        LogLine(log, "ChangeServiceConfig not called: the program path is too long to quote");
        return FALSE;
    }
    HeapMem dependencies;
    if (!MakeDependencyList(change.dependencies, dependencies))
    {
        LogCodedLine(log, kUnknownError, ERROR_NOT_ENOUGH_MEMORY, name);
        return FALSE;
    }
    // Without an account the password is never sent, whatever it holds.
    const char* account = IsGiven(change.accountName) ? change.accountName : nullptr;
    const char* password = account ? change.password : nullptr;
    const char* displayName = IsGiven(change.displayName) ? change.displayName : nullptr;
    if (!ChangeServiceConfigA(service.get(), SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE,
                              programPath, nullptr, nullptr, static_cast<const char*>(dependencies.get()),
                              account, password, displayName))
    {
        LogFailure(log, "ChangeServiceConfig", GetLastError(), name);
        return FALSE;
    }
    return TRUE;
}

// Opens the service for a configuration change and sets one item of the extended configuration.
BOOL ChangeConfig2(const char* name, DWORD level, void* info, const char* step, const InstallLog& log)
{
    ScHandle manager = OpenManager(SC_MANAGER_ENUMERATE_SERVICE, log);
    if (!manager) return FALSE;
    ScHandle service = OpenNamedService(manager, name, SERVICE_CHANGE_CONFIG, log);
    if (!service) return FALSE;
    if (!ChangeServiceConfig2A(service.get(), level, info))
    {
        LogFailure(log, step, GetLastError(), name);
        return FALSE;
    }
    return TRUE;
}

BOOL SetDescription(const char* name, const char* description, const InstallLog& log)
{
    if (!description)
    {
        LogRejected(log, "description", "null pointer", name);
        return FALSE;
    }
    SERVICE_DESCRIPTIONA info = {const_cast<char*>(description)};
    return ChangeConfig2(name, SERVICE_CONFIG_DESCRIPTION, &info,
                         "ChangeServiceConfig2 (SERVICE_CONFIG_DESCRIPTION)", log);
}

BOOL SetDelayedAutoStart(const char* name, const InstallLog& log)
{
    SERVICE_DELAYED_AUTO_START_INFO info = {TRUE};
    return ChangeConfig2(name, SERVICE_CONFIG_DELAYED_AUTO_START_INFO, &info,
                         "ChangeServiceConfig2 (SERVICE_DELAYED_AUTO_START_INFO)", log);
}

DWORD CreateByName(const char* name, const char* programPath, const char* displayName,
                   const char* dependencies, const char* accountName, const char* password,
                   const InstallLog& log)
{
    ScHandle manager = OpenManager(SC_MANAGER_CREATE_SERVICE, log);
    if (!manager) return GetLastError();
    HeapMem list;
    if (!MakeDependencyList(dependencies, list))
    {
        LogCodedLine(log, kUnknownError, ERROR_NOT_ENOUGH_MEMORY, name);
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    // The program path goes as given, except that an unquoted one whose blank-cut prefix names the
    // program gets that prefix quoted: the service manager would run a planted C:\Program.exe first.
    // Built on the heap to the path's own length, so no path that was accepted before is refused.
    HeapMem quoted;
    if (size_t programLength = ExistingProgramLength(programPath))
    {
        size_t size = std::strlen(programPath) + 3;
        quoted.reset(HeapAlloc(GetProcessHeap(), 0, size));
        if (!quoted)
        {
            LogCodedLine(log, kUnknownError, ERROR_NOT_ENOUGH_MEMORY, name);
            return ERROR_NOT_ENOUGH_MEMORY;
        }
        QuoteProgram(programPath, programLength, static_cast<char*>(quoted.get()), size);
        programPath = static_cast<const char*>(quoted.get());
    }
    ScHandle service(CreateServiceA(manager.get(), name, displayName, SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_IGNORE,
                                    programPath, nullptr, nullptr, static_cast<const char*>(list.get()),
                                    accountName, password));
    DWORD error = service ? ERROR_SUCCESS : GetLastError();
    list.reset();
    if (error) LogFailure(log, "CreateService", error, name);
    return error;
}

} // namespace

BOOL DeleteByName(const char* name, const InstallLog& log)
{
    ScHandle manager = OpenManager(SC_MANAGER_ENUMERATE_SERVICE, log);
    if (!manager) return FALSE;
    ScHandle service = OpenNamedService(manager, name, DELETE, log);
    if (!service) return FALSE;
    if (!DeleteService(service.get()))
    {
        LogFailure(log, "DeleteService", GetLastError(), name);
        return FALSE;
    }
    return TRUE;
}

} // namespace velmora

using namespace velmora;

namespace
{
// The record pointers of the exports are checked before any service call.
BOOL QueryConfigRecord(const char* serviceName, QVTServiceConfig* config, const InstallLog& log)
{
    if (!config)
    {
        LogRejected(log, "configuration record", "null pointer", serviceName);
        return FALSE;
    }
    return QueryConfig(serviceName, *config, log);
}

BOOL ChangeConfigRecord(const char* serviceName, const QVTServiceConfigChange* change, const InstallLog& log)
{
    if (!change)
    {
        LogRejected(log, "change record", "null pointer", serviceName);
        return FALSE;
    }
    return ChangeConfig(serviceName, *change, log);
}

// The change record of the argument-list form.
BOOL ChangeConfigFields(const char* serviceName, const char* programPath, const char* accountName,
                        const char* password, const char* displayName, const char* dependencies,
                        const InstallLog& log)
{
    QVTServiceConfigChange change = {programPath, accountName, password, displayName, dependencies};
    return ChangeConfig(serviceName, change, log);
}
} // namespace

VELMORA_EXPORT DWORD WINAPI CreateServiceExt(const char* serviceName, const char* programPath,
                                             const char* displayName, const char* dependencies,
                                             const char* accountName, const char* password)
{
    return GuardExport<DWORD>(ERROR_NOT_ENOUGH_MEMORY, CreateByName, serviceName, programPath, displayName,
                              dependencies, accountName, password, DebugTrace("CreateServiceExt"));
}

VELMORA_EXPORT BOOL WINAPI QVTQueryServiceConfig(const char* serviceName, QVTServiceConfig* config)
{
    return GuardExport<BOOL>(FALSE, QueryConfigRecord, serviceName, config,
                             DebugTrace("QVTQueryServiceConfig"));
}

VELMORA_EXPORT BOOL WINAPI QVTChangeServiceConfig(const char* serviceName,
                                                  const QVTServiceConfigChange* change)
{
    return GuardExport<BOOL>(FALSE, ChangeConfigRecord, serviceName, change,
                             DebugTrace("QVTChangeServiceConfig"));
}

VELMORA_EXPORT int WINAPI QVTChangeServiceConfigExt(const char* serviceName, const char* programPath,
                                                    const char* accountName, const char* password,
                                                    const char* displayName, const char* dependencies)
{
    return InvertedResult(GuardExport<BOOL>(FALSE, ChangeConfigFields, serviceName, programPath, accountName,
                                            password, displayName, dependencies,
                                            DebugTrace("QVTChangeServiceConfigExt")));
}

VELMORA_EXPORT BOOL WINAPI QVTChangeServiceDescription(const char* serviceName, const char* description)
{
    return GuardExport<BOOL>(FALSE, SetDescription, serviceName, description,
                             DebugTrace("QVTChangeServiceDescription"));
}

VELMORA_EXPORT int WINAPI QVTChangeServiceDescriptionExt(const char* serviceName, const char* description)
{
    return InvertedResult(GuardExport<BOOL>(FALSE, SetDescription, serviceName, description,
                                            DebugTrace("QVTChangeServiceDescriptionExt")));
}

VELMORA_EXPORT BOOL WINAPI QVTSetServiceDelayedAutoStart(const char* serviceName)
{
    return GuardExport<BOOL>(FALSE, SetDelayedAutoStart, serviceName,
                             DebugTrace("QVTSetServiceDelayedAutoStart"));
}

VELMORA_EXPORT BOOL WINAPI QVTDeleteService(const char* serviceName)
{
    return GuardExport<BOOL>(FALSE, DeleteByName, serviceName, DebugTrace("QVTDeleteService"));
}

// The Service Control Manager over the simulated service database.
#include "winsim/services.h"
#include "winsim/codepage.h"
#include "winsim/late_binding.h"
#include "winsim/lsa.h"
#include "winsim/system.h"

#include <secext.h>

#include <cstring>

using namespace winsim;

namespace
{
struct ManagerHandle
{
    DWORD access;
};

struct ServiceHandle
{
    Service* service;
    DWORD access;
};

constexpr char kManagerKind[] = "sc.manager";
constexpr char kServiceKind[] = "sc.service";

std::string key(std::string_view name)
{
    return upperAnsi(name);
}

// Whether the service manager takes `account` as a service's logon account, as Windows checks it:
// LocalSystem (also no name at all), the built-in service accounts of "NT AUTHORITY", DOMAIN\user or
// .\user (the computer's own accounts) for an account the local security authority knows, or a
// user-principal name the directory can translate. A bare user name is none of the documented forms:
// refused here, the stricter reading.
bool knownServiceAccount(const char* account)
{
    if (!account || !*account) return true;
    const std::string name = key(account);
    if (name == "LOCALSYSTEM" || name == "NT AUTHORITY\\LOCALSERVICE" ||
        name == "NT AUTHORITY\\NETWORKSERVICE")
        return true;
    const char* backslash = nullptr;
    for (const char* p = account; *p && !backslash; ++p)
    {
        if (isLeadByte(static_cast<unsigned char>(*p)) && p[1])
            ++p; // a trail byte is no separator
        else if (*p == '\\')
            backslash = p;
    }
    if (!backslash)
    {
        if (!std::strchr(account, '@')) return false;
        for (const auto& [principal, sam] : directory().samNames)
            if (key(principal) == name) return true;
        return false;
    }
    std::string domain(account, backslash);
    if (domain == ".") domain = sys().computerName;
    return lsa().findByAnsiName((domain + backslash).c_str()) != nullptr;
}

uintptr_t value(SC_HANDLE h)
{
    return reinterpret_cast<uintptr_t>(h);
}

bool fail(DWORD error)
{
    setLastError(error);
    return false;
}

// The handle's object when it is a handle of the wanted kind; sets ERROR_INVALID_HANDLE otherwise.
ManagerHandle* manager(SC_HANDLE h)
{
    ManagerHandle* m = handleAs<ManagerHandle>(value(h), kManagerKind);
    if (!m) setLastError(ERROR_INVALID_HANDLE);
    return m;
}

ServiceHandle* service(SC_HANDLE h)
{
    ServiceHandle* s = handleAs<ServiceHandle>(value(h), kServiceKind);
    if (!s) setLastError(ERROR_INVALID_HANDLE);
    return s;
}

// The service behind a handle that was opened with `right`; the last error says why not.
Service* serviceWith(SC_HANDLE h, DWORD right)
{
    ServiceHandle* s = service(h);
    if (!s) return nullptr;
    if ((s->access & right) != right)
    {
        setLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return s->service;
}

std::string serviceName(SC_HANDLE h)
{
    if (ServiceHandle* s = handleAs<ServiceHandle>(value(h), kServiceKind)) return s->service->name;
    return "(invalid " + hex(static_cast<DWORD>(value(h))) + ")";
}

// The names of a double-NUL block, up to its first empty entry.
std::vector<std::string> parseBlock(const char* block)
{
    std::vector<std::string> names;
    for (const char* p = block; p && *p; p += std::strlen(p) + 1)
        names.emplace_back(p);
    return names;
}

bool displayNameTaken(const std::string& display, const Service* self)
{
    for (Service* other : services().all())
    {
        if (other == self) continue;
        if (key(other->displayName) == key(display) || key(other->name) == key(display)) return true;
    }
    return false;
}

bool dependentsRunning(const Service& target)
{
    for (Service* other : services().all())
    {
        if (other == &target) continue;
        for (const std::string& dependency : other->dependencies)
            if (key(dependency) == key(target.name) && other->current().state != SERVICE_STOPPED) return true;
    }
    return false;
}

void fillStatus(const Service& service, const StatusPhase& phase, SERVICE_STATUS& out)
{
    out.dwServiceType = service.serviceType;
    out.dwCurrentState = phase.state;
    out.dwControlsAccepted =
        phase.state == SERVICE_RUNNING || phase.state == SERVICE_PAUSED ? SERVICE_ACCEPT_STOP : 0;
    out.dwWin32ExitCode = NO_ERROR;
    out.dwServiceSpecificExitCode = 0;
    out.dwCheckPoint = phase.checkPoint;
    out.dwWaitHint = phase.waitHint;
}

// Appends a string to the variable part of a configuration buffer.
LPSTR place(char*& cursor, const std::string& s)
{
    LPSTR start = cursor;
    std::memcpy(cursor, s.c_str(), s.size() + 1);
    cursor += s.size() + 1;
    return start;
}
} // namespace

// --- model ---
Service& Service::status(StatusScript script)
{
    script_.assign(script.begin(), script.end());
    if (script_.empty()) script_.push_back({SERVICE_STOPPED});
    phaseStart_ = tickCount();
    answered_ = 0;
    return *this;
}

void Service::advance()
{
    while (script_.size() > 1)
    {
        const StatusPhase& phase = script_.front();
        if (phase.forMs && tickCount() - phaseStart_ >= phase.forMs)
        {
            phaseStart_ += phase.forMs;
            answered_ = 0;
            script_.pop_front();
            continue;
        }
        if (phase.forQueries && answered_ >= phase.forQueries)
        {
            phaseStart_ = tickCount();
            answered_ = 0;
            script_.pop_front();
            continue;
        }
        break;
    }
}

const StatusPhase& Service::current()
{
    advance();
    return script_.front();
}

StatusPhase Service::report()
{
    advance();
    ++answered_;
    return script_.front();
}

Service& Services::add(const std::string& name)
{
    auto& slot = services_[key(name)];
    slot = std::make_unique<Service>();
    slot->name = name;
    slot->displayName = name;
    slot->binaryPath = "C:\\Services\\" + name + ".exe";
    slot->stopped();
    return *slot;
}

Service* Services::find(std::string_view name)
{
    auto it = services_.find(key(name));
    return it == services_.end() ? nullptr : it->second.get();
}

Service& Services::at(std::string_view name)
{
    Service* s = find(name);
    if (!s) throw std::out_of_range("no service " + std::string(name));
    return *s;
}

void Services::collect(Service& service)
{
    if (service.markedForDelete && service.openHandles == 0 && service.current().state == SERVICE_STOPPED)
        services_.erase(key(service.name));
}

std::vector<Service*> Services::all()
{
    std::vector<Service*> out;
    for (auto& [k, s] : services_)
        out.push_back(s.get());
    return out;
}

void Services::describe(std::ostream& out) const
{
    for (const auto& [k, s] : services_)
    {
        const StatusPhase& now = s->current();
        out << "  " << s->name << " '" << s->displayName << "' state " << now.state << " checkpoint "
            << now.checkPoint << " hint " << now.waitHint
            << (s->markedForDelete ? " (marked for delete)" : "") << "\n";
        out << "    path '" << s->binaryPath << "' start " << s->startType << " account '" << s->account
            << "'" << (s->delayedAutoStart ? " delayed" : "") << " handles " << s->openHandles << "\n";
        std::string deps;
        for (const std::string& d : s->dependencies)
            deps += d + ";";
        out << "    dependencies '" << deps << "' description '" << s->description << "'\n";
    }
}

void Directory::describe(std::ostream& out) const
{
    for (const auto& [upn, sam] : samNames)
        out << "  " << upn << " -> " << sam << "\n";
}

std::string winsim::dependencyBlock(const char* block)
{
    if (!block) return "(null)";
    std::string out;
    for (const char* p = block;; p += std::strlen(p) + 1)
    {
        out += std::string(p) + "\\0";
        if (!*p) break;
    }
    return out;
}

// --- advapi32 ---
extern "C" SC_HANDLE WINAPI OpenSCManagerA(LPCSTR lpMachineName, LPCSTR lpDatabaseName, DWORD dwDesiredAccess)
{
    logCall("OpenSCManagerA", {text(lpMachineName), text(lpDatabaseName), hex(dwDesiredAccess)});
    if (auto e = injected("OpenSCManagerA")) return fail(*e), nullptr;
    if (lpMachineName && *lpMachineName && key(lpMachineName) != key(sys().computerName) &&
        key(lpMachineName) != key("\\\\" + sys().computerName))
        return fail(1722), nullptr; // RPC_S_SERVER_UNAVAILABLE
    if (lpDatabaseName && key(lpDatabaseName) != "SERVICESACTIVE")
        return fail(ERROR_DATABASE_DOES_NOT_EXIST), nullptr;
    if (dwDesiredAccess & services().deniedManagerAccess) return fail(ERROR_ACCESS_DENIED), nullptr;
    return reinterpret_cast<SC_HANDLE>(openHandle(kManagerKind, ManagerHandle{dwDesiredAccess}));
}

extern "C" SC_HANDLE WINAPI OpenServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, DWORD dwDesiredAccess)
{
    logCall("OpenServiceA", {text(lpServiceName), hex(dwDesiredAccess)});
    if (auto e = injected("OpenServiceA")) return fail(*e), nullptr;
    if (!manager(hSCManager)) return nullptr;
    if (!lpServiceName) return fail(ERROR_INVALID_ADDRESS), nullptr;
    if (!*lpServiceName) return fail(ERROR_INVALID_NAME), nullptr;
    Service* s = services().find(lpServiceName);
    if (!s) return fail(ERROR_SERVICE_DOES_NOT_EXIST), nullptr;
    if (dwDesiredAccess & s->deniedAccess) return fail(ERROR_ACCESS_DENIED), nullptr;
    ++s->openHandles;
    return reinterpret_cast<SC_HANDLE>(openHandle(kServiceKind, ServiceHandle{s, dwDesiredAccess}));
}

extern "C" BOOL WINAPI CloseServiceHandle(SC_HANDLE hSCObject)
{
    if (handleAs<ManagerHandle>(value(hSCObject), kManagerKind))
    {
        logCall("CloseServiceHandle", {"manager"});
        closeHandle(value(hSCObject), kManagerKind);
        return TRUE;
    }
    logCall("CloseServiceHandle", {"service " + serviceName(hSCObject)});
    ServiceHandle* h = service(hSCObject);
    if (!h) return FALSE;
    Service& s = *h->service;
    closeHandle(value(hSCObject), kServiceKind);
    --s.openHandles;
    services().collect(s);
    return TRUE;
}

extern "C" SC_HANDLE WINAPI CreateServiceA(SC_HANDLE hSCManager, LPCSTR lpServiceName, LPCSTR lpDisplayName,
                                           DWORD dwDesiredAccess, DWORD dwServiceType, DWORD dwStartType,
                                           DWORD dwErrorControl, LPCSTR lpBinaryPathName,
                                           LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId, LPCSTR lpDependencies,
                                           LPCSTR lpServiceStartName, LPCSTR lpPassword)
{
    logCall("CreateServiceA", {text(lpServiceName), text(lpDisplayName), hex(dwDesiredAccess),
                               hex(dwServiceType), hex(dwStartType), hex(dwErrorControl),
                               text(lpBinaryPathName), text(lpLoadOrderGroup), lpdwTagId ? "tag" : "(null)",
                               dependencyBlock(lpDependencies), text(lpServiceStartName), text(lpPassword)});
    if (auto e = injected("CreateServiceA")) return fail(*e), nullptr;
    ManagerHandle* m = manager(hSCManager);
    if (!m) return nullptr;
    if (!(m->access & SC_MANAGER_CREATE_SERVICE)) return fail(ERROR_ACCESS_DENIED), nullptr;
    if (!lpServiceName) return fail(ERROR_INVALID_ADDRESS), nullptr;
    if (!*lpServiceName || std::strpbrk(lpServiceName, "\\/")) return fail(ERROR_INVALID_NAME), nullptr;
    DWORD baseType = dwServiceType & ~static_cast<DWORD>(SERVICE_INTERACTIVE_PROCESS);
    if ((baseType != SERVICE_WIN32_OWN_PROCESS && baseType != SERVICE_WIN32_SHARE_PROCESS) ||
        dwStartType > SERVICE_DISABLED || dwStartType < SERVICE_AUTO_START ||
        dwErrorControl > SERVICE_ERROR_CRITICAL || !lpBinaryPathName || !*lpBinaryPathName ||
        (lpdwTagId && !(lpLoadOrderGroup && *lpLoadOrderGroup)))
        return fail(ERROR_INVALID_PARAMETER), nullptr;
    if (Service* existing = services().find(lpServiceName))
        return fail(existing->markedForDelete ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS),
               nullptr;
    std::string display = lpDisplayName && *lpDisplayName ? lpDisplayName : lpServiceName;
    if (displayNameTaken(display, nullptr) || displayNameTaken(lpServiceName, nullptr))
        return fail(ERROR_DUPLICATE_SERVICE_NAME), nullptr;
    if (!knownServiceAccount(lpServiceStartName)) return fail(ERROR_INVALID_SERVICE_ACCOUNT), nullptr;

    Service& s = services().add(lpServiceName);
    s.displayName = display;
    s.binaryPath = lpBinaryPathName;
    s.serviceType = dwServiceType;
    s.startType = dwStartType;
    s.errorControl = dwErrorControl;
    s.dependencies = parseBlock(lpDependencies);
    s.account = lpServiceStartName ? lpServiceStartName : "LocalSystem";
    if (lpPassword) s.password = lpPassword;
    ++s.openHandles;
    return reinterpret_cast<SC_HANDLE>(openHandle(kServiceKind, ServiceHandle{&s, dwDesiredAccess}));
}

extern "C" BOOL WINAPI DeleteService(SC_HANDLE hService)
{
    logCall("DeleteService", {serviceName(hService)});
    if (auto e = injected("DeleteService")) return fail(*e);
    Service* s = serviceWith(hService, DELETE);
    if (!s) return FALSE;
    if (s->markedForDelete) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    s->markedForDelete = true; // the record goes when the service has stopped and its last handle closes
    return TRUE;
}

extern "C" BOOL WINAPI QueryServiceStatusEx(SC_HANDLE hService, SC_STATUS_TYPE InfoLevel, LPBYTE lpBuffer,
                                            DWORD cbBufSize, LPDWORD pcbBytesNeeded)
{
    logCall("QueryServiceStatusEx",
            {serviceName(hService), std::to_string(InfoLevel), std::to_string(cbBufSize)});
    if (auto e = injected("QueryServiceStatusEx")) return fail(*e);
    Service* s = serviceWith(hService, SERVICE_QUERY_STATUS);
    if (!s) return FALSE;
    if (InfoLevel != SC_STATUS_PROCESS_INFO) return fail(ERROR_INVALID_LEVEL);
    if (!pcbBytesNeeded) return fail(ERROR_INVALID_ADDRESS);
    if (!lpBuffer || cbBufSize < sizeof(SERVICE_STATUS_PROCESS))
    {
        *pcbBytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    advanceClock(services().queryCostMs);
    StatusPhase phase = s->report();
    SERVICE_STATUS status;
    fillStatus(*s, phase, status);
    SERVICE_STATUS_PROCESS out;
    std::memcpy(&out, &status, sizeof status);
    out.dwProcessId = phase.state == SERVICE_STOPPED ? 0 : 0x0A00 + static_cast<DWORD>(key(s->name).size());
    out.dwServiceFlags = 0;
    std::memcpy(lpBuffer, &out, sizeof out);
    return TRUE;
}

extern "C" BOOL WINAPI StartServiceA(SC_HANDLE hService, DWORD dwNumServiceArgs, LPCSTR* lpServiceArgVectors)
{
    logCall("StartServiceA", {serviceName(hService), std::to_string(dwNumServiceArgs),
                              lpServiceArgVectors ? "args" : "(null)"});
    if (auto e = injected("StartServiceA")) return fail(*e);
    Service* s = serviceWith(hService, SERVICE_START);
    if (!s) return FALSE;
    if (dwNumServiceArgs && !lpServiceArgVectors) return fail(ERROR_INVALID_PARAMETER);
    if (s->markedForDelete) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (s->startType == SERVICE_DISABLED) return fail(ERROR_SERVICE_DISABLED);
    if (s->current().state != SERVICE_STOPPED) return fail(ERROR_SERVICE_ALREADY_RUNNING);
    if (s->startError) return fail(s->startError);
    s->status(s->onStart);
    return TRUE;
}

extern "C" BOOL WINAPI ControlService(SC_HANDLE hService, DWORD dwControl, LPSERVICE_STATUS lpServiceStatus)
{
    logCall("ControlService", {serviceName(hService), std::to_string(dwControl)});
    if (auto e = injected("ControlService")) return fail(*e);
    if (dwControl != SERVICE_CONTROL_STOP)
    {
        if (!service(hService)) return FALSE;
        return fail(ERROR_INVALID_SERVICE_CONTROL);
    }
    Service* s = serviceWith(hService, SERVICE_STOP);
    if (!s) return FALSE;
    if (!lpServiceStatus) return fail(ERROR_INVALID_ADDRESS);
    DWORD state = s->current().state;
    if (state == SERVICE_STOPPED) return fail(ERROR_SERVICE_NOT_ACTIVE);
    if (dependentsRunning(*s)) return fail(ERROR_DEPENDENT_SERVICES_RUNNING);
    if (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING)
        return fail(ERROR_SERVICE_CANNOT_ACCEPT_CTRL);
    if (s->stopError) return fail(s->stopError);
    s->status(s->onStop);
    fillStatus(*s, s->report(), *lpServiceStatus);
    return TRUE;
}

extern "C" BOOL WINAPI QueryServiceConfigA(SC_HANDLE hService, LPQUERY_SERVICE_CONFIGA lpServiceConfig,
                                           DWORD cbBufSize, LPDWORD pcbBytesNeeded)
{
    logCall("QueryServiceConfigA",
            {serviceName(hService), lpServiceConfig ? "buffer" : "(null)", std::to_string(cbBufSize)});
    if (auto e = injected("QueryServiceConfigA")) return fail(*e);
    Service* s = serviceWith(hService, SERVICE_QUERY_CONFIG);
    if (!s) return FALSE;
    if (!pcbBytesNeeded) return fail(ERROR_INVALID_ADDRESS);
    std::string dependencies;
    for (const std::string& d : s->dependencies)
        dependencies += d + '\0';
    DWORD needed =
        static_cast<DWORD>(sizeof(QUERY_SERVICE_CONFIGA) + s->binaryPath.size() + 1 + 1 +
                           dependencies.size() + 1 + s->account.size() + 1 + s->displayName.size() + 1);
    if (!lpServiceConfig || cbBufSize < needed)
    {
        *pcbBytesNeeded = needed;
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    QUERY_SERVICE_CONFIGA& config = *lpServiceConfig;
    config.dwServiceType = s->serviceType;
    config.dwStartType = s->startType;
    config.dwErrorControl = s->errorControl;
    config.dwTagId = 0;
    char* cursor = reinterpret_cast<char*>(lpServiceConfig + 1);
    config.lpBinaryPathName = place(cursor, s->binaryPath);
    config.lpLoadOrderGroup = place(cursor, "");
    config.lpDependencies = place(cursor, dependencies); // the block's final NUL is the string's terminator
    config.lpServiceStartName = place(cursor, s->account);
    config.lpDisplayName = place(cursor, s->displayName);
    return TRUE;
}

extern "C" BOOL WINAPI ChangeServiceConfigA(SC_HANDLE hService, DWORD dwServiceType, DWORD dwStartType,
                                            DWORD dwErrorControl, LPCSTR lpBinaryPathName,
                                            LPCSTR lpLoadOrderGroup, LPDWORD lpdwTagId, LPCSTR lpDependencies,
                                            LPCSTR lpServiceStartName, LPCSTR lpPassword,
                                            LPCSTR lpDisplayName)
{
    logCall("ChangeServiceConfigA", {serviceName(hService), hex(dwServiceType), hex(dwStartType),
                                     hex(dwErrorControl), text(lpBinaryPathName), text(lpLoadOrderGroup),
                                     lpdwTagId ? "tag" : "(null)", dependencyBlock(lpDependencies),
                                     text(lpServiceStartName), text(lpPassword), text(lpDisplayName)});
    if (auto e = injected("ChangeServiceConfigA")) return fail(*e);
    Service* s = serviceWith(hService, SERVICE_CHANGE_CONFIG);
    if (!s) return FALSE;
    if (s->markedForDelete) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if ((dwStartType != SERVICE_NO_CHANGE && dwStartType > SERVICE_DISABLED) ||
        (dwErrorControl != SERVICE_NO_CHANGE && dwErrorControl > SERVICE_ERROR_CRITICAL) ||
        (lpBinaryPathName && !*lpBinaryPathName))
        return fail(ERROR_INVALID_PARAMETER);
    if (lpDisplayName && displayNameTaken(lpDisplayName, s)) return fail(ERROR_DUPLICATE_SERVICE_NAME);
    if (lpServiceStartName && !knownServiceAccount(lpServiceStartName))
        return fail(ERROR_INVALID_SERVICE_ACCOUNT);
    if (dwServiceType != SERVICE_NO_CHANGE) s->serviceType = dwServiceType;
    if (dwStartType != SERVICE_NO_CHANGE) s->startType = dwStartType;
    if (dwErrorControl != SERVICE_NO_CHANGE) s->errorControl = dwErrorControl;
    if (lpBinaryPathName) s->binaryPath = lpBinaryPathName;
    if (lpDependencies) s->dependencies = parseBlock(lpDependencies);
    if (lpServiceStartName) s->account = lpServiceStartName;
    if (lpPassword) s->password = lpPassword;
    if (lpDisplayName) s->displayName = lpDisplayName;
    return TRUE;
}

extern "C" BOOL WINAPI ChangeServiceConfig2A(SC_HANDLE hService, DWORD dwInfoLevel, LPVOID lpInfo)
{
    std::string what = "(null)";
    if (lpInfo && dwInfoLevel == SERVICE_CONFIG_DESCRIPTION)
        what = text(static_cast<SERVICE_DESCRIPTIONA*>(lpInfo)->lpDescription);
    else if (lpInfo && dwInfoLevel == SERVICE_CONFIG_DELAYED_AUTO_START_INFO)
        what = std::to_string(static_cast<SERVICE_DELAYED_AUTO_START_INFO*>(lpInfo)->fDelayedAutostart);
    logCall("ChangeServiceConfig2A", {serviceName(hService), std::to_string(dwInfoLevel), what});
    if (auto e = injected("ChangeServiceConfig2A")) return fail(*e);
    Service* s = serviceWith(hService, SERVICE_CHANGE_CONFIG);
    if (!s) return FALSE;
    if (dwInfoLevel != SERVICE_CONFIG_DESCRIPTION && dwInfoLevel != SERVICE_CONFIG_DELAYED_AUTO_START_INFO)
        return fail(ERROR_INVALID_LEVEL);
    if (!lpInfo) return fail(ERROR_INVALID_ADDRESS);
    if (s->markedForDelete) return fail(ERROR_SERVICE_MARKED_FOR_DELETE);
    if (dwInfoLevel == SERVICE_CONFIG_DESCRIPTION)
    {
        // A NULL description leaves it alone; an empty one removes it.
        if (const char* d = static_cast<SERVICE_DESCRIPTIONA*>(lpInfo)->lpDescription) s->description = d;
        return TRUE;
    }
    s->delayedAutoStart = static_cast<SERVICE_DELAYED_AUTO_START_INFO*>(lpInfo)->fDelayedAutostart != FALSE;
    return TRUE;
}

// --- secur32 ---
extern "C" BOOLEAN WINAPI SimTranslateNameA(LPCSTR lpAccountName, EXTENDED_NAME_FORMAT AccountNameFormat,
                                            EXTENDED_NAME_FORMAT DesiredNameFormat, LPSTR lpTranslatedName,
                                            PULONG nSize)
{
    logCall("TranslateNameA", {text(lpAccountName), std::to_string(AccountNameFormat),
                               std::to_string(DesiredNameFormat), nSize ? std::to_string(*nSize) : "(null)"});
    if (auto e = injected("TranslateNameA")) return fail(*e);
    if (!lpAccountName || !nSize) return fail(ERROR_INVALID_PARAMETER);
    const auto& names = directory().samNames;
    auto it = names.end();
    if (AccountNameFormat == NameUserPrincipal && DesiredNameFormat == NameSamCompatible)
        for (auto i = names.begin(); i != names.end(); ++i)
            if (key(i->first) == key(lpAccountName)) it = i;
    if (it == names.end()) return fail(directory().failureError);
    const std::string& translated = it->second;
    if (!lpTranslatedName || *nSize < translated.size() + 1)
    {
        *nSize = static_cast<ULONG>(translated.size() + 1);
        return fail(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(lpTranslatedName, translated.c_str(), translated.size() + 1);
    *nSize = static_cast<ULONG>(translated.size() + 1);
    return TRUE;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" BOOLEAN WINAPI TranslateNameA(LPCSTR lpAccountName, EXTENDED_NAME_FORMAT AccountNameFormat,
                                         EXTENDED_NAME_FORMAT DesiredNameFormat, LPSTR lpTranslatedName,
                                         PULONG nSize)
{
    return winsim::lateBound(&SimTranslateNameA, "secur32.dll", "TranslateNameA")(
        lpAccountName, AccountNameFormat, DesiredNameFormat, lpTranslatedName, nSize);
}

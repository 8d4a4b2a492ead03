// The service database of the Service Control Manager, with scripted status sequences.
#pragma once
#include "winsim/core.h"

#include <deque>

namespace winsim
{
// One phase of a service's status script: what status reports show while the phase lasts.
// A phase ends after `forMs` on the virtual clock (counted from when it began) or after it has
// answered `forQueries` status reports (QueryServiceStatusEx, and the status ControlService returns);
// a phase with neither, and the last phase of a script, lasts until a start or stop request
// replaces the script.
struct StatusPhase
{
    DWORD state;
    DWORD checkPoint = 0;
    DWORD waitHint = 0;
    DWORD forMs = 0;
    int forQueries = 0;
};
using StatusScript = std::vector<StatusPhase>;

class Service
{
  public:
    std::string name;
    std::string displayName;
    std::string binaryPath;
    DWORD serviceType = SERVICE_WIN32_OWN_PROCESS;
    DWORD startType = SERVICE_DEMAND_START;
    DWORD errorControl = SERVICE_ERROR_NORMAL;
    std::vector<std::string> dependencies;
    std::string account = "LocalSystem";
    std::optional<std::string> password; // never set: nullopt
    std::string description;
    bool delayedAutoStart = false;
    bool markedForDelete = false;

    // Rights that OpenServiceA refuses with ERROR_ACCESS_DENIED (the caller's rights on this service).
    DWORD deniedAccess = 0;
    // A start or stop request fails with this error (0: the request is accepted).
    DWORD startError = 0;
    DWORD stopError = 0;
    // What an accepted request makes the status do.
    StatusScript onStart = {{SERVICE_RUNNING}};
    StatusScript onStop = {{SERVICE_STOPPED}};

    // Builders.
    Service& stopped() { return status({{SERVICE_STOPPED}}); }
    Service& running() { return status({{SERVICE_RUNNING}}); }
    Service& status(StatusScript script);
    Service& whenStarted(StatusScript script)
    {
        onStart = std::move(script);
        return *this;
    }
    Service& whenStopped(StatusScript script)
    {
        onStop = std::move(script);
        return *this;
    }
    Service& dependsOn(std::vector<std::string> names)
    {
        dependencies = std::move(names);
        return *this;
    }
    Service& path(std::string commandLine)
    {
        binaryPath = std::move(commandLine);
        return *this;
    }
    Service& logon(std::string accountName)
    {
        account = std::move(accountName);
        return *this;
    }

    // The status a report would show now, without counting as one.
    const StatusPhase& current();
    // A status report: counts as an answer of the current phase.
    StatusPhase report();
    int openHandles = 0;

  private:
    void advance();
    std::deque<StatusPhase> script_ = {{SERVICE_STOPPED}};
    DWORD phaseStart_ = 0;
    int answered_ = 0;
};

class Services : public Model
{
  public:
    const char* name() const override { return "services"; }
    void describe(std::ostream& out) const override;

    // A stopped, demand-start service running as LocalSystem from "C:\Services\<name>.exe".
    Service& add(const std::string& name);
    Service* find(std::string_view name); // service names are case-insensitive
    Service& at(std::string_view name);   // the service must exist
    bool exists(std::string_view name) { return find(name) != nullptr; }
    // Deletes the record when it is marked for deletion, stopped and no handle is open.
    void collect(Service& service);
    std::vector<Service*> all();

    // Manager rights that OpenSCManagerA refuses with ERROR_ACCESS_DENIED (the caller is no administrator).
    DWORD deniedManagerAccess = 0;
    // How long each QueryServiceStatusEx takes on the virtual clock, so that polling without a pause
    // still lets time pass.
    DWORD queryCostMs = 0;

  private:
    std::map<std::string, std::unique_ptr<Service>> services_; // key: upper-case name
};
inline Services& services()
{
    return model<Services>();
}

// User-principal names that TranslateNameA can turn into SAM-compatible names.
class Directory : public Model
{
  public:
    const char* name() const override { return "directory"; }
    void describe(std::ostream& out) const override;
    Directory& translate(std::string userPrincipal, std::string samCompatible)
    {
        samNames[std::move(userPrincipal)] = std::move(samCompatible);
        return *this;
    }
    std::map<std::string, std::string> samNames;
    DWORD failureError = ERROR_NONE_MAPPED; // what an unknown name gives
};
inline Directory& directory()
{
    return model<Directory>();
}

// A dependency block as text, each NUL shown as "\0", up to and including the NUL that ends it.
std::string dependencyBlock(const char* block);
} // namespace winsim

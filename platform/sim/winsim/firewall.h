// Windows Firewall: the authorized applications of each profile (older interface) and the named rules
// with the profiles in force (advanced-security interface), reached through simulated COM objects.
//
// Every method of the simulated objects logs itself as "Interface::Method" with its arguments and asks
// injected() under that name: a failure code is returned without any effect, a success code (e.g.
// S_FALSE) is returned after the method has done its work.
#pragma once
#include "winsim/com.h"

#include <netfw.h>

#include <set>

namespace winsim
{
struct FwApp
{
    std::wstring name;
    std::wstring imageFileName;
    NET_FW_IP_VERSION ipVersion = NET_FW_IP_VERSION_ANY;
    NET_FW_SCOPE scope = NET_FW_SCOPE_ALL;
    std::wstring remoteAddresses = L"*";
    bool enabled = true;
};

// A rule as a new NetFwRule object starts out.
struct FwRule
{
    std::wstring name;
    std::wstring description;
    std::wstring applicationName;
    std::wstring serviceName;
    LONG protocol = NET_FW_IP_PROTOCOL_ANY;
    std::wstring localPorts;
    std::wstring remotePorts;
    std::wstring localAddresses = L"*";
    std::wstring remoteAddresses = L"*";
    std::wstring icmpTypesAndCodes;
    NET_FW_RULE_DIRECTION direction = NET_FW_RULE_DIR_IN;
    std::wstring interfaceTypes = L"All";
    bool enabled = false;
    std::wstring grouping;
    LONG profiles = NET_FW_PROFILE2_ALL;
    bool edgeTraversal = false;
    NET_FW_ACTION action = NET_FW_ACTION_ALLOW;
};

class Firewall : public Model
{
  public:
    const char* name() const override { return "firewall"; }
    void describe(std::ostream& out) const override;

    // Older interface: the profile that get_CurrentProfile gives, and each profile's applications.
    NET_FW_PROFILE_TYPE currentProfile = NET_FW_PROFILE_STANDARD;
    std::map<int, std::vector<std::shared_ptr<FwApp>>> applications; // by NET_FW_PROFILE_TYPE
    FwApp& addApplication(const std::wstring& imageFileName, const std::wstring& name, bool enabled = true,
                          NET_FW_PROFILE_TYPE profile = NET_FW_PROFILE_STANDARD);
    // The entry for an image path (compared without case, as paths are), or nullptr.
    FwApp* application(const std::wstring& imageFileName, NET_FW_PROFILE_TYPE profile) const;
    FwApp* application(const std::wstring& imageFileName) const
    {
        return application(imageFileName, currentProfile);
    }
    size_t applicationCount(NET_FW_PROFILE_TYPE profile) const;

    // Advanced-security interface.
    LONG currentProfileTypes = NET_FW_PROFILE2_PRIVATE;
    std::vector<std::shared_ptr<FwRule>> rules; // the firewall allows several rules of one name
    FwRule& addRule(const std::wstring& name);
    FwRule* rule(const std::wstring& name) const; // the first of that name
    size_t ruleCount(const std::wstring& name) const;

    // Methods ("Interface::Method") that succeed but hand back a null interface pointer.
    std::set<std::string> nullResults;
};
Firewall& firewall();
} // namespace winsim

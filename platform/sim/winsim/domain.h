// The computer's membership in a domain, as DsRoleGetPrimaryDomainInformation reports it.
#pragma once
#include "winsim/core.h"

namespace winsim
{
class DomainRole : public Model
{
  public:
    const char* name() const override { return "domain role"; }
    void describe(std::ostream& out) const override;
    void leaks(std::vector<std::string>& out) const override
    {
        out.insert(out.end(), problems.begin(), problems.end());
    }

    DomainRole& member(std::wstring flat, std::wstring dns)
    {
        flatName = std::move(flat);
        dnsName = std::move(dns);
        isMember = true;
        return *this;
    }
    DomainRole& workgroup(std::wstring name)
    {
        flatName = std::move(name);
        dnsName.clear();
        isMember = false;
        return *this;
    }

    bool isMember = false; // a workgroup computer by default
    std::wstring flatName = L"WORKGROUP";
    std::wstring dnsName;          // a member's DNS domain name
    DWORD failure = ERROR_SUCCESS; // nonzero: the query fails with this code
    bool noAnswerBlock = false;    // the query succeeds but hands back no block
    std::vector<std::string> problems;
};
inline DomainRole& domainRole()
{
    return model<DomainRole>();
}
} // namespace winsim

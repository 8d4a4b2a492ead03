// DsRoleGetPrimaryDomainInformation and DsRoleFreeMemory (netapi32).
#include "winsim/domain.h"
#include "winsim/late_binding.h"

#include <dsrole.h>

#include <cstring>

using namespace winsim;

namespace
{
// The tag the answer block is allocated under. DsRoleFreeMemory gives the same tag to freeBlock,
// so both functions have to use this one constant.
constexpr char kDsRoleMemory[] = "DsRoleMemory";
} // namespace

void winsim::DomainRole::describe(std::ostream& out) const
{
    out << "  " << (isMember ? "member of " : "workgroup ") << text(flatName.c_str()) << " / "
        << text(dnsName.c_str()) << (failure ? " (query fails with " + std::to_string(failure) + ")" : "")
        << "\n";
}

extern "C" DWORD WINAPI SimDsRoleGetPrimaryDomainInformation(LPCWSTR lpServer,
                                                             DSROLE_PRIMARY_DOMAIN_INFO_LEVEL InfoLevel,
                                                             PBYTE* Buffer)
{
    logCall("DsRoleGetPrimaryDomainInformation",
            {text(lpServer), std::to_string(static_cast<int>(InfoLevel))});
    if (auto e = injected("DsRoleGetPrimaryDomainInformation")) return *e;
    if (!Buffer) return ERROR_INVALID_PARAMETER;
    *Buffer = nullptr;
    if (lpServer && *lpServer) return ERROR_BAD_NETPATH; // only the local computer is simulated
    if (InfoLevel != DsRolePrimaryDomainInfoBasic) return ERROR_INVALID_PARAMETER;
    const DomainRole& role = domainRole();
    if (role.failure) return role.failure;
    if (role.noAnswerBlock) return ERROR_SUCCESS;

    // One block: the record, then its texts.
    size_t flatBytes = (role.flatName.size() + 1) * sizeof(WCHAR);
    size_t dnsBytes = role.isMember ? (role.dnsName.size() + 1) * sizeof(WCHAR) : 0;
    size_t bytes = sizeof(DSROLE_PRIMARY_DOMAIN_INFO_BASIC) + flatBytes + 2 * dnsBytes;
    auto* block = static_cast<BYTE*>(allocBlock(kDsRoleMemory, bytes, true));
    auto* info = reinterpret_cast<DSROLE_PRIMARY_DOMAIN_INFO_BASIC*>(block);
    BYTE* p = block + sizeof *info;
    info->MachineRole = role.isMember ? DsRole_RoleMemberWorkstation : DsRole_RoleStandaloneWorkstation;
    info->DomainNameFlat = reinterpret_cast<LPWSTR>(p);
    std::memcpy(p, role.flatName.c_str(), flatBytes);
    p += flatBytes;
    if (role.isMember)
    {
        info->DomainNameDns = reinterpret_cast<LPWSTR>(p);
        std::memcpy(p, role.dnsName.c_str(), dnsBytes);
        p += dnsBytes;
        info->DomainForestName = reinterpret_cast<LPWSTR>(p);
        std::memcpy(p, role.dnsName.c_str(), dnsBytes);
        info->Flags = DSROLE_PRIMARY_DOMAIN_GUID_PRESENT;
    }
    *Buffer = block;
    return ERROR_SUCCESS;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" DWORD WINAPI DsRoleGetPrimaryDomainInformation(LPCWSTR lpServer,
                                                          DSROLE_PRIMARY_DOMAIN_INFO_LEVEL InfoLevel,
                                                          PBYTE* Buffer)
{
    return winsim::lateBound(&SimDsRoleGetPrimaryDomainInformation, "netapi32.dll",
                             "DsRoleGetPrimaryDomainInformation")(lpServer, InfoLevel, Buffer);
}

extern "C" VOID WINAPI SimDsRoleFreeMemory(PVOID Buffer)
{
    logCall("DsRoleFreeMemory", {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(Buffer)))});
    if (Buffer && !freeBlock(kDsRoleMemory, Buffer))
        domainRole().problems.push_back(
            "DsRoleFreeMemory of a block that DsRoleGetPrimaryDomainInformation did not give");
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" VOID WINAPI DsRoleFreeMemory(PVOID Buffer)
{
    winsim::lateBound(&SimDsRoleFreeMemory, "netapi32.dll", "DsRoleFreeMemory")(Buffer);
}

// The role of the computer in its domain (netapi32).
#pragma once
#include <windows.h>

// Lets a caller ask one computer for its domain role and domain names:
// DsRoleGetPrimaryDomainInformation hands back a buffer laid out for the requested level, and
// DsRoleFreeMemory releases it.
typedef enum _DSROLE_MACHINE_ROLE
{
    DsRole_RoleStandaloneWorkstation,
    DsRole_RoleMemberWorkstation,
    DsRole_RoleStandaloneServer,
    DsRole_RoleMemberServer,
    DsRole_RoleBackupDomainController,
    DsRole_RolePrimaryDomainController
} DSROLE_MACHINE_ROLE;

typedef enum _DSROLE_PRIMARY_DOMAIN_INFO_LEVEL
{
    // This level yields a DSROLE_PRIMARY_DOMAIN_INFO_BASIC; cast the returned byte pointer to that
    // type.
    DsRolePrimaryDomainInfoBasic = 1,
    DsRoleUpgradeStatus,
    DsRoleOperationState
} DSROLE_PRIMARY_DOMAIN_INFO_LEVEL;

#define DSROLE_PRIMARY_DS_RUNNING 0x00000001
#define DSROLE_PRIMARY_DS_MIXED_MODE 0x00000002
#define DSROLE_UPGRADE_IN_PROGRESS 0x00000004
#define DSROLE_PRIMARY_DOMAIN_GUID_PRESENT 0x01000000

typedef struct _DSROLE_PRIMARY_DOMAIN_INFO_BASIC
{
    DSROLE_MACHINE_ROLE MachineRole;
    ULONG Flags;
    LPWSTR DomainNameFlat;
    LPWSTR DomainNameDns; // null on a computer that belongs to no domain
    LPWSTR DomainForestName;
    // Meaningful only when Flags contains DSROLE_PRIMARY_DOMAIN_GUID_PRESENT.
    GUID DomainGuid;
} DSROLE_PRIMARY_DOMAIN_INFO_BASIC, *PDSROLE_PRIMARY_DOMAIN_INFO_BASIC;

WINSIM_BEGIN_DECLS
DWORD WINAPI DsRoleGetPrimaryDomainInformation(LPCWSTR lpServer, DSROLE_PRIMARY_DOMAIN_INFO_LEVEL InfoLevel,
                                               PBYTE* Buffer);
// Copy any names still needed first: the record's string pointers are dead after this.
VOID WINAPI DsRoleFreeMemory(PVOID Buffer);
WINSIM_END_DECLS

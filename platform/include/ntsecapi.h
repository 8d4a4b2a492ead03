// Local Security Authority policy: opening the policy and the rights of accounts.
#pragma once
#include <windows.h>

#ifndef NTAPI
// Covers reading and granting the rights of an account: LsaOpenPolicy yields a policy handle, the
// two rights functions use it with the account's SID, and LsaClose ends it.
#define NTAPI __attribute__((stdcall))
#endif

// Zero is success and negative values are errors. These are not Windows error codes, so
// GetLastError does not apply.
typedef LONG NTSTATUS;
typedef NTSTATUS* PNTSTATUS;
typedef PVOID LSA_HANDLE;
typedef LSA_HANDLE* PLSA_HANDLE;

typedef struct _LSA_UNICODE_STRING
{
    // The 19 characters of L"SeServiceLogonRight" give Length 38, and 40 for MaximumLength with
    // the terminator.
    USHORT Length;        // bytes, without a terminator
    USHORT MaximumLength; // bytes
    PWSTR Buffer;
} LSA_UNICODE_STRING, *PLSA_UNICODE_STRING;

typedef struct _LSA_OBJECT_ATTRIBUTES
{
    // LsaOpenPolicy makes no use of the attributes, but the structure must be passed, normally
    // zeroed.
    ULONG Length;
    HANDLE RootDirectory;
    PLSA_UNICODE_STRING ObjectName;
    ULONG Attributes;
    PVOID SecurityDescriptor;
    PVOID SecurityQualityOfService;
} LSA_OBJECT_ATTRIBUTES, *PLSA_OBJECT_ATTRIBUTES;

#define POLICY_VIEW_LOCAL_INFORMATION 0x00000001L
#define POLICY_VIEW_AUDIT_INFORMATION 0x00000002L
#define POLICY_GET_PRIVATE_INFORMATION 0x00000004L
#define POLICY_TRUST_ADMIN 0x00000008L
#define POLICY_CREATE_ACCOUNT 0x00000010L
#define POLICY_CREATE_SECRET 0x00000020L
#define POLICY_CREATE_PRIVILEGE 0x00000040L
#define POLICY_SET_DEFAULT_QUOTA_LIMITS 0x00000080L
#define POLICY_SET_AUDIT_REQUIREMENTS 0x00000100L
#define POLICY_AUDIT_LOG_ADMIN 0x00000200L
#define POLICY_SERVER_ADMIN 0x00000400L
#define POLICY_LOOKUP_NAMES 0x00000800L
#define POLICY_NOTIFICATION 0x00001000L

WINSIM_BEGIN_DECLS
NTSTATUS NTAPI LsaOpenPolicy(PLSA_UNICODE_STRING SystemName, PLSA_OBJECT_ATTRIBUTES ObjectAttributes,
                             ACCESS_MASK DesiredAccess, PLSA_HANDLE PolicyHandle);
NTSTATUS NTAPI LsaClose(LSA_HANDLE ObjectHandle);
// Releases the array from LsaEnumerateAccountRights.
NTSTATUS NTAPI LsaFreeMemory(PVOID Buffer);
// An account without any rights gives an error status rather than a count of 0.
NTSTATUS NTAPI LsaEnumerateAccountRights(LSA_HANDLE PolicyHandle, PSID AccountSid,
                                         PLSA_UNICODE_STRING* UserRights, PULONG CountOfRights);
NTSTATUS NTAPI LsaAddAccountRights(LSA_HANDLE PolicyHandle, PSID AccountSid, PLSA_UNICODE_STRING UserRights,
                                   ULONG CountOfRights);
WINSIM_END_DECLS

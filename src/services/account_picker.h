// The account picker: the system's object-picker dialog restricted to user accounts and well-known
// principals, returning the chosen account as "DOMAIN\name" or ".\name".
#pragma once

#include "framework/install_log.h"
#include "services/com_error.h"

#include <windows.h>

#include <dsrole.h>
#include <msi.h>
#include <velmora.h>

namespace velmora
{

// Location bits: where the user may search and where the dialog starts.
constexpr DWORD kLocationLocalComputer = 0x01;
constexpr DWORD kLocationJoinedDomain = 0x02;
constexpr DWORD kLocationEnterpriseDomain = 0x04;
constexpr DWORD kLocationGlobalCatalog = 0x08;
constexpr DWORD kLocationExternalDomains = 0x10;
constexpr DWORD kLocationWorkgroup = 0x20;
constexpr DWORD kLocationUserEntered = 0x40;

// Object-type bits: which kinds of object may be chosen, and which are ticked when the dialog opens.
constexpr DWORD kObjectUsers = 0x01;
constexpr DWORD kObjectGroups = 0x02;
constexpr DWORD kObjectComputers = 0x04;
constexpr DWORD kObjectContacts = 0x08;
constexpr DWORD kObjectServiceAccounts = 0x10;
constexpr DWORD kObjectBuiltinGroups = 0x20;
constexpr DWORD kObjectWellKnownPrincipals = 0x40;

constexpr size_t kChosenAccountChars = 1024;

// The object-picker values that a set of location or object-type bits stands for.
DWORD ScopeTypesFor(DWORD locations);
DWORD UplevelFilterFor(DWORD objectTypes, bool advancedView);
DWORD DownlevelFilterFor(DWORD objectTypes);
DWORD DefaultFilterFlagsFor(DWORD objectTypes);

class CUserAccountPicker
{
  public:
    // The settings of the setup: users and well-known principals; on a workgroup computer (a domain
    // answer without a DNS name) the local computer and the workgroup, else every location, starting in
    // the global catalog.
    void UseSetupSettings(const DSROLE_PRIMARY_DOMAIN_INFO_BASIC* domain);

    // 1 when the user confirmed the dialog (the chosen account may still be empty when no name could
    // be derived), 0 when the user cancelled or a COM error was reported.
    int Show(HWND owner, const InstallLog& log);
    void ReportComError(const _com_error& error) const;

    const WCHAR* ChosenAccount() const { return chosenAccount_; }

    DWORD allowedLocations = 0;
    DWORD defaultLocations = 0;
    DWORD allowedObjectTypes = 0;
    DWORD defaultObjectTypes = 0;
    BOOL advancedView = FALSE;
    BOOL multipleSelection = FALSE;

  private:
    HWND owner_ = nullptr;
    WCHAR chosenAccount_[kChosenAccountChars] = {};
};

} // namespace velmora

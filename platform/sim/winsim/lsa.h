// Accounts and the local security policy: names, SIDs and the rights each account holds.
#pragma once
#include "winsim/core.h"

#include <ntsecapi.h>

#include <deque>
#include <map>

namespace winsim
{
constexpr NTSTATUS kStatusInvalidHandle = static_cast<NTSTATUS>(0xC0000008);
constexpr NTSTATUS kStatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS kStatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS kStatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS kStatusNoSuchPrivilege = static_cast<NTSTATUS>(0xC0000060);

struct Account
{
    std::wstring domain; // empty for well-known principals such as "Everyone"
    std::wstring name;
    SID_NAME_USE use = SidTypeUser;
    std::vector<BYTE> sid;
    std::vector<std::wstring> rights; // as the policy lists them, in order

    Account& withRights(std::vector<std::wstring> r)
    {
        rights = std::move(r);
        return *this;
    }
};

class Lsa : public Model
{
  public:
    const char* name() const override { return "lsa"; }
    void describe(std::ostream& out) const override;

    // A new account with a SID of its own (S-1-5-21-...-rid; S-1-5-32-rid for "BUILTIN").
    Account& addAccount(std::wstring domain, std::wstring name, SID_NAME_USE use = SidTypeUser);
    // Resolves "name" or "DOMAIN\name", without regard to letter case.
    Account* findByName(const std::wstring& text);
    Account* findByAnsiName(const char* text); // the same for a text in the ANSI code page
    Account* findBySid(const void* sid);
    Account& account(const std::wstring& text); // throws when there is none

    NTSTATUS openStatus = 0; // what LsaOpenPolicy answers (e.g. access denied for a non-administrator)
    std::deque<Account> accounts;
    std::map<const void*, std::vector<std::wstring>> listedTexts; // per rights list handed out, until freed

  private:
    DWORD nextRid_ = 1001;
};
inline Lsa& lsa()
{
    return model<Lsa>();
}

// Length of a SID in bytes, or 0 when the bytes are no valid SID.
size_t sidLength(const void* sid);
std::string sidText(const void* sid); // "S-1-5-21-..."
} // namespace winsim

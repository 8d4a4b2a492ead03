// Access tokens: opening a process's token, privileges, duplication.
#include "winsim/processes.h"

using namespace winsim;

namespace winsim
{
std::string processHandleText(HANDLE h);
SimProcess* processOfHandle(HANDLE h, DWORD& access);

namespace
{
struct Privilege
{
    const char* name;
    DWORD luid;
};
constexpr Privilege kPrivileges[] = {
    {"SeCreateTokenPrivilege", 2},   {"SeAssignPrimaryTokenPrivilege", 3},
    {"SeIncreaseQuotaPrivilege", 5}, {"SeSecurityPrivilege", 8},
    {"SeBackupPrivilege", 17},       {"SeRestorePrivilege", 18},
    {"SeShutdownPrivilege", 19},     {"SeDebugPrivilege", 20},
    {"SeChangeNotifyPrivilege", 23}, {"SeImpersonatePrivilege", 29},
    {"SeServiceLogonRight", 0},
};

const char* privilegeName(const LUID& luid)
{
    for (const Privilege& p : kPrivileges)
        if (p.luid && p.luid == luid.LowPart && luid.HighPart == 0) return p.name;
    return nullptr;
}

TokenRef* tokenOf(HANDLE h)
{
    return handleAs<TokenRef>(reinterpret_cast<uintptr_t>(h), "kernel.token");
}

std::string tokenText(HANDLE h)
{
    TokenRef* t = tokenOf(h);
    return t ? "token of " + t->user : hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(h)));
}
} // namespace

Tokens& tokens()
{
    return model<Tokens>();
}

SimToken& Tokens::of(const std::string& user)
{
    auto it = tokens.find(user);
    if (it != tokens.end()) return it->second;
    SimToken& t = tokens[user];
    t.user = user;
    // What an elevated administrator's token holds; the change-notify right is enabled by default.
    t.held = {"SeIncreaseQuotaPrivilege", "SeSecurityPrivilege",   "SeBackupPrivilege",
              "SeRestorePrivilege",       "SeShutdownPrivilege",   "SeDebugPrivilege",
              "SeChangeNotifyPrivilege",  "SeImpersonatePrivilege"};
    t.enabled = {"SeChangeNotifyPrivilege", "SeImpersonatePrivilege"};
    return t;
}

void Tokens::describe(std::ostream& out) const
{
    for (const auto& [user, t] : tokens)
    {
        out << "  token of " << user << ": enabled";
        for (const std::string& p : t.enabled)
            out << " " << p;
        out << "\n";
    }
}
} // namespace winsim

extern "C" BOOL WINAPI OpenProcessToken(HANDLE ProcessHandle, DWORD DesiredAccess, PHANDLE TokenHandle)
{
    logCall("OpenProcessToken", {processHandleText(ProcessHandle), hex(DesiredAccess)});
    if (auto e = injected("OpenProcessToken"))
    {
        setLastError(*e);
        return FALSE;
    }
    DWORD access = 0;
    SimProcess* p = processOfHandle(ProcessHandle, access);
    if (!p)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION)) || p->tokenOpenDenied)
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!TokenHandle)
    {
        setLastError(ERROR_NOACCESS);
        return FALSE;
    }
    tokens().of(p->tokenUser);
    *TokenHandle =
        reinterpret_cast<HANDLE>(openHandle("kernel.token", TokenRef{p->tokenUser, DesiredAccess, true}));
    return TRUE;
}

extern "C" BOOL WINAPI LookupPrivilegeValueA(LPCSTR lpSystemName, LPCSTR lpName, PLUID lpLuid)
{
    logCall("LookupPrivilegeValueA", {text(lpSystemName), text(lpName)});
    if (auto e = injected("LookupPrivilegeValueA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!lpName || !lpLuid)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    for (const Privilege& p : kPrivileges)
        if (p.luid && lstrcmpiA(p.name, lpName) == 0)
        {
            lpLuid->LowPart = p.luid;
            lpLuid->HighPart = 0;
            return TRUE;
        }
    setLastError(ERROR_NO_SUCH_PRIVILEGE);
    return FALSE;
}

extern "C" BOOL WINAPI AdjustTokenPrivileges(HANDLE TokenHandle, BOOL DisableAllPrivileges,
                                             PTOKEN_PRIVILEGES NewState, DWORD BufferLength,
                                             PTOKEN_PRIVILEGES PreviousState, PDWORD ReturnLength)
{
    std::vector<std::string> args = {tokenText(TokenHandle), DisableAllPrivileges ? "TRUE" : "FALSE"};
    if (NewState)
    {
        args.push_back(std::to_string(NewState->PrivilegeCount));
        for (DWORD i = 0; i < NewState->PrivilegeCount; ++i)
        {
            const char* name = privilegeName(NewState->Privileges[i].Luid);
            args.push_back(std::string(name ? name : "?") + "=" + hex(NewState->Privileges[i].Attributes));
        }
    }
    else
        args.push_back("(null)");
    args.push_back(std::to_string(BufferLength));
    args.push_back(PreviousState ? "previous" : "(null)");
    args.push_back(ReturnLength ? "length" : "(null)");
    logCall("AdjustTokenPrivileges", args);
    if (auto e = injected("AdjustTokenPrivileges"))
    {
        setLastError(*e);
        return FALSE;
    }
    TokenRef* t = tokenOf(TokenHandle);
    if (!t)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(t->access & TOKEN_ADJUST_PRIVILEGES))
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!DisableAllPrivileges && !NewState)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (PreviousState && !ReturnLength)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SimToken& token = tokens().of(t->user);
    if (DisableAllPrivileges)
    {
        token.enabled.clear();
        setLastError(ERROR_SUCCESS);
        return TRUE;
    }
    bool all = true;
    for (DWORD i = 0; i < NewState->PrivilegeCount; ++i)
    {
        const char* name = privilegeName(NewState->Privileges[i].Luid);
        if (!name || !token.held.count(name))
        {
            all = false; // not held: skipped, and the call still succeeds
            continue;
        }
        if (NewState->Privileges[i].Attributes & SE_PRIVILEGE_ENABLED)
            token.enabled.insert(name);
        else
            token.enabled.erase(name);
    }
    setLastError(all ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    return TRUE;
}

extern "C" BOOL WINAPI DuplicateTokenEx(HANDLE hExistingToken, DWORD dwDesiredAccess,
                                        LPSECURITY_ATTRIBUTES lpTokenAttributes,
                                        SECURITY_IMPERSONATION_LEVEL ImpersonationLevel, TOKEN_TYPE TokenType,
                                        PHANDLE phNewToken)
{
    logCall("DuplicateTokenEx",
            {tokenText(hExistingToken), hex(dwDesiredAccess), lpTokenAttributes ? "attributes" : "(null)",
             std::to_string(ImpersonationLevel), std::to_string(TokenType)});
    if (auto e = injected("DuplicateTokenEx"))
    {
        setLastError(*e);
        return FALSE;
    }
    TokenRef* t = tokenOf(hExistingToken);
    if (!t)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(t->access & TOKEN_DUPLICATE))
    {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (ImpersonationLevel < SecurityAnonymous || ImpersonationLevel > SecurityDelegation)
    {
        setLastError(ERROR_BAD_IMPERSONATION_LEVEL);
        return FALSE;
    }
    if (TokenType != TokenPrimary && TokenType != TokenImpersonation)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!phNewToken)
    {
        setLastError(ERROR_NOACCESS);
        return FALSE;
    }
    std::string user = t->user;
    *phNewToken = reinterpret_cast<HANDLE>(
        openHandle("kernel.token", TokenRef{user, dwDesiredAccess, TokenType == TokenPrimary}));
    return TRUE;
}

// Windows Installer session properties.
#include "winsim/msi.h"

#include <cstring>

using namespace winsim;

namespace winsim
{
Installer& installer() { return model<Installer>(); }

void Installer::describe(std::ostream& out) const
{
    for (const auto& [session, props] : sessions_)
    {
        out << "  session " << session << "\n";
        for (const auto& [name, value] : props) out << "    " << name << " = '" << value << "'\n";
    }
}

MSIHANDLE Installer::openSession(std::map<std::string, std::string> properties)
{
    MSIHANDLE session = next_++;
    sessions_[session] = std::move(properties);
    return session;
}

std::string Installer::property(MSIHANDLE session, const std::string& name) const
{
    auto s = sessions_.find(session);
    if (s == sessions_.end()) return {};
    auto p = s->second.find(name);
    return p == s->second.end() ? std::string() : p->second;
}

bool Installer::hasProperty(MSIHANDLE session, const std::string& name) const
{
    auto s = sessions_.find(session);
    return s != sessions_.end() && s->second.count(name) != 0;
}

void Installer::setProperty(MSIHANDLE session, const std::string& name, const std::string& value)
{
    sessions_[session][name] = value;
}
} // namespace winsim

extern "C" UINT WINAPI MsiGetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPSTR szValueBuf, DWORD* pcchValueBuf)
{
    logCall("MsiGetPropertyA", {text(szName), pcchValueBuf ? std::to_string(*pcchValueBuf) : "(null)"});
    if (auto e = injected("MsiGetPropertyA")) return *e;
    if (!installer().isSession(hInstall)) return ERROR_INVALID_HANDLE;
    if (!szName || (szValueBuf && !pcchValueBuf)) return ERROR_INVALID_PARAMETER;
    // Property names are case-sensitive; an unset property reads as the empty string.
    std::string value = installer().property(hInstall, szName);
    DWORD capacity = pcchValueBuf ? *pcchValueBuf : 0;
    if (pcchValueBuf) *pcchValueBuf = static_cast<DWORD>(value.size());
    if (!szValueBuf) return ERROR_SUCCESS;
    if (value.size() >= capacity)
    {
        // The value as far as it fits, terminated; the size says how long it really is.
        if (capacity)
        {
            std::memcpy(szValueBuf, value.data(), capacity - 1);
            szValueBuf[capacity - 1] = 0;
        }
        return ERROR_MORE_DATA;
    }
    std::memcpy(szValueBuf, value.c_str(), value.size() + 1);
    return ERROR_SUCCESS;
}

extern "C" UINT WINAPI MsiSetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPCSTR szValue)
{
    logCall("MsiSetPropertyA", {text(szName), text(szValue)});
    if (auto e = injected("MsiSetPropertyA")) return *e;
    if (!installer().isSession(hInstall)) return ERROR_INVALID_HANDLE;
    if (!szName) return ERROR_INVALID_PARAMETER;
    auto& props = installer().properties(hInstall);
    // A null or empty value removes the property.
    if (!szValue || !*szValue)
        props.erase(szName);
    else
        props[szName] = szValue;
    return ERROR_SUCCESS;
}

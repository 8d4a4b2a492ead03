// Windows Installer session properties.
#include "winsim/msi.h"
#include "winsim/late_binding.h"

#include <cstring>

using namespace winsim;

namespace winsim
{
Installer& installer()
{
    return model<Installer>();
}

void Installer::describe(std::ostream& out) const
{
    for (const auto& [session, props] : sessions_)
    {
        out << "  session " << session << "\n";
        for (const auto& [name, value] : props)
            out << "    " << name << " = '" << value << "'\n";
    }
    for (const std::string& m : misuses_)
        out << "  misuse: " << m << "\n";
}

void Installer::leaks(std::vector<std::string>& out) const
{
    for (const std::string& m : misuses_)
        out.push_back("installer misuse: " + m);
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

extern "C" UINT WINAPI SimMsiGetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPSTR szValueBuf,
                                          DWORD* pcchValueBuf)
{
    logCall("MsiGetPropertyA", {text(szName), pcchValueBuf ? std::to_string(*pcchValueBuf) : "(null)"});
    if (auto e = injected("MsiGetPropertyA")) return *e;
    if (!installer().isSession(hInstall)) return ERROR_INVALID_HANDLE;
    if (!szName || (szValueBuf && !pcchValueBuf)) return ERROR_INVALID_PARAMETER;
    // Property names are case-sensitive; an unset property reads as the empty string.
    std::string value = installer().property(hInstall, szName);
    DWORD capacity = pcchValueBuf ? *pcchValueBuf : 0;
    if (pcchValueBuf) *pcchValueBuf = static_cast<DWORD>(value.size());
    if (!szValueBuf)
    {
        setLastError(ERROR_SUCCESS);
        return ERROR_SUCCESS;
    }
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
    // As with MsiProcessMessage, nothing promises the last error: a read leaves 0, so that a caller
    // that reads a property between a failed call and its report is seen to lose that call's error.
    setLastError(ERROR_SUCCESS);
    return ERROR_SUCCESS;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" UINT WINAPI MsiGetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPSTR szValueBuf,
                                       DWORD* pcchValueBuf)
{
    return winsim::lateBound(&SimMsiGetPropertyA, "msi.dll", "MsiGetPropertyA")(hInstall, szName, szValueBuf,
                                                                                pcchValueBuf);
}

extern "C" UINT WINAPI SimMsiSetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPCSTR szValue)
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

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" UINT WINAPI MsiSetPropertyA(MSIHANDLE hInstall, LPCSTR szName, LPCSTR szValue)
{
    return winsim::lateBound(&SimMsiSetPropertyA, "msi.dll", "MsiSetPropertyA")(hInstall, szName, szValue);
}

// --- records and messages ---

namespace
{
constexpr char kRecordKind[] = "MSI record";
using Record = std::vector<std::string>; // field 0 is the template

// Where the "{" at text[open] closes: its "}", skipping escapes and double-byte characters.
size_t GroupEnd(const std::string& text, size_t open)
{
    for (size_t i = open + 1; i < text.size(); ++i)
    {
        if (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size())
            ++i;
        else if (text.compare(i, 2, "[\\") == 0 && i + 3 < text.size() && text[i + 3] == ']')
            i += 3;
        else if (text[i] == '}')
            return i;
    }
    return std::string::npos;
}

// A field's own text is formatted as the installer formats it: "[\x]" is the character x, "[NAME]"
// the property's value (nothing when unset); a "{...}" group with a property in it is its formatted
// text without the braces, or nothing at all when one of its properties is empty; a group without
// one stays as it is, braces included. Other text stays.
std::string FormatText(MSIHANDLE session, const std::string& text, bool* emptyProperty)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // The installer works on wide characters: a double-byte character's trail byte is no bracket.
        if (isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size())
        {
            out += text.substr(i++, 2);
            continue;
        }
        if (text[i] == '[' && i + 3 < text.size() && text[i + 1] == '\\' && text[i + 3] == ']')
        {
            out += text[i + 2];
            i += 3;
            continue;
        }
        size_t close = text.find(']', i);
        if (text[i] == '[' && close != std::string::npos)
        {
            std::string value = installer().property(session, text.substr(i + 1, close - i - 1));
            if (value.empty() && emptyProperty) *emptyProperty = true;
            out += value;
            i = close;
            continue;
        }
        size_t end = text[i] == '{' ? GroupEnd(text, i) : std::string::npos;
        if (end != std::string::npos)
        {
            std::string inner = text.substr(i + 1, end - i - 1);
            bool hasProperty = false;
            for (size_t k = 0; k < inner.size() && !hasProperty; ++k)
            {
                if (isLeadByte(static_cast<unsigned char>(inner[k])) && k + 1 < inner.size())
                    ++k;
                else if (inner.compare(k, 2, "[\\") == 0 && k + 3 < inner.size() && inner[k + 3] == ']')
                    k += 3;
                else
                    hasProperty = inner[k] == '[' && inner.find(']', k) != std::string::npos;
            }
            bool empty = false;
            std::string formatted = FormatText(session, inner, &empty);
            if (!hasProperty)
                out += "{" + formatted + "}";
            else if (!empty)
                out += formatted;
            i = end;
            continue;
        }
        out += text[i];
    }
    return out;
}

std::string FormatField(MSIHANDLE session, const std::string& text)
{
    return FormatText(session, text, nullptr);
}

// The template with each "[n]" replaced by field n, formatted.
std::string FormatTemplate(MSIHANDLE session, const Record& fields)
{
    const std::string& format = fields.empty() ? std::string() : fields[0];
    std::string out;
    for (size_t i = 0; i < format.size(); ++i)
    {
        size_t close = format.find(']', i);
        if (format[i] == '[' && close != std::string::npos && close > i + 1 &&
            format.find_first_not_of("0123456789", i + 1) == close)
        {
            size_t field = std::stoul(format.substr(i + 1, close - i - 1));
            if (field > 0 && field < fields.size()) out += FormatField(session, fields[field]);
            i = close;
            continue;
        }
        out += format[i];
    }
    return out;
}
} // namespace

std::vector<std::string> winsim::Installer::logLines(MSIHANDLE session) const
{
    std::vector<std::string> lines;
    for (const Message& m : messages_)
        if (m.session == session && m.type == INSTALLMESSAGE_INFO)
            lines.push_back(FormatTemplate(session, m.fields));
    return lines;
}

extern "C" MSIHANDLE WINAPI SimMsiCreateRecord(UINT cParams)
{
    if (injected("MsiCreateRecord")) return 0;
    if (cParams > 65535) return 0;
    return static_cast<MSIHANDLE>(openHandle(kRecordKind, Record(cParams + 1)));
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" MSIHANDLE WINAPI MsiCreateRecord(UINT cParams)
{
    return winsim::lateBound(&SimMsiCreateRecord, "msi.dll", "MsiCreateRecord")(cParams);
}

extern "C" UINT WINAPI SimMsiRecordSetStringA(MSIHANDLE hRecord, UINT iField, LPCSTR szValue)
{
    if (auto e = injected("MsiRecordSetStringA")) return *e;
    Record* record = handleAs<Record>(hRecord, kRecordKind);
    if (!record) return ERROR_INVALID_HANDLE;
    if (iField >= record->size()) return ERROR_INVALID_PARAMETER;
    (*record)[iField] = szValue ? szValue : "";
    return ERROR_SUCCESS;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" UINT WINAPI MsiRecordSetStringA(MSIHANDLE hRecord, UINT iField, LPCSTR szValue)
{
    return winsim::lateBound(&SimMsiRecordSetStringA, "msi.dll", "MsiRecordSetStringA")(hRecord, iField,
                                                                                        szValue);
}

extern "C" int WINAPI SimMsiProcessMessage(MSIHANDLE hInstall, INSTALLMESSAGE eMessageType, MSIHANDLE hRecord)
{
    Record* record = handleAs<Record>(hRecord, kRecordKind);
    std::vector<std::string> args = {hex(static_cast<DWORD>(eMessageType))};
    if (record) args.insert(args.end(), record->begin(), record->end());
    logCall("MsiProcessMessage", args);
    if (injected("MsiProcessMessage")) return -1;
    if (!installer().isSession(hInstall) || !record) return -1;
    installer().addMessage({hInstall, static_cast<DWORD>(eMessageType), *record});
    // The installer promises nothing about the thread's last error; this one leaves 0, so a caller
    // that still needs its own error must keep it.
    setLastError(ERROR_SUCCESS);
    return 0; // an information message asks for no answer
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" int WINAPI MsiProcessMessage(MSIHANDLE hInstall, INSTALLMESSAGE eMessageType, MSIHANDLE hRecord)
{
    return winsim::lateBound(&SimMsiProcessMessage, "msi.dll", "MsiProcessMessage")(hInstall, eMessageType,
                                                                                    hRecord);
}

extern "C" UINT WINAPI SimMsiCloseHandle(MSIHANDLE hAny)
{
    if (auto e = injected("MsiCloseHandle")) return *e;
    // A session belongs to the installer; only records are ours to close.
    if (closeHandle(hAny, kRecordKind)) return ERROR_SUCCESS;
    // On Windows the value may be another handle of the host's, which this would close.
    if (hAny) installer().misuse("MsiCloseHandle(" + hex(static_cast<DWORD>(hAny)) + ") of no open record");
    return ERROR_INVALID_HANDLE;
}

// Bound at first use, as the DLL's delay-load helper binds it.
extern "C" UINT WINAPI MsiCloseHandle(MSIHANDLE hAny)
{
    return winsim::lateBound(&SimMsiCloseHandle, "msi.dll", "MsiCloseHandle")(hAny);
}

// FormatMessageA over a table of system texts.
#include "winsim/messages.h"

#include <cstring>

using namespace winsim;

winsim::SystemMessages::SystemMessages()
{
    texts = {
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {0x80004003, "Invalid pointer\r\n"},
        {0x80004005, "Unspecified error\r\n"},
        {0x80070005, "Access is denied.\r\n"},
        {0x8007000E, "Not enough memory resources are available to complete this operation.\r\n"},
        {0x80070057, "The parameter is incorrect.\r\n"},
        {0x80040154, "Class not registered\r\n"},
    };
}

void winsim::SystemMessages::describe(std::ostream& out) const
{
    out << "  " << texts.size() << " message texts\n";
}

extern "C" DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                       LPSTR lpBuffer, DWORD nSize, va_list* Arguments)
{
    logCall("FormatMessageA", {hex(dwFlags), hex(dwMessageId), hex(dwLanguageId), std::to_string(nSize)});
    if (auto e = injected("FormatMessageA"))
    {
        setLastError(*e);
        return 0;
    }
    // Only texts of the system, without inserts, are simulated.
    if (!(dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) ||
        (dwFlags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) ||
        !(dwFlags & FORMAT_MESSAGE_IGNORE_INSERTS) || !lpBuffer)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto& texts = systemMessages().texts;
    auto it = texts.find(dwMessageId);
    if (it == texts.end())
    {
        setLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const std::string& message = it->second;
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER)
    {
        // The caller frees the text with LocalFree.
        char* block = static_cast<char*>(allocBlock("LocalAlloc", message.size() + 1, false));
        std::memcpy(block, message.c_str(), message.size() + 1);
        *reinterpret_cast<char**>(lpBuffer) = block;
        return static_cast<DWORD>(message.size());
    }
    if (nSize < message.size() + 1)
    {
        setLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpBuffer, message.c_str(), message.size() + 1);
    return static_cast<DWORD>(message.size());
}

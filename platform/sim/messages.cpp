// FormatMessageA over a table of system texts.
#include "winsim/messages.h"

#include <cstring>

using namespace winsim;

winsim::SystemMessages::SystemMessages()
{
    // The English texts of the codes that the library's lines meet, as the system gives them.
    texts = {
        {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
        {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified.\r\n"},
        {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
        {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
        {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.\r\n"},
        {ERROR_OUTOFMEMORY, "Not enough memory resources are available to complete this operation.\r\n"},
        {ERROR_SHARING_VIOLATION,
         "The process cannot access the file because it is being used by another process.\r\n"},
        {ERROR_NOT_SUPPORTED, "The request is not supported.\r\n"},
        {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
        {112, "There is not enough space on the disk.\r\n"},
        {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
        {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
        {ERROR_MOD_NOT_FOUND, "The specified module could not be found.\r\n"},
        {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found.\r\n"},
        {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists.\r\n"},
        {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long.\r\n"},
        {ERROR_MORE_DATA, "More data is available.\r\n"},
        {ERROR_CANNOT_MAKE, "The directory or file cannot be created.\r\n"},
        {ERROR_INSTALL_FAILURE, "Fatal error during installation.\r\n"},
        {ERROR_FUNCTION_FAILED, "Function failed during execution.\r\n"},
        {1008, "An attempt was made to reference a token that does not exist.\r\n"},
        {ERROR_DEPENDENT_SERVICES_RUNNING,
         "A stop control has been sent to a service that other running services are dependent on.\r\n"},
        {ERROR_SERVICE_REQUEST_TIMEOUT,
         "The service did not respond to the start or control request in a timely fashion.\r\n"},
        {ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running.\r\n"},
        {ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service.\r\n"},
        {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot accept control messages at this time.\r\n"},
        {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started.\r\n"},
        {ERROR_SERVICE_MARKED_FOR_DELETE, "The specified service has been marked for deletion.\r\n"},
        {ERROR_SERVICE_EXISTS, "The specified service already exists.\r\n"},
        {ERROR_INVALID_SERVICE_ACCOUNT,
         "The account name is invalid or does not exist, or the password is invalid for the account name "
         "specified.\r\n"},
        {1168, "Element not found.\r\n"},
        {ERROR_CANCELLED, "The operation was canceled by the user.\r\n"},
        {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client.\r\n"},
        {ERROR_NONE_MAPPED, "No mapping between account names and security IDs was done.\r\n"},
        {1355, "The specified domain either does not exist or could not be contacted.\r\n"},
        {ERROR_RESOURCE_TYPE_NOT_FOUND, "The specified resource type cannot be found in the image file.\r\n"},
        {ERROR_RESOURCE_NAME_NOT_FOUND, "The specified resource name cannot be found in the image file.\r\n"},
        {0x80004001, "Not implemented\r\n"},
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

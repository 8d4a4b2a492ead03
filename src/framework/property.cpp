#include "framework/property.h"

namespace velmora
{
namespace
{
HeapMem AllocateCharacters(DWORD count)
{
    return HeapMem(HeapAlloc(GetProcessHeap(), 0, count));
}
} // namespace

UINT ReadProperty(MSIHANDLE session, const char* name, PropertyValue& value)
{
    // Cleared first, so that an early return leaves the caller an empty value even when the object
    // held an earlier one.
    value.buffer_.reset();
    value.capacity_ = 0;
    DWORD size = kFirstPropertyBuffer;
    HeapMem buffer = AllocateCharacters(size);
    if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
    UINT result = MsiGetPropertyA(session, name, static_cast<char*>(buffer.get()), &size);
    if (result == ERROR_MORE_DATA)
    {
        // The size now holds the value's length without its terminator.
        buffer.reset();
        // Adding the terminator to 0xFFFFFFFF would wrap the size to 0.
        if (size == 0xFFFFFFFF) return ERROR_NOT_ENOUGH_MEMORY;
        size += 1;
        buffer = AllocateCharacters(size);
        if (!buffer) return ERROR_NOT_ENOUGH_MEMORY;
        // The call overwrites the size with the length without terminator; for a 300-character
        // value the capacity to keep is 301.
        DWORD capacity = size;
        result = MsiGetPropertyA(session, name, static_cast<char*>(buffer.get()), &size);
        size = capacity;
    }
    else
        size = kFirstPropertyBuffer;
    if (result != ERROR_SUCCESS) return result;
    value.buffer_ = std::move(buffer);
    value.capacity_ = size;
    return ERROR_SUCCESS;
}

UINT WriteProperty(MSIHANDLE session, const char* name, const char* value)
{
    return MsiSetPropertyA(session, name, value);
}

UINT ReadProperty(const InstallLog& log, const char* name, PropertyValue& value)
{
    UINT result = ReadProperty(log.session, name, value);
    if (result != ERROR_SUCCESS) LogFailure(log, "MsiGetProperty", result, name);
    return result;
}

UINT WriteProperty(const InstallLog& log, const char* name, const char* value)
{
    UINT result = WriteProperty(log.session, name, value);
    if (result != ERROR_SUCCESS) LogFailure(log, "MsiSetProperty", result, name);
    return result;
}

} // namespace velmora

// Installer-property access shared by every session action.
#pragma once

#include "framework/install_log.h"
#include "framework/unique_any.h"

#include <msi.h>
#include <msiquery.h>

namespace velmora
{

// A property value read from the session, in a heap block that the reader owns.
class PropertyValue
{
  public:
    const char* c_str() const { return buffer_ ? static_cast<const char*>(buffer_.get()) : ""; }
    char* data() { return static_cast<char*>(buffer_.get()); }
    DWORD capacity() const { return capacity_; } // characters, terminator included

  private:
    friend UINT ReadProperty(MSIHANDLE session, const char* name, PropertyValue& value);
    HeapMem buffer_;
    DWORD capacity_ = 0;
};

constexpr DWORD kFirstPropertyBuffer = 256;
// The property through which the installer hands a custom action its data.
constexpr char kCustomActionData[] = "CustomActionData";

// Reads a property: a 256-character buffer first and, when the value does not fit, one more call
// with a buffer of exactly the reported length plus the terminator. Returns the result of the last
// call (ERROR_NOT_ENOUGH_MEMORY when no buffer can be had); on failure `value` holds nothing.
UINT ReadProperty(MSIHANDLE session, const char* name, PropertyValue& value);

// One MsiSetPropertyA call, value unchanged, no retry.
UINT WriteProperty(MSIHANDLE session, const char* name, const char* value);

// The same, with a failure written to the action's log.
UINT ReadProperty(const InstallLog& log, const char* name, PropertyValue& value);
UINT WriteProperty(const InstallLog& log, const char* name, const char* value);

} // namespace velmora

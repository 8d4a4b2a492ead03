// Windows Installer: records and the messages a custom action sends to its installer.
#pragma once
#include "msi.h"

typedef enum tagINSTALLMESSAGE
{
    INSTALLMESSAGE_INFO = 0x04000000L,
} INSTALLMESSAGE;

WINSIM_BEGIN_DECLS
MSIHANDLE WINAPI MsiCreateRecord(UINT cParams);
UINT WINAPI MsiRecordSetStringA(MSIHANDLE hRecord, UINT iField, LPCSTR szValue);
int WINAPI MsiProcessMessage(MSIHANDLE hInstall, INSTALLMESSAGE eMessageType, MSIHANDLE hRecord);
WINSIM_END_DECLS

// Name translation of the security support provider interface (secur32).
#pragma once
#include "win32/base.h"

typedef enum
{
    NameUnknown = 0,
    NameFullyQualifiedDN = 1,
    NameSamCompatible = 2,
    NameDisplay = 3,
    NameUniqueId = 6,
    NameCanonical = 7,
    NameUserPrincipal = 8,
    NameCanonicalEx = 9,
    NameServicePrincipal = 10,
    NameDnsDomain = 12
} EXTENDED_NAME_FORMAT,
    *PEXTENDED_NAME_FORMAT;

#define SEC_ENTRY WINAPI

WINSIM_BEGIN_DECLS
BOOLEAN SEC_ENTRY TranslateNameA(LPCSTR lpAccountName, EXTENDED_NAME_FORMAT AccountNameFormat,
                                 EXTENDED_NAME_FORMAT DesiredNameFormat, LPSTR lpTranslatedName,
                                 PULONG nSize);
WINSIM_END_DECLS

// OLE helpers of ole32 beyond the COM runtime.
#pragma once
#include "objbase.h"
#include "objidl.h"
#include "oleauto.h"

WINSIM_BEGIN_DECLS
void WINAPI ReleaseStgMedium(LPSTGMEDIUM pmedium);
WINSIM_END_DECLS

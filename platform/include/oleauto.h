// Automation helpers of oleaut32: BSTR allocation and VARIANT life cycle.
#pragma once
#include "oaidl.h"

WINSIM_BEGIN_DECLS
BSTR WINAPI SysAllocString(const OLECHAR* psz);
BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui);
void WINAPI SysFreeString(BSTR bstrString);
UINT WINAPI SysStringLen(BSTR pbstr);
UINT WINAPI SysStringByteLen(BSTR bstr);
void WINAPI VariantInit(VARIANTARG* pvarg);
HRESULT WINAPI VariantClear(VARIANTARG* pvarg);
WINSIM_END_DECLS

// Direct access to the elements of a SAFEARRAY.
WINSIM_BEGIN_DECLS
HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa);
WINSIM_END_DECLS

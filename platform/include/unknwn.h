// IUnknown: the base of every COM interface.
#pragma once
#include "wtypes.h"

WINSIM_EXTERN_C const IID IID_IUnknown; // {00000000-0000-0000-C000-000000000046}

#ifdef __cplusplus
struct IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef(void) = 0;
    virtual ULONG STDMETHODCALLTYPE Release(void) = 0;
};
#endif
typedef struct IUnknown* LPUNKNOWN;

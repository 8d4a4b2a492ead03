// Automation interfaces and records: IDispatch, VARIANT, SAFEARRAY, DISPPARAMS, EXCEPINFO.
#pragma once
#include "unknwn.h"

// Defines the data that Automation calls carry and the interface that receives them. Invoke takes
// its arguments as VARIANTs in a DISPPARAMS and reports through a result VARIANT and an EXCEPINFO;
// firewall interfaces inherit the same base.
struct IDispatch;
struct ITypeInfo; // not used by the library: only passed through IDispatch's signatures

typedef LONG DISPID;

typedef struct tagSAFEARRAYBOUND
{
    ULONG cElements;
    LONG lLbound;
} SAFEARRAYBOUND, *LPSAFEARRAYBOUND;

typedef struct tagSAFEARRAY
{
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    // Really cDims elements long; the declared size of 1 only marks where the bounds start.
    SAFEARRAYBOUND rgsabound[1];
} SAFEARRAY, *LPSAFEARRAY;

typedef struct tagVARIANT
{
    union
    {
        struct
        {
            // Says which union member is valid. Set it together with the value; VT_EMPTY (0) means
            // none.
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union
            {
                // The widest member fixes the layout: 8 bytes of header plus 8 of value make 16.
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                DATE date;
                BSTR bstrVal;
                struct IUnknown* punkVal;
                struct IDispatch* pdispVal;
                SAFEARRAY* parray;
                USHORT uiVal;
                ULONG ulVal;
                INT intVal;
                UINT uintVal;
                PVOID byref;
                struct tagVARIANT* pvarVal;
            };
        };
    };
} VARIANT, *LPVARIANT, VARIANTARG, *LPVARIANTARG;

typedef struct tagDISPPARAMS
{
    // Arguments stand in reverse order: for f(a, b), rgvarg[0] is b.
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO
{
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When not null, call this before reading the texts, which it fills in.
    HRESULT(WINAPI* pfnDeferredFillIn)(struct tagEXCEPINFO*);
    SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

WINSIM_EXTERN_C const IID IID_IDispatch; // {00020400-0000-0000-C000-000000000046}

#ifdef __cplusplus
// These four methods follow IUnknown's three, so derived interfaces start at slot 7.
struct IDispatch : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                                    DISPID* rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                             DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                             EXCEPINFO* pExcepInfo, UINT* puArgErr) = 0;
};
#endif

// Data transfer between COM objects: IDataObject and the format and storage-medium records.
#pragma once
#include "unknwn.h"

// Describes how one COM object offers data to another: a FORMATETC says which format and storage
// are wanted, GetData answers with an STGMEDIUM, and the receiver then releases that medium.
typedef WORD CLIPFORMAT;
typedef CLIPFORMAT* LPCLIPFORMAT;

typedef struct tagDVTARGETDEVICE
{
    DWORD tdSize;
    // This and the next three are byte offsets from the start of the structure, with 0 for an
    // absent item.
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
} DVTARGETDEVICE;

typedef enum tagDVASPECT
{
    DVASPECT_CONTENT = 1,
    DVASPECT_THUMBNAIL = 2,
    DVASPECT_ICON = 4,
    DVASPECT_DOCPRINT = 8
} DVASPECT;

typedef enum tagTYMED
{
    // Single bits, so a request can accept several media: TYMED_HGLOBAL | TYMED_ISTREAM is 1 | 4 =
    // 5.
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
    TYMED_NULL = 0
} TYMED;

typedef struct tagFORMATETC
{
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    // -1 asks for all of the data.
    LONG lindex;
    DWORD tymed;
} FORMATETC, *LPFORMATETC;

struct IStream;
struct IStorage;
struct IAdviseSink;
struct IEnumFORMATETC;
struct IEnumSTATDATA;

typedef struct tagSTGMEDIUM
{
    // Names the one medium present and so selects the union member to read.
    DWORD tymed;
    union
    {
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        struct IStream* pstm;
        struct IStorage* pstg;
    };
    // If null, the receiver frees the medium itself; otherwise it calls Release on this object.
    // ReleaseStgMedium handles both cases.
    struct IUnknown* pUnkForRelease;
} uSTGMEDIUM, STGMEDIUM, *LPSTGMEDIUM;

#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)

WINSIM_EXTERN_C const IID IID_IDataObject; // {0000010E-0000-0000-C000-000000000046}

#ifdef __cplusplus
struct IDataObject : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetData(FORMATETC* pformatetcIn, STGMEDIUM* pmedium) = 0;
    // Here the caller supplies the medium and keeps ownership, whereas GetData has the object
    // allocate it.
    virtual HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC* pformatetc, STGMEDIUM* pmedium) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* pformatetc) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC* pformatectIn,
                                                            FORMATETC* pformatetcOut) = 0;
    // With fRelease true, a successful call passes ownership of the medium to the object.
    virtual HRESULT STDMETHODCALLTYPE SetData(FORMATETC* pformatetc, STGMEDIUM* pmedium, BOOL fRelease) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppenumFormatEtc) = 0;
    virtual HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC* pformatetc, DWORD advf, IAdviseSink* pAdvSink,
                                              DWORD* pdwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE DUnadvise(DWORD dwConnection) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA** ppenumAdvise) = 0;
};
#endif
typedef struct IDataObject* LPDATAOBJECT;

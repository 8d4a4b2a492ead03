// The object picker class (CLSID_DsObjectPicker), its selection data object, ReleaseStgMedium and the
// SAFEARRAY data access of oleaut32.
#include "winsim/object_picker.h"

#include "winsim/desktop.h"

#include <ole2.h>

#include <algorithm>
#include <cstring>

using namespace winsim;

extern "C" const CLSID CLSID_DsObjectPicker = {
    0x17D6CCD8, 0x3B7B, 0x11D2, {0xB9, 0xE0, 0x00, 0xC0, 0x4F, 0xD8, 0xDB, 0xF7}};
extern "C" const IID IID_IDsObjectPicker = {
    0x0C87E64E, 0x3B7A, 0x11D2, {0xB9, 0xE0, 0x00, 0xC0, 0x4F, 0xD8, 0xDB, 0xF7}};
extern "C" const IID IID_IDataObject = {
    0x0000010E, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

template <> const IID& winsim::iidOf<IDsObjectPicker>()
{
    return IID_IDsObjectPicker;
}
template <> const IID& winsim::iidOf<IDataObject>()
{
    return IID_IDataObject;
}

namespace
{
// Only the low 32 bits of the handle reach the log, so a wider handle is cut to its lower half.
std::string window(HWND h)
{
    return hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(h)));
}

ULONG elementSize(VARTYPE elementType)
{
    switch (elementType)
    {
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_R8:
    case VT_DATE:
        return 8;
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 4;
    }
}

// The fetched attribute of one selection, as the directory would have typed it.
VARIANT attributeValue(const PickerSelection& s)
{
    VARIANT v = {};
    v.vt = VT_EMPTY;
    if (s.attribute == PickerSelection::Attribute::NullArray)
        v.vt = VT_ARRAY | VT_UI1;
    else if (s.attribute == PickerSelection::Attribute::Sid)
    {
        v.vt = s.type;
        if (s.type & VT_ARRAY)
            v.parray = safeArrays().makeBytes(s.sid, elementSize(static_cast<VARTYPE>(s.type & 0x0FFF)));
        else if (s.type == VT_BSTR)
            v.bstrVal = reinterpret_cast<BSTR>(safeArrays().hold(s.sid));
        else if (!s.sid.empty())
            std::memcpy(&v.llVal, s.sid.data(), std::min(s.sid.size(), sizeof v.llVal));
    }
    return v;
}

// The selections of one confirmed dialog, handed out as a DS_SELECTION_LIST in an HGLOBAL.
class SelectionData : public ComClass<IDataObject>
{
  public:
    SelectionData(std::vector<PickerSelection> selections, ULONG attributeCount)
        : ComClass("DsObjectPicker selections"), selections_(std::move(selections)),
          attributeCount_(attributeCount)
    {
        for (const PickerSelection& s : selections_)
            values_.push_back(attributeValue(s));
    }

    // Builds a new global block on each successful call and leaves the caller to free it through
    // ReleaseStgMedium. The block holds pointers into this object, so the object must outlive
    // every use of the list.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override
    {
        checkUse("IDataObject::GetData");
        logCall("IDataObject::GetData",
                format
                    ? std::vector<std::string>{hex(format->cfFormat), format->ptd ? "device" : "(null)",
                                               std::to_string(format->dwAspect),
                                               std::to_string(format->lindex), std::to_string(format->tymed)}
                    : std::vector<std::string>{"(null)"});
        // This check follows the log call, so a call with null arguments still appears in the log.
        if (!format || !medium) return E_INVALIDARG;
        if (auto e = injected("IDataObject::GetData")) return static_cast<HRESULT>(*e);
        if (FAILED(objectPicker().getDataResult)) return objectPicker().getDataResult;
        // The request has to match in full: the registered selection-list format, no target
        // device, the content aspect and lindex -1, which means the whole data.
        if (format->cfFormat != desktop().clipboardFormat(CFSTR_DSOP_DS_SELECTION_LIST) || format->ptd ||
            format->dwAspect != DVASPECT_CONTENT || format->lindex != -1)
            return DV_E_FORMATETC;
        // tymed is a bit mask, so a caller may offer several media as long as TYMED_HGLOBAL is
        // among them.
        if (!(format->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;

        size_t count = selections_.size();
        // The struct ends in an array, so the size is the header up to that array plus one element
        // per selection. Three selections need the header plus three elements; none still reserves
        // one, which keeps the declared one-element array inside the block.
        size_t bytes =
            offsetof(DS_SELECTION_LIST, aDsSelection) + std::max<size_t>(count, 1) * sizeof(DS_SELECTION);
        // The tag "GlobalAlloc" has to agree with the one ReleaseStgMedium passes to freeBlock, or
        // the block would not be found there.
        auto* list = static_cast<DS_SELECTION_LIST*>(allocBlock("GlobalAlloc", bytes, true));
        list->cItems = static_cast<ULONG>(count);
        list->cFetchedAttributes = attributeCount_;
        for (size_t i = 0; i < count; ++i)
        {
            DS_SELECTION& s = list->aDsSelection[i];
            // Name and class are borrowed from selections_ and userClass_, not copied into the
            // block. Changing either member after a GetData call could leave lists already handed
            // out with dangling pointers.
            s.pwzName = selections_[i].name.data();
            s.pwzClass = userClass_.data();
            // A missing attribute is a null pointer, while one that is neither Missing nor Sid is
            // a valid pointer to a VT_EMPTY variant. Callers have to cope with both.
            s.pvarFetchedAttributes =
                selections_[i].attribute == PickerSelection::Attribute::Missing ? nullptr : &values_[i];
            s.flScopeType = DSOP_SCOPE_TYPE_GLOBAL_CATALOG;
        }
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = list;
        // With no release interface set, ReleaseStgMedium frees the HGLOBAL itself. That frees the
        // list alone; the strings and variants stay with this object.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // Answers E_NOTIMPL even for the format GetData serves, so a caller can only find out by
    // asking GetData.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

  private:
    std::vector<PickerSelection> selections_;
    ULONG attributeCount_;
    std::deque<VARIANT> values_;
    // Kept as a member because pwzClass needs writable text that lives as long as the object;
    // every selection shares it.
    std::wstring userClass_ = L"user";
};

class DsObjectPicker : public ComClass<IDsObjectPicker>
{
  public:
    DsObjectPicker() : ComClass("DsObjectPicker") {}

    // Copies the caller's settings into the model first and judges them afterwards, so refused
    // calls can be inspected too. Only a null info leaves no record.
    HRESULT STDMETHODCALLTYPE Initialize(PDSOP_INIT_INFO info) override
    {
        checkUse("IDsObjectPicker::Initialize");
        logCall("IDsObjectPicker::Initialize", {info ? std::to_string(info->cbSize) : "(null)"});
        if (!info) return E_INVALIDARG;
        PickerInit record;
        record.size = info->cbSize;
        record.targetComputer = text(info->pwzTargetComputer);
        record.scopeCount = info->cDsScopeInfos;
        record.options = info->flOptions;
        // A null name array adds nothing to the record, which the size comparison further down
        // relies on.
        for (ULONG i = 0; info->apwzAttributeNames && i < info->cAttributesToFetch; ++i)
            record.attributes.push_back(text(info->apwzAttributeNames[i]));
        for (ULONG i = 0; info->aDsScopeInfos && i < info->cDsScopeInfos; ++i)
            record.scopes.push_back(info->aDsScopeInfos[i]);
        // Recording comes before the injected and scripted failures, so those calls are listed in
        // inits as well.
        objectPicker().inits.push_back(record);

        if (auto e = injected("IDsObjectPicker::Initialize")) return static_cast<HRESULT>(*e);
        if (FAILED(objectPicker().initializeResult)) return objectPicker().initializeResult;
        // The size must match exactly, and at least one scope is required.
        if (info->cbSize != sizeof(DSOP_INIT_INFO) || !info->cDsScopeInfos || !info->aDsScopeInfos)
            return E_INVALIDARG;
        for (const DSOP_SCOPE_INIT_INFO& scope : record.scopes)
            if (scope.cbSize != sizeof(DSOP_SCOPE_INIT_INFO) || !scope.flType) return E_INVALIDARG;
        // Catches a count without an array: two attributes announced with a null
        // apwzAttributeNames give a recorded size of 0, which differs from 2.
        if (record.attributes.size() != info->cAttributesToFetch) return E_INVALIDARG;
        attributeCount_ = info->cAttributesToFetch;
        // Set only after all checks have passed and not cleared by a later failure, so an earlier
        // successful Initialize stays in force.
        initialized_ = true;
        return S_OK;
    }

    // Shows no window; the outcome comes from the ObjectPicker model. The owner is recorded before
    // any check, so failed calls are listed too.
    HRESULT STDMETHODCALLTYPE InvokeDialog(HWND owner, IDataObject** selections) override
    {
        checkUse("IDsObjectPicker::InvokeDialog");
        logCall("IDsObjectPicker::InvokeDialog", {window(owner)});
        objectPicker().dialogOwners.push_back(owner);
        if (!selections) return E_POINTER;
        *selections = nullptr;
        if (auto e = injected("IDsObjectPicker::InvokeDialog")) return static_cast<HRESULT>(*e);
        // The output pointer is already null here, so a call without a successful Initialize
        // leaves the caller no stale object.
        if (!initialized_) return E_UNEXPECTED;
        ObjectPicker& script = objectPicker();
        // Any result but S_OK, such as S_FALSE for a cancelled dialog, is returned with a null
        // object. nullDataObject produces the odd case of S_OK with no object.
        if (script.invokeResult != S_OK || script.nullDataObject) return script.invokeResult;
        *selections = com().make<SelectionData>(script.selections, attributeCount_);
        return S_OK;
    }

  private:
    bool initialized_ = false;
    // Carried from Initialize to the data object, which reports it as cFetchedAttributes.
    ULONG attributeCount_ = 0;
};
} // namespace

namespace winsim
{
void installObjectPicker(Com& runtime)
{
    // The factory runs com().make per request, so each picker starts out uninitialised.
    runtime.registerClass(CLSID_DsObjectPicker, "DsObjectPicker",
                          [] { return com().make<DsObjectPicker>(); });
    runtime.registerInterface(IID_IDsObjectPicker, "IDsObjectPicker");
    runtime.registerInterface(IID_IDataObject, "IDataObject");
}

void ObjectPicker::describe(std::ostream& out) const
{
    out << "  script: invoke " << hex(static_cast<DWORD>(invokeResult)) << ", " << selections.size()
        << " selections" << (nullDataObject ? ", no data object" : "") << "\n";
    for (const PickerInit& init : inits)
    {
        out << "  Initialize: size " << init.size << ", " << init.scopeCount << " scopes, options "
            << hex(init.options) << "\n";
        for (const auto& s : init.scopes)
            out << "    scope size " << s.cbSize << " type " << hex(s.flType) << " flags " << hex(s.flScope)
                << " up " << hex(s.FilterFlags.Uplevel.flBothModes) << " down "
                << hex(s.FilterFlags.flDownlevel) << "\n";
    }
}

SAFEARRAY* SafeArrays::makeBytes(const std::vector<BYTE>& bytes, ULONG elementSize)
{
    Entry& e = arrays_.emplace_back();
    e.data = bytes;
    e.data.resize(bytes.size() / elementSize * elementSize);
    e.data.shrink_to_fit(); // exactly the elements: a read past them is an ASan report
    e.array.cDims = 1;
    e.array.cbElements = elementSize;
    e.array.pvData = e.data.data();
    e.array.rgsabound[0].cElements = static_cast<ULONG>(bytes.size() / elementSize);
    return &e.array;
}

BYTE* SafeArrays::hold(const std::vector<BYTE>& bytes)
{
    std::vector<BYTE>& held = held_.emplace_back(bytes);
    held.push_back(0); // a BSTR's characters end in a terminator
    held.push_back(0);
    return held.data();
}

// Compares addresses only, so an unknown pointer is rejected without being read.
bool SafeArrays::isArray(const SAFEARRAY* array) const
{
    return std::any_of(arrays_.begin(), arrays_.end(), [&](const Entry& e) { return &e.array == array; });
}

// Reports arrays whose SafeArrayAccessData calls outnumber the SafeArrayUnaccessData calls; two
// accesses and one unaccess read as "left locked 1 times".
void SafeArrays::leaks(std::vector<std::string>& out) const
{
    for (const Entry& e : arrays_)
        if (e.array.cLocks)
            out.push_back("SAFEARRAY left locked " + std::to_string(e.array.cLocks) + " times");
}
} // namespace winsim

extern "C" void WINAPI ReleaseStgMedium(LPSTGMEDIUM pmedium)
{
    logCall("ReleaseStgMedium", {pmedium ? std::to_string(pmedium->tymed) : "(null)"});
    if (!pmedium) return;
    // A release interface takes precedence: its owner is told and the HGLOBAL is not freed here.
    if (pmedium->pUnkForRelease)
        pmedium->pUnkForRelease->Release();
    else if (pmedium->tymed == TYMED_HGLOBAL && pmedium->hGlobal &&
             !freeBlock("GlobalAlloc", pmedium->hGlobal))
        com().problem("ReleaseStgMedium of a medium whose HGLOBAL is no live block");
    // Resetting both fields means a second call on the same medium finds nothing to free. hGlobal
    // keeps its old value.
    pmedium->tymed = TYMED_NULL;
    pmedium->pUnkForRelease = nullptr;
}

extern "C" HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** ppvData)
{
    logCall("SafeArrayAccessData");
    if (auto e = injected("SafeArrayAccessData")) return static_cast<HRESULT>(*e);
    if (psa && !safeArrays().isArray(psa))
    {
        // Windows would take whatever lies there for an array descriptor.
        com().problem("SafeArrayAccessData of a pointer that is no SAFEARRAY");
        return E_INVALIDARG;
    }
    if (!psa || !ppvData) return E_INVALIDARG;
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

extern "C" HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa)
{
    logCall("SafeArrayUnaccessData");
    if (!psa || !safeArrays().isArray(psa)) return E_INVALIDARG;
    // Refusing at zero keeps the unsigned lock count from wrapping round.
    if (psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

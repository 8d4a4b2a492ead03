// The directory object picker as a COM class whose outcome a test scripts, the selection data object
// it hands back, and the SAFEARRAYs that carry fetched attributes.
#pragma once
#include "winsim/com.h"
#include "winsim/lsa.h"

#include <objsel.h>

#include <deque>

namespace winsim
{
// SAFEARRAYs made by the simulation; one left locked at the end of a test is a leak.
class SafeArrays : public Model
{
  public:
    const char* name() const override { return "safe arrays"; }
    void leaks(std::vector<std::string>& out) const override;
    // A one-dimensional array over `bytes`, of elements of the given size (whole elements only).
    SAFEARRAY* makeBytes(const std::vector<BYTE>& bytes, ULONG elementSize = 1);
    // Storage for a value that is no array (a BSTR's characters), kept until the machine is reset.
    BYTE* hold(const std::vector<BYTE>& bytes);
    bool isArray(const SAFEARRAY* array) const;

  private:
    struct Entry
    {
        SAFEARRAY array{};
        std::vector<BYTE> data;
    };
    std::deque<Entry> arrays_;
    std::deque<std::vector<BYTE>> held_;
};
inline SafeArrays& safeArrays()
{
    return model<SafeArrays>();
}

struct PickerSelection
{
    enum class Attribute
    {
        Sid,       // the objectSID value: `sid` as a value of `type` (normally a byte array)
        Empty,     // VT_EMPTY
        Missing,   // no attribute values at all
        NullArray, // VT_ARRAY | VT_UI1 without an array
    };
    std::wstring name;
    Attribute attribute = Attribute::Sid;
    std::vector<BYTE> sid;
    // An array type holds the bytes as its elements; VT_BSTR points at them; any other type carries
    // the first eight bytes as its value.
    VARTYPE type = VT_ARRAY | VT_UI1;
};

// What Initialize was given, copied at the call (the caller may free its records right after).
struct PickerInit
{
    ULONG size = 0;
    std::string targetComputer; // "(null)" for the local computer
    ULONG scopeCount = 0;
    ULONG options = 0;
    std::vector<std::string> attributes;
    std::vector<DSOP_SCOPE_INIT_INFO>
        scopes; // the pointers inside are the caller's: compare them with null only
};

class ObjectPicker : public Model
{
  public:
    const char* name() const override { return "object picker"; }
    void describe(std::ostream& out) const override;

    // --- the script ---
    ObjectPicker& cancel()
    {
        invokeResult = S_FALSE;
        return *this;
    }
    ObjectPicker& pick(const Account& account)
    {
        selections.push_back({account.name, PickerSelection::Attribute::Sid, account.sid});
        return *this;
    }
    ObjectPicker& pickWithout(PickerSelection::Attribute attribute, std::wstring shownName = L"someone")
    {
        selections.push_back({std::move(shownName), attribute, {}});
        return *this;
    }
    // A selection whose objectSID value is whatever the directory handed back: any type, any bytes.
    ObjectPicker& pickValue(VARTYPE type, std::vector<BYTE> bytes, std::wstring shownName = L"someone")
    {
        selections.push_back({std::move(shownName), PickerSelection::Attribute::Sid, std::move(bytes), type});
        return *this;
    }
    HRESULT initializeResult = S_OK;
    HRESULT invokeResult = S_OK; // S_OK: the user confirmed; S_FALSE: the user cancelled; or a failure
    bool nullDataObject = false; // InvokeDialog says S_OK but hands back no data object
    HRESULT getDataResult = S_OK;
    std::vector<PickerSelection> selections;

    // --- what the code did ---
    std::vector<PickerInit> inits;
    std::vector<HWND> dialogOwners;
};
inline ObjectPicker& objectPicker()
{
    return model<ObjectPicker>();
}
} // namespace winsim

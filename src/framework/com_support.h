// Owners for COM resources: interface pointers and apartment membership.
#pragma once

#include "framework/unique_any.h"

#include <objbase.h>

namespace velmora
{

template <class T> void ReleaseInterface(T* p)
{
    p->Release();
}

// Owns one reference of an interface pointer; null is empty. put() hands out the slot for an
// out-parameter, as_out() the same slot typed for CoCreateInstance.
template <class T> class ComPtr : public UniqueAny<T*, ReleaseInterface<T>>
{
  public:
    using UniqueAny<T*, ReleaseInterface<T>>::UniqueAny;
    T* operator->() const { return this->get(); }
    void** as_out() { return reinterpret_cast<void**>(this->put()); }
};

// The calling thread's membership in a COM apartment for the life of the object. A failed join
// (e.g. RPC_E_CHANGED_MODE in a thread of the other kind) is not left; S_OK and S_FALSE are each
// balanced by one CoUninitialize.
class ApartmentMembership
{
  public:
    explicit ApartmentMembership(DWORD flags) : result_(CoInitializeEx(nullptr, flags)) {}
    ~ApartmentMembership()
    {
        if (SUCCEEDED(result_)) CoUninitialize();
    }
    ApartmentMembership(const ApartmentMembership&) = delete;
    ApartmentMembership& operator=(const ApartmentMembership&) = delete;

    explicit operator bool() const { return SUCCEEDED(result_); }
    HRESULT result() const { return result_; }

  private:
    HRESULT result_;
};

} // namespace velmora

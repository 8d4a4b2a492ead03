// Owners for Win32 resources: one type per handle kind, built from its release function.
#pragma once

#include <windows.h>

#include <utility>

namespace velmora
{

// Owns a value of type T that `Close` releases; `Empty` is the value that owns nothing.
template <class T, auto Close, T Empty = T{}> class UniqueAny
{
public:
    UniqueAny() = default;
    explicit UniqueAny(T value) : value_(value) {}
    ~UniqueAny() { reset(); }
    UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
    UniqueAny& operator=(UniqueAny&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueAny(const UniqueAny&) = delete;
    UniqueAny& operator=(const UniqueAny&) = delete;

    T get() const { return value_; }
    explicit operator bool() const { return value_ != Empty; }
    T release() { return std::exchange(value_, Empty); }
    void reset(T value = Empty)
    {
        T old = std::exchange(value_, value);
        if (old != Empty) Close(old);
    }
    // For out-parameters: releases what is held and hands out the slot.
    T* put()
    {
        reset();
        return &value_;
    }

private:
    T value_ = Empty;
};

inline void CloseKernelHandle(HANDLE h) { CloseHandle(h); }
inline void FreeGlobal(HGLOBAL h) { GlobalFree(h); }
inline void FreeLocal(HLOCAL h) { LocalFree(h); }
inline void FreeProcessHeap(void* p) { HeapFree(GetProcessHeap(), 0, p); }

using KernelHandle = UniqueAny<HANDLE, CloseKernelHandle>; // NULL is empty
using GlobalMem = UniqueAny<HGLOBAL, FreeGlobal>;
using LocalMem = UniqueAny<HLOCAL, FreeLocal>;
using HeapMem = UniqueAny<void*, FreeProcessHeap>;

} // namespace velmora

// A growable array of plain records (the scope records of the account picker), with storage from
// malloc/realloc and _com_error(E_OUTOFMEMORY) when storage cannot be had.
#pragma once

#include "services/com_error.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace velmora
{

// Derived supplies the storage: `void* Reallocate(void* block, size_t bytes)` (null on failure, the
// old block untouched) and `void Release(void* block)`.
template <class T, class ARG, class Derived> class CDynArrayBase
{
    static_assert(std::is_trivially_copyable_v<T>, "records are moved with realloc");

  public:
    static constexpr size_t kFirstCapacity = 16;
    static constexpr size_t kMinGrowth = 64;
    static constexpr size_t kMaxGrowth = 2048;

    CDynArrayBase() = default;
    CDynArrayBase(const CDynArrayBase&) = delete;
    CDynArrayBase& operator=(const CDynArrayBase&) = delete;
    virtual ~CDynArrayBase() { RemoveAll(); }

    size_t GetSize() const { return count_; }
    size_t GetCapacity() const { return capacity_; }
    T* GetData() { return data_; }
    const T* GetData() const { return data_; }
    T& operator[](size_t i) { return data_[i]; }
    const T& operator[](size_t i) const { return data_[i]; }

    void Add(ARG item)
    {
        // Copied first: item may lie in the storage that a growth moves.
        T copy = item;
        Reserve(count_ + 1);
        data_[count_++] = copy;
    }

    // New records are zero-filled.
    void SetSize(size_t count)
    {
        if (count > count_) Reserve(count);
        count_ = count;
    }

    void RemoveAll()
    {
        if (data_) static_cast<Derived*>(this)->Release(data_);
        data_ = nullptr;
        count_ = capacity_ = 0;
    }

  private:
    // The first storage holds 16 records; a full one grows by a quarter of its count, by 64 at least
    // and 2048 at most, and always to at least the needed count.
    void Reserve(size_t needed)
    {
        if (needed <= capacity_) return;
        size_t capacity = kFirstCapacity;
        if (capacity_)
        {
            size_t growth = count_ / 4;
            growth = growth < kMinGrowth ? kMinGrowth : growth > kMaxGrowth ? kMaxGrowth : growth;
            capacity = capacity_ + growth;
        }
        if (capacity < needed) capacity = needed;
        if (capacity > SIZE_MAX / sizeof(T)) RaiseComError(E_OUTOFMEMORY);
        void* grown = static_cast<Derived*>(this)->Reallocate(data_, capacity * sizeof(T));
        if (!grown) RaiseComError(E_OUTOFMEMORY);
        data_ = static_cast<T*>(grown);
        std::memset(static_cast<void*>(data_ + capacity_), 0, (capacity - capacity_) * sizeof(T));
        capacity_ = capacity;
    }

    T* data_ = nullptr;
    size_t count_ = 0;
    size_t capacity_ = 0;
};

template <class T, class ARG> class CDynArray : public CDynArrayBase<T, ARG, CDynArray<T, ARG>>
{
  public:
    ~CDynArray() override { this->RemoveAll(); }

    void* Reallocate(void* block, size_t bytes)
    {
        return block ? std::realloc(block, bytes) : std::malloc(bytes);
    }
    void Release(void* block) { std::free(block); }
};

} // namespace velmora

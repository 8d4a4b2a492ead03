// Local, global and process-heap allocations, each tracked so that a block left behind fails the test.
#include "winsim/core.h"

#include <cstring>

using namespace winsim;

namespace
{
// Simulates three families of allocation calls on top of one block tracker, where a kind string
// given at allocation must be given again to free the block. Movable global memory adds a handle
// that maps to its block, and lock counts are kept apart from the blocks so that they outlive a
// free. Two models collect misuse during the test and report it through leaks: unbalanced locks
// and unserialised use of the process heap. This value is the only heap handle the heap calls
// accept.
constexpr uintptr_t kProcessHeap = 0x00CE0000;

struct MoveableBlocks : Model
{
    const char* name() const override { return "global handles"; }
    // A GlobalLock not balanced by GlobalUnlock, even on memory freed since.
    void leaks(std::vector<std::string>& out) const override
    {
        // Entries stay in the map after their count falls to zero, so only positive counts are
        // reported.
        for (const auto& [handle, count] : locks)
            if (count > 0)
                out.push_back("global memory " + hex(static_cast<DWORD>(handle)) + " left locked " +
                              std::to_string(count) + " times");
    }
    std::map<uintptr_t, void*> blocks; // GMEM_MOVEABLE handle -> its memory
    std::map<uintptr_t, int> locks;    // handle or fixed block -> GlobalLock calls not yet unlocked
};

// HEAP_NO_SERIALIZE on the process heap: Windows carries the call out, but the process heap is
// shared with threads the system starts, so it must not be used unserialised. The call succeeds
// here as there, and the end-of-test check reports it.
struct UnserialisedHeapUse : Model
{
    const char* name() const override { return "process heap"; }
    void leaks(std::vector<std::string>& out) const override
    {
        for (const std::string& fn : calls)
            out.push_back(fn + " with HEAP_NO_SERIALIZE on the process heap");
    }
    std::vector<std::string> calls;
};

// Heap calls run this only once the handle is known to be the process heap. It records the misuse
// and does not make the call fail.
void NoteUnserialised(const char* fn, DWORD flags)
{
    if (flags & HEAP_NO_SERIALIZE) model<UnserialisedHeapUse>().calls.push_back(fn);
}
} // namespace

// Fixed memory is returned as its own address. With GMEM_MOVEABLE the caller gets a handle instead
// and must use GlobalLock to reach the bytes.
extern "C" HGLOBAL WINAPI GlobalAlloc(UINT uFlags, SIZE_T dwBytes)
{
    logCall("GlobalAlloc", {hex(uFlags), std::to_string(dwBytes)});
    if (auto e = injected("GlobalAlloc"))
    {
        setLastError(*e);
        return nullptr;
    }
    void* block = allocBlock("GlobalAlloc", dwBytes, (uFlags & GMEM_ZEROINIT) != 0);
    if (!block)
    {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!(uFlags & GMEM_MOVEABLE)) return block;
    uintptr_t handle = openHandle("global.moveable");
    model<MoveableBlocks>().blocks[handle] = block;
    return reinterpret_cast<HGLOBAL>(handle);
}

// Returns null on success and the argument itself on failure. Movable handles are looked up first;
// anything else is tried as a fixed block. Lock counts are left alone, so freeing memory while it
// is locked is still reported.
extern "C" HGLOBAL WINAPI GlobalFree(HGLOBAL hMem)
{
    logCall("GlobalFree", {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hMem)))});
    auto& moveable = model<MoveableBlocks>().blocks;
    auto it = moveable.find(reinterpret_cast<uintptr_t>(hMem));
    if (it != moveable.end())
    {
        // The block and handle are released before the erase because both calls read them through
        // the iterator, which the erase invalidates.
        freeBlock("GlobalAlloc", it->second);
        closeHandle(it->first, "global.moveable");
        moveable.erase(it);
        return nullptr;
    }
    if (!freeBlock("GlobalAlloc", hMem))
    {
        setLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

extern "C" LPVOID WINAPI GlobalLock(HGLOBAL hMem)
{
    logCall("GlobalLock", {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hMem)))});
    if (auto e = injected("GlobalLock"))
    {
        setLastError(*e);
        return nullptr;
    }
    MoveableBlocks& global = model<MoveableBlocks>();
    auto it = global.blocks.find(reinterpret_cast<uintptr_t>(hMem));
    // A movable handle yields its mapped block, and a fixed block yields its own address. Anything
    // else is rejected.
    void* memory = it != global.blocks.end() ? it->second : isBlock("GlobalAlloc", hMem) ? hMem : nullptr;
    if (!memory)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Counted under the value the caller passed, not the memory address, because GlobalUnlock
    // receives that same value.
    ++global.locks[reinterpret_cast<uintptr_t>(hMem)];
    return memory;
}

// FALSE has two meanings, told apart by the last error. After two locks, the first unlock returns
// TRUE, the second returns FALSE with NO_ERROR, and a third returns FALSE with ERROR_NOT_LOCKED.
extern "C" BOOL WINAPI GlobalUnlock(HGLOBAL hMem)
{
    logCall("GlobalUnlock", {hex(static_cast<DWORD>(reinterpret_cast<uintptr_t>(hMem)))});
    auto& locks = model<MoveableBlocks>().locks;
    auto it = locks.find(reinterpret_cast<uintptr_t>(hMem));
    if (it == locks.end() || it->second == 0)
    {
        setLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    if (--it->second) return TRUE; // still locked
    setLastError(NO_ERROR);
    return FALSE; // the lock count reached zero
}

extern "C" HLOCAL WINAPI LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    logCall("LocalAlloc", {hex(uFlags), std::to_string(uBytes)});
    if (auto e = injected("LocalAlloc"))
    {
        setLastError(*e);
        return nullptr;
    }
    void* block = allocBlock("LocalAlloc", uBytes, (uFlags & LMEM_ZEROINIT) != 0);
    if (!block) setLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

// Also releases the text that FormatMessageA allocates, which is tracked under the same kind. Null
// is accepted and does nothing.
extern "C" HLOCAL WINAPI LocalFree(HLOCAL hMem)
{
    logCall("LocalFree", {});
    if (!hMem) return nullptr;
    if (!freeBlock("LocalAlloc", hMem))
    {
        setLastError(ERROR_INVALID_HANDLE);
        return hMem;
    }
    return nullptr;
}

extern "C" HANDLE WINAPI GetProcessHeap(void) { return reinterpret_cast<HANDLE>(kProcessHeap); }

extern "C" LPVOID WINAPI HeapAlloc(HANDLE hHeap, DWORD dwFlags, SIZE_T dwBytes)
{
    logCall("HeapAlloc", {hex(dwFlags), std::to_string(dwBytes)});
    if (reinterpret_cast<uintptr_t>(hHeap) != kProcessHeap) return nullptr;
    NoteUnserialised("HeapAlloc", dwFlags);
    if (injected("HeapAlloc")) return nullptr; // HeapAlloc sets no last error
    return allocBlock("HeapAlloc", dwBytes, (dwFlags & HEAP_ZERO_MEMORY) != 0);
}

// Resizes a block made by HeapAlloc. With HEAP_ZERO_MEMORY only the added part is cleared, so the
// old contents survive.
extern "C" LPVOID WINAPI HeapReAlloc(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem, SIZE_T dwBytes)
{
    logCall("HeapReAlloc", {hex(dwFlags), std::to_string(dwBytes)});
    if (reinterpret_cast<uintptr_t>(hHeap) != kProcessHeap) return nullptr;
    NoteUnserialised("HeapReAlloc", dwFlags);
    if (injected("HeapReAlloc")) return nullptr; // the old block stays valid
    // The old size must be read before the reallocation, after which lpMem may no longer be a
    // tracked block. Growing from 16 to 24 bytes then clears 8 bytes from offset 16.
    size_t old = blockSize(lpMem);
    void* moved = reallocBlock("HeapAlloc", lpMem, dwBytes, false);
    if (moved && (dwFlags & HEAP_ZERO_MEMORY) && dwBytes > old)
        std::memset(static_cast<char*>(moved) + old, 0, dwBytes - old);
    return moved;
}

extern "C" BOOL WINAPI HeapFree(HANDLE hHeap, DWORD dwFlags, LPVOID lpMem)
{
    logCall("HeapFree", {});
    // Noted before the null check, so even a call that frees nothing is reported when it passes
    // the flag.
    if (reinterpret_cast<uintptr_t>(hHeap) == kProcessHeap) NoteUnserialised("HeapFree", dwFlags);
    if (!lpMem) return TRUE;
    if (reinterpret_cast<uintptr_t>(hHeap) != kProcessHeap || !freeBlock("HeapAlloc", lpMem))
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// The simulated machine: shared services that every subsystem model uses, and the test API to drive it.
#pragma once

#include <windows.h>

#include <any>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

namespace winsim
{

// One subsystem's state. Models are created on first use and dropped by reset().
class Model
{
public:
    virtual ~Model() = default;
    virtual const char* name() const = 0;
    // Readable state for failing assertions.
    virtual void describe(std::ostream& out) const {}
    // Everything a call should have released but did not (open objects, unfreed memory).
    virtual void leaks(std::vector<std::string>& out) const {}
};

class Machine
{
public:
    template <class T> T& model()
    {
        auto& slot = models_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<T>();
        return static_cast<T&>(*slot);
    }
    const std::map<std::type_index, std::unique_ptr<Model>>& models() const { return models_; }

private:
    std::map<std::type_index, std::unique_ptr<Model>> models_;
};

// A fresh machine: drives C: with C:\Windows, code page 1252, clock at 0, empty logs, no faults.
void reset();
Machine& machine();
template <class T> T& model() { return machine().model<T>(); }

std::string describe();
std::vector<std::string> leaks();

// --- last error (per thread, as on Windows) ---
void setLastError(DWORD error);
DWORD lastError();

// --- call log ---
struct Call
{
    std::string fn;
    std::vector<std::string> args;
    std::string str() const; // "Fn(a, b)"
};
void logCall(std::string fn, std::vector<std::string> args = {});
const std::vector<Call>& calls();
std::vector<Call> calls(std::string_view fn);
std::vector<std::string> callNames();        // every call's name, in order
std::vector<std::string> callStrings(std::string_view fn = {}); // str() of each (matching) call
size_t callCount(std::string_view fn);
void clearCalls();
std::string hex(DWORD value);       // "0x00000014"
std::string text(const char* s);    // the text, or "(null)"
std::string text(const wchar_t* s); // narrowed (code points above 0x7F as \x{..}), or "(null)"

// --- the runtime's own work ---
// While one lives, what the simulated runtime does for the code under test (binding its late-loaded
// imports, hooks included) is not in the call log, and no fault is injected into it.
class RuntimeWork
{
public:
    RuntimeWork();
    ~RuntimeWork();
    RuntimeWork(const RuntimeWork&) = delete;
    RuntimeWork& operator=(const RuntimeWork&) = delete;
};
// A handle the runtime keeps for the rest of the process (a late-bound module): never a leak.
void holdByRuntime(uintptr_t handle);

// --- fault injection ---
// A scoped fault: calls of fn number `first`..`last` (1-based, counted from the fault's creation) fail
// with `error`, which a simulated function reports as its last error or as its HRESULT.
class Fault
{
public:
    Fault(std::string fn, int first, int last, DWORD error);
    ~Fault();
    Fault(Fault&& other) noexcept;
    Fault(const Fault&) = delete;
    Fault& operator=(const Fault&) = delete;
    Fault& operator=(Fault&&) = delete;

private:
    int id_;
};
[[nodiscard]] Fault failNext(std::string fn, DWORD error);
[[nodiscard]] Fault failCall(std::string fn, int n, DWORD error); // the n-th call from now
[[nodiscard]] Fault failAlways(std::string fn, DWORD error);
// Each simulated function asks once per call: the injected error for this call, if any.
std::optional<DWORD> injected(std::string_view fn);

// --- virtual clock ---
DWORD tickCount();
void setTickCount(DWORD ticks);
void advanceClock(DWORD ms);
uint64_t totalSleptMs();
std::vector<DWORD> sleeps(); // every Sleep argument, in order
void recordSleep(DWORD ms);  // what Sleep does: the clock moves on, nothing waits

// --- ANSI code page ---
void setCodePage(UINT cp); // 1252, 932 or 65001 (UTF-8)
UINT codePage();
void setDefaultCodePage(UINT cp); // the code page of every reset() from now on (1252 at first)
bool isLeadByte(unsigned char c);

// --- handles ---
// A handle value with a kind and the object behind it. Handles left open at the end of a test are leaks.
uintptr_t openHandle(std::string kind, std::any object = {});
bool isHandle(uintptr_t value, std::string_view kind);
std::any* handleObject(uintptr_t value, std::string_view kind);
template <class T> T* handleAs(uintptr_t value, std::string_view kind)
{
    std::any* object = handleObject(value, kind);
    return object ? std::any_cast<T>(object) : nullptr;
}
bool closeHandle(uintptr_t value, std::string_view kind);
std::string handleKind(uintptr_t value); // empty when no such handle
size_t openHandleCount(std::string_view kind = {});

// --- heap blocks ---
// Tracked allocations; kind names the allocator family ("LocalAlloc", "GlobalAlloc", "HeapAlloc").
void* allocBlock(std::string kind, size_t size, bool zero);
void* reallocBlock(std::string_view kind, void* block, size_t size, bool zero);
bool freeBlock(std::string_view kind, void* block);
bool isBlock(std::string_view kind, const void* block);
size_t blockSize(const void* block);
size_t liveBlockCount(std::string_view kind = {});

// --- debug output ---
std::vector<std::string> debugOutput();
void appendDebugOutput(const char* s);

} // namespace winsim

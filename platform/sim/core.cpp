// Shared services of the simulated machine: models, last error, call log, faults, clock, handles, heap.
#include "winsim/core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <sstream>

namespace winsim
{
namespace
{

struct FaultRule
{
    int id;
    std::string fn;
    int first;
    int last; // -1: no end
    DWORD error;
    int seen = 0;
};

struct Block
{
    std::string kind;
    size_t size;
};

struct HandleEntry
{
    std::string kind;
    std::any object;
};

struct Core
{
    std::unique_ptr<Machine> machine = std::make_unique<Machine>();
    std::vector<Call> calls;
    std::vector<FaultRule> faults;
    int nextFaultId = 1;
    DWORD ticks = 0;
    uint64_t slept = 0;
    std::vector<DWORD> sleeps;
    UINT codePage = 1252;
    std::map<uintptr_t, HandleEntry> handles;
    uintptr_t nextHandle = 0x1000;
    std::map<const void*, Block> blocks;
    std::vector<std::string> debugOutput;
    int runtimeWork = 0;                // depth of RuntimeWork scopes
    std::set<uintptr_t> runtimeHandles; // held by the runtime, never a leak
};

Core& core()
{
    static Core instance;
    return instance;
}

thread_local DWORD t_lastError = 0;

} // namespace

void resetFileSystem(); // files.cpp: lays out the default drives
UINT& defaultCodePage();

void reset()
{
    Core& c = core();
    for (auto& [block, info] : c.blocks) std::free(const_cast<void*>(block));
    c.blocks.clear();
    c.machine = std::make_unique<Machine>();
    c.calls.clear();
    c.faults.clear();
    c.ticks = 0;
    c.slept = 0;
    c.sleeps.clear();
    c.codePage = defaultCodePage();
    c.handles.clear();
    c.nextHandle = 0x1000;
    c.debugOutput.clear();
    c.runtimeWork = 0;
    c.runtimeHandles.clear();
    t_lastError = 0;
    resetFileSystem();
}

Machine& machine() { return *core().machine; }

std::string describe()
{
    std::ostringstream out;
    out << "--- simulated machine ---\n";
    for (const auto& [type, m] : machine().models())
    {
        out << "[" << m->name() << "]\n";
        m->describe(out);
    }
    out << "[handles]\n";
    for (const auto& [value, entry] : core().handles) out << "  " << hex(value) << " " << entry.kind << "\n";
    out << "[calls]\n";
    for (const Call& call : core().calls) out << "  " << call.str() << "\n";
    return out.str();
}

std::vector<std::string> leaks()
{
    std::vector<std::string> out;
    for (const auto& [value, entry] : core().handles)
        if (!core().runtimeHandles.count(value))
            out.push_back("open handle " + hex(value) + " (" + entry.kind + ")");
    for (const auto& [block, info] : core().blocks)
        out.push_back("unfreed " + info.kind + " block of " + std::to_string(info.size) + " bytes");
    for (const auto& [type, m] : machine().models()) m->leaks(out);
    return out;
}

void setLastError(DWORD error) { t_lastError = error; }
DWORD lastError() { return t_lastError; }

// --- call log ---
std::string Call::str() const
{
    std::string s = fn + "(";
    for (size_t i = 0; i < args.size(); ++i) s += (i ? ", " : "") + args[i];
    return s + ")";
}

void logCall(std::string fn, std::vector<std::string> args)
{
    if (core().runtimeWork) return;
    core().calls.push_back({std::move(fn), std::move(args)});
}

RuntimeWork::RuntimeWork() { ++core().runtimeWork; }
RuntimeWork::~RuntimeWork() { --core().runtimeWork; }
void holdByRuntime(uintptr_t handle) { core().runtimeHandles.insert(handle); }
const std::vector<Call>& calls() { return core().calls; }

std::vector<Call> calls(std::string_view fn)
{
    std::vector<Call> out;
    for (const Call& call : core().calls)
        if (call.fn == fn) out.push_back(call);
    return out;
}

std::vector<std::string> callNames()
{
    std::vector<std::string> out;
    for (const Call& call : core().calls) out.push_back(call.fn);
    return out;
}

std::vector<std::string> callStrings(std::string_view fn)
{
    std::vector<std::string> out;
    for (const Call& call : core().calls)
        if (fn.empty() || call.fn == fn) out.push_back(call.str());
    return out;
}

size_t callCount(std::string_view fn)
{
    return std::count_if(core().calls.begin(), core().calls.end(), [&](const Call& c) { return c.fn == fn; });
}

void clearCalls() { core().calls.clear(); }

std::string hex(DWORD value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(value));
    return buf;
}

std::string text(const char* s) { return s ? std::string(s) : std::string("(null)"); }

std::string text(const wchar_t* s)
{
    if (!s) return "(null)";
    std::string out;
    for (; *s; ++s)
    {
        if (*s < 0x80)
            out += static_cast<char>(*s);
        else
        {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\x{%lx}", static_cast<unsigned long>(*s));
            out += buf;
        }
    }
    return out;
}

// --- fault injection ---
Fault::Fault(std::string fn, int first, int last, DWORD error) : id_(core().nextFaultId++)
{
    core().faults.push_back({id_, std::move(fn), first, last, error});
}

Fault::~Fault()
{
    if (id_ == 0) return;
    auto& faults = core().faults;
    faults.erase(std::remove_if(faults.begin(), faults.end(), [&](const FaultRule& r) { return r.id == id_; }),
                 faults.end());
}

Fault::Fault(Fault&& other) noexcept : id_(other.id_) { other.id_ = 0; }

Fault failNext(std::string fn, DWORD error) { return Fault(std::move(fn), 1, 1, error); }
Fault failCall(std::string fn, int n, DWORD error) { return Fault(std::move(fn), n, n, error); }
Fault failAlways(std::string fn, DWORD error) { return Fault(std::move(fn), 1, -1, error); }

std::optional<DWORD> injected(std::string_view fn)
{
    std::optional<DWORD> result;
    if (core().runtimeWork) return result;
    for (FaultRule& rule : core().faults)
    {
        if (rule.fn != fn) continue;
        ++rule.seen;
        if (!result && rule.seen >= rule.first && (rule.last < 0 || rule.seen <= rule.last)) result = rule.error;
    }
    return result;
}

// --- clock ---
DWORD tickCount() { return core().ticks; }
void setTickCount(DWORD ticks) { core().ticks = ticks; }
void advanceClock(DWORD ms) { core().ticks += ms; } // wraps like the real 32-bit count
uint64_t totalSleptMs() { return core().slept; }
std::vector<DWORD> sleeps() { return core().sleeps; }

void recordSleep(DWORD ms)
{
    advanceClock(ms);
    core().slept += ms;
    core().sleeps.push_back(ms);
}

// --- code page ---
void setCodePage(UINT cp) { core().codePage = cp; }
// What reset() starts with: 1252 unless a run of the tests asks for another.
UINT& defaultCodePage()
{
    static UINT cp = 1252;
    return cp;
}
void setDefaultCodePage(UINT cp)
{
    defaultCodePage() = cp;
}
UINT codePage() { return core().codePage; }

bool isLeadByte(unsigned char c)
{
    if (core().codePage == 932) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return false;
}

// --- handles ---
uintptr_t openHandle(std::string kind, std::any object)
{
    Core& c = core();
    uintptr_t value = c.nextHandle;
    c.nextHandle += 4;
    c.handles[value] = {std::move(kind), std::move(object)};
    return value;
}

bool isHandle(uintptr_t value, std::string_view kind)
{
    auto it = core().handles.find(value);
    return it != core().handles.end() && (kind.empty() || it->second.kind == kind);
}

std::any* handleObject(uintptr_t value, std::string_view kind)
{
    auto it = core().handles.find(value);
    if (it == core().handles.end() || (!kind.empty() && it->second.kind != kind)) return nullptr;
    return &it->second.object;
}

bool closeHandle(uintptr_t value, std::string_view kind)
{
    auto it = core().handles.find(value);
    if (it == core().handles.end() || (!kind.empty() && it->second.kind != kind)) return false;
    core().handles.erase(it);
    return true;
}

std::string handleKind(uintptr_t value)
{
    auto it = core().handles.find(value);
    return it == core().handles.end() ? std::string() : it->second.kind;
}

size_t openHandleCount(std::string_view kind)
{
    size_t n = 0;
    for (const auto& [value, entry] : core().handles)
        if (kind.empty() || entry.kind == kind) ++n;
    return n;
}

// --- heap blocks ---
void* allocBlock(std::string kind, size_t size, bool zero)
{
    void* block = std::malloc(size ? size : 1);
    if (!block) return nullptr;
    if (zero)
        std::memset(block, 0, size ? size : 1);
    else
        std::memset(block, 0xCD, size ? size : 1); // uninitialised memory is never silently zero
    core().blocks[block] = {std::move(kind), size};
    return block;
}

void* reallocBlock(std::string_view kind, void* block, size_t size, bool zero)
{
    auto it = core().blocks.find(block);
    if (it == core().blocks.end() || it->second.kind != kind) return nullptr;
    size_t old = it->second.size;
    void* moved = allocBlock(std::string(kind), size, zero);
    if (!moved) return nullptr;
    std::memcpy(moved, block, std::min(old, size));
    freeBlock(kind, block);
    return moved;
}

bool freeBlock(std::string_view kind, void* block)
{
    auto it = core().blocks.find(block);
    if (it == core().blocks.end() || it->second.kind != kind) return false;
    core().blocks.erase(it);
    std::free(block);
    return true;
}

bool isBlock(std::string_view kind, const void* block)
{
    auto it = core().blocks.find(block);
    return it != core().blocks.end() && (kind.empty() || it->second.kind == kind);
}

size_t blockSize(const void* block)
{
    auto it = core().blocks.find(block);
    return it == core().blocks.end() ? 0 : it->second.size;
}

size_t liveBlockCount(std::string_view kind)
{
    size_t n = 0;
    for (const auto& [block, info] : core().blocks)
        if (kind.empty() || info.kind == kind) ++n;
    return n;
}

std::vector<std::string> debugOutput() { return core().debugOutput; }
void appendDebugOutput(const char* s) { core().debugOutput.push_back(text(s)); }

} // namespace winsim


// --- kernel32 basics ---
using namespace winsim;

extern "C" DWORD WINAPI GetLastError(void) { return winsim::lastError(); }
extern "C" void WINAPI SetLastError(DWORD dwErrCode) { winsim::setLastError(dwErrCode); }

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject)
{
    uintptr_t value = reinterpret_cast<uintptr_t>(hObject);
    logCall("CloseHandle", {hex(static_cast<DWORD>(value))});
    // Only kernel objects (kinds "kernel.*") are closed with CloseHandle.
    if (handleKind(value).rfind("kernel.", 0) != 0)
    {
        setLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (auto e = injected("CloseHandle"))
    {
        setLastError(*e);
        return FALSE;
    }
    closeHandle(value, {});
    return TRUE;
}

extern "C" void WINAPI OutputDebugStringA(LPCSTR lpOutputString) { winsim::appendDebugOutput(lpOutputString); }

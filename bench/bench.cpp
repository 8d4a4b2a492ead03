#include "bench.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace bench
{
namespace
{
HMODULE g_velmora = nullptr;
Options g_options;
std::vector<std::string> g_notes;
std::vector<std::function<void()>> g_atExit;

double now()
{
    // The counter frequency does not change while the system runs, so the first call reads it once
    // for all. At 10,000,000 ticks per second, 25,000 ticks become 2.5 ms.
    static LARGE_INTEGER frequency = []
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double timed(const std::function<void()>& fn)
{
    double start = now();
    fn();
    return now() - start;
}

// Sorts its own copy, so the caller's samples stay in run order. {9, 1, 4} gives v[1] = 4, and {9,
// 1, 4, 2} gives (2 + 4) / 2 = 3. The vector must not be empty; main ensures that by keeping runs
// at 1 or more.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
} // namespace

HMODULE velmora()
{
    return g_velmora;
}
const Options& options()
{
    return g_options;
}
// The list is built on first use, so add() does not depend on the order of static initialisation.
// main iterates over it by reference, so a running case must not add another.
std::vector<Case>& cases()
{
    static std::vector<Case> all;
    return all;
}
void add(Case c)
{
    cases().push_back(std::move(c));
}
void note(const std::string& text)
{
    g_notes.push_back(text);
}
void atExit(std::function<void()> fn)
{
    g_atExit.push_back(std::move(fn));
}

// Works depth first, because RemoveDirectoryA removes only an empty directory. A path that does
// not exist is left as it is, so callers may use this before the first creation.
void removeTree(const std::string& path)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE)
    {
        do
        {
            std::string name = data.cFileName;
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(child);
            else
            {
                // DeleteFileA refuses a read-only file, so the attributes are reset first.
                SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(child.c_str());
            }
        } while (FindNextFileA(find, &data));
        // The search handle has to be closed before the directory itself can go.
        FindClose(find);
    }
    RemoveDirectoryA(path.c_str());
}

void makeFiles(const std::string& dir, int count, size_t bytes)
{
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string content(bytes, 'v');
    for (int i = 0; i < count; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "\\f%04d.bin", i);
        HANDLE file = CreateFileA((dir + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        // Each write starts again at the front of content, which works because all its bytes are
        // equal. 20 MiB takes twenty writes of 1 MiB, 512 bytes take one.
        for (size_t done = 0; done < bytes;)
        {
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes - done, 1 << 20));
            WriteFile(file, content.data(), chunk, &written, nullptr);
            done += chunk;
        }
        CloseHandle(file);
    }
}
} // namespace bench

void registerCases(); // cases.cpp

int main(int argc, char** argv)
{
    using namespace bench;
    const char* dll = "Velmora.dll";
    for (int i = 1; i < argc; ++i)
    {
        if (!std::strcmp(argv[i], "--quick"))
        {
            g_options.quick = true;
            g_options.runs = 1;
        }
        else if (!std::strcmp(argv[i], "--samples"))
            g_options.samples = true;
        else if (!std::strcmp(argv[i], "--only") && i + 1 < argc)
            g_options.only = argv[++i];
        else if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            g_options.runs = std::max(1, std::atoi(argv[++i]));
        else
            dll = argv[i];
    }
    g_velmora = LoadLibraryA(dll);
    if (!g_velmora)
    {
        std::printf("cannot load %s (error %lu)\n", dll, GetLastError());
        return 1;
    }
    registerCases();
    int failures = 0;
    std::printf("| case | Velmora.dll (ms) | plain calls (ms) | ratio |\n|---|---:|---:|---:|\n");
    for (Case& c : cases())
    {
        if (!g_options.only.empty() && c.name.find(g_options.only) == std::string::npos) continue;
        std::vector<double> lib, base;
        for (int run = 0; run < g_options.runs; ++run)
        {
            // Alternate which side goes first so that warm caches favour neither.
            for (int side = 0; side < 2; ++side)
            {
                bool libraryFirst = (run % 2 == 0);
                bool doLibrary = (side == 0) == libraryFirst;
                if (c.prepare) c.prepare();
                const std::function<double()>& selfTimed = doLibrary ? c.libraryTime : c.baselineTime;
                (doLibrary ? lib : base)
                    .push_back(selfTimed ? selfTimed() : timed(doLibrary ? c.library : c.baseline));
                if (c.check)
                {
                    std::string missing = c.check(doLibrary);
                    if (!missing.empty())
                    {
                        ++failures;
                        note("FAILED: " + c.name + " (" + (doLibrary ? "Velmora.dll" : "plain calls") +
                             ", run " + std::to_string(run + 1) + "): " + missing);
                    }
                }
                if (c.cleanUp) c.cleanUp();
            }
        }
        if (g_options.samples)
            for (size_t i = 0; i < lib.size(); ++i)
                std::fprintf(stderr, "%s run %zu: Velmora.dll %.3f ms, plain calls %.3f ms\n", c.name.c_str(),
                             i + 1, lib[i], base[i]);
        double l = median(lib), b = median(base);
        std::printf("| %s | %.3f | %.3f | %.2f |\n", c.name.c_str(), l, b, b > 0 ? l / b : 0.0);
        std::fflush(stdout);
    }
    for (auto& fn : g_atExit)
        fn();
    if (!g_notes.empty()) std::printf("\n");
    for (const std::string& text : g_notes)
        std::printf("- %s\n", text.c_str());
    char path[MAX_PATH];
    GetModuleFileNameA(g_velmora, path, MAX_PATH);
    FreeLibrary(g_velmora);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        std::printf("\nVelmora.dll size: %lu bytes (%.1f KiB)\n", data.nFileSizeLow,
                    data.nFileSizeLow / 1024.0);
    return failures ? 1 : 0;
}

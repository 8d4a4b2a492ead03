// The benchmark cases: each export against the same platform calls made directly.
#include "bench.h"

#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace bench;
using CopyListFn = BOOL(WINAPI*)(const char*, const char*);
using DirListFn = BOOL(WINAPI*)(const char*);

// registerCases deletes this whole tree at the start, so nothing worth keeping may be placed in
// it.
const char kRoot[] = "C:\\velmora-bench";

// Has to follow the same pattern as makeFiles: 7 gives "f0007.bin" in both. Otherwise the list and
// the baseline would name files that do not exist.
std::string fileName(int i)
{
    char name[32];
    std::snprintf(name, sizeof name, "f%04d.bin", i);
    return name;
}

void addCopyCase(const char* name, int count, size_t bytes)
{
    std::string src = std::string(kRoot) + "\\src-" + std::to_string(count) + "-" + std::to_string(bytes);
    std::string dst = std::string(kRoot) + "\\dst";
    // The list is built once, outside the timing, and shared, so copying the std::function does
    // not copy a long string.
    auto list = std::make_shared<std::string>();
    // The separator goes before every entry but the first, so the list has no trailing "|".
    for (int i = 0; i < count; ++i)
        *list += (i ? "|" : "") + src + "\\" + fileName(i);
    makeFiles(src, count, bytes);
    auto copyList = exportOf<CopyListFn>("ProcessFileCopyList");
    add({std::string("ProcessFileCopyList ") + name,
         [dst]
         {
             // Both sides start with an empty target folder, so neither is timed while overwriting
             // the other's copies.
             removeTree(dst);
             CreateDirectoryA(dst.c_str(), nullptr);
         },
         [copyList, list, dst] { copyList(list->c_str(), dst.c_str()); },
         [src, dst, count]
         {
             for (int i = 0; i < count; ++i)
                 CopyFileA((src + "\\" + fileName(i)).c_str(), (dst + "\\" + fileName(i)).c_str(), FALSE);
         },
         [dst] { removeTree(dst); }});
}

void addDirectoryCase(int count)
{
    std::string root = std::string(kRoot) + "\\dirs";
    auto list = std::make_shared<std::string>();
    auto paths = std::make_shared<std::vector<std::string>>();
    for (int i = 0; i < count; ++i)
    {
        char path[MAX_PATH];
        // Only the deepest folder is listed: entry 7 is "dirs\a007\b\c", and creating it means
        // creating a007, b and c.
        std::snprintf(path, sizeof path, "%s\\a%03d\\b\\c", root.c_str(), i);
        paths->push_back(path);
        *list += (i ? "|" : "") + std::string(path);
    }
    auto dirList = exportOf<DirListFn>("ProcessDirectoryCreateList");
    add({"ProcessDirectoryCreateList " + std::to_string(count) + " x 3 levels", [root] { removeTree(root); },
         [dirList, list] { dirList(list->c_str()); },
         [paths]
         {
             for (const std::string& p : *paths)
                 SHCreateDirectoryExA(nullptr, p.c_str(), nullptr);
         },
         [root] { removeTree(root); }});
}

void addLoadCase()
{
    char self[MAX_PATH];
    GetModuleFileNameA(velmora(), self, MAX_PATH);
    std::string path = self;
    // The + 1 keeps the backslash, so file names can be appended directly.
    std::string dir = path.substr(0, path.find_last_of('\\') + 1);
    std::string minimal = dir + "minimal.dll";
    // The benchmark keeps Velmora.dll loaded for the other cases: a copy is loaded for real each time.
    std::string copy = dir + "velmora_load.dll";
    CopyFileA(path.c_str(), copy.c_str(), FALSE);
    path = copy;
    // Static storage lets the library lambda use the array without capturing it.
    static const char* const kExports[] = {
#include "export_names.inc"
    };
    int repeat = options().quick ? 5 : 100;
    add({"load and resolve (x" + std::to_string(repeat) + ")",
         {},
         [path, repeat]
         {
             // Each FreeLibrary balances its LoadLibraryA, so the next round has to load the
             // module again instead of raising a reference count.
             for (int r = 0; r < repeat; ++r)
             {
                 HMODULE m = LoadLibraryA(path.c_str());
                 for (const char* name : kExports)
                     GetProcAddress(m, name);
                 FreeLibrary(m);
             }
         },
         [minimal, repeat]
         {
             for (int r = 0; r < repeat; ++r)
             {
                 HMODULE m = LoadLibraryA(minimal.c_str());
                 GetProcAddress(m, "MinimalExport");
                 FreeLibrary(m);
             }
         }});
}
} // namespace

void registerNetupdateCase(const std::string& root); // netupdate_case.cpp
void registerProcessCases(const std::string& root);  // process_case.cpp
void registerFreshCases();                           // fresh_case.cpp

void registerCases()
{
    bool quick = options().quick;
    removeTree(kRoot);
    CreateDirectoryA(kRoot, nullptr);
    int small = quick ? 50 : 1000;
    int large = quick ? 2 : 20;
    int megabytes = quick ? 1 : 20;
    addCopyCase((std::to_string(small) + " small files").c_str(), small, 512);
    addCopyCase((std::to_string(large) + " files of " + std::to_string(megabytes) + " MB").c_str(), large,
                static_cast<size_t>(megabytes) << 20);
    addDirectoryCase(quick ? 20 : 500);
    registerNetupdateCase(std::string(kRoot) + "\\netupdate");
    registerProcessCases(kRoot);
    addLoadCase();
    registerFreshCases();
}

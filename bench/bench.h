// Side-by-side timing of the library's exports and the plain platform calls they wrap.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace bench
{
struct Options
{
    int runs = 7;         // samples per side; the median is reported
    bool quick = false;   // CI: small inputs, so that the program cannot rot
    std::string only;     // when set, only the cases whose name contains it
    bool samples = false; // every sample on standard error, to see the spread behind a median
};

struct Case
{
    std::string name;
    std::function<void()> prepare;      // untimed: fresh inputs before every sample
    std::function<void()> library;      // timed
    std::function<void()> baseline;     // timed
    std::function<void()> cleanUp = {}; // untimed, after every sample
    // Untimed, after every sample and before the clean-up: empty when the side did the whole work,
    // else what is missing. A side that skipped its work would look fast.
    std::function<std::string(bool library)> check = {};
    // When set, the side measures itself (in a process of its own) and returns the milliseconds;
    // `library` or `baseline` is not run then.
    std::function<double()> libraryTime = {};
    std::function<double()> baselineTime = {};
};

HMODULE velmora();
template <class F> F exportOf(const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(velmora(), name)));
}
const Options& options();
void add(Case c);
std::vector<Case>& cases();
// A line printed below the table (what a case ran over, how it was set up).
void note(const std::string& text);
// Run once after the last case (ends helper processes, for example).
void atExit(std::function<void()> fn);

// Files for the cases.
void removeTree(const std::string& path);
void makeFiles(const std::string& dir, int count, size_t bytes);
} // namespace bench

// Result conventions shared by the exports.
#pragma once

#include <windows.h>

#include <new>

namespace velmora
{

// The inverted twins: 0 when the plain export succeeded (any nonzero result), 1 when it failed.
inline int InvertedResult(int plainResult) { return plainResult ? 0 : 1; }

// Runs an export's body so that no C++ exception crosses the export boundary: an escaping exception
// becomes the export's failure result.
template <class R, class Body> R GuardExport(R failure, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        return failure;
    }
}

template <class Body> void GuardExport(Body&& body) noexcept
{
    try
    {
        body();
    }
    catch (...)
    {
    }
}

} // namespace velmora

// The lines a direct call writes to the debug output, each with the export's prefix.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> Traced(const char* exportName, const std::vector<std::string>& lines)
{
    std::vector<std::string> traced;
    for (const std::string& line : lines)
        traced.push_back(std::string("Velmora: ") + exportName + ": " + line);
    return traced;
}

// The default profile's data directory, and the names shared by every profile configuration file.
#pragma once

#include <velmora.h>

namespace velmora
{
constexpr char kDataPathKey[] = "DataPath";
constexpr char kDefaultProfileNamePart[] = "DefaultProfile";
// Below the common application-data folder.
constexpr char kProfileConfigFolder[] = "QVT Systems\\ZRK TaVik\\";
constexpr char kDefaultProfileConfigFormat[] = "%s\\QVT Systems\\ZRK TaVik\\tavik_%s_%s.ini";

// The signed "ProfileCount" of the versions file; 0 when missing.
int ReadProfileCount(const char* versionsFile);
} // namespace velmora

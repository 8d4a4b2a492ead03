// The default profile's data directory, and the names shared by every profile configuration file.
#pragma once

#include "framework/exports.h"

// TRUE when `buffer` holds the default profile's data directory (with a trailing backslash where
// there is room); the Ext twin gives 0 for TRUE and 1 for FALSE.
VELMORA_EXPORT BOOL WINAPI GetTavikDefaultProfileDataDir(const char* installDir, char* buffer, int size);
VELMORA_EXPORT int WINAPI GetTavikDefaultProfileDataDirExt(const char* installDir, char* buffer, int size);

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

// The versions file of an installation: its location, its keys, and the exports that keep the
// installation id in it.
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
constexpr char kVersionsFileName[] = "\\tavik_versions.ini";
constexpr char kSettingsSection[] = "Settings";
constexpr char kInstallIdKey[] = "InstallId";
constexpr char kInstallNameKey[] = "InstallName"; // older key of the id
constexpr char kProfileCountKey[] = "ProfileCount";
constexpr char kSaveAppCfgPerWsKey[] = "SaveAppCfgPerWS";
constexpr char kCfgStorageDirKey[] = "CfgStorageDir";
constexpr char kProfileSectionFormat[] = "Profile%d";
constexpr char kProfileNameKey[] = "Name";

constexpr char kInstallIdProperty[] = "TAVIK_INSTALL_ID";
constexpr char kInstallDirProperty[] = "INSTALL_DIR";

// The versions file of `directory` (one trailing '\' or '/' of it removed, then "\tavik_versions.ini").
// False, with `path` empty, when the directory is null or the path would not fit in MAX_PATH
// (a directory of more than 240 characters).
bool BuildVersionsFilePath(const char* directory, char (&path)[MAX_PATH]);

// Reads "Settings"/key of the versions file into buffer[size] with an empty default; the count of
// characters copied (0 for a missing or empty value).
DWORD ReadSettingsText(const char* versionsFile, const char* key, char* buffer, DWORD size);
template <size_t N> DWORD ReadSettingsText(const char* versionsFile, const char* key, char (&buffer)[N])
{
    return ReadSettingsText(versionsFile, key, buffer, static_cast<DWORD>(N));
}
} // namespace velmora

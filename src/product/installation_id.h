// The installation id: computer name and UTC time of the first set-up, e.g. WS01_20240305_070809012.
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
constexpr size_t kInstallIdSize = 256;
constexpr char kInstallIdFormat[] = "%s_%04hu%02hu%02hu_%02hu%02hu%02hu%03hu";
constexpr char kUnknownComputerName[] = "LOCAL";

// Formats the id of `computerName` at `utc`; false, with `id` empty, when it does not fit.
bool FormatInstallationId(const char* computerName, const SYSTEMTIME& utc, char (&id)[kInstallIdSize]);

// A new id for this computer and the current UTC time.
void GenerateInstallationId(char (&id)[kInstallIdSize]);
} // namespace velmora

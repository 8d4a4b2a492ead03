// Directory lists and file-copy lists: '|'-separated entries that the setup passes as one text.
#pragma once

#include "framework/install_log.h"

#include <velmora.h>

namespace velmora
{
// Carries out one trimmed copy-list entry; `defaultDirectory` is the target of an entry without '>'
// and ends with a separator unless it is empty (nullptr: none usable, such entries fail). An empty
// entry does nothing and succeeds.
BOOL CopyListEntry(const char* entry, const char* defaultDirectory);

// ProcessDirectoryCreateList and ProcessFileCopyList, with a line in `log` for each failed entry.
BOOL CreateDirectoryList(const char* list, const InstallLog& log);
BOOL CopyFileList(const char* list, const char* defaultDirectory, const InstallLog& log);
} // namespace velmora

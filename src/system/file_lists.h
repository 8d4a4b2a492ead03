// Directory lists and file-copy lists: '|'-separated entries that the setup passes as one text.
#pragma once

#include "framework/exports.h"

// TRUE when every directory of the list exists afterwards (missing parents are created).
VELMORA_EXPORT BOOL WINAPI ProcessDirectoryCreateList(const char* list);
VELMORA_EXPORT int WINAPI ProcessDirectoryCreateListExt(const char* list);
// TRUE when every entry ('source>target' or 'source' into the default directory) was copied.
VELMORA_EXPORT BOOL WINAPI ProcessFileCopyList(const char* list, const char* defaultDirectory);
VELMORA_EXPORT int WINAPI ProcessFileCopyListExt(const char* list, const char* defaultDirectory);

namespace velmora
{
// Carries out one trimmed copy-list entry; `defaultDirectory` is the target of an entry without '>'
// and ends with a separator unless it is empty (nullptr: none usable, such entries fail). An empty
// entry does nothing and succeeds.
BOOL CopyListEntry(const char* entry, const char* defaultDirectory);
} // namespace velmora

// Text rules of the service configuration: dependency blocks and program paths. No service calls.
#pragma once

#include "framework/text.h"
#include "framework/unique_any.h"

#include <cstddef>

namespace velmora
{

// Turns a ';'-separated list into the block the service manager wants: each name ends with a NUL
// and the block with one more (length + 2 bytes). NULL or empty text gives no block (`list` empty).
// False only when the block cannot be allocated.
bool MakeDependencyList(const char* text, HeapMem& list);

// The program file of a service command line: the text inside the first pair of quotes, or,
// unquoted, up to the first blank after a dot (or the end). Stored in out[size], cut to size - 1
// bytes without splitting a double-byte character.
void ExtractProgramPath(const char* commandLine, char* out, size_t size);

// The program file that an unquoted command line names with a blank in it, as its length: the longest
// prefix, cut at a blank or at the end, that holds a blank and names an existing file. 0 when the line
// is null or starts with a quote, or no such prefix exists. Only the text before the first quote is
// cut (no file name holds one), a run of blanks is one cut, and no prefix of MAX_PATH bytes or more
// is tried (the file calls take no longer path).
size_t ExistingProgramLength(const char* commandLine);

// The command line with its first `programLength` bytes in quotes, "PROGRAM" ARGUMENTS, into
// out[size]; false, with out empty, when that does not fit.
bool QuoteProgram(const char* commandLine, size_t programLength, char* out, size_t size);

// Splits the account query's text, a service name, ';' and a property name, at its first ';' (a trail
// byte is none): the ';' becomes the end of the service name, which may be empty; the property name is
// all that follows, further ';' included. False, text unchanged, when there is no ';' or nothing
// follows it.
bool SplitServiceAndProperty(char* text, const char*& serviceName, const char*& propertyName);

// Copies at most size - 1 bytes of src into out[size], never splitting a double-byte character,
// and terminates.
void CopyTruncated(char* out, size_t size, const char* src);

} // namespace velmora

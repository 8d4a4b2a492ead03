// Session actions that repeat a setup step for as long as it fails and the user answers Yes.
#pragma once

#include <velmora.h>

#include <msi.h>

namespace velmora
{
enum class RetryActionKind
{
    KVConnect,
    Tavik,
};
// The row of the action's keyword table (0-based, in the table's order) whose keyword is the whole of
// `data`, byte for byte; -1 when none is (or `data` is null).
int FindRetryKeyword(RetryActionKind action, const char* data);
} // namespace velmora

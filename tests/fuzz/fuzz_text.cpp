// The double-byte-aware search, trim and bounded copy helpers.
#include "fuzz_common.h"

#include "framework/text.h"

#include <cstring>
#include <vector>

// Runs the text helpers on one fuzzed string with a fuzzed buffer size from 0 to 255 and aborts
// when a result contradicts the sizes or the bounds of the text. The trim shortens the path in
// place, and the bounded format then joins that shortened path with the untouched source.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::freshMachine(in.byte());
    size_t count = in.byte();
    std::string src = in.text();

    // Exactly-sized heap buffers, so that one byte too far is an ASan report.
    std::vector<char> dst(count ? count : 1);
    if (count) velmora::BoundedCopy(dst.data(), src.c_str(), count);
    std::vector<char> copy(count ? count : 1);
    bool fits = velmora::CopyText(copy.data(), copy.size(), src.c_str());
    // Success must mean that the text and its NUL both fit: 4 characters need 5 bytes.
    if (fits != (src.size() < copy.size())) std::abort();

    std::vector<char> path(src.begin(), src.end());
    path.push_back('\0');
    const char* last = velmora::LastCharacter(path.data());
    const char* separator = velmora::FindLastSeparator(path.data());
    if (separator && (separator < path.data() || separator >= path.data() + src.size())) std::abort();
    if (last && !src.empty() && last < path.data()) std::abort();
    velmora::RemoveOneTrailingSeparator(path.data());

    std::vector<char> formatted(count ? count : 1);
    velmora::FormatBounded(formatted.data(), formatted.size(), "%s|%s", src.c_str(), path.data());
    fuzz::requireNoLeaks();
    return 0;
}

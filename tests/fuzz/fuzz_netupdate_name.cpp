// The name part of a profile's configuration file: the display name without blank and punctuation,
// cut to the buffer without splitting a double-byte character, in code pages 1252 and 932.
#include "fuzz_common.h"

#include "framework/text.h"
#include "product/netupdate.h"

#include <cstring>
#include <memory>

namespace
{
using fuzz::require;

// The name with the left-out characters removed, uncut, and where each kept character starts.
std::string Filtered(const std::string& name, std::string& starts)
{
    std::string kept;
    for (size_t i = 0; i < name.size();)
    {
        size_t length = velmora::IsLeadByte(name[i]) && i + 1 < name.size() ? 2 : 1;
        if (length == 2 || !velmora::IsLeftOutOfNamePart(static_cast<unsigned char>(name[i])))
        {
            starts.append(1, 'S').append(length - 1, '-');
            kept.append(name, i, length);
        }
        i += length;
    }
    return kept;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    int leftOut = 0;
    for (int c = 0; c < 256; ++c)
        leftOut += velmora::IsLeftOutOfNamePart(static_cast<unsigned char>(c));
    require(leftOut == 29, "29 characters are left out");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::textMachine(in.byte());
    std::string name = in.text();
    std::unique_ptr<char[]> exact(new char[name.size() + 1]);
    std::memcpy(exact.get(), name.c_str(), name.size() + 1);
    // Exactly the size of the part, so that one byte too far is an ASan report.
    std::unique_ptr<char[]> buffer(new char[velmora::kProfileNameSize]);
    auto& part = *reinterpret_cast<char(*)[velmora::kProfileNameSize]>(buffer.get());
    velmora::BuildProfileNamePart(exact.get(), part);

    size_t length = strnlen(part, velmora::kProfileNameSize);
    require(length < velmora::kProfileNameSize, "the part is terminated inside its buffer");
    std::string starts;
    std::string full = Filtered(name, starts);
    require(full.compare(0, length, part) == 0, "the part is the start of the filtered name");
    if (length < full.size())
    {
        require(starts[length] == 'S', "a cut part ends on a character boundary");
        size_t next = full.size() > length + 1 && starts[length + 1] == '-' ? 2 : 1;
        require(length + next >= velmora::kProfileNameSize,
                "a part is cut only when the next character does not fit");
    }
    return 0;
}

// The text rules of the service configuration: the dependency block, the program path of a command
// line, the program that an unquoted command line names, the cut copy and the split of the account
// query's CustomActionData, in code pages 1252 and 932.
#include "fuzz_common.h"

#include "framework/text.h"
#include "services/service_text.h"

#include <velmora.h>
#include <winsim/files.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace
{
using fuzz::require;

// The offsets of the bytes that are characters of their own and equal c.
std::string OwnCharacters(const std::string& text, char c)
{
    // Same length as the text, so an offset found in the marks is also an offset in the text:
    // "a;b" gives " ^ ".
    std::string marks(text.size(), ' ');
    // A lead byte moves the walk on by two, so a trail byte equal to c is never marked. A lead
    // byte at the very end has no partner and counts as one byte.
    for (size_t i = 0; i < text.size(); i += velmora::IsLeadByte(text[i]) && i + 1 < text.size() ? 2 : 1)
        if (text[i] == c) marks[i] = '^';
    return marks;
}

// True when the first `length` bytes of text end on a character boundary.
bool EndsOnBoundary(const char* text, size_t length)
{
    // If the cut split a double-byte character, the walk jumps over the length: a lead byte at
    // offset 2 with length 3 takes it from 2 to 4, and 4 is not 3.
    size_t at = 0;
    while (at < length)
        at += velmora::IsLeadByte(text[at]) && text[at + 1] ? 2 : 1;
    return at == length;
}

// The heap block ends right at the NUL, so a read or write one byte further is noticed by ASan.
std::unique_ptr<char[]> Exact(const std::string& text)
{
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

void CheckDependencies(const std::string& text)
{
    auto input = Exact(text);
    velmora::HeapMem list;
    require(velmora::MakeDependencyList(input.get(), list), "a block is made");
    if (text.empty())
    {
        // Empty text counts as success but leaves the block null, so the size and content checks
        // below must not run.
        require(!list, "no text gives no block");
        return;
    }
    // One byte for each byte of text, one NUL for the last name and one for the list: "a;b" has 3
    // bytes and becomes a, NUL, b, NUL, NUL, which is 5.
    require(winsim::blockSize(list.get()) == text.size() + 2, "the block has length + 2 bytes");
    const char* block = static_cast<const char*>(list.get());
    std::string marks = OwnCharacters(text, ';');
    for (size_t i = 0; i < text.size(); ++i)
        require(block[i] == (marks[i] == '^' ? '\0' : text[i]), "only the separators become NULs");
    require(block[text.size()] == '\0' && block[text.size() + 1] == '\0', "the block ends with two NULs");
}

void CheckProgramPath(const std::string& line, size_t size)
{
    auto input = Exact(line);
    std::unique_ptr<char[]> out(new char[size]);
    velmora::ExtractProgramPath(input.get(), out.get(), size);
    size_t length = strnlen(out.get(), size);
    require(length < size, "the path is terminated inside its buffer");
    std::string_view path(out.get(), length);
    require(line.find(path) != std::string::npos, "the path is a part of the command line");
    require(path.find('"') == std::string_view::npos, "the path holds no quote");

    std::unique_ptr<char[]> cut(new char[size]);
    // The same size is used for the plain copy, so small values also force cuts in the middle of
    // the text.
    velmora::CopyTruncated(cut.get(), size, input.get());
    length = strnlen(cut.get(), size);
    require(length < size, "the copy is terminated inside its buffer");
    require(line.compare(0, length, cut.get()) == 0, "the copy is the start of the text");
    // The walk goes over the input and not the copy: in the copy a lead byte cut from its trail
    // byte is followed by the NUL and would pass as a single character.
    require(EndsOnBoundary(input.get(), length), "the copy ends on a character boundary");
}

// Whether the first `length` bytes of line are a prefix that may name the program: cut at a blank of
// its own or at the end, not after a blank, holding a blank and no quote of their own, under 260 bytes.
bool IsProgramCut(const std::string& line, size_t length)
{
    if (length == 0 || length >= MAX_PATH || !EndsOnBoundary(line.c_str(), length)) return false;
    if (length < line.size() && OwnCharacters(line, ' ')[length] != '^') return false;
    std::string blanks = OwnCharacters(line.substr(0, length), ' ');
    return line[length - 1] != ' ' && blanks.find('^') != std::string::npos &&
           OwnCharacters(line.substr(0, length), '"').find('^') == std::string::npos;
}

// A line under C:\ with one of its prefixes, chosen by the input, made an existing file.
void CheckExistingProgram(const std::string& tail, uint8_t plantedAt, UINT codePage)
{
    std::string line = "C:\\" + tail;
    winsim::reset();
    winsim::setCodePage(codePage);
    size_t planted = plantedAt % (line.size() + 1);
    winsim::fs().addFile(line.substr(0, planted));
    auto input = Exact(line);
    size_t length = velmora::ExistingProgramLength(input.get());
    if (IsProgramCut(line, planted) && FileExists(line.substr(0, planted).c_str()))
        require(length >= planted, "the longest prefix that names a file is found");
    if (!length) return;
    std::string program = line.substr(0, length);
    require(IsProgramCut(line, length), "the program is a prefix cut at a blank, with a blank in it");
    require(FileExists(program.c_str()), "the program is an existing file");

    std::string quoted = "\"" + program + "\"" + line.substr(length);
    std::unique_ptr<char[]> out(new char[quoted.size() + 1]);
    require(velmora::QuoteProgram(input.get(), length, out.get(), quoted.size() + 1) && quoted == out.get(),
            "the program is quoted and the rest follows");
    require(!velmora::QuoteProgram(input.get(), length, out.get(), quoted.size()) && !out[0],
            "a quoted line that does not fit leaves the buffer empty");
}

void CheckSplit(const std::string& text)
{
    auto input = Exact(text);
    const char* service = nullptr;
    const char* property = nullptr;
    bool split = velmora::SplitServiceAndProperty(input.get(), service, property);
    size_t first = OwnCharacters(text, ';').find('^');
    // "a;b" has its separator at 1 and 2 < 3, so it splits; "a;" gives 2 < 2 and does not. ";b"
    // splits too, with an empty service name.
    bool expected = first != std::string::npos && first + 1 < text.size();
    require(split == expected, "split exactly when a ';' with text after it is found");
    if (!split)
    {
        // The split works inside the buffer it is given, so a refusal must not have written a NUL
        // there.
        require(text == input.get(), "an unsplit text is unchanged");
        return;
    }
    // Checks the address as well as the text: the name must start the caller's own buffer and end
    // at a NUL put in place of the separator.
    require(service == input.get() && text.substr(0, first) == service,
            "the service name is the text before");
    require(property == input.get() + first + 1 && text.substr(first + 1) == property,
            "the property name is all the text after");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::textMachine(in.byte());
    size_t room = 1 + in.byte() + (in.byte() & 1) * 256; // 1 .. 512 bytes, 260 within reach
    std::string text = in.text();
    CheckDependencies(text);
    CheckProgramPath(text, room);
    CheckSplit(text);
    fuzz::requireNoLeaks();
    CheckExistingProgram(text, in.byte(), winsim::codePage());
    return 0;
}

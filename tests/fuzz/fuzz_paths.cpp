// The path helpers and the recursive directory creation on the simulated file system.
#include "fuzz_common.h"

#include "framework/path_helpers.h"

#include <vector>
#include <winsim/files.h>

// Takes one path and one product name from the fuzz input and runs the path helpers in a chain,
// where each call gets the text its predecessor left in the shared buffer. The recursive creation
// starts again from the original path in its own copy. Results are not compared, so a fault shows
// as a crash, a sanitizer report or a leak at the end.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    fuzz::freshMachine(in.byte());
    int room = in.byte();
    winsim::fs().addDirectory("C:\\a\\b").addFile("C:\\a\\f.txt").addShare("\\\\s\\x");
    std::string path = in.text();
    std::string product = in.text();

    std::vector<char> buffer(path.begin(), path.end());
    // Leaves 0 to 3 spare bytes behind the NUL; with 0 there is no space for one more separator.
    buffer.resize(path.size() + 1 + (room & 3), '\0');
    AppendTrailingSlash(buffer.data(), static_cast<int>(buffer.size()));
    RemoveTrailingSlash(buffer.data());
    FileExists(buffer.data());
    DirectoryExists(buffer.data());
    std::vector<char> mutable_path(path.begin(), path.end());
    mutable_path.push_back('\0');
    velmora::CreateDirectoryRecursive(mutable_path.data());

    winsim::VersionInfo info;
    info.translation(0x0409, 0x04b0).string(0x0409, 0x04b0, "ProductName", product);
    winsim::fs().setVersionInfo("C:\\a\\v.dll", info);
    std::vector<char> name(room ? room : 1);
    GetFileVersionProductName("C:\\a\\v.dll", name.data(), room);
    std::vector<char> windows(room ? room : 1);
    GetWindowsSystemDirectory(windows.data(), room);
    fuzz::requireNoLeaks();
    return 0;
}

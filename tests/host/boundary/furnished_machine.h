// A machine on which every export finds what it works on (a service, an account, the product's
// files), and the hostile texts that the boundary and allocation-failure tables feed in.
#pragma once

#include <winsim/core.h>
#include <winsim/files.h>
#include <winsim/lsa.h>
#include <winsim/msi.h>
#include <winsim/services.h>

#include <optional>
#include <string>
#include <vector>

namespace boundary
{
constexpr char kService[] = "TavikSvc";
constexpr char kInstallDir[] = "C:\\Programme\\Tavik";
constexpr char kProgram[] = "C:\\Programme\\Tavik\\Tavik.exe";

inline void FurnishMachine()
{
    winsim::fs().addFile(kProgram, "MZ");
    winsim::fs().addFile("C:\\Programme\\Tavik\\tavik_versions.ini", "[Settings]\r\nInstallId=WS01_1\r\n");
    winsim::fs().addFile("C:\\ProgramData\\QVT Systems\\ZRK TaVik\\tavik_WS01_1_DefaultProfile.ini",
                         "[Settings]\r\nDataPath=C:\\Data\r\n");
    winsim::fs().addDirectory("C:\\Data");
    winsim::fs().addDirectory("C:\\Netupdate");
    winsim::services().add(kService).path("\"C:\\Programme\\Tavik\\svc.exe\" -service").logon("TAVIK\\svc");
    winsim::lsa().addAccount(L"TAVIK", L"svc");
}

// The 32-bit add-in in the installation directory and the registration tool that registers it.
inline void AddAddin()
{
    winsim::fs().addFile("C:\\Programme\\Tavik\\TavikAddin32.dll", "MZ");
    winsim::fs().addFile("C:\\Windows\\System32\\regsvr32.exe", "MZ");
}

// Properties that the session actions find on the furnished machine.
inline std::map<std::string, std::string> SessionProperties()
{
    return {{"INSTALL_DIR", std::string(kInstallDir) + "\\"},
            {"TAVIK_VERSION", "5.1"},
            {"INSTALL_FILENAME", "Tavik.msi"},
            {"TAVIK_NETUPDATE_DIR", "C:\\Netupdate\\"},
            {"AI_SETUPEXEPATH", "C:\\Netupdate\\setup.exe"},
            {"CustomActionData", kService},
            {"KVCONNECT_SERVICE_UNIQUENAME", kService},
            {"TAVIKSVC_SERVICE_UNIQUENAME", kService},
            {"DIRS_TO_CREATE", "C:\\New\\One|C:\\New\\Two"},
            {"FILES_TO_COPY", std::string(kProgram) + ">C:\\Copy\\"}};
}

// One hostile text: null, empty, a path-like text of a boundary length, or (code page 932) a
// double-byte character whose lead byte sits at the last position of a buffer of that length.
struct HostileText
{
    std::string label;
    std::optional<std::string> value; // nullopt: the null pointer
    UINT codePage = 1252;
};

constexpr size_t kBoundaryLengths[] = {255, 256, 259, 260, 261, 1023, 1024, 1025, 4096};

// "C:\" then "abcdefg\" repeated, cut to `length` characters.
inline std::string PathText(size_t length)
{
    std::string text = "C:\\";
    static const char kCycle[] = "abcdefg\\";
    while (text.size() < length)
        text += kCycle[(text.size() - 3) % 8];
    text.resize(length);
    return text;
}

inline std::vector<HostileText> HostileTexts()
{
    std::vector<HostileText> out{{"null", std::nullopt}, {"empty", std::string()}};
    for (size_t length : kBoundaryLengths)
        out.push_back({"length " + std::to_string(length), PathText(length)});
    for (size_t length : kBoundaryLengths)
    {
        // Lead byte at index length-1 and its trail byte just past it ...
        std::string split = PathText(length - 1) + "\x82\xA0";
        out.push_back({"cp932 character across " + std::to_string(length), split, 932});
        // ... and a lone lead byte as the last character of the text.
        out.push_back(
            {"cp932 lone lead byte at " + std::to_string(length), PathText(length - 1) + "\x82", 932});
    }
    return out;
}

// The hostile texts, and each non-null one also put into every shape in place of its '*' (one entry
// of a list, one half of a "source>target" entry ...).
inline std::vector<HostileText> HostileTextsIn(const std::vector<std::string>& shapes)
{
    std::vector<HostileText> out = HostileTexts();
    size_t plain = out.size();
    for (const std::string& shape : shapes)
        for (size_t i = 0; i < plain; ++i)
        {
            if (!out[i].value) continue;
            std::string value = shape;
            value.replace(shape.find('*'), 1, *out[i].value);
            out.push_back({out[i].label + " as * in '" + shape + "'", value, out[i].codePage});
        }
    return out;
}

// The text in a heap block of exactly its size (terminator included), so that a read past it is a
// sanitizer report; null stays null.
class ExactText
{
  public:
    explicit ExactText(const std::optional<std::string>& value)
    {
        if (value) bytes_.assign(value->c_str(), value->c_str() + value->size() + 1);
    }
    const char* get() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    char* data() { return bytes_.empty() ? nullptr : bytes_.data(); }

  private:
    std::vector<char> bytes_;
};
} // namespace boundary

// The simulated file system: drives and UNC shares, case-insensitive names, attributes, contents,
// version resources, a current directory per drive.
#pragma once
#include "winsim/core.h"

#include <optional>

namespace winsim
{
struct VersionInfo
{
    std::vector<std::pair<WORD, WORD>> translations; // language, code page; in table order
    std::map<std::string, std::string> strings;      // "040704b0\\ProductName" -> value
    // Resource compilers differ: some count a string value without its terminator. Then
    // VerQueryValueA reports that length, and the bytes after the value are no terminator either.
    bool lengthsWithoutTerminator = false;
    VersionInfo& translation(WORD language, WORD codePage);
    VersionInfo& string(WORD language, WORD codePage, const std::string& name, const std::string& value);
    VersionInfo& countedWithoutTerminator()
    {
        lengthsWithoutTerminator = true;
        return *this;
    }
    // A damaged translation value: VerQueryValueA succeeds for it but hands back a null pointer (with
    // the table's length), or reports this many bytes instead of the table's size.
    bool nullTranslation = false;
    std::optional<UINT> translationBytes;
    VersionInfo& translationValueNull()
    {
        nullTranslation = true;
        return *this;
    }
    VersionInfo& translationValueOf(UINT bytes)
    {
        translationBytes = bytes;
        return *this;
    }
};

struct FileNode
{
    std::string name; // as created
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    std::string content;
    std::optional<VersionInfo> version;
    std::string linkTarget = {}; // a link or junction: the full path it leads to; empty for any other object
    bool isDirectory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    bool isLink() const { return !linkTarget.empty(); }
};

class FileSystem : public Model
{
  public:
    const char* name() const override { return "files"; }
    void describe(std::ostream& out) const override;

    // Set-up, for tests: parents are created as needed.
    FileSystem& addDrive(char letter);
    FileSystem& addShare(const std::string& uncRoot); // "\\\\server\\share"
    FileSystem& addDirectory(const std::string& path, DWORD extraAttributes = 0);
    FileSystem& addFile(const std::string& path, const std::string& content = {}, DWORD extraAttributes = 0);
    FileSystem& setVersionInfo(const std::string& path, const VersionInfo& info);
    FileSystem& setAttributes(const std::string& path, DWORD attributes);
    FileSystem& setCurrentDirectory(const std::string& path); // also makes its drive current
    // A symbolic link or junction at `link` (which must not exist yet) that leads to `target`, which
    // need not exist. Its own attributes are FILE_ATTRIBUTE_REPARSE_POINT with the directory bit when
    // the target is a directory now (else the archive bit): what GetFileAttributesA reports for it. Every
    // other call goes through it, as on Windows: what is written to or below it lands in the target.
    FileSystem& addLink(const std::string& link, const std::string& target);
    // Operations on the machine made from outside the code under test.
    bool remove(const std::string& path);

    bool exists(const std::string& path) const;
    bool isDirectory(const std::string& path) const;
    bool isFile(const std::string& path) const;
    std::optional<std::string> content(const std::string& path) const;
    std::optional<DWORD> attributes(const std::string& path) const;
    std::vector<std::string> list() const; // every path, in key order

    // Resolution as Windows does it: '/' or '\', drive-relative and relative paths, '.', '..' (by the
    // text, before any link), then every link on the way followed, the last element's too unless
    // `followLastLink` is false (the link itself: its attributes, its creation).
    // The key is the full path upper-cased; nullopt for a path that cannot name anything.
    struct Resolved
    {
        std::string key;       // "C:\\DIR\\FILE" (roots: "C:\\", "\\\\SERVER\\SHARE\\")
        std::string display;   // with the caller's spelling
        std::string parentKey; // empty for a root
        std::string parentDisplay;
    };
    std::optional<Resolved> resolve(const std::string& path, bool followLastLink = true) const;

    FileNode* find(const std::string& key);
    const FileNode* find(const std::string& key) const;
    FileNode& insert(const Resolved& where, FileNode node);
    void erase(const std::string& key);

  private:
    std::optional<Resolved> resolveFrom(const std::string& path, bool followLastLink,
                                        int linksFollowed) const;
    std::map<std::string, FileNode> nodes_;   // by key
    bool hasLinks_ = false;                   // no path is walked for links before the first one
    std::map<char, std::string> currentDirs_; // drive letter (upper) -> key of its current directory
    char currentDrive_ = 'C';
};
FileSystem& fs();
// The object a path names, as the file functions see it; nullptr with Windows' error otherwise.
// A link as the last element is followed unless `followLastLink` is false.
const FileNode* lookupPath(LPCSTR path, DWORD& error, FileSystem::Resolved* resolvedOut,
                           bool followLastLink = true);
} // namespace winsim

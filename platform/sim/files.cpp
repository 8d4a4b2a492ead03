// The simulated file system and the kernel32 file functions over it.
#include "winsim/files.h"

#include "winsim/codepage.h"
#include "winsim/system.h"

#include <cstring>
#include <stdexcept>

using namespace winsim;

namespace
{
// Splits a path into its characters' bytes, DBCS-aware, turning '/' into '\'.
std::string normaliseSeparators(const std::string& path)
{
    std::string out = path;
    for (size_t i = 0; i < out.size(); ++i)
    {
        // Steps over both bytes of a double-byte character, so the scan stays on character starts.
        // Otherwise a trail byte that is also in the lead-byte range would be taken for a lead and
        // hide a '/' right after it. A lead byte at the very end has no partner and counts as a
        // single byte.
        if (isLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
            ++i;
        else if (out[i] == '/')
            out[i] = '\\';
    }
    return out;
}

// Cuts at backslashes, so '/' must have been converted before. Empty pieces are kept: a leading,
// trailing or doubled separator gives an empty string, and empty input gives one empty piece.
// resolve uses this to notice a missing server or share name, and skips empty pieces elsewhere.
std::vector<std::string> splitComponents(const std::string& s)
{
    std::vector<std::string> parts;
    std::string current;
    for (size_t i = 0; i < s.size(); ++i)
    {
        // In some code pages the trail byte of a character has the same value as a backslash.
        // Copying the pair as a unit keeps such a character from being cut in two.
        if (isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size())
        {
            current += s[i];
            current += s[++i];
        }
        else if (s[i] == '\\')
        {
            parts.push_back(current);
            current.clear();
        }
        else
            current += s[i];
    }
    parts.push_back(current);
    return parts;
}

// Windows gives up on a path after this many reparse points.
constexpr int kMaxLinksFollowed = 63;

bool isDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string pathArg(LPCSTR path) { return text(path); }
} // namespace

namespace winsim
{
// Reads sys().windowsDirectory, so that value must be in place before this runs. addDirectory
// makes the directories above it too.
void resetFileSystem()
{
    fs().addDrive('C').addDirectory(sys().windowsDirectory);
}

FileSystem& fs() { return model<FileSystem>(); }

VersionInfo& VersionInfo::translation(WORD language, WORD codePage)
{
    translations.emplace_back(language, codePage);
    return *this;
}

// The key is language and code page as eight lower-case hex digits, then a backslash and the name:
// 0x0409, 0x04B0 and "FileVersion" give 040904b0\FileVersion. A second value for the same key
// replaces the first. The translation list is not touched; translation() fills that.
VersionInfo& VersionInfo::string(WORD language, WORD codePage, const std::string& name, const std::string& value)
{
    char block[16];
    std::snprintf(block, sizeof block, "%04x%04x", language, codePage);
    strings[std::string(block) + "\\" + name] = value;
    return *this;
}

void FileSystem::describe(std::ostream& out) const
{
    for (const auto& [key, node] : nodes_)
    {
        out << "  " << key << (node.isDirectory() ? "\\" : "") << "  attr " << hex(node.attributes);
        if (node.isLink()) out << "  -> " << node.linkTarget;
        if (!node.isDirectory()) out << "  " << node.content.size() << " bytes";
        if (node.version) out << "  +version";
        out << "\n";
    }
}

std::optional<FileSystem::Resolved> FileSystem::resolve(const std::string& path, bool followLastLink) const
{
    return resolveFrom(path, followLastLink, 0);
}

std::optional<FileSystem::Resolved> FileSystem::resolveFrom(const std::string& rawPath, bool followLastLink,
                                                            int linksFollowed) const
{
    std::string path = normaliseSeparators(rawPath);
    if (path.empty()) return std::nullopt;
    std::string rootDisplay;
    std::string rest;
    std::vector<std::string> base; // components below the root, display form
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\')
    {
        std::vector<std::string> parts = splitComponents(path.substr(2));
        if (parts.size() < 2 || parts[0].empty() || parts[1].empty()) return std::nullopt;
        rootDisplay = "\\\\" + parts[0] + "\\" + parts[1] + "\\";
        for (size_t i = 2; i < parts.size(); ++i) rest += (i > 2 ? "\\" : "") + parts[i];
    }
    else if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0]))
    {
        char drive = static_cast<char>(upperAnsiByte(static_cast<unsigned char>(path[0])));
        rootDisplay = std::string(1, drive) + ":\\";
        if (path.size() >= 3 && path[2] == '\\')
            rest = path.substr(3);
        else
        {
            auto cwd = currentDirs_.find(drive);
            if (cwd != currentDirs_.end())
            {
                std::vector<std::string> parts = splitComponents(cwd->second.substr(3));
                for (auto& p : parts)
                    if (!p.empty()) base.push_back(p);
            }
            rest = path.substr(2);
        }
    }
    else
    {
        char drive = currentDrive_;
        rootDisplay = std::string(1, drive) + ":\\";
        if (path[0] == '\\')
            rest = path.substr(1);
        else
        {
            auto cwd = currentDirs_.find(drive);
            if (cwd != currentDirs_.end())
                for (auto& p : splitComponents(cwd->second.substr(3)))
                    if (!p.empty()) base.push_back(p);
            rest = path;
        }
    }
    for (const std::string& part : splitComponents(rest))
    {
        if (part.empty() || part == ".") continue;
        if (part == "..")
        {
            if (!base.empty()) base.pop_back();
            continue;
        }
        base.push_back(part);
    }
    // A link on the way leads on from its target; ".." was taken by the text already, as Windows does.
    std::string walked = rootDisplay;
    for (size_t i = 0; hasLinks_ && i < base.size(); ++i)
    {
        walked += (i ? "\\" : "") + base[i];
        if (i + 1 == base.size() && !followLastLink) break;
        const FileNode* node = find(upperAnsi(walked));
        if (!node || !node->isLink()) continue;
        if (linksFollowed >= kMaxLinksFollowed) return std::nullopt; // a loop of links names nothing
        std::string onward = node->linkTarget;
        for (size_t j = i + 1; j < base.size(); ++j)
            onward += "\\" + base[j];
        return resolveFrom(onward, followLastLink, linksFollowed + 1);
    }
    Resolved r;
    r.display = rootDisplay;
    for (size_t i = 0; i < base.size(); ++i) r.display += (i ? "\\" : "") + base[i];
    r.key = upperAnsi(r.display);
    if (!base.empty())
    {
        std::string parent = rootDisplay;
        for (size_t i = 0; i + 1 < base.size(); ++i) parent += (i ? "\\" : "") + base[i];
        r.parentKey = upperAnsi(parent);
        r.parentDisplay = parent;
    }
    return r;
}

FileNode* FileSystem::find(const std::string& key)
{
    auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : &it->second;
}

const FileNode* FileSystem::find(const std::string& key) const
{
    auto it = nodes_.find(key);
    return it == nodes_.end() ? nullptr : &it->second;
}

// Fills in the node's name from the display path, so callers leave that field empty. A node
// already under this key is replaced as a whole.
FileNode& FileSystem::insert(const Resolved& where, FileNode node)
{
    node.name = where.display;
    return nodes_[where.key] = std::move(node);
}

// Takes out this one node and nothing below it. RemoveDirectoryA therefore checks for children
// before it calls this.
void FileSystem::erase(const std::string& key) { nodes_.erase(key); }

FileSystem& FileSystem::addDrive(char letter)
{
    char drive = static_cast<char>(upperAnsiByte(static_cast<unsigned char>(letter)));
    std::string root = std::string(1, drive) + ":\\";
    nodes_[root] = FileNode{root, FILE_ATTRIBUTE_DIRECTORY, {}, {}};
    // emplace leaves an existing entry alone, so adding a drive a second time does not move its
    // current directory, though the root node is written anew.
    currentDirs_.emplace(drive, root);
    return *this;
}

FileSystem& FileSystem::addShare(const std::string& uncRoot)
{
    std::string root = normaliseSeparators(uncRoot);
    if (root.back() != '\\') root += '\\';
    nodes_[upperAnsi(root)] = FileNode{root, FILE_ATTRIBUTE_DIRECTORY, {}, {}};
    return *this;
}

// The recursion climbs until it meets an existing parent or a root, whose parentKey is empty. A
// directory on a drive nobody added therefore brings that root node with it. A path that resolve
// rejects is ignored without a sign to the caller.
FileSystem& FileSystem::addDirectory(const std::string& path, DWORD extraAttributes)
{
    auto r = resolve(path);
    if (!r) return *this;
    // Missing parents first; the parent always has fewer components, so this ends.
    if (!r->parentKey.empty() && !find(r->parentKey)) addDirectory(r->parentDisplay);
    FileNode* existing = find(r->key);
    // An existing node keeps its name and its other attributes; bits are added but not cleared.
    if (existing)
        existing->attributes |= FILE_ATTRIBUTE_DIRECTORY | extraAttributes;
    else
        insert(*r, FileNode{{}, FILE_ATTRIBUTE_DIRECTORY | extraAttributes, {}, {}});
    return *this;
}

FileSystem& FileSystem::addFile(const std::string& path, const std::string& content, DWORD extraAttributes)
{
    auto r = resolve(path);
    if (!r) return *this;
    if (!r->parentKey.empty() && !find(r->parentKey)) addDirectory(r->parentDisplay);
    // Replaces any node at this key, so attributes and version info given earlier are lost. Call
    // setAttributes and setVersionInfo after addFile.
    insert(*r, FileNode{{}, FILE_ATTRIBUTE_ARCHIVE | extraAttributes, content, {}});
    return *this;
}

FileSystem& FileSystem::setVersionInfo(const std::string& path, const VersionInfo& info)
{
    if (!isFile(path)) addFile(path);
    // By now a path that resolves has a node, either found by isFile or made by addFile, so the
    // result of find can be used without a test.
    if (auto r = resolve(path)) find(r->key)->version = info;
    return *this;
}

// Sets the value exactly as passed, so for a directory it must include FILE_ATTRIBUTE_DIRECTORY.
// SetFileAttributesA, by contrast, keeps that bit by itself. A missing node is ignored.
FileSystem& FileSystem::setAttributes(const std::string& path, DWORD attributes)
{
    if (auto r = resolve(path))
        if (FileNode* node = find(r->key)) node->attributes = attributes;
    return *this;
}

FileSystem& FileSystem::addLink(const std::string& link, const std::string& target)
{
    auto where = resolve(link, false);
    auto to = resolve(target, false);
    if (!where || !to || where->parentKey.empty()) throw std::logic_error("no link can be made at " + link);
    if (find(where->key)) throw std::logic_error("a link takes a name that is free: " + link);
    if (!find(where->parentKey)) addDirectory(where->parentDisplay);
    FileNode node;
    node.attributes = FILE_ATTRIBUTE_REPARSE_POINT |
                      (isDirectory(target) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE);
    node.linkTarget = to->display;
    insert(*where, std::move(node));
    hasLinks_ = true;
    return *this;
}

// Does not ask whether the directory exists; SetCurrentDirectoryA checks that before it calls
// here.
FileSystem& FileSystem::setCurrentDirectory(const std::string& path)
{
    if (auto r = resolve(path))
    {
        currentDrive_ = r->display[1] == ':' ? r->display[0] : currentDrive_;
        currentDirs_[currentDrive_] = r->display;
    }
    return *this;
}

bool FileSystem::remove(const std::string& path)
{
    auto r = resolve(path, false); // a link goes, not what it leads to
    if (!r || !find(r->key)) return false;
    erase(r->key);
    return true;
}

bool FileSystem::exists(const std::string& path) const
{
    auto r = resolve(path);
    return r && find(r->key);
}

bool FileSystem::isDirectory(const std::string& path) const
{
    auto r = resolve(path);
    const FileNode* node = r ? find(r->key) : nullptr;
    return node && node->isDirectory();
}

bool FileSystem::isFile(const std::string& path) const
{
    auto r = resolve(path);
    const FileNode* node = r ? find(r->key) : nullptr;
    return node && !node->isDirectory();
}

std::optional<std::string> FileSystem::content(const std::string& path) const
{
    auto r = resolve(path);
    const FileNode* node = r ? find(r->key) : nullptr;
    if (!node || node->isDirectory()) return std::nullopt;
    return node->content;
}

std::optional<DWORD> FileSystem::attributes(const std::string& path) const
{
    auto r = resolve(path);
    const FileNode* node = r ? find(r->key) : nullptr;
    if (!node) return std::nullopt;
    return node->attributes;
}

std::vector<std::string> FileSystem::list() const
{
    std::vector<std::string> out;
    for (const auto& [key, node] : nodes_) out.push_back(node.name);
    return out;
}

// Looks up the object a path names, as the file functions do: the node, or the error Windows reports.
const FileNode* lookupPath(LPCSTR path, DWORD& error, FileSystem::Resolved* resolvedOut, bool followLastLink)
{
    if (!path)
    {
        error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (std::strlen(path) >= MAX_PATH)
    {
        error = ERROR_FILENAME_EXCED_RANGE;
        return nullptr;
    }
    if (!*path)
    {
        error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    auto r = fs().resolve(path, followLastLink);
    if (!r)
    {
        error = ERROR_BAD_NETPATH;
        return nullptr;
    }
    if (resolvedOut) *resolvedOut = *r;
    const FileNode* node = fs().find(r->key);
    if (!node)
    {
        const FileNode* parent = r->parentKey.empty() ? nullptr : fs().find(r->parentKey);
        error = parent && parent->isDirectory() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        return nullptr;
    }
    // "name\" can only name a directory.
    size_t n = std::strlen(path);
    bool trailing = (path[n - 1] == '\\' || path[n - 1] == '/') &&
                    !(n >= 2 && isLeadByte(static_cast<unsigned char>(path[n - 2])));
    if (trailing && !node->isDirectory())
    {
        error = ERROR_INVALID_NAME;
        return nullptr;
    }
    return node;
}
} // namespace winsim

extern "C" DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName)
{
    logCall("GetFileAttributesA", {pathArg(lpFileName)});
    if (auto e = injected("GetFileAttributesA"))
    {
        setLastError(*e);
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD error = 0;
    // A link reports its own attributes, whether or not its target is there.
    const FileNode* node = lookupPath(lpFileName, error, nullptr, false);
    if (!node)
    {
        setLastError(error);
        return INVALID_FILE_ATTRIBUTES;
    }
    return node->attributes;
}

extern "C" BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes)
{
    logCall("SetFileAttributesA", {pathArg(lpFileName), hex(dwFileAttributes)});
    if (auto e = injected("SetFileAttributesA"))
    {
        setLastError(*e);
        return FALSE;
    }
    DWORD error = 0;
    FileSystem::Resolved r;
    if (!lookupPath(lpFileName, error, &r))
    {
        setLastError(error);
        return FALSE;
    }
    // lookupPath hands out a const node, so the node is fetched again by key for writing. It is
    // there, since the lookup has just succeeded.
    FileNode* node = fs().find(r.key);
    // The directory bit comes from the node and the other bits from the caller. Asking for 0x11 on
    // a file stores 0x01, and asking for 0x01 on a directory stores 0x11, so a node cannot change
    // its kind here.
    node->attributes = (node->attributes & FILE_ATTRIBUTE_DIRECTORY) | (dwFileAttributes & ~FILE_ATTRIBUTE_DIRECTORY);
    return TRUE;
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES sa)
{
    std::string saText = sa ? "{" + std::to_string(sa->nLength) + ", " +
                                  (sa->lpSecurityDescriptor ? "descriptor" : "null") + ", " +
                                  std::to_string(sa->bInheritHandle) + "}"
                            : "(null)";
    logCall("CreateDirectoryA", {pathArg(lpPathName), saText});
    if (auto e = injected("CreateDirectoryA"))
    {
        setLastError(*e);
        return FALSE;
    }
    if (!lpPathName)
    {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The ANSI form leaves room for an 8.3 file name below the new directory.
    if (std::strlen(lpPathName) > MAX_PATH - 12)
    {
        setLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    auto r = fs().resolve(lpPathName, false); // a link's name is taken, whether or not its target is there
    if (!r)
    {
        setLastError(*lpPathName ? ERROR_BAD_NETPATH : ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (fs().find(r->key))
    {
        setLastError(r->parentKey.empty() ? ERROR_ACCESS_DENIED : ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    const FileNode* parent = r->parentKey.empty() ? nullptr : fs().find(r->parentKey);
    if (!parent || !parent->isDirectory())
    {
        setLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    fs().insert(*r, FileNode{{}, FILE_ATTRIBUTE_DIRECTORY, {}, {}});
    return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName)
{
    logCall("RemoveDirectoryA", {pathArg(lpPathName)});
    DWORD error = 0;
    FileSystem::Resolved r;
    const FileNode* node = lookupPath(lpPathName, error, &r, false); // a link goes, not its target
    if (!node || !node->isDirectory())
    {
        setLastError(node ? ERROR_DIRECTORY : error);
        return FALSE;
    }
    for (const std::string& path : fs().list())
    {
        auto child = fs().resolve(path, false);
        if (child && child->parentKey == r.key)
        {
            setLastError(ERROR_DIR_NOT_EMPTY);
            return FALSE;
        }
    }
    fs().erase(r.key);
    return TRUE;
}

extern "C" BOOL WINAPI DeleteFileA(LPCSTR lpFileName)
{
    logCall("DeleteFileA", {pathArg(lpFileName)});
    DWORD error = 0;
    FileSystem::Resolved r;
    const FileNode* node = lookupPath(lpFileName, error, &r, false); // a link goes, not its target
    if (!node || node->isDirectory() || (node->attributes & FILE_ATTRIBUTE_READONLY))
    {
        setLastError(node ? ERROR_ACCESS_DENIED : error);
        return FALSE;
    }
    fs().erase(r.key);
    return TRUE;
}

extern "C" DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer)
{
    // "." adds no component, so resolve returns the current directory of the current drive itself.
    auto r = fs().resolve(".");
    std::string dir = r ? r->display : std::string("C:\\");
    // The two results count differently. For C:\Work, 7 characters long, a buffer under 8 gets
    // nothing written and the return value 8, which includes the closing zero. A large enough
    // buffer is filled and the return value is 7.
    if (!lpBuffer || nBufferLength < dir.size() + 1) return static_cast<DWORD>(dir.size() + 1);
    std::memcpy(lpBuffer, dir.c_str(), dir.size() + 1);
    return static_cast<DWORD>(dir.size());
}

extern "C" BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName)
{
    logCall("SetCurrentDirectoryA", {pathArg(lpPathName)});
    DWORD error = 0;
    const FileNode* node = lookupPath(lpPathName, error, nullptr);
    if (!node || !node->isDirectory())
    {
        setLastError(node ? ERROR_DIRECTORY : error);
        return FALSE;
    }
    fs().setCurrentDirectory(lpPathName);
    return TRUE;
}

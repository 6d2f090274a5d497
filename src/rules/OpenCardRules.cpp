// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/OpenCardRules.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>

namespace morvaine {

namespace fs = std::filesystem;

namespace {

// Orders names ignoring case, then by plain byte comparison when they differ only in case, so
// "A.ziv" and "a.ziv" still get one fixed order.
bool NameLess(const std::string& a, const std::string& b)
{
    const int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
}

// Matches either card extension in any case; the length checks leave out a bare ".ziv" or ".zivf"
// with nothing before the dot.
bool IsZiv(const std::string& name)
{
    return (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".ziv") == 0) ||
           (name.size() > 5 && strcasecmp(name.c_str() + name.size() - 5, ".zivf") == 0);
}

// Drops trailing slashes but never the last character, so "/media/usb//" becomes "/media/usb" and
// "/" stays "/".
std::string Trimmed(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The slash check keeps "/media/usb2" out of "/media/usb"; starts_with and the folder == root test
// first make folder longer than root, so folder[root.size()] is in range.
bool Contains(const std::string& root, const std::string& folder)
{
    if (root == "/")
        return !folder.empty() && folder[0] == '/';
    return folder == root || (folder.starts_with(root) && folder[root.size()] == '/');
}

} // namespace

std::string ChosenCardPath(const std::string& folder, const std::string& fileName)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + fileName;
    return folder + "/" + fileName;
}

// The value is scaled by 0.01 before formatting, so 1250 card units are formatted as 12.5.
std::string CardSizeText(int32_t cardUnits, const NumberSeparators& separators)
{
    return FormatNumber(cardUnits * 0.01, separators) + " CM";
}

std::vector<std::string> CardFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened, or a read error part way, ends the listing quietly with what
    // was gathered so far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        // If an entry's type cannot be read, is_directory reports false and the name is kept.
        if (IsZiv(name) && !it->is_directory(typeEc))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

std::vector<std::string> SubfoldersOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (!name.empty() && name[0] != '.' && it->is_directory(typeEc))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

std::vector<std::string> OpenDriveRoots(const std::vector<DriveEntry>& mounts, const std::string& home,
                                        const std::function<bool(const DriveEntry&)>& isRemovable)
{
    // "/" comes first; add trims each further root, rejects empty or relative ones and skips
    // duplicates, so a home folder that is also a mount root appears once.
    std::vector<std::string> roots{"/"};
    auto add = [&](const std::string& root) {
        const std::string r = Trimmed(root);
        if (!r.empty() && r[0] == '/' && std::find(roots.begin(), roots.end(), r) == roots.end())
            roots.push_back(r);
    };
    if (!home.empty())
        add(home);
    for (const DriveEntry& m : mounts)
        if (isRemovable(m))
            add(m.Root);
    return roots;
}

std::string DriveOf(const std::string& folder, const std::vector<std::string>& roots)
{
    // Starting from "/" gives "/" to a folder outside every root; with roots "/" and "/media/usb",
    // "/media/usb/cards" gives "/media/usb".
    std::string best = "/";
    for (const std::string& r : roots)
        if (Contains(r, folder) && r.size() > best.size())
            best = r;
    return best;
}

std::string ExistingFolder(const std::string& folder, const std::string& fallback)
{
    std::error_code ec;
    // If making a relative path absolute fails, p is empty, the loop is skipped and the fallback
    // is returned.
    fs::path p = fs::path(folder).lexically_normal();
    if (p.is_relative())
        p = fs::absolute(p, ec);
    while (!p.empty()) {
        // Trimmed drops the trailing slash that lexically_normal keeps, as in "/srv/cards/".
        if (fs::is_directory(p, ec))
            return Trimmed(p.string());
        // The parent of a root is the root itself, so without this stop the loop would never end.
        if (p == p.root_path())
            break;
        p = p.parent_path();
    }
    return fallback;
}

std::vector<std::string> FolderChain(const std::string& root, const std::string& folder)
{
    std::vector<std::string> chain{root};
    if (!Contains(root, folder) || folder == root)
        return chain;
    // With root "/" the pieces go onto an empty string, so the chain never starts with "//".
    std::string current = root == "/" ? std::string() : root;
    // Root "/media/usb" and folder "/media/usb/a//b" give rest "a//b"; the empty piece is skipped,
    // so the chain is "/media/usb", "/media/usb/a", "/media/usb/a/b".
    const std::string rest = folder.substr(root == "/" ? 1 : root.size() + 1);
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t slash = rest.find('/', start);
        const std::string part = rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!part.empty()) {
            current += "/" + part;
            chain.push_back(current);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return chain;
}

} // namespace morvaine

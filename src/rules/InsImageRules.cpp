// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/InsImageRules.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <filesystem>

namespace morvaine {

namespace fs = std::filesystem;

namespace {

// "*" and "?" patterns, compared without regard to case.
bool Matches(const char* pattern, const char* name)
{
    // Walks both strings, remembering the last "*" and where its match began. On a mismatch the
    // star takes one more character and matching resumes after it; "?" matches any one character.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern && (*pattern == '?' || tolower(static_cast<unsigned char>(*pattern)) ==
                                                      tolower(static_cast<unsigned char>(*name)))) {
            ++pattern;
            ++name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars left once the name is used up match nothing.
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

bool NameLess(const std::string& a, const std::string& b)
{
    const int c = strcasecmp(a.c_str(), b.c_str());
    // Ties under strcasecmp fall back to byte order, so "A.bmp" always sorts before "a.bmp".
    return c != 0 ? c < 0 : a < b;
}

} // namespace

bool MatchesPictureMask(const std::string& name, const std::string& mask)
{
    size_t start = 0;
    // The <= test tries the piece after the last ";" too. Empty pieces, such as the one after a
    // trailing ";", are skipped: "*.bmp;*.jpg;" matches "X.JPG".
    while (start <= mask.size()) {
        size_t end = mask.find(';', start);
        if (end == std::string::npos)
            end = mask.size();
        const std::string pattern = mask.substr(start, end - start);
        if (!pattern.empty() && Matches(pattern.c_str(), name.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> PictureFilesIn(const std::string& folder, const std::string& mask)
{
    std::vector<std::string> names;
    std::error_code ec;
    // An error opening or stepping through the folder ends the listing with the names found so
    // far.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        // An entry whose type cannot be read counts as no folder and is listed; pipes and devices
        // are listed as well.
        if (MatchesPictureMask(name, mask) && !it->is_directory(typeEc))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameLess);
    return names;
}

std::string PictureFileProblem(const std::string& path, uint64_t& size)
{
    struct stat st {};
    const std::string cannot = "Cannot open file \"" + path + "\". ";
    // stat follows links; errno names the reason it failed.
    if (::stat(path.c_str(), &st) != 0)
        return cannot + std::strerror(errno);
    if (S_ISREG(st.st_mode)) {
        size = uint64_t(st.st_size);
        return {};
    }
    if (S_ISDIR(st.st_mode))
        return cannot + std::strerror(EISDIR);
    const char* what = S_ISFIFO(st.st_mode)                           ? "a named pipe"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                         ? "a socket"
                                                                      : "something else";
    return cannot + "It is " + what + ", not a regular file.";
}

std::string FileSizeText(uint64_t bytes, const NumberSeparators& separators)
{
    // 1536 bytes give FormatNumber(1.5) followed by " KB".
    return FormatNumber(double(bytes) / 1024, separators) + " KB";
}

std::vector<CdFolder> CdPictureFolders(const std::string& cdRoot)
{
    std::vector<CdFolder> folders;
    const std::string base = cdRoot + "Image";
    folders.push_back({base, CdButtonHint});
    std::error_code ec;
    // The loop stops at 14 entries, the base folder plus 13 subfolders. The base is listed even
    // when it cannot be opened.
    for (fs::directory_iterator it(base, ec), end; !ec && it != end && folders.size() < CdButtonCount;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (!name.empty() && name[0] != '.' && it->is_directory(typeEc))
            folders.push_back({base + "/" + name, std::string(CdButtonHint) + " - " + name});
    }
    return folders;
}

} // namespace morvaine

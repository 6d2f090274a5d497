// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ConfigFolder.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace morvaine {

namespace {
std::string HomeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    // No HOME (started from a service or a stripped environment): ask the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "/";
}

// Home without a trailing slash, and "" for the root, so that "/x" can follow.
std::string HomePrefix()
{
    std::string home = HomeFolder();
    if (home.size() > 1 && home.back() == '/')
        home.pop_back();
    return home == "/" ? std::string() : home;
}
} // namespace

std::string ConfigFolder()
{
    // Relative values are to be ignored, as the base-directory convention says.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/morvaine";
    return HomePrefix() + "/.config/morvaine";
}

std::string DataFolder()
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return std::string(xdg) + "/morvaine";
    return HomePrefix() + "/.local/share/morvaine";
}

bool RunsFromBuildTree(const std::string& programFolder)
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::absolute(programFolder.empty() ? "." : programFolder, ec);
    if (ec)
        return false;
    folder = folder.lexically_normal();
    if (folder.filename().empty() && folder.has_relative_path())
        folder = folder.parent_path(); // "/opt/x/" -> "/opt/x"
    for (;;) {
        if (std::filesystem::is_regular_file(folder / "CMakeCache.txt", ec))
            return true;
        if (!folder.has_relative_path())
            return false;
        folder = folder.parent_path();
    }
}

bool InInstalledProgramFolder(const std::string& path, const std::string& programFolder)
{
    if (path.empty() || programFolder.empty() || RunsFromBuildTree(programFolder))
        return false;
    // Links resolved, so another name for the same folder counts too.
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, ec);
    if (ec)
        return false;
    const std::filesystem::path file = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    auto f = folder.begin();
    auto p = file.begin();
    for (; f != folder.end() && !f->empty(); ++f, ++p)
        if (p == file.end() || *p != *f)
            return false;
    return true;
}

std::string DocumentsFolder()
{
    const std::string home = HomePrefix();
    const std::string documents = home + "/Documents";
    struct stat st {};
    if (::stat(documents.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return documents;
    return home.empty() ? "/" : home;
}

} // namespace morvaine

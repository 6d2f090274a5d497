// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ContentFolder.h"

#include "app/AppGlobals.h"

namespace morvaine {

std::string DataDir;
std::string DocDir;

std::string ConfiguredDirOr(const std::string& configured, const std::string& fallback)
{
    if (configured.empty())
        return fallback;
    // The slash is added only when missing: "/opt/cards" and "/opt/cards/" both give
    // "/opt/cards/"; the fallback is returned as given.
    return configured.back() == '/' ? configured : configured + '/';
}

std::string ContentDir()
{
    return ConfiguredDirOr(DataDir, InstallDir);
}

std::string ManualDir(const std::string& programDir)
{
    return ConfiguredDirOr(DocDir, programDir);
}

} // namespace morvaine

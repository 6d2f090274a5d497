#include "app/ContentFolder.h"

#include "app/AppGlobals.h"

// Only this file is compiled with the folders, so a package build with its
// own folders shares every other object with the build tree.
#ifndef MORVAINE_DATA_DIR
#define MORVAINE_DATA_DIR ""
#endif
#ifndef MORVAINE_DOC_DIR
#define MORVAINE_DOC_DIR ""
#endif

namespace morvaine {

std::string ConfiguredDirOr(const std::string& configured, const std::string& fallback)
{
    if (configured.empty())
        return fallback;
    return configured.back() == '/' ? configured : configured + '/';
}

std::string ContentDir()
{
    return ConfiguredDirOr(MORVAINE_DATA_DIR, InstallDir);
}

std::string ManualDir(const std::string& programDir)
{
    return ConfiguredDirOr(MORVAINE_DOC_DIR, programDir);
}

} // namespace morvaine

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppGlobals.h"

#include <QtGlobal>

// Q_INIT_RESOURCE has to be used outside any namespace, so this wrapper sits at global scope.
static void InitMorvaineResources()
{
    Q_INIT_RESOURCE(morvaine);
}

namespace morvaine {

std::string InstallDir;
std::string PictureDir;

std::string InstallDirOf(const std::string& executablePath)
{
    // A path without a slash yields "./"; "/opt/app/run" yields "/opt/app/".
    const size_t slash = executablePath.rfind('/');
    if (slash == std::string::npos)
        return "./";
    return executablePath.substr(0, slash + 1);
}

void InitResources()
{
    // The function-local static registers the resources on the first call only, however many
    // windows call this.
    static const bool done = (InitMorvaineResources(), true);
    (void)done;
}

} // namespace morvaine

#pragma once
#include <string>

namespace morvaine {

// The folder holding Template, Form, Image, Mask and New, ending in "/". A
// package fixes it when it is configured (MORVAINE_DATA_DIR, the shared data
// folder); left empty, as in the build tree, it is InstallDir.
std::string ContentDir();
// The folder of the manual, Morvaine.html, ending in "/": MORVAINE_DOC_DIR,
// or programDir when that was left empty.
std::string ManualDir(const std::string& programDir);

// configured with a trailing "/", or fallback when configured is empty.
std::string ConfiguredDirOr(const std::string& configured, const std::string& fallback);

} // namespace morvaine

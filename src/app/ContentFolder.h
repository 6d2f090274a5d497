// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace morvaine {

// Where an installed program reads its content and its manual, set once at
// start-up from the build's configuration (MORVAINE_DATA_DIR and
// MORVAINE_DOC_DIR; a package puts them under /usr/share). Empty, as in the
// build tree: the program's own folder.
extern std::string DataDir;
extern std::string DocDir;

// The folder holding Template, Form, Image, Mask and New, ending in "/":
// DataDir, or InstallDir when DataDir is empty.
std::string ContentDir();
// The folder of the manual, Morvaine.html, ending in "/": DocDir, or
// programDir when DocDir is empty.
std::string ManualDir(const std::string& programDir);

// configured with a trailing "/", or fallback when configured is empty.
std::string ConfiguredDirOr(const std::string& configured, const std::string& fallback);

} // namespace morvaine

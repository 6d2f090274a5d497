// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <string>

namespace morvaine {

// The per-user folder for our own files: $XDG_CONFIG_HOME/morvaine, or
// ~/.config/morvaine when the variable is unset, empty or not absolute.
// The folder is not created here.
std::string ConfigFolder();

// The per-user folder for data we keep for the user (copies of cards being
// rewritten): $XDG_DATA_HOME/morvaine, or ~/.local/share/morvaine when the
// variable is unset, empty or not absolute. Not created here.
std::string DataFolder();

// True when the program in `programFolder` runs from its build tree, told by
// the CMakeCache.txt that folder or one above it holds; an install has none.
// An installed program never writes under its own folder.
bool RunsFromBuildTree(const std::string& programFolder);

// True when the program in `programFolder` runs installed and `path` lies in
// that folder (or is it): a place the program must not write to.
bool InInstalledProgramFolder(const std::string& path, const std::string& programFolder);

// Where the user keeps documents: ~/Documents when it exists, else home.
std::string DocumentsFolder();

} // namespace morvaine

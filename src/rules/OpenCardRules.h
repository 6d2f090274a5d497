// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Drives.h"
#include "platform/NumberFormat.h"

#include <functional>
#include <string>
#include <vector>

// What the open-card dialog computes, free of widgets.
namespace morvaine {

// The chosen path: the folder, a "/" unless it already ends in one, the name.
std::string ChosenCardPath(const std::string& folder, const std::string& fileName);

// "#,###.## CM" of a length in card units.
std::string CardSizeText(int32_t cardUnits, const NumberSeparators& separators);

// The card files (*.ziv and folded *.zivf, any case) of a folder, sorted by name; no folders.
std::vector<std::string> CardFilesIn(const std::string& folder);
// The subfolders of a folder sorted by name, without hidden ones.
std::vector<std::string> SubfoldersOf(const std::string& folder);

// What the drive box offers on Linux: the file-system root, the home folder
// and the removable media mounted now, each once, in that order.
std::vector<std::string> OpenDriveRoots(const std::vector<DriveEntry>& mounts, const std::string& home,
                                        const std::function<bool(const DriveEntry&)>& isRemovable);
// The drive a folder lies on: the longest root containing it ("/" at worst).
std::string DriveOf(const std::string& folder, const std::vector<std::string>& roots);

// A folder without a trailing "/" (the root stays "/"), or its nearest
// existing ancestor when it is gone; fallback when nothing of it exists.
std::string ExistingFolder(const std::string& folder, const std::string& fallback);

// The folders from a drive root down to folder, the root first.
std::vector<std::string> FolderChain(const std::string& root, const std::string& folder);

} // namespace morvaine

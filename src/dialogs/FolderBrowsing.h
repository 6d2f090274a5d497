// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

#include <string>
#include <vector>

class QComboBox;
class QListWidget;

namespace morvaine {

// File names as the file system holds them (bytes) and as Qt shows them.
QString Local(const std::string& path);
std::string LocalPath(const QString& path);

// The drive box of the file dialogs: the file-system root, the home folder
// and removable media, each holding its root folder.
void FillDriveCombo(QComboBox& combo, const std::vector<std::string>& roots, const std::string& home);

// The folder list of the file dialogs: the folders from the drive's root down
// to `directory`, then its subfolders, indented by depth; each entry holds its
// full path. The current folder is selected.
void FillFolderList(QListWidget& list, const std::string& drive, const std::string& directory);

} // namespace morvaine

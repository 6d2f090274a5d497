// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/FolderBrowsing.h"

#include "rules/OpenCardRules.h"

#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QStyle>

namespace morvaine {

QString Local(const std::string& path)
{
    // Bytes are turned into a QString and back using QFile's file-name encoding, so names that are
    // not UTF-8 round-trip through LocalPath.
    return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

namespace {

// The root "/" and the home folder get fixed labels. Any other root shows its last path component,
// then the full path: "/media/stick" gives "stick (/media/stick)". A root with no slash gives
// rfind npos; npos + 1 wraps to 0, so the whole string is used.
QString DriveText(const std::string& root, const std::string& home)
{
    if (root == "/")
        return QStringLiteral("File System (/)");
    if (root == home)
        return QStringLiteral("Home (%1)").arg(Local(root));
    const size_t slash = root.rfind('/');
    return QStringLiteral("%1 (%2)").arg(Local(root.substr(slash + 1)), Local(root));
}

} // namespace

void FillDriveCombo(QComboBox& combo, const std::vector<std::string>& roots, const std::string& home)
{
    // Items are appended, and the combo is not cleared first. Each item's data is the root's full
    // path.
    for (const std::string& r : roots)
        combo.addItem(combo.style()->standardIcon(r == "/"      ? QStyle::SP_DriveHDIcon
                                                  : r == home ? QStyle::SP_DirHomeIcon
                                                              : QStyle::SP_DriveFDIcon),
                      DriveText(r, home), Local(r));
}

void FillFolderList(QListWidget& list, const std::string& drive, const std::string& directory)
{
    list.clear();
    const QIcon open = list.style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = list.style()->standardIcon(QStyle::SP_DirClosedIcon);
    const QString indentUnit = QStringLiteral("   ");
    int level = 0;
    // The first chain entry, the drive, shows its whole path; deeper entries show only their last
    // component. Each entry is indented one level more than the one before. Subfolders therefore
    // sit one level deeper than the current folder.
    for (const std::string& f : FolderChain(drive, directory)) {
        const std::string name = level == 0 ? f : f.substr(f.rfind('/') + 1);
        auto* item = new QListWidgetItem(open, indentUnit.repeated(level) + Local(name), &list);
        item->setData(Qt::UserRole, Local(f));
        ++level;
    }
    // This is set before the subfolders are added, so the last chain entry, the current folder, is
    // selected. With an empty chain the row is −1, which selects nothing.
    list.setCurrentRow(list.count() - 1);
    for (const std::string& name : SubfoldersOf(directory)) {
        auto* item = new QListWidgetItem(closed, indentUnit.repeated(level) + Local(name), &list);
        item->setData(Qt::UserRole, Local(ChosenCardPath(directory, name)));
    }
}

} // namespace morvaine

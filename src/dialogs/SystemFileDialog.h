// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>
#include <QStringList>

#include <string>

class QFileDialog;
class QWidget;

namespace morvaine {

// What the preview pane beside the file list shows for a file.
enum class FilePreview { Picture, CardThumbnail };

// The desktop's own dialog for opening one existing file (through the XDG
// desktop portal where one runs, which brings its own preview). Where Qt
// draws the dialog itself, a preview pane beside the file list shows the
// picture, or the card's thumbnail, of the selected file. Empty when
// cancelled; otherwise the chosen file's full path.
std::string ChooseExistingFile(QWidget* parent, const QString& caption, const std::string& folder,
                               const QStringList& nameFilters, FilePreview preview);

// The name filters for pictures the picture component reads, then all files.
QStringList PictureNameFilters();
// The name filter for card files, then all files.
QStringList CardNameFilters();

// The pane Qt's own file dialog gets; its object name is "FilePreview".
void AddPreviewPane(QFileDialog& dialog, FilePreview preview);

} // namespace morvaine

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "codecs/LibraryFormats.h"
#include "platform/NumberFormat.h"

#include <cstdint>
#include <string>
#include <vector>

// What the insert-picture dialog computes, free of widgets.
namespace morvaine {

// The file mask: the classic three, then the other formats the picture
// component reads, those of optional libraries only when built with them.
inline constexpr const char* PictureFileMask = "*.bmp;*.jpg;*.gif;*.png;*.tif;*.webp;*.jpeg;*.tiff;"
    MORVAINE_PHOTO_FORMAT_MASK MORVAINE_DRAWING_FORMAT_MASK "*.tga;*.pcx;*.eps;*.pcd;*.dxf;";

// Whether a file name matches one of the mask's patterns, without regard to case.
bool MatchesPictureMask(const std::string& name, const std::string& mask = PictureFileMask);

// The files of a folder that match the mask, sorted by name; no folders.
std::vector<std::string> PictureFilesIn(const std::string& folder, const std::string& mask = PictureFileMask);

// Why a listed file cannot be previewed: "" when it is a regular file (its
// length in bytes then goes to `size`), else the message to show, naming the
// file and what it is (gone, a folder, a named pipe or a device that would
// never give a picture).
std::string PictureFileProblem(const std::string& path, uint64_t& size);

// The size label: bytes / 1024 as "#,###.## KB".
std::string FileSizeText(uint64_t bytes, const NumberSeparators& separators);

// The shortcut buttons' hints.
inline constexpr const char* CdButtonHint = "Insert Image File(CD)";
inline constexpr const char* HdButtonHint = "Insert Image File(System)";
inline constexpr int CdButtonCount = 14;

// The example CD's picture folders (cdRoot ends in "/"): cdRoot + "Image",
// then its first 13 subfolders in the order the file system lists them,
// names beginning with "." left out. Each with the hint of its button.
struct CdFolder {
    std::string Path;
    std::string Hint;
};
std::vector<CdFolder> CdPictureFolders(const std::string& cdRoot);

} // namespace morvaine

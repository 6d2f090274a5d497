// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/NumberFormat.h"

#include <array>
#include <string>
#include <vector>

// What the template browser computes, free of widgets so that tests and the
// benchmark run it as the dialog does.
namespace morvaine {

// A cell of the grid: a 158 x 154 thumbnail over an 18-pixel name band.
inline constexpr int TemplateCellWidth = 158;
inline constexpr int TemplateThumbHeight = 154;
inline constexpr int TemplateBandHeight = 18;
inline constexpr int TemplateCellHeight = TemplateThumbHeight + TemplateBandHeight;
inline constexpr ColorRef TemplateSilver = 0xC0C0C0;

struct TemplateEntry {
    std::string Path;
    std::string WidthText;  // "9cm"; empty for a file that is not a card
    std::string HeightText;
    Dib Cell;               // 158 x 154, 32 bits
    std::string ReadError;  // why a card could not be read; empty when it could
};

// The 158 x 154 picture of one template: silver with a raised edge, the
// thumbnail centred in it with a sunken edge. An empty thumbnail gives the
// plain raised cell.
Dib MakeTemplateCell(const Dib& thumbnail);

// "#,###.##cm" of a length in card units.
std::string TemplateSizeText(int32_t cardUnits, const NumberSeparators& separators);

// The *.ziv files of a folder in name order, each read once: only the file's
// header and thumbnail, never its pictures. Files that cannot be read keep a
// plain cell and their ReadError, and the listing goes on.
std::vector<TemplateEntry> ListTemplates(const std::string& folder, const NumberSeparators& separators);

// The grid for count templates in a client area clientWidth pixels wide.
struct TemplateGrid {
    int Columns = 0;
    int Rows = 0;
    int Width = 0;  // of the paint box
    int Height = 0;
    int Left = 0;   // of the paint box, centring it
};
TemplateGrid GridFor(int count, int clientWidth);

// Index of the template under a point of the paint box, or -1. Points right of
// or below the grid count for the last column or row.
int TemplateAt(const TemplateGrid& grid, int count, int x, int y);

// Left edge of a name text of the given width, centred in its cell.
inline int NameTextLeft(int cellLeft, int textWidth) { return cellLeft + (TemplateCellWidth - textWidth) / 2; }

// File name of a path without folder and extension.
std::string TemplateName(const std::string& path);

// One folder of the type tree, with its subfolders to any depth.
struct FolderNode {
    std::string Name;
    std::vector<FolderNode> Children;
};
// The subfolders of folder in name order, leaving out names that begin with
// "."; a folder reached twice through links is not descended into again.
std::vector<FolderNode> ListFolderTree(const std::string& folder);

// The folder a tree node stands for: the base folder of its top-level node,
// then the names of the nodes below it.
std::string NodeFolder(const std::string& baseFolder, const std::vector<std::string>& namesBelowBase);

// The three base folders: hard disk, CD ("" without the CD), empty layouts.
std::array<std::string, 3> TemplateBaseFolders(const std::string& installDir, bool haveCd, const std::string& cdRoot);

} // namespace morvaine

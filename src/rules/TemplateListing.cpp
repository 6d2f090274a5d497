// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/TemplateListing.h"

#include "document/ObjManager.h"
#include "platform/Canvas.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <utility>

namespace morvaine {

namespace {

constexpr ColorRef White = 0xFFFFFF;
constexpr ColorRef Grey = 0x808080;

// Sets the pen colour, then draws the points as one connected polyline.
void Line(Canvas& c, ColorRef color, std::initializer_list<Point> points)
{
    c.pen.Color = color;
    c.Polyline(std::span(points.begin(), points.size()));
}

// Only ".ziv" in any case, not ".zivf"; a name of just ".ziv" also matches.
bool EndsWithZiv(const std::string& name)
{
    if (name.size() < 4)
        return false;
    const std::string tail = name.substr(name.size() - 4);
    return strcasecmp(tail.c_str(), ".ziv") == 0;
}

// Fills out with folder's visible subfolders in byte order, each with its subtree; seen holds
// device and inode of every folder taken, so a link to a visited folder is left out instead of
// looping.
void AddFolders(const std::filesystem::path& folder, std::vector<FolderNode>& out,
                std::set<std::pair<dev_t, ino_t>>& seen, int depth)
{
    namespace fs = std::filesystem;
    // Deep enough for any real tree; a loop of links ends here at the latest.
    if (depth > 64)
        return;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (name.empty() || name[0] == '.' || !it->is_directory(typeEc))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const fs::path child = folder / name;
        struct stat st {};
        // stat follows links, so a linked folder is known by its target; a child that cannot be
        // stat'ed is skipped.
        if (::stat(child.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second)
            continue;
        FolderNode node{name, {}};
        AddFolders(child, node.Children, seen, depth + 1);
        out.push_back(std::move(node));
    }
}

} // namespace

Dib MakeTemplateCell(const Dib& thumbnail)
{
    // The whole cell is painted over, so no uninitialised pixels remain.
    Dib cell = Dib::Uninitialized(TemplateCellWidth, TemplateThumbHeight, 32);
    Canvas c(cell);
    c.FillRect({0, 0, TemplateCellWidth, TemplateThumbHeight}, TemplateSilver);
    const int right = TemplateCellWidth - 1, bottom = TemplateThumbHeight - 1;
    // Raised: white up the left and along the top, grey down the right and back along the bottom.
    Line(c, White, {{0, bottom}, {0, 0}, {right, 0}});
    Line(c, Grey, {{right, 0}, {right, bottom}, {0, bottom}});
    if (thumbnail.Empty())
        return cell;
    const int tw = thumbnail.Width(), th = thumbnail.Height();
    // Centred with halves truncated: a 100 x 80 thumbnail starts at (29, 37).
    const int left = (TemplateCellWidth - tw) / 2, top = (TemplateThumbHeight - th) / 2;
    c.StretchBlt({left, top, left + tw, top + th}, thumbnail, Rop::SrcCopy);
    // r and b are the thumbnail's last column and row, so the sunken edge lies on the picture's
    // own border pixels.
    const int r = left + tw - 1, b = top + th - 1;
    // Sunken: grey up the left and along the top, white down the right and back along the bottom.
    Line(c, Grey, {{left, b}, {left, top}, {r, top}});
    Line(c, White, {{r, top}, {r, b}, {left, b}});
    return cell;
}

std::string TemplateSizeText(int32_t cardUnits, const NumberSeparators& separators)
{
    // Scaled by 0.01 before formatting: 900 card units become 9, shown as "9cm".
    return FormatNumber(cardUnits * 0.01, separators) + "cm";
}

std::vector<TemplateEntry> ListTemplates(const std::string& folder, const NumberSeparators& separators)
{
    namespace fs = std::filesystem;
    std::vector<TemplateEntry> out;
    if (folder.empty())
        return out;
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if (!EndsWithZiv(name) || it->is_directory(typeEc))
            continue;
        names.push_back(name);
    }
    // Plain byte order, so upper-case names sort before lower-case ones, unlike NameLess in the
    // open-card rules.
    std::sort(names.begin(), names.end());
    out.reserve(names.size());
    for (const std::string& name : names) {
        TemplateEntry entry;
        entry.Path = folder + "/" + name;
        Dib thumbnail;
        Point size{};
        try {
            // A false result leaves both size texts empty.
            if (ReadCardPreview(entry.Path, thumbnail, size)) {
                entry.WidthText = TemplateSizeText(size.x, separators);
                entry.HeightText = TemplateSizeText(size.y, separators);
            }
        } catch (const std::exception& e) {
            entry.ReadError = e.what();
        }
        entry.Cell = MakeTemplateCell(thumbnail);
        out.push_back(std::move(entry));
    }
    return out;
}

TemplateGrid GridFor(int count, int clientWidth)
{
    TemplateGrid g;
    // Whole cells only: 500 pixels give 3 columns (474 pixels); an area narrower than one cell
    // gives 0 columns and 0 rows.
    g.Columns = std::max(clientWidth, 0) / TemplateCellWidth;
    // Rows round up: 7 templates in 3 columns need 3 rows; Left then centres the box, here (500 -
    // 474) / 2 = 13.
    g.Rows = g.Columns > 0 ? (g.Columns + count - 1) / g.Columns : 0;
    g.Width = g.Columns * TemplateCellWidth;
    g.Height = g.Rows * TemplateCellHeight;
    g.Left = (clientWidth - g.Width) / 2;
    return g;
}

int TemplateAt(const TemplateGrid& grid, int count, int x, int y)
{
    if (grid.Rows <= 0 || grid.Columns <= 0 || x < 0 || y < 0)
        return -1;
    // Clamping counts points right of or below the box for the last column or row; an index past
    // count, as in the empty tail of the last row, gives -1.
    const int column = std::min(x / TemplateCellWidth, grid.Columns - 1);
    const int row = std::min(y / TemplateCellHeight, grid.Rows - 1);
    const int index = row * grid.Columns + column;
    return index < count ? index : -1;
}

std::string TemplateName(const std::string& path)
{
    const std::filesystem::path p(path);
    // "/x/Cards/Big Card.ziv" gives "Big Card"; only the last extension goes.
    return p.stem().string();
}

std::vector<FolderNode> ListFolderTree(const std::string& folder)
{
    std::vector<FolderNode> out;
    if (folder.empty())
        return out;
    std::set<std::pair<dev_t, ino_t>> seen;
    struct stat st {};
    // The base folder itself is marked seen, so a link inside the tree back to it is not descended
    // into.
    if (::stat(folder.c_str(), &st) == 0)
        seen.insert({st.st_dev, st.st_ino});
    AddFolders(folder, out, seen, 0);
    return out;
}

std::string NodeFolder(const std::string& baseFolder, const std::vector<std::string>& namesBelowBase)
{
    // Base "/opt/m/Template" and names {"Cards", "Big"} give "/opt/m/Template/Cards/Big"; no names
    // give the base itself.
    std::string folder = baseFolder;
    for (const std::string& name : namesBelowBase)
        folder += "/" + name;
    return folder;
}

std::array<std::string, 3> TemplateBaseFolders(const std::string& installDir, bool haveCd, const std::string& cdRoot)
{
    // installDir and cdRoot are joined without a separator, so each must end in one; the CD slot
    // is "" when haveCd is false.
    return {installDir + "Template", haveCd ? cdRoot + "Template" : std::string(), installDir + "New"};
}

} // namespace morvaine

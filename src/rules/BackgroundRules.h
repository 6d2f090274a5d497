// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <string>
#include <vector>

// What the background picture dialog computes, free of widgets.
namespace morvaine {

// One entry of the folder combo box.
struct BackgroundFolder {
    std::string Text;
    std::string Path;
};

// "System Graphic" for installDir + "Form", then, when the example CD was
// found (cdRoot ends in "/"), "CD Graphic" for its "Form" folder and one entry
// per subfolder of it, in the order the file system lists them; names that
// begin with "." and entries that are not folders are left out.
std::vector<BackgroundFolder> BackgroundFolders(const std::string& installDir, const std::string* cdRoot);

// The file list's mask: BMP, JPEG and GIF as ever, and the other formats the
// picture component reads.
bool IsBackgroundFile(const std::string& name);
// Picture files of a folder (regular files only), sorted by name.
std::vector<std::string> BackgroundFilesIn(const std::string& folder);

// A BMP whose name begins with "@" is a colour template.
bool IsColorTemplateName(const std::string& name);
// Read through the picture component (at 72 dots per inch) rather than as BMP.
bool IsDecodedFormat(const std::string& name);

// Card units of a picture taken as 72 dots per inch: trunc(pixels / 72 x 254).
Point SizeAt72Dpi(int widthPx, int heightPx);

// "#,###.## CM" of a length in card units.
std::string SizeLabel(int32_t units);

// Where the preview draws a bw x bh picture in a PW x PH box: fitted, centred,
// enlarged when small.
Rect FitPreview(int PW, int PH, int bw, int bh);

// A colour template's picture: one plain area of `color` (1-bit pictures;
// other depths turn plain white).
void MakeColorTemplate(Dib& picture, ColorRef color);

} // namespace morvaine

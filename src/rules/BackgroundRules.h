// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "document/ImageObject.h"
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

// How a picture of the user's own becomes the background.
enum class BackgroundFit {
    KeepCardSize,       // the card keeps its size; the picture's middle part fills it
    PictureProportions, // the card takes the picture's proportions, keeping its longer side
};

// The card's size once a pw x ph picture is its background.
Point OwnBackgroundCardSize(int pw, int ph, int32_t cardW, int32_t cardH, BackgroundFit fit);

// The centred part of a pw x ph picture with the card's proportions: the
// largest that fits, so the picture is never stretched out of shape.
Rect OwnBackgroundCrop(int pw, int ph, int32_t cardW, int32_t cardH);

// The background a picture of the user's own makes on a card of cardW x
// cardH: sized as OwnBackgroundCardSize, the picture cut as OwnBackgroundCrop
// when the card keeps its size. An empty picture gives the card's size and
// an empty picture.
ImageObject OwnBackground(const Dib& picture, int32_t cardW, int32_t cardH, BackgroundFit fit);

} // namespace morvaine

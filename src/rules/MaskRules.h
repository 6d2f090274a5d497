// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/Geometry.h"

#include <string>

namespace morvaine {

// The mask dialog's arithmetic, without a window.

// Side of the two square preview boxes.
constexpr int MaskBoxSize = 209;

// Where a w x h picture shows inside a box: as large as fits, enlarged too,
// centred (halves truncated).
Rect MaskDisplayRect(int w, int h, int box = MaskBoxSize);

// The picture stretched into the display rectangle's size, 32 bits.
Dib MakePicturePreview(const Dib& picture, const Rect& display);

// The picture preview with the mask's transparent (black) parts in silver.
Dib MakeMaskPreview(const Dib& picturePreview, const Dib& mask);

// The picture pixel under box point (x, y), which must lie in the display.
Point MaskPicturePoint(const Rect& display, int w, int h, int x, int y);

// A w x h mask, all opaque (white).
Dib OpaqueMask(int w, int h);

// A mask file stretched over a w x h picture: its white pixels show the
// picture, every other colour becomes transparent.
Dib MaskFromFile(const std::string& path, int w, int h);

} // namespace morvaine

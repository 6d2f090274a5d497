// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include "platform/Dib.h"
#include "platform/Geometry.h"

namespace morvaine {

// The adjustment dialogs' preview box is 200 x 200 pixels.
inline constexpr int AdjustPreviewBoxSize = 200;

// Size of the preview of a width x height picture in a box: the picture
// scaled by the larger of width / box width and height / box height, each
// side truncated (at least one pixel). {0, 0} for an empty picture.
Point AdjustPreviewSize(int width, int height, int boxWidth = AdjustPreviewBoxSize,
                        int boxHeight = AdjustPreviewBoxSize);

// The whole picture stretched (area averaged) into a 32-bit bitmap of
// AdjustPreviewSize; an empty bitmap for an empty picture.
Dib MakeAdjustPreview(const Dib& picture, int boxWidth = AdjustPreviewBoxSize, int boxHeight = AdjustPreviewBoxSize);

// Where a preview is drawn so that it sits centred in the box.
Point AdjustPreviewOrigin(const Dib& preview, int boxWidth = AdjustPreviewBoxSize,
                          int boxHeight = AdjustPreviewBoxSize);

// A fresh copy of the unadjusted preview with the adjustment applied: what
// the dialogs show after each timer period.
Dib HsvPreview(const Dib& source, int hue, int saturation, int value);
Dib BrightnessContrastPreview(const Dib& source, int brightness, int contrast);

} // namespace morvaine

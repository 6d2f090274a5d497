// SPDX-License-Identifier: GPL-3.0-or-later
#include "imaging/AdjustPreview.h"

#include "imaging/RasterOps.h"
#include "platform/Canvas.h"

#include <algorithm>

namespace morvaine {

Point AdjustPreviewSize(int width, int height, int boxWidth, int boxHeight)
{
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0)
        return {0, 0};
    const double scale = std::max(double(width) / boxWidth, double(height) / boxHeight);
    // The side that sets the scale fills the box even when the division
    // comes out a hair below it (7 / (7 / 200.0) is 199.99...); a sliver of
    // a picture still shows as a line.
    auto side = [scale](int length) { return std::max(1, int(length / scale + 1e-9)); };
    return {side(width), side(height)};
}

Dib MakeAdjustPreview(const Dib& picture, int boxWidth, int boxHeight)
{
    const Point size = AdjustPreviewSize(picture.Width(), picture.Height(), boxWidth, boxHeight);
    if (size.x <= 0 || size.y <= 0)
        return {};
    Dib preview(size.x, size.y, 32);
    Canvas canvas(preview);
    canvas.StretchBlt(Rect{0, 0, size.x, size.y}, picture, Rop::SrcCopy, StretchMode::Halftone);
    return preview;
}

Point AdjustPreviewOrigin(const Dib& preview, int boxWidth, int boxHeight)
{
    return {(boxWidth - preview.Width()) / 2, (boxHeight - preview.Height()) / 2};
}

Dib HsvPreview(const Dib& source, int hue, int saturation, int value)
{
    Dib adjusted = source;
    AdjustHSV(adjusted, hue, saturation, value);
    return adjusted;
}

Dib BrightnessContrastPreview(const Dib& source, int brightness, int contrast)
{
    Dib adjusted = source;
    AdjustBrightnessContrast(adjusted, brightness, contrast);
    return adjusted;
}

} // namespace morvaine

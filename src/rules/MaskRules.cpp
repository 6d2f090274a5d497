// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/MaskRules.h"

#include "platform/Canvas.h"

#include <algorithm>
#include <cstring>

namespace morvaine {

Rect MaskDisplayRect(int w, int h, int box)
{
    if (w <= 0 || h <= 0)
        return {0, 0, 0, 0};
    // Fits w x h into a square box and enlarges small pictures: 300x150 in a box of 100 gives
    // scale 3, drawn 100x50 at {0,25,100,75}.
    const double scale = std::max(double(w) / box, double(h) / box);
    const int a = int(w / scale), b = int(h / scale);
    const int left = (box - a) / 2, top = (box - b) / 2;
    return {left, top, left + a, top + b};
}

Dib MakePicturePreview(const Dib& picture, const Rect& display)
{
    const int a = display.Width(), b = display.Height();
    if (picture.Empty() || a <= 0 || b <= 0)
        return {};
    Dib preview = Dib::Uninitialized(a, b, 32);
    Canvas canvas(preview);
    canvas.StretchBlt({0, 0, a, b}, picture, Rop::SrcCopy, StretchMode::Smooth);
    return preview;
}

Dib MakeMaskPreview(const Dib& picturePreview, const Dib& mask)
{
    Dib preview = picturePreview;
    if (mask.Empty() || preview.Empty())
        return preview;
    // Per entry of the mask's table: what its black and white pixels become.
    auto table = [&](RgbQuad forBlack, RgbQuad forWhite) {
        std::vector<RgbQuad> out;
        for (const RgbQuad& q : mask.Palette())
            out.push_back(q.ToColorRef() == 0 ? forBlack : forWhite);
        return out;
    };
    const RgbQuad black{0, 0, 0, 0}, white{255, 255, 255, 0}, silver{0xC0, 0xC0, 0xC0, 0};
    // The AND pass turns pixels under black mask entries black and keeps the rest. The OR pass
    // then paints those pixels silver and leaves the others unchanged.
    const std::vector<RgbQuad> keep = table(black, white), paint = table(silver, black);
    Canvas canvas(preview);
    const Rect all{0, 0, preview.Width(), preview.Height()};
    canvas.StretchBlt(all, mask, Rop::SrcAnd, StretchMode::ColorOnColor, &keep);
    canvas.StretchBlt(all, mask, Rop::SrcPaint, StretchMode::ColorOnColor, &paint);
    return preview;
}

Point MaskPicturePoint(const Rect& display, int w, int h, int x, int y)
{
    const int64_t dw = display.Width(), dh = display.Height();
    // Scales a preview point back to picture pixels in 64 bits: on {0,25,100,75} with a 300x150
    // picture, (50,50) gives (150,75).
    return {int32_t(w * int64_t(x - display.Left) / dw), int32_t(h * int64_t(y - display.Top) / dh)};
}

Dib OpaqueMask(int w, int h)
{
    Dib mask(w, h, 1);
    // Padding bits past the last column stay clear, as every mask has them.
    const int fullBytes = w / 8, restBits = w % 8;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = mask.Row(y);
        std::memset(row, 0xFF, size_t(fullBytes));
        if (restBits)
            row[fullBytes] = uint8_t(0xFF00 >> restBits);
    }
    return mask;
}

Dib MaskFromFile(const std::string& path, int w, int h)
{
    const Dib loaded = Dib::LoadFromFile(path).ToMonochrome();
    Dib stretched = Dib::Uninitialized(w, h, 32);
    Canvas canvas(stretched);
    // The monochrome picture is stretched in 32 bits to w x h, then turned back to one bit.
    canvas.StretchBlt({0, 0, w, h}, loaded, Rop::SrcCopy, StretchMode::ColorOnColor);
    return stretched.ToMonochrome();
}

} // namespace morvaine

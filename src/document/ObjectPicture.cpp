// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/ObjectPicture.h"

#include "document/CardObject.h"
#include "document/CardView.h"
#include "platform/Canvas.h"
#include "platform/PictureLimits.h"

#include <algorithm>
#include <cstring>

namespace morvaine {

int ObjectPixels(int32_t units, int pixelsPerInch)
{
    // Card units are tenths of a millimetre: 254 to the inch.
    return int(std::clamp<int64_t>((int64_t(units) * pixelsPerInch + 127) / 254, 1, MaxPictureSide));
}

int PictureResolutionFor(const CardObject& object, int preferred, int maxSide)
{
    const int64_t longer = std::max<int64_t>({object.Width, object.Height, 1});
    return int(std::clamp<int64_t>(int64_t(maxSide) * 254 / longer, 1, preferred));
}

Dib ObjectAsPicture(const CardObject& object, int pixelsPerInch)
{
    const int w = ObjectPixels(object.Width, pixelsPerInch), h = ObjectPixels(object.Height, pixelsPerInch);
    CheckPictureSize(w, h, uint64_t(w) * uint64_t(h) * 4, 32);
    auto drawnOver = [&](uint8_t ground) {
        Dib surface(w, h, 32);
        std::memset(surface.Bits(), ground, surface.ImageSize());
        Canvas canvas(surface);
        CardView view;
        view.canvas = &canvas;
        view.CardOrigin = {object.Left, object.Top};
        view.CardExtent = {std::max(1, object.Width), std::max(1, object.Height)};
        view.DeviceExtent = {w, h};
        object.Draw(view);
        return surface;
    };
    Dib picture = drawnOver(0x00);
    const Dib overWhite = drawnOver(0xFF);
    for (int y = 0; y < h; ++y) {
        uint8_t* p = picture.Row(y);
        const uint8_t* white = overWhite.Row(y);
        for (int x = 0; x < w; ++x, p += 4, white += 4) {
            // The ground shows through by (white - black); the most opaque
            // channel decides, so coloured edges do not turn pale.
            int shows = 255;
            for (int c = 0; c < 3; ++c)
                shows = std::min(shows, int(white[c]) - int(p[c]));
            const int alpha = 255 - std::clamp(shows, 0, 255);
            // Over black a pixel is colour * alpha: undo that.
            for (int c = 0; c < 3; ++c)
                p[c] = alpha ? uint8_t(std::min(255, (p[c] * 255 + alpha / 2) / alpha)) : 0;
            p[3] = uint8_t(alpha);
        }
    }
    return picture;
}

} // namespace morvaine

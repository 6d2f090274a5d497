// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardView.h"
#include "document/ImageObject.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvaine;

namespace {

// A surface of w x h pixels over a noisy backdrop, showing card units 1:s.
struct Screen {
    // The pixel buffer backs the canvas with a stride of w * 4 bytes, and the view draws onto that
    // canvas.
    std::vector<uint32_t> px;
    Canvas canvas;
    CardView view;
    Screen(int w, int h, bool cached, int zoomNum, int zoomDen)
        : px(size_t(w) * h), canvas(px.data(), w, h, ptrdiff_t(w) * 4)
    {
        // Opaque pixels from a multiplicative hash of the index, so any stray write over the
        // backdrop shows up as a difference.
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
        view.canvas = &canvas;
        // The zoom is device extent over card extent: 1/3 shrinks the picture and 5/1 enlarges it.
        view.DeviceExtent = {zoomNum, zoomNum};
        view.CardExtent = {zoomDen, zoomDen};
        view.CacheScaled = cached;
    }
};

// Each pixel steps a linear congruential generator. 1-bit pictures take the top bit, and others
// take 24 bits from seed >> 8, so equal seeds give equal pictures.
Dib Noise(int w, int h, int bits, uint32_t seed)
{
    Dib d(w, h, bits);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            d.SetPixel(x, y, bits == 1 ? (seed >> 31) : (seed >> 8) & 0xFFFFFF);
        }
    return d;
}

} // namespace

// A cached stretch must give exactly the pixels of a fresh one, through
// clips, shrinking and enlarging, with and without a mask, and after the
// picture changes in place.
TEST(ImageCache, SameResultAsStretchingEveryTime)
{
    struct Case {
        int pw, ph, zoomNum, zoomDen;
        bool masked;
    };
    // A 300 x 200 picture shrunk onto 290 x 230 units at 1/3, and a 17 x 11 picture enlarged onto
    // 21 x 15 units at 5/1, each with and without a mask a third of its size.
    const Case cases[] = {{300, 200, 1, 3, false}, {300, 200, 1, 3, true}, {17, 11, 5, 1, false}, {17, 11, 5, 1, true}};
    // The first clip comes again after the others, so the cached draw is repeated after partial
    // ones.
    const Rect clips[] = {{0, 0, 120, 90}, {30, 20, 70, 40}, {31, 21, 50, 35}, {0, 0, 120, 90}, {90, 60, 120, 90}};
    for (const Case& k : cases) {
        ImageObject img;
        img.Left = 7;
        img.Top = 4;
        img.Width = k.zoomNum == 1 ? 290 : 21;
        img.Height = k.zoomNum == 1 ? 230 : 15;
        img.Picture = Noise(k.pw, k.ph, 24, 1);
        if (k.masked)
            img.Mask = Noise(k.pw / 3, k.ph / 3, 1, 2);
        // The two screens differ only in CacheScaled. Each check draws both under the same clip
        // and compares every pixel.
        Screen fresh(120, 90, false, k.zoomNum, k.zoomDen), cached(120, 90, true, k.zoomNum, k.zoomDen);
        auto both = [&](const Rect& clip, const char* what) {
            fresh.canvas.SetClipRect(clip);
            cached.canvas.SetClipRect(clip);
            img.Draw(fresh.view);
            img.Draw(cached.view);
            ASSERT_EQ(cached.px, fresh.px) << what << " " << k.pw << " zoom " << k.zoomNum << "/" << k.zoomDen
                                           << (k.masked ? " masked" : "") << " clip " << clip.Left << "," << clip.Top;
        };
        for (const Rect& clip : clips)
            both(clip, "repaint");
        // In-place edits: one pixel and the first byte of every row. The cache must notice these
        // without the picture being replaced.
        img.Picture.SetPixel(k.pw / 2, k.ph / 2, 0x00FF00);
        for (int y = 0; y < k.ph; ++y)
            img.Picture.Row(y)[0] ^= 0xFF;
        both(clips[0], "picture changed in place");
        if (k.masked) {
            // Changing palette entry 1 of the mask alters how the mask is applied without touching
            // its bits.
            img.Mask.Palette()[1] = RgbQuad::FromColorRef(0x808080);
            both(clips[0], "mask palette changed");
        }
        // Replaced with an 8-bit picture of the same size.
        img.Picture = Noise(k.pw, k.ph, 8, 3);
        both(clips[0], "picture replaced");
        // A new destination width forces a new stretch.
        img.Width += 3;
        both(clips[0], "size changed");
        // Scrolled: the same destination size at another place.
        cached.view.DeviceOrigin = fresh.view.DeviceOrigin = {-13, 9};
        both(clips[0], "scrolled");
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "document/CardView.h"
#include "document/TextObject.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvaine;

// A text drawn through a small clip shows exactly the pixels of the whole
// text in that clip, horizontal or turned, and nothing outside it.
TEST(TextClip, PartDrawnAsInTheWholeText)
{
    const int w = 160, h = 120;
    // Draws the text on a fresh pale buffer through the given clip. The view maps the 160 x 120
    // card onto a 320 x 240 device extent, so one card unit spans two pixels, with the origin
    // shifted by (-7, -3).
    auto render = [&](const TextObject& t, const Rect& clip) {
        std::vector<uint32_t> px(size_t(w) * h);
        Canvas canvas(px.data(), w, h, w * 4);
        canvas.FillRect({0, 0, w, h}, 0xE0F0FF);
        canvas.SetClipRect(clip);
        CardView view;
        view.canvas = &canvas;
        view.DeviceOrigin = {-7, -3};
        view.DeviceExtent = {w * 2, h * 2};
        view.CardExtent = {w, h};
        t.Draw(view);
        return px;
    };
    for (uint8_t arrangement : {ArrangeLeft, ArrangeCenter, ArrangeVertical}) {
        TextObject t;
        t.Lines = {"Wavy gj", "", "AVATAR fig"};
        t.Arrangement = arrangement;
        t.Font.Name = "DejaVu Sans";
        t.Font.Size = 9;
        t.Font.Style = fsItalic | fsUnderline;
        t.Font.Color = Rgb(120, 10, 40);
        t.Left = 5;
        t.Top = 4;
        t.Width = 70;
        t.Height = 50;
        const std::vector<uint32_t> whole = render(t, {0, 0, w, h});
        // An empty text object draws nothing, so this is the background that every pixel outside a
        // clip must keep.
        const std::vector<uint32_t> blank = render(TextObject{}, {0, 0, w, h});
        ASSERT_NE(whole, blank) << "the text must show";
        const Rect clips[] = {{0, 0, 40, 30}, {37, 11, 61, 29}, {50, 40, 160, 120}, {3, 60, 90, 75}};
        for (const Rect& clip : clips) {
            const std::vector<uint32_t> part = render(t, clip);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Clip rectangles are half-open: Right and Bottom lie just outside.
                    const bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
                    const size_t i = size_t(y) * w + x;
                    // Inside the clip, each pixel must equal the unclipped drawing exactly, so no
                    // glyph, underline or italic lean may shift. Outside it, each pixel must stay
                    // the background.
                    ASSERT_EQ(part[i], inside ? whole[i] : blank[i])
                        << "arrangement " << int(arrangement) << " at " << x << "," << y << " clip " << clip.Left
                        << "," << clip.Top;
                }
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Canvas.h"

#include <gtest/gtest.h>

#include <vector>

using namespace morvaine;

// Coverage blending takes empty and solid runs in blocks: every pixel must
// still come out as the one-pixel rule gives, whatever the runs' alignment.
TEST(BlendRuns, SameAsPixelByPixel)
{
    const int w = 61, h = 7;
    std::vector<uint8_t> cov(size_t(w) * h);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Runs of 0 and 255 of varied length and offset, with partial values between.
            const int band = (x + 3 * y) / (5 + y);
            cov[size_t(y) * w + x] = band % 3 == 0 ? 0 : band % 3 == 1 ? 255 : uint8_t(seed >> 24);
        }
    std::vector<uint32_t> px(size_t(w) * h);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    const std::vector<uint32_t> before = px;
    Canvas canvas(px.data(), w, h, w * 4);
    const ColorRef color = Rgb(200, 30, 90);
    canvas.BlendCoverage(0, 0, cov.data(), w, h, w, color);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            const uint32_t a = cov[i], v = before[i], ia = 255 - a;
            uint32_t want = v;
            if (a == 255)
                want = ColorRefToPixel(color) | 0xFF000000u;
            else if (a != 0)
                want = ((v & 0xFF) * ia + BlueOf(color) * a + 127) / 255 |
                       ((((v >> 8) & 0xFF) * ia + GreenOf(color) * a + 127) / 255) << 8 |
                       ((((v >> 16) & 0xFF) * ia + RedOf(color) * a + 127) / 255) << 16 | 0xFF000000u;
            ASSERT_EQ(px[i], want) << x << "," << y;
        }
}
